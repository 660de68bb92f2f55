#pragma once
// Wipe and transfer of the duplicates selected in the Duplicates list. Each one goes
// through the action pipeline, as a scan's action does: a record that no longer matches its
// mailfolder file, or whose original is no longer as the scan saw it, is left alone. What
// was not changed is collected with its reason, so that the user gets one report for the
// whole selection.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Records.h"

class CTavixTApp;

struct STR_NOT_CHANGED {
    size_t row = 0;      // row of the Duplicates list
    std::string reason;  // why, in the user's words
};

struct STR_LIST_ACTION_RESULT {
    // A refusal of the whole command (nothing was tried); empty when it ran.
    std::string refusal;
    // Rows now marked deleted (wiped, or transferred and wiped), in list order.
    std::vector<size_t> wipedRows;
    // Rows whose copy is now in the destination (transfer only), in list order.
    std::vector<size_t> copiedRows;
    std::vector<STR_NOT_CHANGED> notChanged;
};

// True while Thunderbird runs: nothing is written then. Empty: not checked.
using ThunderbirdRunningCheck = std::function<bool()>;

// Wipes the selected rows in list order through the action pipeline (actions/ActionPipeline.h),
// with the same checks as a scan's action; the original of each row is the record of
// originals whose id is its originalId. A row wiped gets `deleted` = 1 in `duplicates`.
STR_LIST_ACTION_RESULT WipeSelectedDuplicates(CTavixTApp& app, const MessageArray& originals, MessageArray& duplicates,
                                              const std::vector<size_t>& rows,
                                              const ThunderbirdRunningCheck& thunderbirdRunning = {});

// Transfers the selected rows in list order to the mailfolder of the tree whose path is
// destinationPath, through the same pipeline: the copy first, the wipe only when the copy
// is on the disk.
STR_LIST_ACTION_RESULT TransferSelectedDuplicates(CTavixTApp& app, const MessageArray& originals,
                                                  MessageArray& duplicates, const std::vector<size_t>& rows,
                                                  const std::string& destinationPath,
                                                  const ThunderbirdRunningCheck& thunderbirdRunning = {});

// Why ReadStoredMessage gave nothing for this record.
std::string ReadFailureReason(const STR_MESSAGE& message);

// The text of the one information box for a selection: the refusal, or the messages that
// were not changed and why. Empty when everything was done.
std::string ListActionReport(const MessageArray& duplicates, const STR_LIST_ACTION_RESULT& result, bool transfer);
// The text of the one box for the messages of a View command that could not be read.
std::string NotShownReport(const MessageArray& records, const std::vector<STR_NOT_CHANGED>& notShown);
