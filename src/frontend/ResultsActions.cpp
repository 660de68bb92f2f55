#include "frontend/ResultsActions.h"

#include "actions/MessageActions.h"
#include "actions/UndoJournal.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "frontend/ResultsRules.h"
#include "platform/FileIo.h"
#include "scan/ScanDriver.h"
#include "thunderbird/MailfolderFiles.h"

namespace {

constexpr const char* kThunderbirdRuns =
    "Thunderbird is running. Close it first: no mailfolder was changed while it can write to them.";
constexpr size_t kReportLines = 20;
constexpr const char* kOutsideProfile =
    "its mailfolder lies outside its profile's mail folder, where nothing is changed";
constexpr const char* kNoMessageThere = "its mailfolder has changed since the scan: no message begins where the list says";

// Why the mailfolder file itself cannot be used now; empty when it can.
std::string FileProblem(const std::string& path, bool forWriting, const std::string& what = "its mailfolder file") {
    if (path.empty()) return what + " is not known";
    if (!FileExists(path)) return what + " no longer exists";
    CFile file;
    if (!file.Open(path, forWriting ? CFile::Mode::ReadWrite : CFile::Mode::Read))
        return what + (forWriting ? " cannot be opened for writing" : " cannot be opened");
    if (file.TryLock(forWriting) == FileLock::Busy) return what + " is in use by another program";
    return {};
}

void AddNotChanged(STR_LIST_ACTION_RESULT& result, size_t row, std::string reason) {
    result.notChanged.push_back({row, std::move(reason)});
}

// The wipe and its bookkeeping in the list; false with a reason when nothing was written.
bool WipeRow(CTavixTApp& app, MessageArray& duplicates, size_t row, std::string& reason) {
    STR_MESSAGE d = duplicates[row];
    if (!WipeMessage(app, d)) {
        reason = WipeFailureReason(d);
        return false;
    }
    d.deleted = 1;
    duplicates[row] = d;
    return true;
}

// Why the message cannot be read where the record says; empty when it can.
std::string SourceProblem(const STR_MESSAGE& message) {
    std::string problem = FileProblem(message.mailfolder->path, false);
    if (!problem.empty()) return problem;
    if (!VerifySeparatorAt(message.mailfolder->path, message.offset))
        return kNoMessageThere;
    return {};
}

// "Subject" from Sender in Account/Mailfolder
std::string MessageLine(const STR_MESSAGE& m) {
    std::string subject = ResultsCellText(m, RESULTS_COLUMN_SUBJECT);
    if (subject.empty()) subject = "(no subject)";
    return "\"" + subject + "\" from " + ResultsCellText(m, RESULTS_COLUMN_FROM) + " in " + m.mailfolder->accountName +
           "/" + m.mailfolder->displayName;
}

// The profiles of the selected rows (and of the destination) locked against an acting scan
// for the length of the list action; null, with the refusal in result, when one is busy.
std::unique_ptr<CProfileLocks> LockProfilesOf(const CTavixTApp& app, const MessageArray& duplicates,
                                              const std::vector<size_t>& rows, const STR_MAILFOLDER* destination,
                                              STR_LIST_ACTION_RESULT& result) {
    std::vector<STR_MAILFOLDER> acted;
    for (size_t row : rows)
        if (row < duplicates.size()) acted.push_back(duplicates[row].mailfolder);
    if (destination) acted.push_back(*destination);
    auto locks = CProfileLocks::Acquire(app, acted, result.refusal);
    return locks;
}

}  // namespace

std::string WipeFailureReason(const STR_MESSAGE& message) {
    const std::string& path = message.mailfolder->path;
    std::string problem = FileProblem(path, true);
    if (!problem.empty()) return problem;
    if (!VerifySeparatorAt(path, message.offset))
        return kNoMessageThere;
    if (message.statusOffset == 0)
        return "it has no \"X-Mozilla-Status\" line that could be rewritten in place";
    if (!VerifyWipeTarget(path, message.offset, message.size, message.statusOffset))
        return "its mailfolder has changed since the scan: its status line is not where the list says";
    return "its status line could not be written";
}

std::string ReadFailureReason(const STR_MESSAGE& message) {
    std::string problem = SourceProblem(message);
    return problem.empty() ? "it could not be read" : problem;
}

std::string TransferFailureReason(const STR_MESSAGE& message, const STR_MAILFOLDER& destination) {
    if (destination.path.empty()) return "the destination is not a mailfolder of the tree that may be changed";
    const STR_FILE_IDENTITY source = FileIdentityOf(message.mailfolder->path);
    if (PathsEqual(message.mailfolder->path, destination.path) ||
        (source.valid && source == FileIdentityOf(destination.path)))
        return "it already lies in the destination mailfolder";
    std::string problem = SourceProblem(message);
    if (!problem.empty()) return problem;
    if (FileExists(destination.path)) {
        problem = FileProblem(destination.path, true, "the destination mailfolder file");
        if (!problem.empty()) return problem;
    }
    return "its copy could not be completed in the destination mailfolder, which was left as it was";
}

