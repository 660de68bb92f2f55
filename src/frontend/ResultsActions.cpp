/*
 * Sends wipe and transfer requests for selected Duplicates rows through ActOnDuplicates and folds
 * the per-row outcomes into one result, then turns results into report texts. Both entry points
 * fill an action request and hand the pipeline's report to ListResult, which sorts each row into
 * wiped, copied and not-changed lists. ListActionReport and NotShownReport list up to kReportLines
 * entries each through MessageLine. FileProblem and SourceProblem explain an unreadable message by
 * checking the mailfolder file and the separator at the record's offset.
 */
#include "frontend/ResultsActions.h"

#include "actions/ActionPipeline.h"
#include "mailstore/StoredMessage.h"
#include "actions/UndoJournal.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "frontend/ResultsRules.h"
#include "platform/FileIo.h"

namespace {

// Entry lines per report box; past this count a single "... and N more." line is added instead.
constexpr size_t kReportLines = 20;

// Why the mailfolder file itself cannot be used now; empty when it can.
std::string FileProblem(const std::string& path, bool forWriting, const std::string& what = "its mailfolder file") {
    // Checks run in order and the first failure wins: unknown path, missing file, failed open,
    // then a busy lock.
    if (path.empty()) return what + " is not known";
    if (!FileExists(path)) return what + " no longer exists";
    CFile file;
    if (!file.Open(path, forWriting ? CFile::Mode::ReadWrite : CFile::Mode::Read))
        return what + (forWriting ? " cannot be opened for writing" : " cannot be opened");
    // Only Busy is reported; any other lock result counts as usable.
    if (file.TryLock(forWriting) == FileLock::Busy) return what + " is in use by another program";
    return {};
}

void AddNotChanged(STR_LIST_ACTION_RESULT& result, size_t row, std::string reason) {
    result.notChanged.push_back({row, std::move(reason)});
}

// Why the message cannot be read where the record says; empty when it can.
std::string SourceProblem(const STR_MESSAGE& message) {
    // The file is checked for reading only. Any file problem is returned before the separator
    // check, which runs only on a file that opened and was not busy.
    std::string problem = FileProblem(message.mailfolder->path, false);
    if (!problem.empty()) return problem;
    // The record's offset must still start a message; a file that changed since the scan gives the
    // NoMessageThere text.
    if (!IsSeparatorAt(message.mailfolder->path, message.offset))
        return ActionOutcomeText(ActionOutcome::NoMessageThere);
    return {};
}

// "Subject" from Sender in Account/Mailfolder
std::string MessageLine(const STR_MESSAGE& m) {
    std::string subject = ResultsCellText(m, RESULTS_COLUMN_SUBJECT);
    // An empty subject shows as "(no subject)"; the subject and sender are cell texts, so folded
    // headers show as one line and long ones are cut.
    if (subject.empty()) subject = "(no subject)";
    return "\"" + subject + "\" from " + ResultsCellText(m, RESULTS_COLUMN_FROM) + " in " + m.mailfolder->accountName +
           "/" + m.mailfolder->displayName;
}

// The rows asked for, once the pipeline has gone through them.
STR_LIST_ACTION_RESULT ListResult(const STR_ACTION_REPORT& report, bool transfer) {
    STR_LIST_ACTION_RESULT result;
    // A refusal means nothing was tried, so all row lists stay empty.
    result.refusal = report.refusal;
    if (!result.refusal.empty()) return result;
    for (size_t k = 0; k < report.outcomes.size(); ++k) {
        const STR_ACTION_OUTCOME& o = report.outcomes[k];
        const size_t row = report.rows[k];
        // rows[k] maps the k-th outcome back to its list row, so outcomes and rows are read in
        // step.
        switch (o.outcome) {
            case ActionOutcome::Done:
            // The two summary outcomes still count as wiped (and as copied for a transfer), but
            // their reason is also reported.
            case ActionOutcome::SummaryLeft:
            case ActionOutcome::DestinationSummaryLeft:
                result.wipedRows.push_back(row);
                if (transfer) result.copiedRows.push_back(row);
                if (o.outcome != ActionOutcome::Done) AddNotChanged(result, row, o.reason);
                break;
            // The copy exists but the duplicate stays: the row goes into copiedRows only, together
            // with its reason.
            case ActionOutcome::CopiedNotWiped:
                result.copiedRows.push_back(row);
                AddNotChanged(result, row, o.reason);
                break;
            // Any other outcome leaves the row out of both the wiped and the copied lists.
            default: AddNotChanged(result, row, o.reason); break;
        }
    }
    return result;
}

}  // namespace

