#include "scan/ScanDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "actions/ActionPipeline.h"
#include "actions/TransferRecovery.h"
#include "actions/UndoJournal.h"
#include "compare/Filters.h"
#include "compare/Signature.h"
#include "scan/MessagePreparation.h"
#include "scan/ScanTexts.h"
#include "scan/ScanWorkers.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/StoredMessage.h"
#include "mailstore/SummaryReader.h"
#include "platform/FileGuards.h"
#include "platform/FileIo.h"
#include "platform/Memory.h"
#include "thunderbird/MailfolderFiles.h"

CScanDriver::CScanDriver(CTavixTApp& app, IScanObserver& observer, CScanServices services)
    : comparisonMethod(app.settings.comparisonMethod),
      actionOnDuplicates(app.settings.actionOnDuplicates),
      fullPathDestination(app.settings.fullPathDestination),
      app(app),
      observer(observer),
      services(std::move(services)) {}

std::string CScanDriver::PreScanCheck() const {
    if (app.CountCheckedMailfolders() == 0) {
        std::string text = "Please check at least one mailfolder.";
        if (app.mailfolderTable.empty())
            text += std::string("\r\n\r\n") +
                    "To add mailfolders manually, click 'Profile/Add', and add your Thunderbird-profile folder." +
                    "\r\n\r\n" + "To add default-mailfolders automatically, end this session, start Thunderbird, then start " +
                    "Tavix" + ".";
        return text;
    }
    if (services.isThunderbirdRunning && services.isThunderbirdRunning())
        return "Thunderbird is still closing down. Give it a few more seconds before proceeding.";
    if (Action() == ScanAction::Transfer) {
        const std::string hint =
            "To specify destination mailfolder click 'Action/On Duplicates/Transfer to/[Mailfolder]' from the main menu.";
        struct stat st{};
        if (fullPathDestination.empty() || stat(fullPathDestination.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::string("Destination mailfolder not specified.") + "\r\n\r\n" + hint;
        // Appending to anything but a mailfolder of the tree would damage that file (and
        // the wipes that follow could even remove it).
        STR_MAILFOLDER destination;
        if (!FindDestinationMailfolder(app, fullPathDestination, destination))
            return std::string("Destination mailfolder not specified.") + "\r\n\r\n" + "\"" + fullPathDestination +
                   "\" is not a mailfolder of the scanned profiles." + "\r\n\r\n" + hint;
    }
    return {};
}

ScanAction CScanDriver::Action() const {
    const bool acting = actionOnDuplicates == ScanAction::Wipe || actionOnDuplicates == ScanAction::Transfer;
    return acting ? actionOnDuplicates : ScanAction::Display;
}

CScanDriver::~CScanDriver() = default;

bool CScanDriver::ProfileLocked(const STR_MAILFOLDER& node) const { return profileLocks && profileLocks->Holds(app, node); }

bool CScanDriver::AcquireProfileLocks(std::string& refusal) {
    ReleaseProfileLocks();
    std::vector<STR_MAILFOLDER> acted;
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0) acted.push_back(node);
    STR_MAILFOLDER destination;
    if (Action() == ScanAction::Transfer && FindDestinationMailfolder(app, fullPathDestination, destination)) acted.push_back(destination);
    profileLocks = CProfileLocks::Acquire(app, acted, refusal);
    return profileLocks != nullptr;
}

void CScanDriver::ReleaseProfileLocks() { profileLocks.reset(); }

bool CScanDriver::StartScan() {
    const std::string refusal = PreScanCheck();
    if (!refusal.empty()) {
        observer.Notice(refusal);
        return false;
    }
    // An acting scan keeps every other acting run out of the profiles it works in, from
    // before it reads until its last write.
    if (Action() != ScanAction::Display) {
        std::string lockRefusal;
        if (!AcquireProfileLocks(lockRefusal)) {
            observer.Notice(lockRefusal);
            return false;
        }
    }
    struct SLocksHeld {
        CScanDriver& driver;
        ~SLocksHeld() { driver.ReleaseProfileLocks(); }
    } locksHeld{*this};
    app.ScanInProgress = true;
    MailfolderArray unread;
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0 && node.parsed != 1) unread.push_back(node);
    // Transfers that a crash cut short are finished first, so that a partial copy is never
    // read as a message and a moved message is never live twice. Their journals lie beside
    // the destinations, which need not be checked: every mailfolder of the tree is looked at
    // (read before or not), and the destination. What this changes is this program's own
    // doing, and the tables follow it: mailfolders read before stay the files they were read as.
    std::vector<std::pair<size_t, STR_FILE_STAMP>> current;  // read mailfolders still as read
    for (size_t i = 0; i < app.mailfolderTable.size(); ++i) {
        const STR_MAILFOLDER& node = app.mailfolderTable[i];
        const auto stamp = app.mailfolderStamps.find(node.id);
        if (node.kind == KIND_MAILFOLDER && stamp != app.mailfolderStamps.end() && stamp->second.valid &&
            FileStampOf(node.path) == stamp->second)
            current.emplace_back(i, stamp->second);
    }
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER) RecoverInterruptedTransfer(app, node.path);
    RecoverInterruptedTransfer(app, fullPathDestination);
    for (const auto& [i, stamp] : current) {
        const STR_MAILFOLDER& node = app.mailfolderTable[i];
        app.mailfolderStamps[node.id] = FileStampOf(node.path);
    }
    // The records of each mailfolder wait in their worker's array until all are read; the
    // table then grows once, by exactly their number (a table grown step by step would hold
    // two copies of itself while it moves).
    std::vector<MessageArray> read;
    size_t pending = unread.size();
    RunScanWorkers(app, unread, app.settings.useMorkFiles, [&](cwtEnumerateMessages& worker) {
        --pending;
        // Asked to stop: the mailfolders read from now on stay unread (the next scan reads them).
        if (observer.StopRequested()) {
            observer.Pump();
            return;
        }
        if (worker.mailfolder.messageCount >= 0) {
            TakeWorkerReport(worker);
            read.push_back(std::move(worker.messages));
        }
        if (pending != 0) observer.StatusText(pane::Activity, "Gathering required information...");
        observer.Pump();
    }, 0, [&] { observer.Pump(); }, comparisonMethod == ComparisonMethod::Light);  // the window keeps handling events while a large mailfolder is read
    size_t total = app.messageTable.size();
    for (const auto& records : read) total += records.size();
    // One array read into an empty table becomes the table: its records are not copied.
    if (app.messageTable.empty() && read.size() == 1) {
        app.messageTable.swap(read.front());
        read.clear();
    }
    if (total > app.messageTable.capacity()) app.messageTable.reserve(total);
    for (auto& records : read) {
        // The table's pages for these records at once; those of the next array only once
        // this one's memory is given back, so that the two never peak together.
        platform::PrepareForWriting(app.messageTable.data() + app.messageTable.size(), records.size() * sizeof(STR_MESSAGE));
        for (auto& m : records) app.messageTable.push_back(std::move(m));
        MessageArray().swap(records);
    }
    platform::ReleaseFreedMemory();  // the workers' arrays, now empty
    RunComparison();
    return true;
}

