#include "actions/ActionPipeline.h"

#include <memory>
#include <unordered_map>

#include "actions/ActionChecks.h"
#include "actions/SummaryFiles.h"
#include "actions/Transfer.h"
#include "actions/UndoJournal.h"
#include "actions/Wipe.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "platform/FileIo.h"

namespace {

constexpr const char* kThunderbirdRuns =
    "Thunderbird is running. Close it first: no mailfolder was changed while it can write to them.";

// A mailfolder as the user knows it: account and name ("Local Folders/Inbox").
std::string MailfolderName(const STR_MAILFOLDER& node) {
    return node.accountName.empty() ? node.displayName : node.accountName + "/" + node.displayName;
}

// What the checks of one mailfolder found; made once per mailfolder and call, and changed
// when a later check finds the file changed.
struct STR_READINESS {
    ActionOutcome outcome = ActionOutcome::Done;
    std::string detail;
    STR_FILE_IDENTITY identity;
};

class CActionRun {
public:
    CActionRun(CTavixTApp& app, const STR_ACTION_REQUEST& request, MessageArray& duplicates, const MessageArray& originals)
        : app(app), request(request), duplicates(duplicates), transfer(request.action == DuplicateAction::Transfer) {
        for (const auto& o : originals) originalOf.emplace(o.id, &o);
    }

    STR_ACTION_REPORT Run(const std::vector<size_t>& rows);

private:
    void Add(size_t row, ActionOutcome outcome, std::string_view detail = {}) {
        report.rows.push_back(row);
        report.outcomes.push_back(MakeActionOutcome(duplicates[row].id, outcome, detail));
        if (outcome == ActionOutcome::Done) ++report.done;
    }
    void AddAll(const std::vector<size_t>& rows, ActionOutcome outcome) {
        for (size_t row : rows)
            if (row < duplicates.size()) Add(row, outcome);
    }
    const STR_READINESS& Readiness(const STR_MAILFOLDER& node, bool needsStamp) {
        auto found = readiness.find(node.id);
        if (found != readiness.end()) return found->second;
        STR_READINESS r;
        r.identity = FileIdentityOf(node.path);
        r.outcome = MailfolderActionProblem(app, node, locks, needsStamp, &r.detail);
        if (r.outcome == ActionOutcome::MailfolderChanged) r.detail = MailfolderName(node);
        if (r.outcome == ActionOutcome::MailfolderUnusable) r.detail = MailfolderName(node) + ": " + r.detail;
        if (r.outcome == ActionOutcome::OutsideProfile || r.outcome == ActionOutcome::SummaryOutsideProfile)
            r.detail = MailfolderName(node);
        return readiness.emplace(node.id, r).first->second;
    }
    void MarkChanged(const STR_MAILFOLDER& node) {
        STR_READINESS& r = readiness[node.id];
        r.outcome = ActionOutcome::MailfolderChanged;
        r.detail = MailfolderName(node);
    }
    bool InDestination(const STR_MESSAGE& d) {
        if (!transfer || destination.path.empty()) return false;
        if (PathsEqual(d.mailfolder->path, destination.path)) return true;
        const STR_FILE_IDENTITY id = Readiness(d.mailfolder, true).identity;
        return id.valid && id == destinationId;
    }
    ActionOutcome OriginalCheck(const STR_MESSAGE& d) {
        const auto cached = originalState.find(d.originalId);
        if (cached != originalState.end()) return cached->second;
        const auto original = originalOf.find(d.originalId);
        const ActionOutcome o =
            original == originalOf.end() ? ActionOutcome::OriginalChanged : OriginalAsScanned(app, *original->second);
        originalState.emplace(d.originalId, o);
        return o;
    }
    // The checks that come before any write, in the order a user would ask them.
    ActionOutcome Precheck(const STR_MESSAGE& d, std::string& detail) {
        if (d.deleted != 0) return ActionOutcome::AlreadyWiped;
        if (InDestination(d)) return ActionOutcome::InDestination;
        const STR_READINESS& r = Readiness(d.mailfolder, true);
        if (r.outcome != ActionOutcome::Done) {
            detail = r.detail;
            return r.outcome;
        }
        return OriginalCheck(d);
    }
    bool TakeLocks(const std::vector<size_t>& rows);
    void PlanWipes(const std::vector<size_t>& rows);
    void ActOn(size_t row);

