#include "scan/ScanDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "actions/MessageActions.h"
#include "actions/UndoJournal.h"
#include "compare/Filters.h"
#include "compare/Signature.h"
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

std::string CountInWords(int64_t n) {
    if (n == 0) return "Zero";
    if (n == 1) return "One";
    return std::to_string(n);
}

std::string ResultCountsText(size_t originals, size_t duplicates) {
    return std::to_string(originals) + " Original(s). " + std::to_string(duplicates) + " Duplicate(s).";
}

std::string LocaleDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, n);
}

std::string LocaleTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%X", &local);
    return std::string(text, n);
}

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
    if (Action() == 1) {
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

int CScanDriver::Action() const { return actionOnDuplicates == 0 || actionOnDuplicates == 1 ? actionOnDuplicates : 2; }

bool MailfolderMayBeChanged(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    STR_MAILFOLDER current;
    return app.FindMailfolderById(node.id, current) && IsWritableMailfolder(current) && PathsEqual(current.path, node.path);
}

bool FindDestinationMailfolder(const CTavixTApp& app, const std::string& path, STR_MAILFOLDER& node) {
    const STR_FILE_STAMP wanted = FileStampOf(path);
    if (!wanted.valid) return false;
    STR_MAILFOLDER found;
    if (!FindMailfolderByFile(app, path, found) || !MailfolderMayBeChanged(app, found)) return false;
    // A summary file or anything else that merely sits where a mailfolder is expected is
    // not a mailfolder: the node's own file must be this file.
    const STR_FILE_IDENTITY own = FileIdentityOf(found.path);
    if (own.device != wanted.device || own.inode != wanted.inode) return false;
    node = found;
    return true;
}

std::string ProfileFolderOf(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    std::string best;
    for (const auto& entry : app.profiles) {
        if (entry.empty()) continue;
        const std::string folder = entry.back() == '/' ? entry : entry + "/";
        if (folder.size() > best.size() && node.path.size() > folder.size() && PathsEqual(node.path.substr(0, folder.size()), folder))
            best = folder;
    }
    if (!best.empty()) return best;
    STR_MAILFOLDER account;
    std::string directory;
    if (app.FindMailfolderById(node.accountId, account) && account.kind == KIND_ACCOUNT && !account.path.empty())
        directory = account.path.back() == '/' ? account.path : account.path + "/";
    else
        directory = node.path.substr(0, node.path.rfind('/') + 1);
    // An account directory is the profile folder, "Mail/" and the host name.
    const size_t hostStart = directory.size() >= 2 ? directory.rfind('/', directory.size() - 2) : std::string::npos;
    if (hostStart != std::string::npos && hostStart >= 5 && directory.compare(hostStart - 5, 6, "/Mail/") == 0)
        return directory.substr(0, hostStart - 4);
    return directory;
}

CProfileLocks::~CProfileLocks() = default;

bool CProfileLocks::Holds(const CTavixTApp& app, const STR_MAILFOLDER& node) const {
    const STR_FILE_IDENTITY profile = FileIdentityOf(ProfileFolderOf(app, node));
    return profile.valid && std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

std::unique_ptr<CProfileLocks> CProfileLocks::Acquire(const CTavixTApp& app, const std::vector<STR_MAILFOLDER>& mailfolders,
                                                      std::string& refusal) {
    std::unique_ptr<CProfileLocks> held(new CProfileLocks);
    for (const auto& node : mailfolders) {
        const std::string folder = ProfileFolderOf(app, node);
        const STR_FILE_IDENTITY profile = FileIdentityOf(folder);
        if (profile.valid && std::find(held->profiles.begin(), held->profiles.end(), profile) != held->profiles.end())
            continue;
        auto lock = std::make_unique<CLockFile>();
        std::string why;
        const FileLock result = lock->Acquire(folder + kProfileLockName, &why);
        if (result != FileLock::Locked) {
            if (result == FileLock::Busy)
                refusal = "Another scan is wiping or transferring duplicates in the profile " + folder +
                          ". Start this scan again when it has finished.";
            else
                refusal = "The profile " + folder + " cannot be locked for this scan: " + why + ".";
            return nullptr;  // the locks taken so far go with `held`
        }
        held->profiles.push_back(FileIdentityOf(folder));
        held->locks.push_back(std::move(lock));
    }
    return held;
}

CScanDriver::~CScanDriver() = default;

bool CScanDriver::ProfileLocked(const STR_MAILFOLDER& node) const { return profileLocks && profileLocks->Holds(app, node); }

bool CScanDriver::AcquireProfileLocks(std::string& refusal) {
    ReleaseProfileLocks();
    std::vector<STR_MAILFOLDER> acted;
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0) acted.push_back(node);
    STR_MAILFOLDER destination;
    if (Action() == 1 && FindDestinationMailfolder(app, fullPathDestination, destination)) acted.push_back(destination);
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
    if (Action() != 2) {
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
        if (pending != 0) observer.StatusText(112, "Gathering required information...");
        observer.Pump();
    }, 0, [&] { observer.Pump(); });  // the window keeps handling events while a large mailfolder is read
    size_t total = app.messageTable.size();
    for (const auto& records : read) total += records.size();
    if (total > app.messageTable.capacity()) app.messageTable.reserve(total);
    for (auto& records : read) {
        for (auto& m : records) app.messageTable.push_back(std::move(m));
        MessageArray().swap(records);
    }
    platform::ReleaseFreedMemory();  // the workers' arrays, now empty
    RunComparison();
    return true;
}