bool CScanDriver::PrepareMessage(CFile& file, STR_MESSAGE& message, bool headersOnly) {
    return PrepareStoredMessage(file, signatureOptions, message, &observer, headersOnly, nullptr, &bytesReadForPreparation);
}

void CScanDriver::AppendLog(const std::string& text) {
    // The log writer ends each block with the line end that leaves one blank line after it.
    if (services.appendLog && services.appendLog(text)) observer.LogReload();
}

void CScanDriver::TakeWorkerReport(cwtEnumerateMessages& worker) {
    const int index = app.IndexOfMailfolder(worker.mailfolder.path);
    if (index >= 0) {
        // Keep the check state the table has now; the worker's copy is older.
        STR_MAILFOLDER node = worker.mailfolder;
        node.checked = app.mailfolderTable[static_cast<size_t>(index)].checked;
        app.mailfolderTable[static_cast<size_t>(index)] = node;
    }
    app.mailfolderStamps[worker.mailfolder.id] = worker.stamp;
}

void CScanDriver::ReadFromMailfolderFile(int32_t mailfolderId) {
    auto& table = app.messageTable;
    const auto node = std::find_if(app.mailfolderTable.begin(), app.mailfolderTable.end(),
                                   [&](const STR_MAILFOLDER& n) { return n.id == mailfolderId; });
    table.erase(std::remove_if(table.begin(), table.end(), [&](const STR_MESSAGE& m) { return m.mailfolder->id == mailfolderId; }),
                table.end());
    if (node == app.mailfolderTable.end()) return;
    cwtEnumerateMessages worker(app, *node, 0, RowCheck::Now);
    worker.headersOnRead = comparisonMethod == ComparisonMethod::Light;
    worker.Read();
    if (worker.mailfolder.messageCount < 0) {
        // Unreadable now: nothing of it is compared, and nothing in it may be changed.
        app.mailfolderStamps[mailfolderId] = STR_FILE_STAMP{};
        return;
    }
    TakeWorkerReport(worker);
    table.reserve(table.size() + worker.messages.size());
    for (auto& m : worker.messages) table.push_back(std::move(m));
}

