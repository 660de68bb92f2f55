#pragma once
// A small Local Folders store for the result-list tests: two mailfolders with summary
// files, read back with the mailfolder reader, and the originals and duplicates a scan
// would have found in them. An empty destination mailfolder "Kept" belongs to the tree.
#include <filesystem>
#include <string>

#include "core/TavixTApp.h"

namespace resultsstore {

struct Store {
    std::string folder;       // ends in "/"
    STR_MAILFOLDER inbox;     // 3 messages: originals "Alpha", "Beta" and a single one
    STR_MAILFOLDER archive;   // 4 messages: two duplicates of Alpha, one of Beta (multipart), one single
    STR_MAILFOLDER kept;      // destination, an empty file with a summary
    MessageArray originals;   // Alpha, Beta
    MessageArray duplicates;  // Alpha copy 1, Beta copy, Alpha copy 2 (archive order)
};

// Writes the store below dir and fills app's tables.
Store MakeStore(CTavixTApp& app, const std::filesystem::path& dir);
// The same store's files only, below dir/"Local Folders": a profile can hold them before
// its tree is read.
void WriteStoreFiles(const std::filesystem::path& dir);
// Reads a store written by WriteStoreFiles as a scan leaves it, into the mailfolder nodes
// app already holds for its files (a profile's tree).
Store ReadStore(CTavixTApp& app, const std::filesystem::path& dir);

// The body text of the multipart duplicate (its text part).
inline constexpr const char* kBetaText = "Beta text part: the quarterly figures are attached.";

}  // namespace resultsstore
