#pragma once
// Data-folder files the command-line tool reads and writes for the profile, tree and check
// commands: list files (UTF-8, CRLF) and Stats.xml. Same formats as the GUI's storage, so
// either can read what the other wrote.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/TavixTApp.h"

// The data folder ("--data-dir", else $XDG_DATA_HOME/Tavix/, else ~/.local/share/Tavix/),
// created when missing; ends in "/".
std::string CliDataFolder(const CliContext& ctx);
// Whole lines, UTF-8, exact repeats skipped. False (list untouched) when the file is missing.
bool CliReadListFile(const std::string& path, std::vector<std::string>& list);
// One non-empty entry per line with CR LF, replaced atomically. An empty list leaves an
// existing file empty and creates none.
bool CliWriteListFile(const std::vector<std::string>& list, const std::string& path);
// Stats.xml: one mailbox element (FullPath, Checked) per mailfolder node, in table order.
bool CliSaveCheckStates(const CTavixTApp& app, const std::string& path);
// Sets `checked` of the nodes named in Stats.xml; a missing or unreadable Checked gives 0.
void CliLoadCheckStates(CTavixTApp& app, const std::string& path);