namespace {

// How many records ahead the matching asks the index for memory: enough to cover the wait
// for memory on a large store, few enough that what was asked for is still in the cache.
constexpr size_t kMatchLookAhead = 8;

// Below this many duplicates their results are copied on one thread: starting another would
// cost more than it saves.
constexpr size_t kResultsCopiedOnOneThread = 256;

// Standard prepares the records of a mailfolder ahead of the matching, a batch at a time, on
// every processor; the matching takes them one by one, in file order, as before.
struct STR_BATCH_AHEAD {
    std::shared_ptr<CTaskPool::Job> job;  // none: the matching prepares the one record itself
    size_t end = 0;                       // the slot after the batch
    std::shared_ptr<std::vector<int64_t>> bytesRead;  // per group of the batch
};

// Queues the preparation of the records of slots from `from` on that the matching would
// prepare in full. A batch is a few dozen milliseconds of work: the throttle and the window
// still get their turn after every message matched.
STR_BATCH_AHEAD QueueBatch(CTaskPool& pool, const STR_SIGNATURE_OPTIONS& options, MessageArray& table, const std::string& path,
                           const std::vector<size_t>& slots, size_t from, bool takenAtTheirWord,
                           const std::shared_ptr<std::atomic<bool>>& cancelled) {
    constexpr size_t kBatchMessages = 256;
    constexpr int64_t kBatchBytes = int64_t{16} << 20;
    constexpr size_t kGroup = 16;  // messages a thread takes at once, with a file handle of its own
    auto batch = std::make_shared<std::vector<size_t>>();
    int64_t bytes = 0;
    STR_BATCH_AHEAD ahead;
    ahead.end = from;
    for (; ahead.end < slots.size() && batch->size() < kBatchMessages && bytes < kBatchBytes; ++ahead.end) {
        const STR_MESSAGE& m = table[slots[ahead.end]];
        // What the matching would prepare in full: the same records, the same preparation.
        if (m.deleted == 1 || m.signatureReady == 1 || (m.fromSummary == 1 && takenAtTheirWord) ||
            !PathsEqual(m.mailfolder->path, path))
            continue;
        batch->push_back(slots[ahead.end]);
        bytes += std::max<int64_t>(m.size, 0);
    }
    if (batch->size() < 2) return ahead;  // the matching prepares a single one itself
    const size_t groups = (batch->size() + kGroup - 1) / kGroup;
    ahead.bytesRead = std::make_shared<std::vector<int64_t>>(groups, 0);
    // Each record is prepared by one thread only, and the table does not move meanwhile; the
    // matching reaches a record only after its batch is done. A record that cannot be
    // prepared stays as it was; the matching then deals with it as before. The signature
    // comes out the same on any thread: the observer only pumps and throttles, which the
    // matching does after every message.
    ahead.job = pool.Queue(groups, [options, &table, path, batch, bytesRead = ahead.bytesRead, cancelled](size_t g) {
        CFile file;
        if (*cancelled || !file.Open(path, CFile::Mode::Read)) return;
        for (size_t b = g * kGroup; b < std::min(batch->size(), (g + 1) * kGroup) && !*cancelled; ++b)
            PrepareStoredMessage(file, options, table[(*batch)[b]], nullptr, false, nullptr, &(*bytesRead)[g]);
    });
    return ahead;
}

}  // namespace

// Summary rows the results rely on, checked against their mailfolder files while the matching
// goes on: on one thread fewer than the processors, so that the matching keeps a processor of
// its own, and on the matching's thread too once it has ended. A check only reads its record:
// what it finds is kept apart and given to the table once the matching has ended, so that the
// matching meets every record as it would without the checks beside it.
class CRowChecks {
public:
    CRowChecks(const MessageArray& table, const STR_SIGNATURE_OPTIONS& options) : table(table), options(options) {}
    // Checks still queued end at once and those running end early: the table may change
    // once this is gone.
    ~CRowChecks() {
        cancelled = true;
        pool.reset();
    }
    CRowChecks(const CRowChecks&) = delete;
    CRowChecks& operator=(const CRowChecks&) = delete;

    // The results rely on the record at place k from now on; the table holds it where it is
    // until Finish. A record that holds no unchecked summary row needs no check.
    void Rely(size_t k) {
        if (table[k].fromSummary != 1) return;
        pending.push_back(k);
        if (pending.size() == kBatch) Send();
    }

