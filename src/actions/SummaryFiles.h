#pragma once
// The summary-file policy: which summary file (".msf") this program removes after changing a
// mailfolder, so that Thunderbird rebuilds it, and whether a mailfolder can be changed now.
#include <string>
#include <string_view>

#include "core/Records.h"

// The start of every Mork summary file ("// <!-- <mdb:mork:z v="1.4"/> -->").
inline constexpr std::string_view kMorkFileStart = "// <!-- <mdb:mork";
// True when the file begins like a Mork text file.
bool IsMorkFile(const std::string& path);

// The one place that decides whether a summary file is removed. Called only for a
// mailfolder this program has just changed, so that Thunderbird rebuilds its summary.
// Removes node.summaryPath only when it is the mailfolder's own summary (the mailfolder's
// path followed by ".msf", another file than the mailfolder) and a Mork file: a file of
// another kind under that name is no summary Thunderbird would trust, and it stays.
// True when no Mork summary is left there.
bool RemoveSummaryFile(const STR_MAILFOLDER& node);
// True when RemoveSummaryFile would leave no Mork summary: there is none, or it could be
// removed now. Nothing is changed. reason (when given) says why not.
bool CanRemoveSummaryFile(const STR_MAILFOLDER& node, std::string* reason = nullptr);
// True when the mailfolder could be changed now and Thunderbird would then see the change:
// the mailfolder file can be opened for writing and is not locked by another program, and
// its summary can be removed. reason says why not.
bool CanChangeMailfolder(const STR_MAILFOLDER& node, std::string* reason = nullptr);
