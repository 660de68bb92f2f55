/*
 * Identifies files by device and file number rather than by path, and decides which paths stay
 * inside a profile's mail folder. FileKeyOf underlies SameFile, CollectDirectFiles and
 * FindMailfolderByFile. RealFolderPath produces the folder argument that LeavesFolder expects, so
 * the two are used together. CollectDirectFiles records what a walk reaches without following
 * links, which lets the tree tell a link apart from the name it points at.
 */
#include "thunderbird/MailfolderFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "core/Text.h"
#include "platform/FileIo.h"

bool FileKeyOf(const std::string& path, FileKey& key) {
    const STR_FILE_IDENTITY id = FileIdentityOf(path);
    if (!id.valid) return false;
    key = {id.device, id.inode};
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    FileKey ka, kb;
    return FileKeyOf(a, ka) && FileKeyOf(b, kb) && ka == kb;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    // lstat inspects the entry itself, so a link whose target is missing still counts as a link.
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsPlainFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

namespace {
std::string RealPath(const std::string& path) {
    if (path.empty()) return {};
    // With a null buffer, realpath allocates the result, so it is released with free.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}
}  // namespace

std::string RealFolderPath(const std::string& folder) {
    std::string real = RealPath(folder);
    if (real.empty()) return {};
    if (real.back() != '/') real += '/';
    return real;
}

bool LeavesFolder(const std::string& path, const std::string& realFolder) {
    if (realFolder.empty()) return true;
    std::string real = RealPath(path);
    if (real.empty()) return true;
    real += '/';  // so that the folder itself counts as inside, and "Mail2" does not
    // Example: with realFolder "/p/Mail/", the path "/p/Mail" becomes "/p/Mail/" and is inside;
    // "/p/Mail2/x" becomes "/p/Mail2/x/", whose first eight characters "/p/Mail2" differ, so it
    // leaves.
    return real.size() < realFolder.size() || !PathsEqual(std::string_view(real).substr(0, realFolder.size()), realFolder);
}

namespace {
void CollectBelow(const std::string& folder, FileKeySet& keys, int depth) {
    if (depth > 64) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> subfolders;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = folder + name;
        struct stat st {};
        // lstat reports a link as a link, so links are neither recorded nor descended into.
        if (lstat(full.c_str(), &st) != 0) continue;  // links are not followed
        if (S_ISREG(st.st_mode)) {
            keys.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        } else if (S_ISDIR(st.st_mode)) {
            keys.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
            // Other directories are recorded but not entered, because only ".sbd" directories hold
            // sub-mailfolders in the walk.
            if (EndsWithNoCase(name, ".sbd")) subfolders.push_back(full + "/");
        }
    }
    closedir(dir);
    // Recursion starts only after closedir, so a single directory handle is open at any time.
    for (const auto& sub : subfolders) CollectBelow(sub, keys, depth + 1);
}
}  // namespace

void CollectDirectFiles(const std::string& folder, FileKeySet& keys) {
    if (folder.empty()) return;
    FileKey own;
    // The folder's own key is taken with links followed, unlike the entries below it.
    if (FileKeyOf(folder, own)) keys.insert(own);
    CollectBelow(folder.back() == '/' ? folder : folder + "/", keys, 0);
}

bool IsWritableMailfolder(const STR_MAILFOLDER& node) { return node.kind == KIND_MAILFOLDER && node.readOnly == 0; }

bool FindMailfolderByFile(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node) {
    if (app.FindMailfolderByPath(path, node) && node.kind == KIND_MAILFOLDER) return true;
    FileKey wanted;
    if (!FileKeyOf(path, wanted)) return false;
    // Fallback for a path given through a link or a second name: one file-key lookup per
    // mailfolder node, and the first match wins.
    for (const auto& candidate : app.mailfolderTable) {
        FileKey key;
        if (candidate.kind == KIND_MAILFOLDER && FileKeyOf(candidate.path, key) && key == wanted) {
            node = candidate;
            return true;
        }
    }
    return false;
}