    // Checks what is left beside the threads, waits for every check and gives the table what
    // each found. The mailfolders of rows that proved wrong go into distrusted; false when a
    // row proved wrong or deleted.
    bool Finish(MessageArray& records, std::set<int32_t>& distrusted, const std::function<void()>& pump) {
        Send();
        for (const auto& batch : batches) pool->Wait(batch->job, pump, true);
        bool anyLeftOut = false;
        for (const auto& batch : batches) {
            for (size_t i = 0; i < batch->rows.size(); ++i) {
                STR_MESSAGE& record = records[batch->rows[i]];
                switch (batch->outcome[i]) {
                    case Outcome::Unchecked: break;
                    case Outcome::Deleted: anyLeftOut = true; [[fallthrough]];
                    case Outcome::Confirmed: record = std::move(batch->checked[i]); break;
                    case Outcome::Mismatch: distrusted.insert(record.mailfolder->id); break;
                }
            }
        }
        batches.clear();
        return !anyLeftOut && distrusted.empty();
    }

private:
    enum class Outcome : uint8_t { Unchecked, Confirmed, Deleted, Mismatch };
    struct STR_BATCH {
        std::vector<size_t> rows;  // places in the table, by mailfolder and offset
        std::vector<std::pair<size_t, size_t>> runs;  // [first, end) of rows: one mailfolder each
        std::vector<STR_MESSAGE> checked;
        std::vector<Outcome> outcome;
        std::shared_ptr<CTaskPool::Job> job;  // a task a run
    };
    // Rows handed over at a time, and checked with one open file at most.
    static constexpr size_t kBatch = 256;
    static constexpr size_t kRun = 64;

    void Send() {
        if (pending.empty()) return;
        auto batch = std::make_unique<STR_BATCH>();
        batch->rows = std::move(pending);
        pending.clear();
        auto& rows = batch->rows;
        std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
            const STR_MESSAGE& x = table[a];
            const STR_MESSAGE& y = table[b];
            return x.mailfolder->id != y.mailfolder->id ? x.mailfolder->id < y.mailfolder->id : x.offset < y.offset;
        });
        for (size_t i = 0; i < rows.size(); ++i)
            if (i == 0 || table[rows[i]].mailfolder->id != table[rows[i - 1]].mailfolder->id ||
                i - batch->runs.back().first == kRun)
                batch->runs.emplace_back(i, i + 1);
            else
                batch->runs.back().second = i + 1;
        batch->checked.resize(rows.size());
        batch->outcome.assign(rows.size(), Outcome::Unchecked);
        if (!pool) pool = std::make_unique<CTaskPool>(std::max(2u, std::thread::hardware_concurrency()) - 1);
        batch->job = pool->Queue(batch->runs.size(), [this, b = batch.get()](size_t r) { CheckRun(*b, r); });
        batches.push_back(std::move(batch));
    }

    // Each run is its own: its rows, their results and its file handle.
    void CheckRun(STR_BATCH& batch, size_t r) const {
        const auto [first, end] = batch.runs[r];
        if (cancelled) return;
        CFile file;
        if (!file.Open(table[batch.rows[first]].mailfolder->path, CFile::Mode::Read)) {
            batch.outcome[first] = Outcome::Mismatch;
            return;
        }
        CRecordChecker checker(file);
        for (size_t i = first; i < end && !cancelled; ++i) {
            switch (CheckSummaryRecord(checker, options, table[batch.rows[i]], batch.checked[i], nullptr)) {
                case SummaryRecordCheck::Confirmed: batch.outcome[i] = Outcome::Confirmed; break;
                case SummaryRecordCheck::Deleted: batch.outcome[i] = Outcome::Deleted; break;
                case SummaryRecordCheck::Mismatch: batch.outcome[i] = Outcome::Mismatch; return;  // its mailfolder is read anew
            }
        }
    }

    const MessageArray& table;
    const STR_SIGNATURE_OPTIONS options;
    std::vector<size_t> pending;  // the matching's thread only
    std::vector<std::unique_ptr<STR_BATCH>> batches;
    std::atomic<bool> cancelled{false};
    std::unique_ptr<CTaskPool> pool;  // last: it ends before the batches its tasks refer to
};

