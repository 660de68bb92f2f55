#pragma once
// How the files behind the tree are told apart and which of them the program may change.
// A file is known by what it is (device and file number), not by the path that reached it:
// a link or a second name of a mailfolder is the same mailfolder. Only files whose real
// path lies inside their profile's mail folder are ever written.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/TavixTApp.h"

// Device and file number of what a path names (links followed).
using FileKey = std::pair<uint64_t, uint64_t>;
using FileKeySet = std::set<FileKey>;

// False when nothing can be found under path.
bool FileKeyOf(const std::string& path, FileKey& key);
// Both paths name one existing file or folder.
bool SameFile(const std::string& a, const std::string& b);
// The path itself is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// A server's host name is used as one folder name below the profile's "Mail" folder: it
// must not be empty, ".", "..", nor hold "/" (or NUL), or it would lead somewhere else.
bool IsPlainFolderName(std::string_view name);

// The real path of an existing folder, links resolved, ending in "/"; empty when it cannot
// be resolved.
std::string RealFolderPath(const std::string& folder);
// True unless the real path of path (links resolved) lies inside realFolder (a real folder
// path ending in "/", as RealFolderPath gives it). A path that cannot be resolved, or an
// empty realFolder, counts as outside.
bool LeavesFolder(const std::string& path, const std::string& realFolder);

// The files and folders that a walk of the mailfolder tree below folder reaches without
// passing through a link (sub-folder directories ".sbd" only, as the tree walks them).
// A link to one of them is a second way to a mailfolder that is listed under its own name.
void CollectDirectFiles(const std::string& folder, FileKeySet& keys);

// The one rule of what an action may change: a mailfolder node of the tree that does not
// lie outside its profile's mail folder. Reading is allowed for every node.
bool IsWritableMailfolder(const STR_MAILFOLDER& node);

// The mailfolder node of mailfolderTable that path names: by path first, else the node
// that is the same file (a destination given through a link or a second name). False when
// none is.
bool FindMailfolderByFile(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node);
