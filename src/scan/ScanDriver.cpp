#include "scan/ScanDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "actions/MessageActions.h"
#include "actions/UndoJournal.h"
#include "compare/Filters.h"
#include "compare/Signature.h"
#include "scan/ScanWorkers.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/StoredMessage.h"
#include "platform/FileIo.h"

std::string CountInWords(int64_t n) {
    if (n == 0) return "Zero";
    if (n == 1) return "One";
    return std::to_string(n);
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
    if (actionOnDuplicates == 1) {
        struct stat st{};
        if (fullPathDestination.empty() || stat(fullPathDestination.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::string("Destination mailfolder not specified.") + "\r\n\r\n" +
                   "To specify destination mailfolder click 'Action/On Duplicates/Transfer to/[Mailfolder]' from the main menu.";
    }
    return {};
}

bool CScanDriver::StartScan() {
    const std::string refusal = PreScanCheck();
    if (!refusal.empty()) {
        observer.Notice(refusal);
        return false;
    }
    app.ScanInProgress = true;
    MailfolderArray unread;
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && node.checked != 0 && node.parsed != 1) unread.push_back(node);
    // Transfers that a crash cut short are finished first, so that a partial copy is never
    // read as a message and a moved message is never live twice. Their journals lie beside
    // the destinations, which need not be checked: every mailfolder of the tree is looked at
    // (read before or not), and the destination.
    for (const auto& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER) RecoverInterruptedTransfer(app, node.path);
    RecoverInterruptedTransfer(app, fullPathDestination);
    // Room for the records to come, so that merging never moves the whole table.
    {
        size_t expected = app.messageTable.size();
        for (const auto& node : unread) {
            struct stat st{};
            if (stat(node.path.c_str(), &st) == 0) expected += EstimatedMessageCount(st.st_size);
        }
        if (expected > app.messageTable.capacity()) app.messageTable.reserve(expected);
    }
    size_t pending = unread.size();
    RunScanWorkers(app, unread, app.settings.useMorkFiles, [&](cwtEnumerateMessages& worker) {
        --pending;
        if (worker.mailfolder.messageCount >= 0) {
            const int index = app.IndexOfMailfolder(worker.mailfolder.path);
            if (index >= 0) {
                // Keep the check state the table has now; the worker's copy is older.
                STR_MAILFOLDER node = worker.mailfolder;
                node.checked = app.mailfolderTable[static_cast<size_t>(index)].checked;
                app.mailfolderTable[static_cast<size_t>(index)] = node;
            }
            for (auto& m : worker.messages) app.messageTable.push_back(std::move(m));
        }
        if (pending != 0) observer.StatusText(112, "Gathering required information...");
        observer.Pump();
    });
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
    message = record;
    return true;
}

bool CScanDriver::PrepareMessage(CFile& file, STR_MESSAGE& message, bool headersOnly) {
    return PrepareStoredMessage(file, app, message, &observer, headersOnly, nullptr, &bytesReadForPreparation);
}

void CScanDriver::AppendLog(const std::string& text) {
    if (services.appendLog && services.appendLog(text + "\r\n")) observer.LogReload();
}

void CScanDriver::RunComparison() {
    // The wipes and transfers of this scan form one undo record.
    CUndoRecordScope undoRecord(app, "scan");
    app.ScanInProgress = true;
    if (services.addStatistics) services.addStatistics(1, 0, 0);
    observer.Progress(0, 100);
    totalCompared = 0;
    actionCount = 0;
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

    // The messages of each mailfolder, in table order.
    // The records of one mailfolder node carry its id; grouping by id is cheap, and the path
    // of each record is still compared with the node's when the node is compared.
    std::unordered_map<int32_t, std::vector<size_t>> byMailfolderId;
    for (size_t k = 0; k < app.messageTable.size(); ++k) byMailfolderId[app.messageTable[k].mailfolder.id].push_back(k);
    std::unordered_map<std::string, std::vector<int32_t>> idsOfPath;  // usually one id per path
    for (const auto& [id, slots] : byMailfolderId) idsOfPath[app.messageTable[slots.front()].mailfolder.path].push_back(id);

    STR_MATCH_RULES rules;
    rules.method = comparisonMethod;
    rules.crossMailfolders = app.settings.crossMailfolders;
    rules.crossAccounts = app.settings.crossMailfolders == 0 ? 0 : app.settings.crossAccounts;
    rules.lightAlternative = app.settings.lightAlternative;
    COriginalsIndex index(rules);
    index.LimitStoredTracking(app.messageTable);
    index.Reserve(app.messageTable.size());
    std::vector<size_t> originalSlots;      // place in messageTable of each original met
    std::vector<int32_t> duplicateCounts;   // per original met
    originalSlots.reserve(app.messageTable.size());
    duplicateCounts.reserve(app.messageTable.size());
    const bool light = comparisonMethod == 1;
    const size_t total = app.messageTable.size();
    uint64_t shown = 0;

    for (size_t n = 0; n < table.size(); ++n) {
        const STR_MAILFOLDER node = table[n];
        if (node.kind != KIND_MAILFOLDER || node.checked == 0) continue;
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
        {
            for (size_t k : slots) {
                if (!PathsEqual(app.messageTable[k].mailfolder.path, node.path)) continue;
                if (app.messageTable[k].deleted == 1) continue;
                const STR_MESSAGE& stored = app.messageTable[k];
                const bool ready = light ? (stored.headersReady == 1 || stored.signatureReady == 1) : stored.signatureReady == 1;
                if (!ready) {
                    STR_MESSAGE prepared = stored;
                    if (!PrepareMessage(file, prepared, light)) continue;
                    app.messageTable[k] = std::move(prepared);
                }
                const STR_MESSAGE& m = app.messageTable[k];
                if (!PassesFilters(app, m)) {
                    ++filteredOutHere;
                    continue;
                }
                ++comparedHere;
                ++totalCompared;
                bool sameStored = false;
                const int j = index.Match(m, sameStored);
                if (j >= 0) {
                    const size_t slot = originalSlots[static_cast<size_t>(j)];
                    duplicates.push_back(m);
                    duplicates.back().originalId = app.messageTable[slot].id;
                    duplicateCounts[static_cast<size_t>(j)] += 1;
                    ++duplicatesHere;
                } else if (!sameStored) {
                    // Originals are kept as places in the table until one gets a duplicate.
                    originalSlots.push_back(k);
                    duplicateCounts.push_back(0);
                    index.Add(m);
                }
                observer.Pump();
                observer.Throttle();
                // The status line follows the scan without costing more than the work itself.
                if (++shown % 32 == 0 || k + 1 == total) {
                    observer.StatusText(112, "Processing messages: " + m.subject);
                    observer.Progress(static_cast<int64_t>(k * 100 / total), 100);
                }
            }
        }
        file.Close();
        AppendLog(MailfolderLogText(node, comparedHere, filteredOutHere, duplicatesHere));
    }

    // Originals without duplicates are no result.
    for (size_t j = 0; j < originalSlots.size(); ++j) {
        if (duplicateCounts[j] == 0) continue;
        originals.push_back(app.messageTable[originalSlots[j]]);
        originals.back().duplicateCount = duplicateCounts[j];
    }
    // The wipes (of a transfer too) go into the undo journal all at once, not one sync each.
    if (actionOnDuplicates != 2) RecordPlannedWipes(app, duplicates);
    if (actionOnDuplicates != 2) CarryOutAction();
    observer.Progress(100, 100);
    observer.StatusText(112, "Scan completed. " + CountInWords(static_cast<int64_t>(duplicates.size())) +
                                 " duplicates detected in " + std::to_string(app.CountCheckedMailfolders()) + " mailfolders.");
    observer.StatusText(113, std::to_string(originals.size()) + " Original(s). " + std::to_string(duplicates.size()) +
                                 " Duplicate(s).");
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
    STR_MAILFOLDER destination;
    const bool transfer = actionOnDuplicates == 1;
    if (transfer && !app.FindMailfolderByPath(fullPathDestination, destination)) {
        // A destination outside the tree is still a mailfolder file of its own.
        destination = app.MakeMailfolderNode(fullPathDestination + ".msf", -1, "");
    }
    std::unordered_map<int32_t, size_t> slotOfId;
    for (size_t k = 0; k < app.messageTable.size(); ++k) slotOfId[app.messageTable[k].id] = k;
    bool transferred = false;
    for (size_t i = duplicates.size(); i-- > 0;) {
        STR_MESSAGE d = duplicates[i];
        if (transfer) {
            // A duplicate that already lies in the destination stays where it is.
            if (PathsEqual(d.mailfolder.path, destination.path)) continue;
            if (!TransferMessage(app, d, destination)) continue;
            transferred = true;
        }
        if (WipeMessage(app, d)) {
            d.deleted = 1;
            duplicates[i] = d;
            const auto slot = slotOfId.find(d.id);
            if (slot != slotOfId.end()) app.messageTable[slot->second].deleted = 1;
            ++actionCount;
        }
        observer.Pump();
    }
    if (transfer && transferred) {
        struct stat st{};
        if (stat(destination.summaryPath.c_str(), &st) == 0) unlink(destination.summaryPath.c_str());
    }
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
    std::string text = "Scan completed at " + LocaleTimeText();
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
    const int64_t acted = actionOnDuplicates == 2 ? static_cast<int64_t>(duplicates.size()) : actionCount;
    text += "Action performed on duplicates: " + CountInWords(acted) + " duplicated messages ";
    if (actionOnDuplicates == 0) {
        text += "wiped (deleted permanently)";
    } else if (actionOnDuplicates == 1) {
        STR_MAILFOLDER destination;
        std::string name;
        if (app.FindMailfolderByPath(fullPathDestination, destination)) name = destination.displayName;
        else name = fullPathDestination.substr(fullPathDestination.rfind('/') + 1);
        text += "transferred to mailfolder " + name;
    } else {
        text += "displayed";
    }
    text += "\r\n";
    for (int i = 0; i < 35; ++i) text += "=-";
    return text;
}