bool CScanDriver::MatchMessages(const STR_MATCH_RULES& rules, STR_MATCHING& pass, CRowChecks& checks) {
    totalCompared = 0;
    const auto& table = app.mailfolderTable;
    // The progress counts the bytes of the checked mailfolders' messages in the order they
    // are compared, so it only grows.
    std::unordered_set<int32_t> checkedIds;
    for (const auto& node : table)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0) checkedIds.insert(node.id);
    int64_t bytesTotal = 0, bytesDone = 0;
    // The messages of each mailfolder, in table order.
    // The records of one mailfolder node carry its id; grouping by id is cheap, and the path
    // of each record is still compared with the node's when the node is compared.
    std::unordered_map<int32_t, std::vector<size_t>> byMailfolderId;
    {
        // One walk over the records; a mailfolder's records come in runs, so its entry is
        // looked up once a run.
        std::vector<size_t>* run = nullptr;
        int32_t runId = 0;
        bool runChecked = false;
        for (size_t k = 0; k < app.messageTable.size(); ++k) {
            const STR_MESSAGE& m = app.messageTable[k];
            if (!run || m.mailfolder->id != runId) {
                runId = m.mailfolder->id;
                run = &byMailfolderId[runId];  // stays in place while the map grows
                runChecked = checkedIds.count(runId) != 0;
            }
            run->push_back(k);
            if (runChecked && m.size > 0) bytesTotal += m.size;
        }
    }
    std::unordered_map<std::string, std::vector<int32_t>> idsOfPath;  // usually one id per path
    for (const auto& [id, slots] : byMailfolderId) idsOfPath[app.messageTable[slots.front()].mailfolder->path].push_back(id);

    COriginalsIndex index(rules);
    index.LimitStoredTracking(app.messageTable);
    index.Reserve(app.messageTable.size());
    pass.originalSlots.reserve(app.messageTable.size());
    pass.duplicateCounts.reserve(app.messageTable.size());
    const bool light = rules.method == ComparisonMethod::Light;
    const bool takenAtTheirWord = SummaryValuesServe(rules, FiltersApply(app));
    const size_t total = app.messageTable.size();
    uint64_t shown = 0;

    for (size_t n = 0; n < table.size() && !stopped; ++n) {
        const STR_MAILFOLDER node = table[n];
        if (node.kind != KIND_MAILFOLDER || node.checked == 0) continue;
        if (observer.StopRequested()) {
            stopped = true;
            break;
        }
        CFile file;
        if (!file.Open(node.path, CFile::Mode::Read)) continue;
        // Standard's preparation threads, started at the first batch. Batches still queued
        // when the matching of this mailfolder ends early are dropped.
        std::unique_ptr<CTaskPool> pool;
        const auto cancelled = std::make_shared<std::atomic<bool>>(false);
        struct SDropAhead {
            std::atomic<bool>& flag;
            std::unique_ptr<CTaskPool>& pool;
            ~SDropAhead() {
                flag = true;
                pool.reset();  // waits for the tasks in hand
            }
        } dropAhead{*cancelled, pool};
        int64_t comparedHere = 0, filteredOutHere = 0, duplicatesHere = 0;
        std::vector<size_t> slots;
        const auto ids = idsOfPath.find(node.path);
        if (ids != idsOfPath.end()) {
            for (int32_t id : ids->second) {
                const auto& group = byMailfolderId[id];
                slots.insert(slots.end(), group.begin(), group.end());
            }
            if (ids->second.size() > 1) std::sort(slots.begin(), slots.end());
        }
        size_t preparedUntil = 0;  // the slots before this one have had their turn in a batch
        // Light: the key of each record's id as its look-ahead hashed it, by slot (a ring).
        std::array<uint64_t, kMatchLookAhead + 1> aheadKeys{};
        std::deque<STR_BATCH_AHEAD> ahead;  // batches queued, in slot order
        for (size_t i = 0; i < slots.size(); ++i) {
            const size_t k = slots[i];
            if (observer.StopRequested()) {
                stopped = true;  // what was compared so far stays the result
                break;
            }
            // Standard: the batch that starts here must be done; the next one is queued
            // first, so that the threads go on with it while this one's last records finish.
            if (!light && i >= preparedUntil) {
                if (!pool) pool = std::make_unique<CTaskPool>();
                const auto queue = [&](size_t from) {
                    ahead.push_back(QueueBatch(*pool, signatureOptions, app.messageTable, node.path, slots, from, takenAtTheirWord,
                                               cancelled));
                };
                if (ahead.empty()) queue(i);
                const STR_BATCH_AHEAD batch = ahead.front();
                ahead.pop_front();
                if (batch.end < slots.size()) queue(batch.end);
                if (batch.job) {
                    pool->Wait(batch.job, [&] { observer.Pump(); });
                    for (const int64_t n : *batch.bytesRead) bytesReadForPreparation += n;
                }
                preparedUntil = batch.end;
            }
            // Light: the index is asked ahead for a later record (no other thread writes records
            // then; Standard's preparation threads may still be writing the later ones).
            if (light && i + kMatchLookAhead < slots.size())
                aheadKeys[(i + kMatchLookAhead) % aheadKeys.size()] = index.Prefetch(app.messageTable[slots[i + kMatchLookAhead]]);
            // Only now: until its batch is done, a preparation thread may be writing the record.
            if (!PathsEqual(app.messageTable[k].mailfolder->path, node.path)) continue;
            STR_MESSAGE& stored = app.messageTable[k];
            if (stored.size > 0) bytesDone += stored.size;
            if (stored.deleted == 1) continue;
            // A summary row is taken at its word only where the method needs nothing more.
            // Standard's preparation reads the whole message, which checks the row too; what
            // went wrong when it fails is then told by the row check.
            bool rewritten = false;  // the record changed on its turn: the key hashed ahead no longer holds
            if (stored.fromSummary == 1 && !takenAtTheirWord &&
                (light || !PrepareMessage(file, stored, false))) {
                rewritten = true;
                const SummaryRecordCheck checked = CheckSummaryRecord(file, signatureOptions, stored, nullptr);
                if (checked == SummaryRecordCheck::Mismatch) {
                    pass.distrusted.insert(stored.mailfolder->id);
                    return false;
                }
                if (checked == SummaryRecordCheck::Deleted) continue;
            }
            const bool ready = stored.fromSummary == 1 ||
                               (light ? (stored.headersReady == 1 || stored.signatureReady == 1) : stored.signatureReady == 1);
            // A record that cannot be prepared stays as it was.
            if (!ready) {
                rewritten = true;
                if (!PrepareMessage(file, stored, light)) continue;
            }
            const STR_MESSAGE& m = stored;
            if (!PassesFilters(app, m)) {
                ++filteredOutHere;
                continue;
            }
            ++comparedHere;
            ++totalCompared;
            bool sameStored = false;
            const uint64_t* idKey = light && i >= kMatchLookAhead && !rewritten ? &aheadKeys[i % aheadKeys.size()] : nullptr;
            const int j = index.Match(m, sameStored, idKey);
            if (j >= 0) {
                pass.duplicateSlots.emplace_back(k, static_cast<size_t>(j));
                if (pass.duplicateCounts[static_cast<size_t>(j)]++ == 0) checks.Rely(pass.originalSlots[static_cast<size_t>(j)]);
                checks.Rely(k);
                ++duplicatesHere;
            } else if (!sameStored) {
                // Originals are kept as places in the table until one gets a duplicate.
                pass.originalSlots.push_back(k);
                pass.duplicateCounts.push_back(0);
                index.Add(m, idKey);
            }
            observer.Pump();
            observer.Throttle();
            // The status line follows the scan without costing more than the work itself.
            if (++shown % 32 == 0 || k + 1 == total) {
                observer.StatusText(pane::Activity, "Processing messages: " + UnfoldHeaderValue(m.subject));
                ShowProgress(bytesDone, bytesTotal);
            }
        }
        file.Close();
        pass.logTexts.push_back(MailfolderLogText(node, comparedHere, filteredOutHere, duplicatesHere));
        ShowProgress(bytesDone, bytesTotal);
    }
    return true;
}

