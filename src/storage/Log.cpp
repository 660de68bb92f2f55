/*
 * Each log operation comes as a pair: one on a path, and one on the app that forwards with the
 * data folder plus "Tavix.log". Reading repairs stray bytes into UTF-8.
 */
#include "storage/Log.h"

#include "core/TavixTApp.h"
#include "core/Text.h"
#include "storage/DataFiles.h"
#include "platform/FileLayer.h"

std::string LogFilePath(const CTavixTApp& app) { return DataFilePath(app, kLogFileName); }

std::string ReadLogText(const std::string& logPath) {
    std::string bytes;
    if (!ReadWholeFile(logPath, bytes)) return {};
    // A log written by an older version may hold foreign bytes; only they are converted.
    return RepairUtf8(bytes);
}

std::string ReadLogText(const CTavixTApp& app) { return ReadLogText(LogFilePath(app)); }

bool ClearLog(const std::string& logPath) {
    return EmptyExistingFile(logPath);
}

bool ClearLog(const CTavixTApp& app) { return ClearLog(LogFilePath(app)); }

// The CR LF comes after the block, so a block that ends with its own line end leaves an empty line
// before the next one.
bool AppendLog(const std::string& logPath, std::string_view block) { return AppendText(logPath, block, "\r\n"); }

bool AppendLog(const CTavixTApp& app, std::string_view block) { return AppendLog(LogFilePath(app), block); }