bool PrepareStoredMessage(CFile& file, const CTavixTApp& app, STR_MESSAGE& message, IScanObserver* observer,
                          bool headersOnly, std::string* error, int64_t* bytesRead) {
    STR_MESSAGE record = message;
    std::string bytes;
    bool deleted = false;
    std::string why;
    // Only the stored message the record names is fingerprinted (mailstore/StoredMessage.h).
    if (!ReadRecordedMessage(file, record, bytes, deleted, &why)) {
        if (error) *error = why;
        return false;
    }
    if (bytesRead) *bytesRead += static_cast<int64_t>(bytes.size());
    // Thunderbird's expunged flag in the stored status line: the message is deleted.
    if (deleted) {
        if (error) *error = "the message is marked deleted";
        return false;
    }
    std::string reason;
    if (!PrepareMessageFromBytes(bytes, app, record, observer, headersOnly, &reason)) {
        if (error) *error = reason;
        return false;
    }
    record.fromSummary = 0;  // the stored message is the one the record names
    // Copied over the record, not moved: its texts are written into the blocks it holds.
    message = record;
    return true;
}

bool CScanDriver::PrepareMessage(CFile& file, STR_MESSAGE& message, bool headersOnly) {
    return PrepareStoredMessage(file, app, message, &observer, headersOnly, nullptr, &bytesReadForPreparation);
}

void CScanDriver::AppendLog(const std::string& text) {
    // The log writer ends each block with the line end that leaves one blank line after it.
    if (services.appendLog && services.appendLog(text)) observer.LogReload();
}