void CScanDriver::ShowProgress(int64_t done, int64_t total) {
    const int percent = total > 0 ? static_cast<int>(std::min<int64_t>(done, total) * 100 / total) : 0;
    if (percent <= shownPercent) return;
    shownPercent = percent;
    observer.Progress(percent, 100);
}

bool CScanDriver::ConfirmResults(STR_MATCHING& pass, CRowChecks& checks) {
    return checks.Finish(app.messageTable, pass.distrusted, [&] { observer.Pump(); });
}

void CScanDriver::RunComparison() {
    signatureOptions = SignatureOptionsOf(app);
    // The wipes and transfers of this scan form one undo record.
    CUndoRecordScope undoRecord(app, "scan");
    app.ScanInProgress = true;
    if (services.addStatistics) services.addStatistics(1, 0, 0);
    // A stop asked for while the mailfolders were read ends the scan before it compares.
    stopped = observer.StopRequested();
    shownPercent = 0;
    observer.Progress(0, 100);
    totalCompared = 0;
    actionCount = 0;
    actionOutcomes.clear();
    actionStopped = false;
    bytesReadForPreparation = 0;
    AppendLog(LocaleDateText() + "\r\n" + "Scan initialized at " + LocaleTimeText() + "\r\n");
    originals.clear();
    duplicates.clear();

    PutPrioritizedMailfoldersFirst(app);

    // Matching takes a summary's rows at their word where the method needs nothing else; the
    // rows the results rely on are then checked against the mailfolder files. A row that
    // names another message than stands at its place sends that mailfolder to be read from
    // its file, and the matching round again.
    const STR_MATCH_RULES rules = MatchRulesOf(app, comparisonMethod);
    STR_MATCHING pass;
    for (;;) {
        pass = STR_MATCHING{};
        bool done = false;
        {
            CRowChecks checks(app.messageTable, signatureOptions);
            done = MatchMessages(rules, pass, checks) && ConfirmResults(pass, checks);
        }  // no check runs on beyond here: the table changes next
        if (done) break;
        for (int32_t id : pass.distrusted) ReadFromMailfolderFile(id);
    }
    for (const auto& text : pass.logTexts) AppendLog(text);
    // The results are copies of their records, text by text: the duplicates and the
    // originals are copied side by side, on two threads.
    const auto copyResults = [&](size_t part) {
        if (part == 0) {
            for (const auto& [k, j] : pass.duplicateSlots) {
                const size_t slot = pass.originalSlots[j];
                duplicates.push_back(app.messageTable[k]);
                duplicates.back().originalId = app.messageTable[slot].id;
            }
            return;
        }
        // Originals without duplicates are no result.
        for (size_t j = 0; j < pass.originalSlots.size(); ++j) {
            if (pass.duplicateCounts[j] == 0) continue;
            originals.push_back(app.messageTable[pass.originalSlots[j]]);
            originals.back().duplicateCount = pass.duplicateCounts[j];
        }
    };
    if (pass.duplicateSlots.size() < kResultsCopiedOnOneThread) {
        copyResults(0);
        copyResults(1);
    } else {
        CTaskPool copying(1);
        copying.Wait(copying.Queue(2, copyResults), {}, true);
    }
    // Stopped before the action: no mail file is changed.
    if (Action() != ScanAction::Display && !stopped) {
        // Called without StartScan: the locks are taken here, for the action alone.
        const bool ownLocks = !profileLocks;
        std::string refusal;
        if (ownLocks && !AcquireProfileLocks(refusal)) observer.Notice(refusal);
        CarryOutAction();
        if (ownLocks) ReleaseProfileLocks();
        // Stopped during the action: the message at hand was finished, the rest left alone.
        if (actionStopped) stopped = true;
    }
    if (!stopped) observer.Progress(100, 100);
    if (stopped)
        observer.StatusText(pane::Activity, "Scan stopped. " + CountInWords(static_cast<int64_t>(duplicates.size())) +
                                     " duplicates in " + std::to_string(totalCompared) + " compared messages.");
    else
        observer.StatusText(pane::Activity, "Scan completed. " + CountInWords(static_cast<int64_t>(duplicates.size())) +
                                     " duplicates detected in " + std::to_string(app.CountCheckedMailfolders()) + " mailfolders.");
    observer.StatusText(pane::Results, ResultCountsText(originals.size(), duplicates.size()));
    lastSummary = SummaryText();
    AppendLog(lastSummary);
    if (services.addStatistics) services.addStatistics(0, totalCompared, static_cast<int64_t>(duplicates.size()));
    app.ScanInProgress = false;
    if (app.settings.playSound == 1) observer.Sound();
    if (app.settings.showScanSummary == 1) {
        std::string box = lastSummary;
        while (!box.empty() && (box.back() == '=' || box.back() == '-')) box.pop_back();
        observer.SummaryBox(box);
    }
}

