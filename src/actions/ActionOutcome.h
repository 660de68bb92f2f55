#pragma once
// What an action did with one duplicate, as one value. Every text a user reads about a
// wipe, a transfer or a refusal (the scan summary, the log, stderr, the JSON `outcomes`,
// the window's boxes) is made from it here, so that one reason never reads two ways.
#include <cstdint>
#include <string>
#include <string_view>

enum class ActionOutcome : uint8_t {
    Done,                    // wiped, or copied to the destination and wiped there
    InDestination,           // it already lies in the transfer's destination: left alone
    AlreadyWiped,            // it was wiped before: left alone
    ThunderbirdRunning,      // Thunderbird runs: nothing is written beside it
    Stopped,                 // the user stopped the action before it got here
    NotInTree,               // its mailfolder is no mailfolder of the tree
    OutsideProfile,          // its mailfolder's real path leaves the profile's mail folder
    SummaryOutsideProfile,   // its summary file's real path leaves the profile's mail folder
    ProfileNotLocked,        // this run does not hold the lock of its profile
    NotRead,                 // its mailfolder was not read by this program
    MailfolderChanged,       // its mailfolder is no longer the file that was read
    MailfolderUnusable,      // its mailfolder (or its summary) cannot be changed now (detail: which, and why)
    OriginalChanged,         // its original is no longer the live message that was compared
    NoMessageThere,          // no message begins at its offset any more
    NoStatusLine,            // it has no status line that can be rewritten in place
    StatusLineMoved,         // its status line is not where the record says
    JournalUnwritable,       // the undo journal cannot be written: nothing is changed unrecorded
    WriteFailed,             // the status line could not be written
    DestinationUnusable,     // the destination is no mailfolder of the tree that may be changed
    DestinationChanged,      // the destination is no longer the file that was read
    DestinationProblem,      // the destination cannot be changed now (detail)
    CopyFailed,              // the copy could not be completed; the destination is as it was
    CopiedNotWiped,          // copied, but not wiped in its own mailfolder (detail: why)
    SummaryLeft,             // wiped, but its mailfolder's summary file could not be removed
    DestinationSummaryLeft,  // moved, but the destination's summary file could not be removed
};

// How an outcome counts. The values are those front ends and stored outputs know.
enum ActionResult : int32_t {
    ACTION_DONE = 0,            // wiped, or copied to the destination and wiped
    ACTION_IN_DESTINATION = 1,  // it already lies in the transfer's destination: left alone
    ACTION_NOT_CHANGED = 2,     // left alone: a check failed, or the first write failed
    ACTION_PARTLY_DONE = 3,     // some of it was written (see the reason)
};
ActionResult ResultOf(ActionOutcome outcome);

// The user's words for an outcome; detail (a mailfolder's name, or what the system said)
// completes the outcomes that have one.
std::string ActionOutcomeText(ActionOutcome outcome, std::string_view detail = {});

// True for the outcome that changed what was asked in full.
constexpr bool Succeeded(ActionOutcome outcome) { return outcome == ActionOutcome::Done; }

// What the action did with one duplicate.
struct STR_ACTION_OUTCOME {
    int32_t messageId = 0;  // id of the duplicate
    int32_t result = ACTION_DONE;
    std::string reason;  // ActionOutcomeText of outcome; empty for ACTION_DONE
    ActionOutcome outcome = ActionOutcome::Done;
};
STR_ACTION_OUTCOME MakeActionOutcome(int32_t messageId, ActionOutcome outcome, std::string_view detail = {});