SummaryRecordCheck CheckSummaryRecord(CFile& file, const CTavixTApp& app, STR_MESSAGE& record, std::string* why) {
    STR_MESSAGE checked = record;
    bool prepared = false;
    std::string reason;
    const SummaryRowSeen takeHeader = [&](STR_MESSAGE& r, std::string_view headerBlock) {
        if (r.deleted == 1) return;
        prepared = PrepareMessageFromBytes(headerBlock, app, r, nullptr, true, &reason);
    };
    if (!ConfirmSummaryRecord(file, checked, why, &takeHeader)) return SummaryRecordCheck::Mismatch;
    checked.fromSummary = 0;
    if (checked.deleted == 1) {
        record = checked;
        return SummaryRecordCheck::Deleted;
    }
    // The mailfolder's own reading decides what such a message is.
    if (!prepared) {
        if (why) *why = reason;
        return SummaryRecordCheck::Mismatch;
    }
    record = checked;  // copied over: its texts go into the blocks the record holds
    return SummaryRecordCheck::Confirmed;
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

bool CScanDriver::MatchMessages(const STR_MATCH_RULES& rules, STR_MATCHING& pass) {
    totalCompared = 0;
    // The messages of each mailfolder, in table order.
    // The records of one mailfolder node carry its id; grouping by id is cheap, and the path
    // of each record is still compared with the node's when the node is compared.
    std::unordered_map<int32_t, std::vector<size_t>> byMailfolderId;
    for (size_t k = 0; k < app.messageTable.size(); ++k) byMailfolderId[app.messageTable[k].mailfolder->id].push_back(k);
    std::unordered_map<std::string, std::vector<int32_t>> idsOfPath;  // usually one id per path
    for (const auto& [id, slots] : byMailfolderId) idsOfPath[app.messageTable[slots.front()].mailfolder->path].push_back(id);

    COriginalsIndex index(rules);
    index.LimitStoredTracking(app.messageTable);
    index.Reserve(app.messageTable.size());
    pass.originalSlots.reserve(app.messageTable.size());
    pass.duplicateCounts.reserve(app.messageTable.size());
    const bool light = rules.method == 1;
    const bool takenAtTheirWord = SummaryValuesServe(rules, FiltersApply(app));
    const size_t total = app.messageTable.size();
    uint64_t shown = 0;
    const auto& table = app.mailfolderTable;
    // The progress counts the bytes of the checked mailfolders' messages in the order they
    // are compared, so it only grows.
    std::unordered_set<int32_t> checkedIds;
    for (const auto& node : table)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0) checkedIds.insert(node.id);
    int64_t bytesTotal = 0, bytesDone = 0;
    for (const auto& m : app.messageTable)
        if (checkedIds.count(m.mailfolder->id) && m.size > 0) bytesTotal += m.size;

    for (size_t n = 0; n < table.size() && !stopped; ++n) {
        const STR_MAILFOLDER node = table[n];
        if (node.kind != KIND_MAILFOLDER || node.checked == 0) continue;
        if (observer.StopRequested()) {
            stopped = true;
            break;
        }
        CFile file;
        if (!file.Open(node.path, CFile::Mode::Read)) continue;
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
        for (size_t k : slots) {
            if (!PathsEqual(app.messageTable[k].mailfolder->path, node.path)) continue;
            if (observer.StopRequested()) {
                stopped = true;  // what was compared so far stays the result
                break;
            }
            STR_MESSAGE& stored = app.messageTable[k];
            if (stored.size > 0) bytesDone += stored.size;
            if (stored.deleted == 1) continue;
            // A summary row is taken at its word only where the method needs nothing more.
            // Standard's preparation reads the whole message, which checks the row too; what
            // went wrong when it fails is then told by the row check.
            if (stored.fromSummary == 1 && !takenAtTheirWord &&
                (light || !PrepareMessage(file, stored, false))) {
                const SummaryRecordCheck checked = CheckSummaryRecord(file, app, stored, nullptr);
                if (checked == SummaryRecordCheck::Mismatch) {
                    pass.distrusted.insert(stored.mailfolder->id);
                    return false;
                }
                if (checked == SummaryRecordCheck::Deleted) continue;
            }
            const bool ready = stored.fromSummary == 1 ||
                               (light ? (stored.headersReady == 1 || stored.signatureReady == 1) : stored.signatureReady == 1);
            // A record that cannot be prepared stays as it was.
            if (!ready && !PrepareMessage(file, stored, light)) continue;
            const STR_MESSAGE& m = stored;
            if (!PassesFilters(app, m)) {
                ++filteredOutHere;
                continue;
            }
            ++comparedHere;
            ++totalCompared;
            bool sameStored = false;
            const int j = index.Match(m, sameStored);
            if (j >= 0) {
                pass.duplicateSlots.emplace_back(k, static_cast<size_t>(j));
                pass.duplicateCounts[static_cast<size_t>(j)] += 1;
                ++duplicatesHere;
            } else if (!sameStored) {
                // Originals are kept as places in the table until one gets a duplicate.
                pass.originalSlots.push_back(k);
                pass.duplicateCounts.push_back(0);
                index.Add(m);
            }
            observer.Pump();
            observer.Throttle();
            // The status line follows the scan without costing more than the work itself.
            if (++shown % 32 == 0 || k + 1 == total) {
                observer.StatusText(112, "Processing messages: " + UnfoldHeaderValue(m.subject));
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

bool CScanDriver::ConfirmResults(STR_MATCHING& pass) {
    // The places of the duplicates and of the originals that have one, mailfolder by mailfolder.
    std::vector<size_t> relied;
    for (const auto& [k, j] : pass.duplicateSlots) relied.push_back(k);
    for (size_t j = 0; j < pass.originalSlots.size(); ++j)
        if (pass.duplicateCounts[j] != 0) relied.push_back(pass.originalSlots[j]);
    auto& records = app.messageTable;
    relied.erase(std::remove_if(relied.begin(), relied.end(), [&](size_t k) { return records[k].fromSummary != 1; }),
                 relied.end());
    if (relied.empty()) return true;
    std::sort(relied.begin(), relied.end(), [&](size_t a, size_t b) {
        const STR_MESSAGE& x = records[a];
        const STR_MESSAGE& y = records[b];
        return x.mailfolder->id != y.mailfolder->id ? x.mailfolder->id < y.mailfolder->id : x.offset < y.offset;
    });
    // In runs of one mailfolder, on as many threads as there are processors: each record is
    // its own, and so is each file handle.
    constexpr size_t kRun = 256;
    std::vector<std::pair<size_t, size_t>> groups;  // [first, end) of relied
    for (size_t i = 0; i < relied.size(); ++i)
        if (i == 0 || records[relied[i]].mailfolder->id != records[relied[i - 1]].mailfolder->id ||
            i - groups.back().first == kRun)
            groups.emplace_back(i, i + 1);
        else
            groups.back().second = i + 1;
    std::vector<uint8_t> distrusted(groups.size(), 0);
    std::vector<uint8_t> leftOut(groups.size(), 0);  // a record found deleted
    RunInParallel(groups.size(), [&](size_t g) {
        CFile file;
        if (!file.Open(records[relied[groups[g].first]].mailfolder->path, CFile::Mode::Read)) {
            distrusted[g] = 1;
            return;
        }
        for (size_t i = groups[g].first; i < groups[g].second; ++i) {
            switch (CheckSummaryRecord(file, app, records[relied[i]], nullptr)) {
                case SummaryRecordCheck::Confirmed: break;
                case SummaryRecordCheck::Deleted: leftOut[g] = 1; break;
                case SummaryRecordCheck::Mismatch: distrusted[g] = 1; return;
            }
        }
    }, 0, [&] { observer.Pump(); });
    bool anyLeftOut = false;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (distrusted[g]) pass.distrusted.insert(records[relied[groups[g].first]].mailfolder->id);
        anyLeftOut = anyLeftOut || leftOut[g];
    }
    return !anyLeftOut && pass.distrusted.empty();
}

void CScanDriver::RunComparison() {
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
    bytesReadForPreparation = 0;
    AppendLog(LocaleDateText() + "\r\n" + "Scan initialized at " + LocaleTimeText() + "\r\n");
    originals.clear();
    duplicates.clear();

    // Prioritized mailfolders to the front, the first entry first; the order stays.
    auto& table = app.mailfolderTable;
    for (auto entry = app.prioritizedMailfolders.rbegin(); entry != app.prioritizedMailfolders.rend(); ++entry) {
        for (size_t i = table.size(); i-- > 0;) {
            if (table[i].kind == KIND_MAILFOLDER && table[i].checked != 0 && PathsEqual(table[i].path, *entry)) {
                STR_MAILFOLDER node = table[i];
                table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
                table.insert(table.begin(), node);
                break;
            }
        }
    }

    // Matching takes a summary's rows at their word where the method needs nothing else; the
    // rows the results rely on are then checked against the mailfolder files. A row that
    // names another message than stands at its place sends that mailfolder to be read from
    // its file, and the matching round again.
    const STR_MATCH_RULES rules = MatchRulesOf(app, comparisonMethod);
    STR_MATCHING pass;
    for (;;) {
        pass = STR_MATCHING{};
        if (MatchMessages(rules, pass) && ConfirmResults(pass)) break;
        for (int32_t id : pass.distrusted) ReadFromMailfolderFile(id);
    }
    for (const auto& text : pass.logTexts) AppendLog(text);
    for (const auto& [k, j] : pass.duplicateSlots) {
        const size_t slot = pass.originalSlots[j];
        duplicates.push_back(app.messageTable[k]);
        duplicates.back().originalId = app.messageTable[slot].id;
    }
    // Originals without duplicates are no result.
    for (size_t j = 0; j < pass.originalSlots.size(); ++j) {
        if (pass.duplicateCounts[j] == 0) continue;
        originals.push_back(app.messageTable[pass.originalSlots[j]]);
        originals.back().duplicateCount = pass.duplicateCounts[j];
    }
    // Stopped before the action: no mail file is changed.
    if (Action() != 2 && !stopped) {
        // Called without StartScan: the locks are taken here, for the action alone.
        const bool ownLocks = !profileLocks;
        std::string refusal;
        if (ownLocks && !AcquireProfileLocks(refusal)) observer.Notice(refusal);
        CarryOutAction();
        if (ownLocks) ReleaseProfileLocks();
    }
    if (!stopped) observer.Progress(100, 100);
    if (stopped)
        observer.StatusText(112, "Scan stopped. " + CountInWords(static_cast<int64_t>(duplicates.size())) +
                                     " duplicates in " + std::to_string(totalCompared) + " compared messages.");
    else
        observer.StatusText(112, "Scan completed. " + CountInWords(static_cast<int64_t>(duplicates.size())) +
                                     " duplicates detected in " + std::to_string(app.CountCheckedMailfolders()) + " mailfolders.");
    observer.StatusText(113, ResultCountsText(originals.size(), duplicates.size()));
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

bool MailfolderSameAsRead(const CTavixTApp& app, const STR_MAILFOLDER& node) {
    const auto stamp = app.mailfolderStamps.find(node.id);
    return stamp != app.mailfolderStamps.end() && stamp->second.valid && FileStampOf(node.path) == stamp->second;
}

void RestampMailfolder(CTavixTApp& app, const STR_MAILFOLDER& node) {
    const auto stamp = app.mailfolderStamps.find(node.id);
    if (stamp != app.mailfolderStamps.end() && stamp->second.valid) stamp->second = FileStampOf(node.path);
}

std::string MailfolderActionProblem(const CTavixTApp& app, const STR_MAILFOLDER& node, const CProfileLocks* locks,
                                    bool needsStamp) {
    std::string why;
    if (!MailfolderMayBeChanged(app, node))
        return node.readOnly != 0 ? "it lies outside its profile's mail folder and is only read"
                                  : "it is not a mailfolder of the tree";
    if (!locks || !locks->Holds(app, node)) return "its profile is not locked for this scan";
    const bool read = app.mailfolderStamps.count(node.id) != 0;
    if (needsStamp && !read) return "it was not read by this program";
    if (read && !MailfolderSameAsRead(app, node)) return "it changed after it was read";
    if (!CanChangeMailfolder(node, &why)) return why;
    return {};
}

namespace {

// A mailfolder as the user knows it: account and name ("Local Folders/Inbox").
std::string MailfolderName(const STR_MAILFOLDER& node) {
    return node.accountName.empty() ? node.displayName : node.accountName + "/" + node.displayName;
}

// The checks made once per mailfolder before the action changes anything in it.
struct STR_MAILFOLDER_READINESS {
    bool ready = false;
    std::string reason;  // why not
    STR_FILE_IDENTITY identity;
};

}  // namespace

void CScanDriver::CarryOutAction() {
    const bool transfer = Action() == 1;
    const auto record = [&](const STR_MESSAGE& d, int32_t result, std::string reason) {
        actionOutcomes.push_back({d.id, result, std::move(reason)});
    };
    const auto leaveAll = [&](const std::string& reason) {
        for (size_t i = duplicates.size(); i-- > 0;) record(duplicates[i], ACTION_NOT_CHANGED, reason);
    };
    if (duplicates.empty()) return;

    // Thunderbird may have been started since the scan began; it would overwrite or
    // misread what we change.
    if (services.isThunderbirdRunning && services.isThunderbirdRunning()) {
        leaveAll("Thunderbird is running");
        observer.Notice("Thunderbird is running: no duplicate was wiped or transferred. Close Thunderbird and scan again.");
        return;
    }

    // Is the file still the one whose records we hold? A stamp is refreshed after each
    // change this program makes, so only changes made by others count.
    const auto sameAsRead = [&](const STR_MAILFOLDER& node) { return MailfolderSameAsRead(app, node); };
    const auto restamp = [&](const STR_MAILFOLDER& node) { RestampMailfolder(app, node); };
    std::unordered_map<int32_t, STR_MAILFOLDER_READINESS> readiness;
    const auto check = [&](const STR_MAILFOLDER& node, bool needsStamp) -> const STR_MAILFOLDER_READINESS& {
        auto found = readiness.find(node.id);
        if (found != readiness.end()) return found->second;
        STR_MAILFOLDER_READINESS r;
        r.identity = FileIdentityOf(node.path);
        r.reason = MailfolderActionProblem(app, node, profileLocks.get(), needsStamp);
        r.ready = r.reason.empty();
        if (!r.ready) r.reason = MailfolderName(node) + ": " + r.reason;
        return readiness.emplace(node.id, r).first->second;
    };

    STR_MAILFOLDER destination;
    STR_FILE_IDENTITY destinationId;
    if (transfer) {
        if (!FindDestinationMailfolder(app, fullPathDestination, destination)) {
            leaveAll("the destination is not a mailfolder of the scanned profiles");
            return;
        }
        destinationId = FileIdentityOf(destination.path);
        // The destination need not have been read; when it was, it must still be that file.
        const STR_MAILFOLDER_READINESS& r = check(destination, false);
        if (!r.ready) {
            for (size_t i = duplicates.size(); i-- > 0;) {
                const STR_MESSAGE& d = duplicates[i];
                if (PathsEqual(d.mailfolder->path, destination.path) || FileIdentityOf(d.mailfolder->path) == destinationId)
                    record(d, ACTION_IN_DESTINATION, "it lies in the destination");
                else
                    record(d, ACTION_NOT_CHANGED, "destination " + r.reason);
            }
            return;
        }
    }

    // The wipes to come (of a transfer too) go into the undo journal all at once, not one
    // sync each: those of the mailfolders that passed their checks.
    {
        MessageArray planned;
        for (const auto& d : duplicates) {
            if (transfer && (PathsEqual(d.mailfolder->path, destination.path) || FileIdentityOf(d.mailfolder->path) == destinationId))
                continue;
            if (check(d.mailfolder, true).ready) planned.push_back(d);
        }
        if (!planned.empty()) RecordPlannedWipes(app, planned);
    }

    std::unordered_map<int32_t, size_t> slotOfId;
    for (size_t k = 0; k < app.messageTable.size(); ++k) slotOfId[app.messageTable[k].id] = k;
    std::vector<size_t> transferredOutcomes;  // places in actionOutcomes of completed transfers
    for (size_t i = duplicates.size(); i-- > 0;) {
        STR_MESSAGE d = duplicates[i];
        const STR_MAILFOLDER_READINESS& source = check(d.mailfolder, true);
        if (transfer) {
            // A duplicate that already lies in the destination stays where it is.
            if (PathsEqual(d.mailfolder->path, destination.path) || (source.identity.valid && source.identity == destinationId)) {
                record(d, ACTION_IN_DESTINATION, "it lies in the destination");
                continue;
            }
        }
        if (!source.ready) {
            record(d, ACTION_NOT_CHANGED, source.reason);
            continue;
        }
        // The source must be wipeable before anything is copied, or every scan would add
        // another copy of it to the destination.
        if (!VerifyWipeTarget(d.mailfolder->path, d.offset, d.size, d.statusOffset)) {
            record(d, ACTION_NOT_CHANGED, "no status line that can be rewritten");
            continue;
        }
        // Checked again right before each write: another program may have changed the file
        // since the last one.
        if (!sameAsRead(d.mailfolder)) {
            readiness[d.mailfolder->id] = {false, MailfolderName(d.mailfolder) + ": it changed after it was read", source.identity};
            record(d, ACTION_NOT_CHANGED, MailfolderName(d.mailfolder) + ": it changed after it was read");
            continue;
        }
        if (transfer) {
            if (app.mailfolderStamps.count(destination.id) != 0 && !sameAsRead(destination)) {
                record(d, ACTION_NOT_CHANGED, "destination " + MailfolderName(destination) + ": it changed after it was read");
                continue;
            }
            if (!TransferMessage(app, d, destination)) {
                record(d, ACTION_NOT_CHANGED, "the copy could not be written to the destination");
                continue;
            }
            restamp(destination);
        }
        if (!WipeMessage(app, d)) {
            if (transfer)
                record(d, ACTION_PARTLY_DONE, "copied to the destination, but the original could not be wiped");
            else
                record(d, ACTION_NOT_CHANGED, "the status line could not be rewritten");
            continue;
        }
        restamp(d.mailfolder);
        d.deleted = 1;
        duplicates[i] = d;
        const auto slot = slotOfId.find(d.id);
        if (slot != slotOfId.end()) app.messageTable[slot->second].deleted = 1;
        // WipeMessage removes the summary; Thunderbird shows the message until it is gone.
        if (!RemoveSummaryFile(d.mailfolder)) {
            record(d, ACTION_PARTLY_DONE, "wiped, but the summary file of " + MailfolderName(d.mailfolder) + " could not be removed");
            continue;
        }
        if (transfer) transferredOutcomes.push_back(actionOutcomes.size());
        record(d, ACTION_DONE, {});
        ++actionCount;
        observer.Pump();
    }
    if (transfer && !transferredOutcomes.empty() && !RemoveSummaryFile(destination)) {
        for (size_t k : transferredOutcomes) {
            actionOutcomes[k].result = ACTION_PARTLY_DONE;
            actionOutcomes[k].reason = "moved, but the summary file of the destination could not be removed";
            --actionCount;
        }
    }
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
std::string SelectionDescription(int mode, const std::vector<std::string>& names, const char* what) {
    const std::string w = what;  // "Headers" or "Attachments"
    std::string text;
    if (mode == 1 || mode == 2) {
        text += "\r\n\tInclude All " + w + ": No";
        text += mode == 1 ? "\r\n\tCompared " + w + ": " : "\r\n\t" + w + " Not Compared: ";
        for (const auto& name : names) text += "\r\n\t\t" + name;
    } else if (mode == 3) {
        text += "\r\n\tInclude All " + w + ": Yes";
        text += "\r\n\tCompared " + w + ": All";
    }
    return text;
}
}  // namespace

std::string CScanDriver::SummaryText() const {
    const auto& s = app.settings;
    const int crossAccounts = s.crossMailfolders == 0 ? 0 : s.crossAccounts;
    std::string text = (stopped ? "Scan stopped at " : "Scan completed at ") + LocaleTimeText();
    text += std::string("\r\n") + "Comparison Method: " + (comparisonMethod == 1 ? "Light" : "Standard");
    text += std::string("\r\n") + "Cross-Accounts Comparison: " + (crossAccounts == 1 ? "On" : "Off");
    text += std::string("\r\n") + "Cross-Mailfolders Comparison: " + (s.crossMailfolders == 1 ? "On" : "Off");
    text += std::string("\r\n") + "Headers Compared: " +
            (s.compareHeaders == 0 ? std::string("No") : "Yes" + SelectionDescription(s.compareHeaders, app.headerNames, "Headers"));
    text += std::string("\r\n") + "Attachments Compared: " +
            (s.compareAttachments == 0 ? std::string("No")
                                       : "Yes" + SelectionDescription(s.compareAttachments, app.attachmentNames, "Attachments"));
    text += std::string("\r\n") + "Total number of compared messages: " + CountInWords(totalCompared) + "\r\n";
    if (s.filterMatch > 0 && !app.filters.empty()) text += "Applied filters: " + DescribeFilters(app) + "\r\n";
    text += "Total number of detected duplicates: " + CountInWords(static_cast<int64_t>(duplicates.size())) + "\r\n";
    const int action = Action();
    const int64_t acted = action == 2 ? static_cast<int64_t>(duplicates.size()) : actionCount;
    text += "Action performed on duplicates: " + CountInWords(acted) + " duplicated messages ";
    if (action == 0) {
        text += "wiped (deleted permanently)";
    } else if (action == 1) {
        STR_MAILFOLDER destination;
        std::string name;
        if (app.FindMailfolderByPath(fullPathDestination, destination)) name = destination.displayName;
        else name = fullPathDestination.substr(fullPathDestination.rfind('/') + 1);
        text += "transferred to mailfolder " + name;
    } else {
        text += "displayed";
    }
    text += "\r\n";
    if (stopped && action != 2 && actionOutcomes.empty())
        text += "No mail file was changed: the scan was stopped before its action.\r\n";
    text += ActionFailureText();
    for (int i = 0; i < 35; ++i) text += "=-";
    return text;
}