void CScanDriver::CarryOutAction() {
    if (duplicates.empty()) return;
    STR_ACTION_REQUEST request;
    request.action = Action() == ScanAction::Transfer ? DuplicateAction::Transfer : DuplicateAction::Wipe;
    request.destinationPath = fullPathDestination;
    request.locks = profileLocks.get();
    request.thunderbirdRunning = services.isThunderbirdRunning;
    request.stopRequested = [this] { return observer.StopRequested(); };
    request.pump = [this] { observer.Pump(); };
    request.recordKind = "scan";
    // Last found first.
    std::vector<size_t> rows(duplicates.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = rows.size() - 1 - i;
    const STR_ACTION_REPORT report = ActOnDuplicates(app, request, duplicates, rows, originals);
    actionOutcomes = report.outcomes;
    actionCount = report.done;
    actionStopped = report.stopped;
    if (!report.outcomes.empty() && report.outcomes.front().outcome == ActionOutcome::ThunderbirdRunning)
        observer.Notice("Thunderbird is running: no duplicate was wiped or transferred. Close Thunderbird and scan again.");
}

int64_t CScanDriver::NotChangedCount() const {
    int64_t n = 0;
    for (const auto& o : actionOutcomes) n += o.result == ACTION_NOT_CHANGED;
    return n;
}

int64_t CScanDriver::PartlyDoneCount() const {
    int64_t n = 0;
    for (const auto& o : actionOutcomes) n += o.result == ACTION_PARTLY_DONE;
    return n;
}

std::string CScanDriver::ActionFailureText() const {
    const auto line = [&](int32_t result, const char* title) -> std::string {
        std::vector<std::pair<std::string, int64_t>> reasons;  // in the order first met
        int64_t total = 0;
        for (const auto& o : actionOutcomes) {
            if (o.result != result) continue;
            ++total;
            auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == o.reason; });
            if (it == reasons.end()) reasons.emplace_back(o.reason, 1);
            else ++it->second;
        }
        if (total == 0) return {};
        std::string text = std::string(title) + ": " + CountInWords(total) + " duplicated messages (";
        for (size_t r = 0; r < reasons.size(); ++r) {
            if (r > 0) text += "; ";
            text += reasons[r].first;
            if (reasons.size() > 1) text += ": " + std::to_string(reasons[r].second);
        }
        return text + ")\r\n";
    };
    return line(ACTION_NOT_CHANGED, "Not changed") + line(ACTION_PARTLY_DONE, "Changed only in part");
}

