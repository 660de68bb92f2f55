#include "cli/CliPersistence.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "core/Text.h"
#include "thunderbird/Prefs.h"

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Writes the whole file through a temporary file in the same folder, synced, then renamed.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

std::string Crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}
}  // namespace

std::string CliDataFolder(const CliContext& ctx) {
    std::string folder;
    if (!ctx.dataDir.empty()) {
        std::error_code ec;
        folder = fs::absolute(ctx.dataDir, ec).lexically_normal().string();
        if (ec) folder = ctx.dataDir;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        folder = WithSlash(xdg) + "Tavix";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = WithSlash(home) + ".local/share/Tavix";
    } else {
        folder = "Tavix";
    }
    folder = WithSlash(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

bool CliReadListFile(const std::string& path, std::vector<std::string>& list) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    std::vector<std::string> lines;
    ReadWholeTextLines(path, lines);
    list = std::move(lines);
    return true;
}

bool CliWriteListFile(const std::vector<std::string>& list, const std::string& path) {
    std::string bytes;
    for (const auto& entry : list)
        if (!entry.empty()) bytes += entry + "\r\n";
    std::error_code ec;
    if (bytes.empty() && !fs::exists(path, ec)) return true;
    return ReplaceFile(path, bytes);
}

bool CliSaveCheckStates(const CTavixTApp& app, const std::string& path) {
    pugi::xml_document doc;
    auto declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    auto stats = doc.append_child("stats");
    stats.append_child("head").append_child("title").text().set("Stats");
    auto body = stats.append_child("body");
    for (const auto& node : app.mailfolderTable) {
        if (node.kind != KIND_MAILFOLDER) continue;
        auto mailbox = body.append_child("mailbox");
        mailbox.append_attribute("FullPath") = node.path.c_str();
        mailbox.append_attribute("Checked") = node.checked;
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return ReplaceFile(path, Crlf(out.str()));
}

void CliLoadCheckStates(CTavixTApp& app, const std::string& path) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return;
    const auto body = doc.child("stats").child("body");
    for (auto mailbox = body.child("mailbox"); mailbox; mailbox = mailbox.next_sibling("mailbox")) {
        const int index = app.IndexOfMailfolder(mailbox.attribute("FullPath").as_string());
        if (index < 0) continue;
        const std::string text = TrimWhite(mailbox.attribute("Checked").as_string());
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        // Only a readable 1 restores as checked: a mailfolder the tree does not show as
        // checked must never be scanned.
        const bool readable = !text.empty() && end && *end == '\0';
        app.mailfolderTable[static_cast<size_t>(index)].checked = readable && value == 1 ? 1 : 0;
    }
}
