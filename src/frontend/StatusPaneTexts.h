#pragma once
// Texts of the main window's status panes after the results changed outside a scan: what a
// wipe or transfer from the lists did, and the counts of the lists as they are now.
#include <cstddef>
#include <string>

#include "core/Records.h"

class CTavixTApp;

// pane::Results: the counts of the lists ("<n> Original(s). <m> Duplicate(s).") and, when some
// duplicates are wiped or transferred, how many (" <k> wiped.").
std::string ResultsPaneText(const MessageArray& originals, const MessageArray& duplicates);

// pane::Activity after a wipe or transfer from the lists: how many of the selected duplicates
// were changed, e.g. "Wiped 3 of 4 selected duplicates." or "Transferred 1 of 1 selected
// duplicate to Archive."; destinationName is used by a transfer only.
std::string ListActionStatusText(bool transfer, size_t changed, size_t selected, const std::string& destinationName);

// Said after the count of checked mailfolders while the action is Transfer: where the
// duplicates go, " Transfer to: Unsent Messages (Local Folders)."; empty for the other
// actions, and " Transfer to: no mailfolder chosen yet." when the destination is not a
// mailfolder of the tree.
std::string DestinationStatusText(const CTavixTApp& app);

// pane::Activity when no Thunderbird profile was found: how to add one.
inline constexpr const char* kNoProfileStatusText = "No Thunderbird profile found: add yours with Profile/Add.";