std::string CScanDriver::MailfolderLogText(const STR_MAILFOLDER& node, int64_t compared, int64_t filteredOut,
                                           int64_t duplicatesHere) const {
    STR_MAILFOLDER current = node;
    app.FindMailfolderById(node.id, current);
    struct stat st{};
    const int64_t size = stat(node.path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    return "Mailfolder: " + node.displayName + "\r\n" + "Number of Messages (Total/Compared/Filtered-Out): " +
           std::to_string(current.messageCount) + "/" + std::to_string(compared) + "/" + std::to_string(filteredOut) +
           "\r\n" + "Number of Duplicates: " + CountInWords(duplicatesHere) + "\r\n" + "Size (Bytes): " +
           CountInWords(size) + "\r\n";
}

namespace {
std::string SelectionDescription(NameSelection mode, const std::vector<std::string>& names, const char* what) {
    const std::string w = what;  // "Headers" or "Attachments"
    std::string text;
    if (mode == NameSelection::OnlyListed || mode == NameSelection::AllExceptListed) {
        text += "\r\n\tInclude All " + w + ": No";
        text += mode == NameSelection::OnlyListed ? "\r\n\tCompared " + w + ": " : "\r\n\t" + w + " Not Compared: ";
        for (const auto& name : names) text += "\r\n\t\t" + name;
    } else if (mode == NameSelection::All) {
        text += "\r\n\tInclude All " + w + ": Yes";
        text += "\r\n\tCompared " + w + ": All";
    }
    return text;
}
}  // namespace

std::string CScanDriver::SummaryText() const {
    const auto& s = app.settings;
    std::string text = (stopped ? "Scan stopped at " : "Scan completed at ") + LocaleTimeText();
    text += std::string("\r\n") + "Comparison Method: " + (comparisonMethod == ComparisonMethod::Light ? "Light" : "Standard");
    text += std::string("\r\n") + "Cross-Accounts Comparison: " + (CrossesAccounts(s.crossScope) ? "On" : "Off");
    text += std::string("\r\n") + "Cross-Mailfolders Comparison: " + (CrossesMailfolders(s.crossScope) ? "On" : "Off");
    text += std::string("\r\n") + "Headers Compared: " +
            (s.compareHeaders == NameSelection::None ? std::string("No") : "Yes" + SelectionDescription(s.compareHeaders, app.headerNames, "Headers"));
    text += std::string("\r\n") + "Attachments Compared: " +
            (s.compareAttachments == NameSelection::None ? std::string("No")
                                       : "Yes" + SelectionDescription(s.compareAttachments, app.attachmentNames, "Attachments"));
    text += std::string("\r\n") + "Total number of compared messages: " + CountInWords(totalCompared) + "\r\n";
    if (FiltersApply(app)) text += "Applied filters: " + DescribeFilters(app) + "\r\n";
    text += "Total number of detected duplicates: " + CountInWords(static_cast<int64_t>(duplicates.size())) + "\r\n";
    const ScanAction action = Action();
    const int64_t acted = action == ScanAction::Display ? static_cast<int64_t>(duplicates.size()) : actionCount;
    text += "Action performed on duplicates: " + CountInWords(acted) + " duplicated messages ";
    if (action == ScanAction::Wipe) {
        text += "wiped (deleted permanently)";
    } else if (action == ScanAction::Transfer) {
        STR_MAILFOLDER destination;
        std::string name;
        if (app.FindMailfolderByPath(fullPathDestination, destination)) name = destination.displayName;
        else name = fullPathDestination.substr(fullPathDestination.rfind('/') + 1);
        text += "transferred to mailfolder " + name;
    } else {
        text += "displayed";
    }
    text += "\r\n";
    if (stopped && action != ScanAction::Display && actionOutcomes.empty())
        text += "No mail file was changed: the scan was stopped before its action.\r\n";
    text += ActionFailureText();
    for (int i = 0; i < 35; ++i) text += "=-";
    return text;
}
