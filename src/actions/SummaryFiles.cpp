/*
 * Decides whether a mailfolder's ".msf" summary may be removed, and removes it. IsOwnSummaryPath
 * gates on the name. Comparing file identities keeps a summary path that leads to the mailfolder
 * itself. IsMorkFile leaves alone files that do not begin like Mork. The Can functions walk the
 * same checks without changing anything and give a reason. CanChangeMailfolder also requires that
 * the mailfolder can be written.
 */
#include "actions/SummaryFiles.h"

#include "core/Text.h"
#include "platform/FileGuards.h"
#include "platform/FileIo.h"

namespace {

// The summary file a mailfolder may have removed: its own, and only when it is another file.
bool IsOwnSummaryPath(const STR_MAILFOLDER& node) {
    const std::string& summary = node.summaryPath;
    // The length must be exactly the path's plus 4, with the path as prefix and ".msf" at the end,
    // the suffix ignoring case. For example, "Inbox.MSF" passes for "Inbox" but "Inbox2.msf" does
    // not. An empty path fails.
    return !node.path.empty() && summary.size() == node.path.size() + 4 && summary.compare(0, node.path.size(), node.path) == 0 &&
           EndsWithNoCase(summary, ".msf");
}

}  // namespace

bool IsMorkFile(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::Mode::Read)) return false;
    std::string start(kMorkFileStart.size(), '\0');
    // A short read, from a file shorter than the marker, counts as not Mork.
    return file.ReadAt(0, start.data(), static_cast<int64_t>(start.size())) == static_cast<int64_t>(start.size()) &&
           start == kMorkFileStart;
}

bool RemoveSummaryFile(const STR_MAILFOLDER& node) {
    const std::string& summary = node.summaryPath;
    if (!IsOwnSummaryPath(node)) return false;
    const STR_FILE_IDENTITY summaryId = FileIdentityOf(summary);
    if (!summaryId.valid) return true;  // none there
    // Two names for one file: removing the summary would remove the mailfolder.
    if (summaryId == FileIdentityOf(node.path)) return false;
    if (!IsMorkFile(summary)) return true;  // not a summary; Thunderbird will not read it as one
    return RemoveFile(summary);
}

bool CanRemoveSummaryFile(const STR_MAILFOLDER& node, std::string* reason) {
    if (!IsOwnSummaryPath(node)) {
        if (reason) *reason = "its summary file is not named after it";
        return false;
    }
    const STR_FILE_IDENTITY summaryId = FileIdentityOf(node.summaryPath);
    // A missing or non-Mork file would stay in place under RemoveSummaryFile, so nothing needs
    // removing.
    if (!summaryId.valid || !IsMorkFile(node.summaryPath)) return true;
    if (summaryId == FileIdentityOf(node.path)) {
        if (reason) *reason = "its summary file is the mailfolder itself";
        return false;
    }
    std::string why;
    if (CanRemoveFile(node.summaryPath, &why)) return true;
    if (reason) *reason = "its summary file cannot be removed: " + why;
    return false;
}

bool CanChangeMailfolder(const STR_MAILFOLDER& node, std::string* reason) {
    std::string why;
    if (!CanWriteFile(node.path, &why)) {
        if (reason) *reason = "the mailfolder " + why;
        return false;
    }
    return CanRemoveSummaryFile(node, reason);
}