std::string ReadFailureReason(const STR_MESSAGE& message) {
    std::string problem = SourceProblem(message);
    // When neither the file nor the offset shows a problem, a general reason is given.
    return problem.empty() ? "it could not be read" : problem;
}

STR_LIST_ACTION_RESULT WipeSelectedDuplicates(CTavixTApp& app, const MessageArray& originals, MessageArray& duplicates,
                                              const std::vector<size_t>& rows,
                                              const ThunderbirdRunningCheck& thunderbirdRunning) {
    STR_ACTION_REQUEST request;
    // No destination is set for a wipe, and transfer is false, so copiedRows stays empty.
    request.action = DuplicateAction::Wipe;
    request.thunderbirdRunning = thunderbirdRunning;
    return ListResult(ActOnDuplicates(app, request, duplicates, rows, originals), false);
}

STR_LIST_ACTION_RESULT TransferSelectedDuplicates(CTavixTApp& app, const MessageArray& originals,
                                                  MessageArray& duplicates, const std::vector<size_t>& rows,
                                                  const std::string& destinationPath,
                                                  const ThunderbirdRunningCheck& thunderbirdRunning) {
    STR_ACTION_REQUEST request;
    request.action = DuplicateAction::Transfer;
    request.destinationPath = destinationPath;
    request.thunderbirdRunning = thunderbirdRunning;
    // With transfer true, every row counted as wiped is also listed in copiedRows.
    return ListResult(ActOnDuplicates(app, request, duplicates, rows, originals), true);
}

std::string NotShownReport(const MessageArray& records, const std::vector<STR_NOT_CHANGED>& notShown) {
    if (notShown.empty()) return {};
    // The count covers every entry, including those past the listed lines.
    std::string text = std::to_string(notShown.size()) + " of the selected messages could not be shown:\n";
    for (size_t i = 0; i < notShown.size(); ++i) {
        // With 25 entries, 20 lines are listed and then "... and 5 more.".
        if (i == kReportLines) {
            text += "\n... and " + std::to_string(notShown.size() - i) + " more.";
            break;
        }
        // Each line is the message's description, a colon, the reason and a full stop.
        text.append("\n").append(MessageLine(records[notShown[i].row])).append(": ").append(notShown[i].reason).append(".");
    }
    return text;
}

std::string ListActionReport(const MessageArray& duplicates, const STR_LIST_ACTION_RESULT& result, bool transfer) {
    // A refusal is shown on its own, with no row lines.
    if (!result.refusal.empty()) return result.refusal;
    if (result.notChanged.empty()) return {};
    // One row gives "1 of the selected duplicates was not wiped:"; more rows take "were".
    std::string text = std::to_string(result.notChanged.size()) + " of the selected duplicates " +
                       (result.notChanged.size() == 1 ? "was" : "were") + " not " +
                       (transfer ? "transferred" : "wiped") + ":\n";
    size_t shown = 0;
    for (const STR_NOT_CHANGED& n : result.notChanged) {
        // Same cut as in NotShownReport: 25 rows give 20 lines and "... and 5 more.".
        if (shown == kReportLines) {
            text += "\n... and " + std::to_string(result.notChanged.size() - shown) + " more.";
            break;
        }
        text.append("\n").append(MessageLine(duplicates[n.row])).append(": ").append(n.reason).append(".");
        ++shown;
    }
    return text;
}