STR_LIST_ACTION_RESULT WipeSelectedDuplicates(CTavixTApp& app, MessageArray& duplicates, const std::vector<size_t>& rows,
                                              const ThunderbirdRunningCheck& thunderbirdRunning) {
    STR_LIST_ACTION_RESULT result;
    if (thunderbirdRunning && thunderbirdRunning()) {
        result.refusal = kThunderbirdRuns;
        return result;
    }
    const auto locks = LockProfilesOf(app, duplicates, rows, nullptr, result);
    if (!locks) return result;
    // The wipes of one selection are undone together.
    CUndoRecordScope undoRecord(app, "selection");
    for (size_t row : rows) {
        if (row >= duplicates.size()) continue;
        if (duplicates[row].deleted) {
            AddNotChanged(result, row, "it was already wiped");
            continue;
        }
        const STR_MAILFOLDER& node = duplicates[row].mailfolder;
        if (!IsWritableMailfolder(node)) {
            AddNotChanged(result, row, kOutsideProfile);
            continue;
        }
        // The same checks as the scan's own action: the file is the one the scan read, and
        // the change can be made in full (its summary file can go).
        const std::string problem = MailfolderActionProblem(app, node, locks.get(), true);
        if (!problem.empty()) {
            AddNotChanged(result, row, "its mailfolder cannot be changed now: " + problem);
            continue;
        }
        std::string reason;
        if (WipeRow(app, duplicates, row, reason)) {
            result.wipedRows.push_back(row);
            RestampMailfolder(app, node);
        } else {
            AddNotChanged(result, row, reason);
        }
    }
    return result;
}

STR_LIST_ACTION_RESULT TransferSelectedDuplicates(CTavixTApp& app, MessageArray& duplicates,
                                                  const std::vector<size_t>& rows, const std::string& destinationPath,
                                                  const ThunderbirdRunningCheck& thunderbirdRunning) {
    STR_LIST_ACTION_RESULT result;
    if (thunderbirdRunning && thunderbirdRunning()) {
        result.refusal = kThunderbirdRuns;
        return result;
    }
    // A destination that is not a mailfolder of the tree that may be changed stays an empty
    // node, whose empty path no transfer can open.
    STR_MAILFOLDER destination;
    if (!FindMailfolderByFile(app, destinationPath, destination) || !IsWritableMailfolder(destination))
        destination = STR_MAILFOLDER{};
    const auto locks = LockProfilesOf(app, duplicates, rows, destination.path.empty() ? nullptr : &destination, result);
    if (!locks) return result;
    const std::string destinationProblem =
        destination.path.empty() ? std::string() : MailfolderActionProblem(app, destination, locks.get(), false);
    // The transfers of one selection are undone together.
    CUndoRecordScope undoRecord(app, "selection");
    for (size_t row : rows) {
        if (row >= duplicates.size()) continue;
        // A wiped message's copy would carry the deleted status into the destination.
        if (duplicates[row].deleted) {
            AddNotChanged(result, row, "it was already wiped");
            continue;
        }
        const STR_MESSAGE d = duplicates[row];
        // Its wipe would be refused after the copy: the copy is not made either.
        if (!IsWritableMailfolder(d.mailfolder)) {
            AddNotChanged(result, row, kOutsideProfile);
            continue;
        }
        if (!destinationProblem.empty()) {
            AddNotChanged(result, row, "the destination mailfolder cannot be changed now: " + destinationProblem);
            continue;
        }
        const std::string problem = MailfolderActionProblem(app, d.mailfolder, locks.get(), true);
        if (!problem.empty() && !PathsEqual(d.mailfolder->path, destination.path)) {
            AddNotChanged(result, row, "its mailfolder cannot be changed now: " + problem);
            continue;
        }
        if (!TransferMessage(app, d, destination)) {
            AddNotChanged(result, row, TransferFailureReason(d, destination));
            continue;
        }
        result.copiedRows.push_back(row);
        RestampMailfolder(app, destination);
        std::string reason;
        if (WipeRow(app, duplicates, row, reason)) {
            result.wipedRows.push_back(row);
            RestampMailfolder(app, d.mailfolder);
        } else {
            AddNotChanged(result, row, "it was copied to the destination but not wiped: " + reason);
        }
        // Thunderbird rebuilds the destination's summary, which no longer lists every message.
        RemoveSummaryFile(destination);
    }
    return result;
}

std::string NotShownReport(const MessageArray& records, const std::vector<STR_NOT_CHANGED>& notShown) {
    if (notShown.empty()) return {};
    std::string text = std::to_string(notShown.size()) + " of the selected messages could not be shown:\n";
    for (size_t i = 0; i < notShown.size(); ++i) {
        if (i == kReportLines) {
            text += "\n... and " + std::to_string(notShown.size() - i) + " more.";
            break;
        }
        text.append("\n").append(MessageLine(records[notShown[i].row])).append(": ").append(notShown[i].reason).append(".");
    }
    return text;
}

std::string ListActionReport(const MessageArray& duplicates, const STR_LIST_ACTION_RESULT& result, bool transfer) {
    if (!result.refusal.empty()) return result.refusal;
    if (result.notChanged.empty()) return {};
    std::string text = std::to_string(result.notChanged.size()) + " of the selected duplicates " +
                       (result.notChanged.size() == 1 ? "was" : "were") + " not " +
                       (transfer ? "transferred" : "wiped") + ":\n";
    size_t shown = 0;
    for (const STR_NOT_CHANGED& n : result.notChanged) {
        if (shown == kReportLines) {
            text += "\n... and " + std::to_string(result.notChanged.size() - shown) + " more.";
            break;
        }
        text.append("\n").append(MessageLine(duplicates[n.row])).append(": ").append(n.reason).append(".");
        ++shown;
    }
    return text;
}