    CTavixTApp& app;
    const STR_ACTION_REQUEST& request;
    MessageArray& duplicates;
    const bool transfer;
    std::unordered_map<int32_t, const STR_MESSAGE*> originalOf;
    std::unordered_map<int32_t, ActionOutcome> originalState;
    std::unordered_map<int32_t, STR_READINESS> readiness;
    std::unique_ptr<CProfileLocks> ownLocks;
    const CProfileLocks* locks = nullptr;
    STR_MAILFOLDER destination;
    STR_FILE_IDENTITY destinationId;
    ActionOutcome destinationState = ActionOutcome::Done;
    std::string destinationDetail;
    std::vector<size_t> transferred;  // places in report.outcomes of completed transfers
    STR_ACTION_REPORT report;
};

bool CActionRun::TakeLocks(const std::vector<size_t>& rows) {
    locks = request.locks;
    if (locks) return true;
    // The originals' profiles too: another run must not wipe an original while its
    // duplicates go.
    std::vector<STR_MAILFOLDER> involved;
    for (size_t row : rows) {
        if (row >= duplicates.size()) continue;
        involved.push_back(duplicates[row].mailfolder);
        const auto original = originalOf.find(duplicates[row].originalId);
        if (original != originalOf.end()) involved.push_back(original->second->mailfolder);
    }
    if (!destination.path.empty()) involved.push_back(destination);
    ownLocks = CProfileLocks::Acquire(app, involved, report.refusal);
    locks = ownLocks.get();
    return locks != nullptr;
}

// The wipes to come (of a transfer too) go into the undo journal at once, not one sync each.
void CActionRun::PlanWipes(const std::vector<size_t>& rows) {
    MessageArray planned;
    std::string detail;
    for (size_t row : rows)
        if (row < duplicates.size() && Precheck(duplicates[row], detail) == ActionOutcome::Done)
            planned.push_back(duplicates[row]);
    if (!planned.empty()) RecordPlannedWipes(app, planned);
}

void CActionRun::ActOn(size_t row) {
    STR_MESSAGE d = duplicates[row];
    std::string detail;
    const ActionOutcome before = Precheck(d, detail);
    if (before != ActionOutcome::Done) return Add(row, before, detail);
    if (transfer && destinationState != ActionOutcome::Done) return Add(row, destinationState, destinationDetail);
    // Checked again right before each write: another program may have changed the file
    // since the last one.
    if (!MailfolderSameAsRead(app, d.mailfolder)) {
        MarkChanged(d.mailfolder);
        return Add(row, ActionOutcome::MailfolderChanged, MailfolderName(d.mailfolder));
    }
    int64_t destinationLength = -1;
    if (transfer) {
        if (app.mailfolderStamps.count(destination.id) != 0 && !MailfolderSameAsRead(app, destination)) {
            destinationState = ActionOutcome::DestinationChanged;
            return Add(row, destinationState);
        }
        destinationLength = FileSizeOf(destination.path);
        const ActionOutcome copied = TransferMessage(app, d, destination);
        // A copy that failed was cut back: the destination is as read, with a new time.
        RestampMailfolder(app, destination);
        if (copied != ActionOutcome::Done) return Add(row, copied);
    }
    const ActionOutcome wiped = WipeMessage(app, d);
    if (wiped != ActionOutcome::Done) {
        if (!transfer) return Add(row, wiped);
        // A wipe that fails takes its copy back while it is still the destination's tail.
        RestampMailfolder(app, destination);
        if (FileSizeOf(destination.path) != destinationLength)
            return Add(row, ActionOutcome::CopiedNotWiped, ActionOutcomeText(wiped));
        return Add(row, wiped);
    }
    RestampMailfolder(app, d.mailfolder);
    d.deleted = 1;
    duplicates[row] = d;
    // WipeMessage removes the summary; Thunderbird shows the message until it is gone.
    if (!RemoveSummaryFile(d.mailfolder)) return Add(row, ActionOutcome::SummaryLeft, MailfolderName(d.mailfolder));
    if (transfer) transferred.push_back(report.outcomes.size());
    Add(row, ActionOutcome::Done);
    if (request.pump) request.pump();
}

STR_ACTION_REPORT CActionRun::Run(const std::vector<size_t>& rows) {
    // Thunderbird may have been started since the scan; it would overwrite or misread what
    // we change.
    if (request.thunderbirdRunning && request.thunderbirdRunning()) {
        report.refusal = kThunderbirdRuns;
        AddAll(rows, ActionOutcome::ThunderbirdRunning);
        return report;
    }
    if (transfer && !FindDestinationMailfolder(app, request.destinationPath, destination)) {
        destination = STR_MAILFOLDER{};
        destinationState = ActionOutcome::DestinationUnusable;
    }
    if (!TakeLocks(rows)) {
        AddAll(rows, ActionOutcome::ProfileNotLocked);
        return report;
    }
    if (transfer && destinationState == ActionOutcome::Done) {
        destinationId = FileIdentityOf(destination.path);
        // The destination need not have been read; when it was, it must still be that file.
        std::string why;
        const ActionOutcome d = MailfolderActionProblem(app, destination, locks, false, &why);
        if (d == ActionOutcome::MailfolderChanged) {
            destinationState = ActionOutcome::DestinationChanged;
        } else if (d != ActionOutcome::Done) {
            destinationState = ActionOutcome::DestinationProblem;
            destinationDetail = ActionOutcomeText(d, why);
        }
    }
    // The changes of one call are undone together.
    CUndoRecordScope undoRecord(app, request.recordKind);
    PlanWipes(rows);
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] >= duplicates.size()) continue;
        if (request.stopRequested && request.stopRequested()) {
            report.stopped = true;
            for (; k < rows.size(); ++k)
                if (rows[k] < duplicates.size()) Add(rows[k], ActionOutcome::Stopped);
            break;
        }
        ActOn(rows[k]);
    }
    // Thunderbird rebuilds the destination's summary, which no longer lists every message.
    if (!transferred.empty() && !RemoveSummaryFile(destination)) {
        for (size_t k : transferred) {
            const int32_t id = report.outcomes[k].messageId;
            report.outcomes[k] = MakeActionOutcome(id, ActionOutcome::DestinationSummaryLeft);
            --report.done;
        }
    }
    return report;
}

}  // namespace

STR_ACTION_REPORT ActOnDuplicates(CTavixTApp& app, const STR_ACTION_REQUEST& request, MessageArray& duplicates,
                                  const std::vector<size_t>& rows, const MessageArray& originals) {
    CActionRun run(app, request, duplicates, originals);
    return run.Run(rows);
}
