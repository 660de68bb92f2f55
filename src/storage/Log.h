#pragma once
// The log file "Tavix.log" (UTF-8 blocks appended by the scan, shown whole in the log
// pane).
#include <string>
#include <string_view>

class CTavixTApp;

std::string LogFilePath(const CTavixTApp& app);

// The whole log as text; empty when the file is missing or cannot be read. Bytes that
// are not valid UTF-8 are read as Windows-1252, each on its own: the UTF-8 text around
// them stays as it is.
std::string ReadLogText(const std::string& logPath);
std::string ReadLogText(const CTavixTApp& app);
// Empties an existing log file (it stays, with zero length); a missing one is not created.
// False only when an existing file could not be emptied.
bool ClearLog(const std::string& logPath);
bool ClearLog(const CTavixTApp& app);
// Appends one block followed by CR LF (the scan's texts end with their own line ends).
// False when the log cannot be written; the caller then leaves the log pane as it is.
bool AppendLog(const std::string& logPath, std::string_view block);
bool AppendLog(const CTavixTApp& app, std::string_view block);
