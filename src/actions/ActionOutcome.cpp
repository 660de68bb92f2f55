/*
 * Turns an ActionOutcome into the result it counts as and the words a user reads, and
 * MakeActionOutcome puts both, with the duplicate's id, into one record. ResultOf gives Done and
 * InDestination their own results, the three outcomes where something was written the partly-done
 * result, and every other outcome not-changed. ActionOutcomeText fills in the detail where an
 * outcome uses one and otherwise falls back to a generic mailfolder wording.
 */
#include "actions/ActionOutcome.h"

// Any outcome not listed counts as left alone.
ActionResult ResultOf(ActionOutcome outcome) {
    switch (outcome) {
        case ActionOutcome::Done: return ACTION_DONE;
        case ActionOutcome::InDestination: return ACTION_IN_DESTINATION;
        case ActionOutcome::CopiedNotWiped:
        case ActionOutcome::SummaryLeft:
        case ActionOutcome::DestinationSummaryLeft: return ACTION_PARTLY_DONE;
        default: return ACTION_NOT_CHANGED;
    }
}

// The detail is copied once into d so that it can be joined with string literals by +.
std::string ActionOutcomeText(ActionOutcome outcome, std::string_view detail) {
    const std::string d(detail);
    switch (outcome) {
        // Done has no text, matching the empty reason a done record keeps.
        case ActionOutcome::Done: return {};
        case ActionOutcome::InDestination: return "it already lies in the destination mailfolder";
        case ActionOutcome::AlreadyWiped: return "it was already wiped";
        case ActionOutcome::ThunderbirdRunning: return "Thunderbird is running";
        case ActionOutcome::Stopped: return "the action was stopped before it reached this message";
        case ActionOutcome::NotInTree: return "its mailfolder is not a mailfolder of the tree";
        // With detail "Local Folders/Inbox" this gives "Local Folders/Inbox: it lies outside its
        // profile's mail folder and is only read"; without detail it begins "its mailfolder".
        case ActionOutcome::OutsideProfile:
            return (d.empty() ? std::string("its mailfolder") : d + ": it") +
                   " lies outside its profile's mail folder and is only read";
        case ActionOutcome::SummaryOutsideProfile:
            return (d.empty() ? std::string("its mailfolder") : d) +
                   ": its summary file is a link that leaves the profile's mail folder, so the mailfolder is only read";
        case ActionOutcome::ProfileNotLocked: return "its profile is not locked for this action";
        case ActionOutcome::NotRead: return "its mailfolder was not read by this program";
        case ActionOutcome::MailfolderChanged:
            return d.empty() ? "its mailfolder changed after it was read" : d + ": it changed after it was read";
        // Here a non-empty detail replaces the whole text, since it already names the mailfolder
        // and the cause.
        case ActionOutcome::MailfolderUnusable: return d.empty() ? "its mailfolder cannot be changed now" : d;
        case ActionOutcome::OriginalChanged: return "its original is no longer as the scan saw it";
        case ActionOutcome::NoMessageThere:
            return "its mailfolder has changed since the scan: no message begins where the list says";
        case ActionOutcome::NoStatusLine: return "it has no \"X-Mozilla-Status\" line that can be rewritten in place";
        case ActionOutcome::StatusLineMoved:
            return "its mailfolder has changed since the scan: its status line is not where the list says";
        case ActionOutcome::JournalUnwritable:
            return "the undo journal cannot be written, and nothing is changed that could not be undone";
        case ActionOutcome::WriteFailed: return "its status line could not be written";
        case ActionOutcome::DestinationUnusable: return "the destination is not a mailfolder of the tree that may be changed";
        case ActionOutcome::DestinationChanged: return "the destination mailfolder changed after it was read";
        case ActionOutcome::DestinationProblem:
            // With detail "x" this reads "the destination mailfolder cannot be changed now: x";
            // with none, the colon is left out.
            return "the destination mailfolder cannot be changed now" + (d.empty() ? std::string() : ": " + d);
        case ActionOutcome::CopyFailed:
            return "its copy could not be completed in the destination mailfolder, which was left as it was";
        case ActionOutcome::CopiedNotWiped:
            return "copied to the destination, but not wiped in its own mailfolder" + (d.empty() ? std::string() : ": " + d);
        case ActionOutcome::SummaryLeft:
            return "wiped, but the summary file of " + (d.empty() ? std::string("its mailfolder") : d) +
                   " could not be removed";
        case ActionOutcome::DestinationSummaryLeft:
            return "moved, but the summary file of the destination could not be removed";
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside the
    // enumeration.
    return "left alone";
}

// Result and reason are both derived from the one outcome, so a record's count and text cannot
// disagree; detail only shapes the reason.
STR_ACTION_OUTCOME MakeActionOutcome(int32_t messageId, ActionOutcome outcome, std::string_view detail) {
    STR_ACTION_OUTCOME o;
    o.messageId = messageId;
    o.outcome = outcome;
    o.result = ResultOf(outcome);
    o.reason = ActionOutcomeText(outcome, detail);
    return o;
}
