/*
 * Finds duplicate messages on IMAP servers and acts on them, with a journal so each action can be
 * undone. Scan signs in to each account, lists its folders and reads every selectable one through
 * ReadFolder. ReadFolder reads from a matching offline summary, or else fetches headers or whole
 * messages in batches. Match then splits the compared messages into originals and duplicates. Act
 * re-checks both against the server, journals an intent and then each step, and moves duplicates
 * to the Trash or flags them deleted; Undo reverses the not-yet-undone batches of the last
 * journaled run. Sessions and passwords are cached per account index and shared by all of these,
 * so Scan must run before Act.
 */
#include "scan/ServerScan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>

#include "compare/Filters.h"
#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "core/Text.h"
#include "mailstore/StoredMessage.h"
#include "mailstore/SummaryReader.h"
#include "scan/Matching.h"

namespace {

// A message from the server is prepared as the offline store keeps it: after a separator
// line. The line is the same for every message, so it adds nothing to any comparison.
constexpr std::string_view kServerSeparator = "From - Sat Jan  1 00:00:00 2000\r\n";

// The header fields the Light method and the filters read (the same fields a header-only
// preparation reads from a stored message).
const std::vector<std::string>& LightFields() {
    // Built once on first use and returned by reference, so each batch fetch reuses the same list.
    static const std::vector<std::string> fields = {"MESSAGE-ID", "DATE", "FROM", "SUBJECT", "TO", "CC", "BCC"};
    return fields;
}
const std::vector<std::string>& CheckFields() {
    // Used for every re-check before acting or undoing. Only the Message-ID header is asked for;
    // the size is taken from the fetched size field, not from a header.
    static const std::vector<std::string> fields = {"MESSAGE-ID"};
    return fields;
}

// Returns false when the preparation fails, and every caller then skips that message. headersOnly
// is passed through unchanged.
bool PrepareFetched(const std::string& bytes, const STR_SIGNATURE_OPTIONS& options, STR_MESSAGE& record, IScanObserver* observer,
                    bool headersOnly) {
    std::string text;
    // One allocation for separator plus message, since bodies can be many megabytes.
    text.reserve(kServerSeparator.size() + bytes.size());
    text.append(kServerSeparator);
    text.append(bytes);
    return PrepareMessageFromBytes(text, options, record, observer, headersOnly);
}

// The Message-ID of fetched header fields, as a preparation takes it (a header-only
// preparation computes no signature, so no comparison options take part).
std::string FetchedMessageId(const std::string& bytes) {
    // Default options are enough because only headers are prepared. A failed preparation gives an
    // empty string rather than an error.
    STR_MESSAGE record;
    if (!PrepareFetched(bytes, STR_SIGNATURE_OPTIONS{}, record, nullptr, true)) return {};
    return std::string(record.messageId);
}

// Joins the account index and folder name, e.g. account 2 and INBOX give "2/INBOX". Match uses it
// as the key for folder ranks and folder reports.
std::string FolderKey(int32_t account, const std::string& folder) { return std::to_string(account) + "/" + folder; }

void Wipe(std::string& secret) {
    // Overwrites the bytes before clearing. clear() alone would leave the password in the string's
    // buffer.
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

// What is still on the server for a batch: uid → fetched fields.
using FetchedMap = std::unordered_map<uint32_t, STR_IMAP_FETCHED>;
// Moves each entry out of `fetched`, so the caller's vector holds moved-from values afterwards. If
// a UID repeats, the last entry wins.
FetchedMap ByUid(std::vector<STR_IMAP_FETCHED>& fetched) {
    FetchedMap map;
    for (auto& f : fetched) map[f.uid] = std::move(f);
    return map;
}

// Moves these messages of the selected Trash back to folder: UID MOVE, else UID COPY and then
// flagging and UID EXPUNGE of exactly them; without either, nothing can take just these out.
ImapStatus MoveBackTo(CImapSession& session, const std::vector<uint32_t>& uids, const std::string& folder) {
    // The UIDs the server reports for the moved-back copies are not kept.
    STR_IMAP_COPIED copiedBack;
    if (session.HasMove()) return session.UidMove(uids, folder, copiedBack);
    if (!session.HasUidPlus()) return ImapStatus::CommandFailed;
    // Each later step runs only after the one before succeeded, so the first failing status is the
    // one returned. An expunge never follows a failed flag.
    ImapStatus status = session.UidCopy(uids, folder, copiedBack);
    if (status == ImapStatus::Ok) status = session.StoreDeleted(uids, true);
    if (status == ImapStatus::Ok) status = session.UidExpunge(uids);
    return status;
}

// Undo of a move that the journal lost track of after its intent (the run was cut off before
// the Trash UIDs were written, or the server gave none): the copies are looked for in the
// Trash at or above its UIDNEXT from just before the move, by Message-ID and size, each copy
// matched once, and moved back. What is found is taken out of `missing`. The Trash stays
// selected afterwards.
ImapStatus MoveBackFromTrashTail(CImapSession& session, const STR_JOURNAL_STEP& intent,
                                 std::vector<const STR_JOURNAL_MESSAGE*>& missing,
                                 const std::function<bool(const STR_IMAP_FETCHED&, const STR_JOURNAL_MESSAGE&)>& same,
                                 std::vector<STR_SERVER_OUTCOME>& outcomes, int32_t account, STR_JOURNAL_STEP& undone) {
    uint32_t validity = 0, exists = 0;
    // Selected with the flag false, as every step here that changes messages is; the Trash is left
    // selected for the caller.
    ImapStatus status = session.Select(intent.trash, false, validity, exists);
    if (status != ImapStatus::Ok) return status;
    // A different UIDVALIDITY leaves every entry in `missing`, and the caller reports them as
    // Gone.
    if (validity != intent.trashUidValidity) return ImapStatus::Ok;  // another Trash: nothing of ours can be told apart
    std::vector<STR_IMAP_FETCHED> fetched;
    // Only messages at or above the UIDNEXT recorded before the move are candidates, so older
    // Trash content is never taken back.
    status = session.FetchFrom(intent.trashUidNext, CheckFields(), fetched);
    if (status != ImapStatus::Ok) return status;
    // Sorted so that the lowest-UID matching copy is claimed first.
    std::sort(fetched.begin(), fetched.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
    std::vector<uint32_t> back;
    std::vector<uint32_t> sources;
    std::vector<bool> used(fetched.size(), false);
    // Each journaled message claims the first unused, undeleted copy with the same Message-ID and
    // size. `used` stops two journaled messages with identical id and size from both claiming one
    // copy: two such messages need two distinct copies.
    std::erase_if(missing, [&](const STR_JOURNAL_MESSAGE* m) {
        for (size_t i = 0; i < fetched.size(); ++i)
            if (!used[i] && !fetched[i].deleted && same(fetched[i], *m)) {
                used[i] = true;
                back.push_back(fetched[i].uid);
                sources.push_back(m->uid);
                return true;
            }
        return false;
    });
    // Nothing matched: all stay missing, and Ok lets the caller still journal what it did undo.
    if (back.empty()) return ImapStatus::Ok;
    status = MoveBackTo(session, back, intent.folder);
    // Record id 0: an undo runs without the scan's records, so only account, folder and source UID
    // identify the message.
    for (uint32_t source : sources)
        outcomes.push_back({0, account, intent.folder, source,
                            status == ImapStatus::Ok                  ? ServerOutcome::MovedBack
                            : status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost
                                                                   : ServerOutcome::ServerRefused});
    // Source UIDs enter the undone step only when the move back succeeded.
    if (status == ImapStatus::Ok) undone.uids.insert(undone.uids.end(), sources.begin(), sources.end());
    return status;
}

}  // namespace

// Wording shown to the user for each outcome. "unknown" covers any value the switch does not list.
std::string ServerOutcomeText(ServerOutcome outcome) {
    switch (outcome) {
        case ServerOutcome::Moved: return "moved to the Trash";
        case ServerOutcome::MarkedDeleted: return "marked as deleted";
        case ServerOutcome::FlaggedOnly:
            return "only marked as deleted: the server offers neither MOVE nor UIDPLUS, so it was not moved to the Trash";
        case ServerOutcome::MovedBack: return "moved back to its folder";
        case ServerOutcome::Unflagged: return "no longer marked as deleted";
        case ServerOutcome::UidValidityChanged:
            return "left alone: the folder was renumbered on the server (UIDVALIDITY changed) since the scan";
        case ServerOutcome::Gone: return "left alone: it is no longer in its folder (removed or deleted by another program)";
        case ServerOutcome::Changed: return "left alone: its Message-ID or size is not what was compared";
        case ServerOutcome::OriginalGone: return "left alone: its original is no longer there as it was compared";
        case ServerOutcome::ServerRefused: return "left alone: the server refused the command";
        case ServerOutcome::ConnectionLost:
            return "unknown: the connection was lost; at most it was copied to the Trash and marked as deleted (run undo or scan again)";
        case ServerOutcome::NotConnected: return "left alone: its account could not be signed in to";
        case ServerOutcome::NoTrash: return "left alone: the account's Trash folder does not exist on the server";
        case ServerOutcome::JournalFailed: return "left alone: the journal could not be written";
        case ServerOutcome::Stopped: return "left alone: stopped";
    }
    return "unknown";
}

bool ServerOutcomeDone(ServerOutcome outcome) {
    // True for the five outcomes where the server did what was asked. Every "left alone" outcome,
    // and ConnectionLost, count as not done.
    return outcome == ServerOutcome::Moved || outcome == ServerOutcome::MarkedDeleted ||
           outcome == ServerOutcome::FlaggedOnly || outcome == ServerOutcome::MovedBack ||
           outcome == ServerOutcome::Unflagged;
}

STR_JOURNAL_ACCOUNT JournalAccountOf(const STR_IMAP_ACCOUNT& account) {
    // Identifying fields written into each journal step, so Undo can later find the account again.
    return {account.profileFolder, account.serverKey, account.host, account.port, account.user};
}

bool JournalNames(const STR_JOURNAL_ACCOUNT& journal, const STR_IMAP_ACCOUNT& account) {
    // Host is compared without case, port and user exactly. profileFolder and serverKey are not
    // compared.
    return EqualsNoCase(journal.host, account.host) && journal.port == account.port && journal.user == account.user;
}

CServerScan::CServerScan(CTavixTApp& app, IScanObserver& observer, std::vector<STR_IMAP_ACCOUNT> accounts,
                         STR_SERVER_CONNECTOR connector)
    : app(app), observer(observer), accounts(std::move(accounts)), connector(std::move(connector)) {
    // One report per account, indexed by the same account index used for sessions, passwords and
    // folders.
    accountReports.resize(this->accounts.size());
}

CServerScan::~CServerScan() { Disconnect(); }

void CServerScan::Disconnect() {
    // Logs out each cached session before the map destroys them. Passwords are then wiped in place
    // before their map is cleared.
    for (auto& [account, session] : sessions) session->Logout();
    sessions.clear();
    for (auto& [account, password] : passwords) Wipe(password);
    passwords.clear();
}

// Returns the cached session if it is still connected; otherwise connects and logs in anew and
// records the result in the account's report. Returns nullptr on a refusal, a failed connection, a
// missing password or a failed login.
CImapSession* CServerScan::Session(int32_t account) {
    auto found = sessions.find(account);
    if (found != sessions.end() && found->second->Connected()) return found->second.get();
    // Drops a dead cached session, destroying it; erasing an absent key does nothing.
    sessions.erase(account);
    const STR_IMAP_ACCOUNT& a = accounts[static_cast<size_t>(account)];
    STR_SERVER_ACCOUNT_REPORT& report = accountReports[static_cast<size_t>(account)];
    // An account that carries a refusal is never contacted; the refusal text becomes its report.
    if (!a.refusal.empty()) {
        report = {ImapStatus::NotConnected, a.refusal, {}};
        return nullptr;
    }
    STR_IMAP_ENDPOINT endpoint = EndpointOf(a);
    endpoint.allowPlain = connector.allowPlain;
    endpoint.acceptedFingerprints = connector.acceptedFingerprints;
    endpoint.timeoutSeconds = connector.timeoutSeconds;
    auto session = std::make_unique<CImapSession>();
    observer.StatusText(pane::Activity, "Connecting to " + a.host + "...");
    ImapStatus status = session->Connect(endpoint);
    // When the certificate is refused, the callback may accept it. The fingerprint is then kept in
    // the connector, so later connections in this object accept it without asking, and the
    // connection is tried once more.
    if (status == ImapStatus::CertificateRefused && connector.acceptCertificate &&
        connector.acceptCertificate(a, session->fingerprint, session->certificateProblem)) {
        connector.acceptedFingerprints.push_back(session->fingerprint);
        endpoint.acceptedFingerprints = connector.acceptedFingerprints;
        status = session->Connect(endpoint);
    }
    if (status != ImapStatus::Ok) {
        report.status = status;
        report.text = ImapStatusText(status);
        // The report keeps the fingerprint and problem text so the refusal can be shown and
        // accepted later.
        if (status == ImapStatus::CertificateRefused) {
            report.fingerprint = session->fingerprint;
            report.text += " (" + session->certificateProblem + "; SHA-256 fingerprint " + session->fingerprint + ")";
        }
        return nullptr;
    }
    // The password is cached per account and asked for only while empty, so a run asks once per
    // account unless a login fails.
    auto& password = passwords[account];
    if (password.empty() && (!connector.password || !connector.password(a, password))) {
        report = {ImapStatus::LoginRefused, "no password was given", {}};
        return nullptr;
    }
    status = session->Login(password);
    if (status != ImapStatus::Ok) {
        // A refused password is wiped, so the next Session call for this account asks again.
        Wipe(password);
        report = {status, ImapStatusText(status), {}};
        return nullptr;
    }
    if (connector.ignoreMoveAndUidPlus) session->ForgetExtensions();
    report = {ImapStatus::Ok, {}, {}};
    // The raw pointer stays valid while the map owns the session. A later Session call for the
    // same account destroys it if the connection has dropped.
    CImapSession* raw = session.get();
    sessions[account] = std::move(session);
    return raw;
}

// An exact name match wins, with INBOX matched without case; otherwise the first folder flagged as
// trash is used. Empty when none fits, or when the account's folders were never listed, because
// operator[] then yields an empty list.
std::string CServerScan::TrashOf(int32_t account) {
    const auto& list = folders[account];
    const std::string& wanted = accounts[static_cast<size_t>(account)].trashFolderName;
    for (const auto& f : list)
        if (f.name == wanted || (EqualsNoCase(wanted, "INBOX") && EqualsNoCase(f.name, wanted))) return f.name;
    for (const auto& f : list)
        if (f.trash) return f.name;
    return {};
}

// Clears all earlier results and reads every account again. Returns false when stopped or when no
// account could be listed; otherwise runs Match and returns true.
bool CServerScan::Scan() {
    messages.clear();
    folderReports.clear();
    originals.clear();
    duplicates.clear();
    folderOrder.clear();
    totalCompared = 0;
    int32_t folderId = 0;
    bool any = false;
    for (int32_t a = 0; a < static_cast<int32_t>(accounts.size()); ++a) {
        if (Stopping()) return false;
        CImapSession* session = Session(a);
        // The account is skipped; Session has already written why into its report.
        if (!session) continue;
        std::vector<STR_IMAP_FOLDER> list;
        const ImapStatus listed = session->ListFolders(list);
        if (listed != ImapStatus::Ok) {
            accountReports[static_cast<size_t>(a)] = {listed, ImapStatusText(listed), {}};
            continue;
        }
        // INBOX first, then the server's order: the order Thunderbird's folder pane starts from.
        std::stable_partition(list.begin(), list.end(), [](const STR_IMAP_FOLDER& f) { return EqualsNoCase(f.name, "INBOX"); });
        folders[a] = list;
        const std::string trash = TrashOf(a);
        any = true;
        for (const auto& folder : list) {
            if (!folder.selectable) continue;
            // Without onlyFolders, every folder except the Trash is read; with onlyFolders, only
            // the named ones, the Trash included if named.
            if (onlyFolders.empty() ? folder.name == trash
                                    : std::find(onlyFolders.begin(), onlyFolders.end(), folder.name) == onlyFolders.end())
                continue;
            if (Stopping()) return false;
            // A false result means stopped or connection lost. If reconnecting fails the account's
            // remaining folders are skipped; if it works, reading goes on with the next folder,
            // and the failed one is not retried.
            if (!ReadFolder(a, folder, ++folderId)) {
                if (Stopping()) return false;
                if (!Session(a)) break;
            }
        }
    }
    if (!any || Stopping()) return false;
    Match();
    return true;
}

// Returns false only when stopped or when the connection was lost, so Scan can try to reconnect.
// Other failures are kept as the folder report's problem and return true.
bool CServerScan::ReadFolder(int32_t account, const STR_IMAP_FOLDER& folder, int32_t folderId) {
    const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
    CImapSession* session = Session(account);
    if (!session) return false;
    const STR_IMAP_ACCOUNT& a = accounts[static_cast<size_t>(account)];
    STR_SERVER_FOLDER_REPORT report;
    report.account = account;
    report.folder = folder.name;
    uint32_t validity = 0, exists = 0;
    ImapStatus status = session->Select(folder.name, true, validity, exists);
    if (status != ImapStatus::Ok) {
        report.problem = ImapStatusText(status);
        folderReports.push_back(report);
        return status != ImapStatus::ConnectionLost;
    }
    report.uidValidity = validity;
    // Only folders that were selected enter folderOrder, which Match ranks by.
    folderOrder.push_back(FolderKey(account, folder.name));

    STR_MAILFOLDER node;
    // Offset ids: a million plus the running folder number across all accounts.
    node.id = 1000000 + folderId;  // apart from the local tree's ids
    node.kind = KIND_MAILFOLDER;
    node.path = "imap://" + a.user + "@" + a.host + ":" + std::to_string(a.port) + "/" + folder.name;
    node.summaryPath = OfflineSummaryPath(a, folder.name, folder.delimiter);
    // accountId is the account index plus one.
    node.accountId = account + 1;
    node.accountName = a.name;
    node.displayName = folder.name;
    node.checked = 1;
    // One shared reference, so every record of this folder points to the same node.
    const CMailfolderRef shared(node);

    std::vector<STR_IMAP_FETCHED> live;
    if (exists > 0) {
        // The listing with no UIDs and no fields supplies each message's UID, size and deleted
        // flag, which the batching and summary check below rely on.
        status = session->Fetch({}, {}, false, live);
        if (status != ImapStatus::Ok) {
            report.problem = ImapStatusText(status);
            folderReports.push_back(report);
            return status != ImapStatus::ConnectionLost;
        }
    }
    // Messages another client flagged \Deleted are deleted messages: never compared.
    live.erase(std::remove_if(live.begin(), live.end(), [](const STR_IMAP_FETCHED& f) { return f.deleted; }), live.end());
    // UID order, so batches, summary rows and later originals follow the server's numbering.
    std::sort(live.begin(), live.end(), [](const auto& x, const auto& y) { return x.uid < y.uid; });
    report.messages = static_cast<int64_t>(live.size());
    // The UID goes into both messageKey and offset; Act sorts duplicates by offset to act on them
    // in UID order.
    auto add = [&](STR_MESSAGE record, const STR_IMAP_FETCHED& f) {
        STR_SERVER_MESSAGE m;
        record.mailfolder = shared;
        record.messageKey = std::to_string(f.uid);
        record.offset = f.uid;
        record.size = f.size;
        record.fromSummary = 0;
        m.record = std::move(record);
        m.account = account;
        m.folder = folder.name;
        m.uid = f.uid;
        m.uidValidity = validity;
        messages.push_back(std::move(m));
    };

    const bool light = method == ComparisonMethod::Light;
    // Light from the offline summary when it describes exactly this folder: the same
    // UIDVALIDITY and a row of the same size for every message on the server. Its ids are
    // checked against the server again before anything is changed.
    if (light && useSummaries && !node.summaryPath.empty() &&
        SummaryValuesServe(MatchRulesOf(app, method), FiltersApply(app))) {
        MessageArray rows;
        uint32_t summaryValidity = 0;
        // A negative result is a failed read. A different UIDVALIDITY means the summary numbers
        // other messages.
        if (ReadImapSummary(app.recordIds, node, summaryValidity, rows) >= 0 && summaryValidity == validity) {
            std::unordered_map<uint32_t, size_t> rowOf;
            // Maps each summary row's UID key to its row index.
            for (size_t i = 0; i < rows.size(); ++i) rowOf[static_cast<uint32_t>(std::stoul(std::string(rows[i].messageKey)))] = i;
            bool fresh = true;
            // Every message on the server needs a row of equal size. Rows for messages no longer
            // on the server are ignored.
            for (const auto& f : live) {
                const auto r = rowOf.find(f.uid);
                if (r == rowOf.end() || rows[r->second].size != static_cast<int64_t>(f.size)) {
                    fresh = false;
                    break;
                }
            }
            if (fresh) {
                for (const auto& f : live) {
                    STR_MESSAGE record = rows[rowOf[f.uid]];
                    // Ids that exist only in the summary are blanked, so they are not compared as
                    // real Message-IDs.
                    if (IsSummaryOnlyId(std::string_view(record.messageId))) record.messageId = std::string();
                    record.headersReady = 1;
                    add(std::move(record), f);
                }
                report.source = "summary";
                folderReports.push_back(report);
                return true;
            }
        }
    }

    report.source = light ? "headers" : "messages";
    // 16 << 20 bytes is 16 MiB.
    constexpr uint64_t kBatchBytes = 16u << 20;  // bodies fetched at a time, at most (one message may be larger)
    size_t done = 0;
    for (size_t i = 0; i < live.size();) {
        if (Stopping()) return false;
        std::vector<uint32_t> uids;
        uint64_t bytes = 0;
        // Light batches are limited by count only. Body batches also stop before passing 16 MiB,
        // but always take one message: sizes of 10, 5 and 3 MiB give a batch of 10+5, then 3
        // starts the next one, and a single 20 MiB message goes alone.
        while (i < live.size() && uids.size() < batchSize && (light || uids.empty() || bytes + live[i].size <= kBatchBytes)) {
            bytes += live[i].size;
            uids.push_back(live[i++].uid);
        }
        std::vector<STR_IMAP_FETCHED> fetched;
        // Light asks for the listed header fields without bodies; the other methods ask for whole
        // messages.
        status = session->Fetch(uids, light ? LightFields() : std::vector<std::string>{}, !light, fetched);
        if (status != ImapStatus::Ok) {
            report.problem = ImapStatusText(status);
            folderReports.push_back(report);
            return status != ImapStatus::ConnectionLost;
        }
        for (auto& f : fetched) {
            // Skips messages flagged deleted between the listing and this fetch.
            if (f.deleted) continue;
            STR_MESSAGE record;
            StartMessageRecord(app.recordIds, record);
            record.mailfolder = shared;
            // A message whose preparation fails is dropped from the scan without a report.
            if (!PrepareFetched(f.bytes, options, record, &observer, light)) continue;
            // The raw bytes are freed once prepared, so at most one batch of bodies is held at a
            // time.
            f.bytes.clear();
            add(std::move(record), f);
            observer.Pump();
            observer.Throttle();
        }
        // Counts requested UIDs, skipped ones included, so progress reaches the total.
        done += uids.size();
        observer.StatusText(pane::Activity, "Reading " + folder.name + ": " + std::to_string(done) + " of " + std::to_string(live.size()));
        observer.Progress(static_cast<int64_t>(done), static_cast<int64_t>(live.size()));
    }
    folderReports.push_back(report);
    return true;
}

void CServerScan::Match() {
    // The order originals are met in: prioritized folders first (their offline copies named
    // in the prioritized list), then the order the folders were read, then UID order.
    std::unordered_map<std::string, size_t> rank;
    // Folders read get ranks after the prioritized positions: with three folders read they get 3,
    // 4 and 5, while a folder named first in the prioritized list gets 0.
    for (size_t i = 0; i < folderOrder.size(); ++i) rank[folderOrder[i]] = i + folderOrder.size();
    for (const auto& m : messages) {
        const std::string& summary = m.record.mailfolder->summaryPath;
        // The last four characters of the summary path are dropped to get the mailfolder path
        // compared with the prioritized list; shorter paths cannot match and are skipped.
        if (summary.size() <= 4) continue;
        const std::string mailfolder = summary.substr(0, summary.size() - 4);
        for (size_t p = 0; p < app.prioritizedMailfolders.size(); ++p)
            if (PathsEqual(app.prioritizedMailfolders[p], mailfolder)) rank[FolderKey(m.account, m.folder)] = p;
    }
    std::vector<size_t> order(messages.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // stable_sort keeps UID order inside a folder and read order among equal ranks, so the first
    // message met in the best-ranked folder becomes the original.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const size_t rx = rank[FolderKey(messages[x].account, messages[x].folder)];
        const size_t ry = rank[FolderKey(messages[y].account, messages[y].folder)];
        return rx != ry ? rx < ry : false;
    });

    const STR_MATCH_RULES rules = MatchRulesOf(app, method);
    COriginalsIndex index(rules);
    index.Reserve(messages.size());
    std::vector<size_t> originalSlots;
    std::vector<int32_t> counts;
    std::vector<std::pair<size_t, size_t>> duplicateSlots;
    std::unordered_map<std::string, STR_SERVER_FOLDER_REPORT*> reportOf;
    for (auto& r : folderReports) reportOf[FolderKey(r.account, r.folder)] = &r;
    for (size_t k : order) {
        const STR_MESSAGE& m = messages[k].record;
        if (!PassesFilters(app, m)) continue;
        ++totalCompared;
        STR_SERVER_FOLDER_REPORT* report = reportOf[FolderKey(messages[k].account, messages[k].folder)];
        // A report exists for every folder that has messages, since messages are only added after
        // their folder is selected.
        if (report) ++report->compared;
        bool sameStored = false;
        // A negative result with sameStored set puts the message in neither list.
        const int j = index.Match(m, sameStored);
        if (j >= 0) {
            duplicateSlots.emplace_back(k, static_cast<size_t>(j));
            // originalSlots, counts and the index grow together on each Add, so j indexes all
            // three.
            counts[static_cast<size_t>(j)] += 1;
            if (report) ++report->duplicates;
        } else if (!sameStored) {
            originalSlots.push_back(k);
            counts.push_back(0);
            index.Add(m);
        }
    }
    for (size_t j = 0; j < originalSlots.size(); ++j) {
        // Originals without any duplicate are not reported.
        if (counts[j] == 0) continue;
        STR_MESSAGE o = messages[originalSlots[j]].record;
        o.duplicateCount = counts[j];
        originals.push_back(o);
    }
    for (const auto& [k, j] : duplicateSlots) {
        STR_MESSAGE d = messages[k].record;
        // Links each duplicate to its original's record id, which Act uses to find the original
        // again.
        d.originalId = messages[originalSlots[j]].record.id;
        duplicates.push_back(d);
    }
}

const STR_SERVER_MESSAGE* CServerScan::MessageOfRecord(int32_t recordId) const {
    // Linear search over all scanned messages; Act calls it for every duplicate in a batch.
    for (const auto& m : messages)
        if (m.record.id == recordId) return &m;
    return nullptr;
}

// Fetches one scanned message's full bytes. Empty when the record is unknown, the account cannot
// be reached, the folder cannot be selected or was renumbered, or nothing comes back.
std::string CServerScan::FetchMessage(int32_t recordId) {
    const STR_SERVER_MESSAGE* m = MessageOfRecord(recordId);
    if (!m) return {};
    CImapSession* session = Session(m->account);
    if (!session) return {};
    uint32_t validity = 0, exists = 0;
    if (session->Select(m->folder, true, validity, exists) != ImapStatus::Ok || validity != m->uidValidity) return {};
    std::vector<STR_IMAP_FETCHED> fetched;
    if (session->Fetch({m->uid}, {}, true, fetched) != ImapStatus::Ok || fetched.empty()) return {};
    return fetched.front().bytes;
}

std::vector<STR_SERVER_OUTCOME> CServerScan::Act(ServerAction action, const std::vector<int32_t>& onlyIds) {
    std::vector<STR_SERVER_OUTCOME> outcomes;
    // Display changes nothing on the server and writes no journal.
    if (action == ServerAction::Display) return outcomes;
    // One run id for every batch of this call; Undo reverses only the last run.
    const std::string run = NewJournalRunId();
    int64_t batchNumber = 0;

    // The duplicates to act on, by folder, in UID order.
    std::map<std::pair<int32_t, std::string>, std::vector<const STR_MESSAGE*>> byFolder;
    for (const auto& d : duplicates) {
        // An empty onlyIds means every duplicate is acted on.
        if (!onlyIds.empty() && std::find(onlyIds.begin(), onlyIds.end(), d.id) == onlyIds.end()) continue;
        const STR_SERVER_MESSAGE* m = MessageOfRecord(d.id);
        if (m) byFolder[{m->account, m->folder}].push_back(&d);
    }
    auto outcomeOf = [&](const STR_SERVER_MESSAGE& m, ServerOutcome o) {
        outcomes.push_back({m.record.id, m.account, m.folder, m.uid, o});
    };

    for (auto& [key, list] : byFolder) {
        const auto& [account, folder] = key;
        // offset holds the UID, so this is UID order.
        std::sort(list.begin(), list.end(), [](const STR_MESSAGE* x, const STR_MESSAGE* y) { return x->offset < y->offset; });
        // Fixed-size batches: 250 duplicates with a batchSize of 100 give batches of 100, 100 and
        // 50.
        for (size_t first = 0; first < list.size(); first += batchSize) {
            const size_t end = std::min(list.size(), first + batchSize);
            std::vector<const STR_SERVER_MESSAGE*> batch;
            for (size_t i = first; i < end; ++i) batch.push_back(MessageOfRecord(list[i]->id));
            auto all = [&](ServerOutcome o) {
                for (const auto* m : batch) outcomeOf(*m, o);
            };
            // After a stop every remaining batch is reported as Stopped without a command being
            // sent.
            if (Stopping()) {
                all(ServerOutcome::Stopped);
                continue;
            }
            // The originals first: still there, not flagged, the same Message-ID and size.
            std::set<int32_t> originalOk;
            std::map<std::pair<int32_t, std::string>, std::vector<const STR_SERVER_MESSAGE*>> originalsByFolder;
            for (const auto* m : batch) {
                const auto d = std::find_if(duplicates.begin(), duplicates.end(),
                                            [&](const STR_MESSAGE& x) { return x.id == m->record.id; });
                const STR_SERVER_MESSAGE* o = d == duplicates.end() ? nullptr : MessageOfRecord(d->originalId);
                if (o) originalsByFolder[{o->account, o->folder}].push_back(o);
            }
            bool lost = false;
            // A folder of originals that cannot be selected, was renumbered or cannot be fetched
            // adds none of its originals to originalOk, so their duplicates end as OriginalGone.
            for (const auto& [okey, olist] : originalsByFolder) {
                CImapSession* session = Session(okey.first);
                if (!session) continue;
                uint32_t validity = 0, exists = 0;
                ImapStatus status = session->Select(okey.second, true, validity, exists);
                if (status == ImapStatus::ConnectionLost) lost = true;
                // All originals of one folder share the UIDVALIDITY seen when it was scanned, so
                // the first one stands for all.
                if (status != ImapStatus::Ok || validity != olist.front()->uidValidity) continue;
                std::vector<uint32_t> uids;
                for (const auto* o : olist) uids.push_back(o->uid);
                std::vector<STR_IMAP_FETCHED> fetched;
                status = session->Fetch(uids, CheckFields(), false, fetched);
                if (status == ImapStatus::ConnectionLost) lost = true;
                if (status != ImapStatus::Ok) continue;
                const FetchedMap now = ByUid(fetched);
                for (const auto* o : olist) {
                    const auto f = now.find(o->uid);
                    // An original passes only if it is still there, unflagged, with the same size
                    // and Message-ID as when compared.
                    if (f != now.end() && !f->second.deleted && static_cast<int64_t>(f->second.size) == o->record.size &&
                        EqualsNoCase(FetchedMessageId(f->second.bytes), std::string_view(o->record.messageId)))
                        originalOk.insert(o->record.id);
                }
            }
            CImapSession* session = Session(account);
            if (!session) {
                // If a connection loss was seen while checking originals, a failed reconnect is
                // reported as ConnectionLost rather than NotConnected.
                all(lost ? ServerOutcome::ConnectionLost : ServerOutcome::NotConnected);
                continue;
            }
            const std::string trash = TrashOf(account);
            // Without a Trash, moving is refused only when MOVE or UIDPLUS could have been used;
            // otherwise the flag-only path below needs no Trash.
            if (action == ServerAction::MoveToTrash && trash.empty() && (session->HasMove() || session->HasUidPlus())) {
                all(ServerOutcome::NoTrash);
                continue;
            }
            uint32_t validity = 0, exists = 0;
            ImapStatus status = session->Select(folder, false, validity, exists);
            if (status != ImapStatus::Ok) {
                all(status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost : ServerOutcome::ServerRefused);
                continue;
            }
            // The batch's folder was renumbered since the scan, so its UIDs no longer name the
            // compared messages.
            if (validity != batch.front()->uidValidity) {
                all(ServerOutcome::UidValidityChanged);
                continue;
            }
            std::vector<uint32_t> uids;
            for (const auto* m : batch) uids.push_back(m->uid);
            std::vector<STR_IMAP_FETCHED> fetched;
            status = session->Fetch(uids, CheckFields(), false, fetched);
            if (status != ImapStatus::Ok) {
                all(status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost : ServerOutcome::ServerRefused);
                continue;
            }
            const FetchedMap now = ByUid(fetched);
            std::vector<const STR_SERVER_MESSAGE*> acting;
            for (const auto* m : batch) {
                const auto f = now.find(m->uid);
                const auto d = std::find_if(duplicates.begin(), duplicates.end(),
                                            [&](const STR_MESSAGE& x) { return x.id == m->record.id; });
                // Checked in this order: gone or flagged, then changed, then an original that
                // failed its re-check; only messages passing all three are acted on.
                if (f == now.end() || f->second.deleted)
                    outcomeOf(*m, ServerOutcome::Gone);
                else if (static_cast<int64_t>(f->second.size) != m->record.size ||
                         !EqualsNoCase(FetchedMessageId(f->second.bytes), std::string_view(m->record.messageId)))
                    outcomeOf(*m, ServerOutcome::Changed);
                else if (d == duplicates.end() || originalOk.count(d->originalId) == 0)
                    outcomeOf(*m, ServerOutcome::OriginalGone);
                else
                    acting.push_back(m);
            }
            if (acting.empty()) continue;

            STR_JOURNAL_STEP step;
            step.run = run;
            step.batch = ++batchNumber;
            step.action = action == ServerAction::MoveToTrash ? "move" : "mark";
            step.account = JournalAccountOf(accounts[static_cast<size_t>(account)]);
            step.folder = folder;
            step.uidValidity = validity;
            step.trash = trash;
            std::vector<uint32_t> actingUids;
            for (const auto* m : acting) {
                // Only the intent step lists the messages with id and size; Undo checks the server
                // against these.
                step.messages.push_back({m->uid, std::string(m->record.messageId), m->record.size});
                actingUids.push_back(m->uid);
            }
            step.step = "intent";
            if (action == ServerAction::MoveToTrash) {
                // Where the copies will land, for an undo after a run cut off before it could
                // journal the Trash UIDs; without it that undo only says they are gone.
                uint32_t trashValidity = 0, trashNext = 0;
                // If STATUS fails, trashUidNext stays 0 and Undo will not search the Trash tail
                // for this batch.
                if (session->Status(trash, trashValidity, trashNext) == ImapStatus::Ok) {
                    step.trashUidValidity = trashValidity;
                    step.trashUidNext = trashNext;
                }
            }
            auto result = [&](ServerOutcome o) {
                for (const auto* m : acting) outcomeOf(*m, o);
            };
            // The intent is written before any command, so a batch whose intent cannot be
            // journaled is never touched.
            if (!AppendJournalStep(journalPath, step)) {
                result(ServerOutcome::JournalFailed);
                continue;
            }
            // Later steps of the batch do not repeat the message list.
            step.messages.clear();
            if (connector.beforeBatchSent) connector.beforeBatchSent(step.batch);
            auto failed = [&](ImapStatus s) {
                result(s == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost : ServerOutcome::ServerRefused);
            };
            auto journal = [&](const std::string& name) {
                step.step = name;
                return AppendJournalStep(journalPath, step);
            };
            // MOVE is used when offered; COPY with flag and expunge needs UIDPLUS; otherwise only
            // the \Deleted flag is set.
            const bool move = action == ServerAction::MoveToTrash && session->HasMove();
            const bool copy = action == ServerAction::MoveToTrash && !move && session->HasUidPlus();
            if (move || copy) {
                STR_IMAP_COPIED copied;
                status = move ? session->UidMove(actingUids, trash, copied) : session->UidCopy(actingUids, trash, copied);
                if (status != ImapStatus::Ok) {
                    failed(status);
                    continue;
                }
                step.trashUidValidity = copied.destinationUidValidity;
                // Source-to-Trash UID pairs, which Undo needs to find the copies.
                step.pairs = copied.uids;
                if (!journal(move ? "moved" : "copied")) {
                    // The server has done it; the journal lacks the Trash UIDs only.
                    result(move ? ServerOutcome::Moved : ServerOutcome::JournalFailed);
                    continue;
                }
                if (move) {
                    result(ServerOutcome::Moved);
                    continue;
                }
                // The flagged and expunged steps carry the acted-on UIDs instead of the pairs.
                step.pairs.clear();
                step.uids = actingUids;
                status = session->StoreDeleted(actingUids, true);
                if (status != ImapStatus::Ok) {
                    failed(status);
                    continue;
                }
                if (!journal("flagged")) {
                    result(ServerOutcome::JournalFailed);
                    continue;
                }
                // Only the messages just flagged: UID EXPUNGE, never a bare EXPUNGE.
                status = session->UidExpunge(actingUids);
                if (status != ImapStatus::Ok) {
                    failed(status);
                    continue;
                }
                // Its result is not checked: the server has already expunged, so the outcome is
                // Moved either way.
                journal("expunged");
                result(ServerOutcome::Moved);
                continue;
            }
            // Flag-only path: a mark, or a move on a server with neither MOVE nor UIDPLUS.
            step.uids = actingUids;
            status = session->StoreDeleted(actingUids, true);
            if (status != ImapStatus::Ok) {
                failed(status);
                continue;
            }
            journal("flagged");
            result(action == ServerAction::MoveToTrash ? ServerOutcome::FlaggedOnly : ServerOutcome::MarkedDeleted);
        }
    }
    return outcomes;
}

// Reverses each batch of the last journaled run not already marked undone, and reports one outcome
// per message.
std::vector<STR_SERVER_OUTCOME> CServerScan::Undo() {
    std::vector<STR_SERVER_OUTCOME> outcomes;
    std::string run;
    const auto batches = LastRunBatches(ReadJournal(journalPath), run);
    for (const auto& b : batches) {
        // Batches already undone are skipped, so a partly failed undo can be run again.
        if (b.Has("undone")) continue;
        const STR_JOURNAL_STEP& intent = b.intent;
        auto all = [&](ServerOutcome o) {
            // Account -1, as the account may not have been resolved yet.
            for (const auto& m : intent.messages) outcomes.push_back({0, -1, intent.folder, m.uid, o});
        };
        int32_t account = -1;
        // The journal's account is found by host, port and user; if several match, the last one
        // wins.
        for (size_t a = 0; a < accounts.size(); ++a)
            if (JournalNames(intent.account, accounts[a])) account = static_cast<int32_t>(a);
        CImapSession* session = account < 0 ? nullptr : Session(account);
        if (!session) {
            all(ServerOutcome::NotConnected);
            continue;
        }
        std::unordered_map<uint32_t, STR_JOURNAL_MESSAGE> recorded;
        for (const auto& m : intent.messages) recorded[m.uid] = m;
        auto same = [&](const STR_IMAP_FETCHED& f, const STR_JOURNAL_MESSAGE& m) {
            return static_cast<int64_t>(f.size) == m.size && EqualsNoCase(FetchedMessageId(f.bytes), m.messageId);
        };
        // A copy of the intent that collects, in uids, the messages actually taken back.
        STR_JOURNAL_STEP undone = intent;
        undone.messages.clear();
        undone.step = "undone";
        std::set<uint32_t> handled;
        bool complete = true;  // a batch is marked undone only when all of it was taken back

        // Moved or copied to the Trash: the copies there are taken back (moved, or copied back
        // and then flagged and expunged by UID in the Trash: copies this tool made).
        const STR_JOURNAL_STEP* placed = b.Last("moved");
        if (!placed) placed = b.Last("copied");
        // After a move or a finished expunge the originals are gone from their folder, so the
        // Trash copies must go back. Otherwise the original is still in its folder and only the
        // copy is removed.
        const bool expunged = b.Has("moved") || b.Has("expunged");
        // Without journaled pairs the copies cannot be located here; the flag path and the
        // Trash-tail search handle the batch.
        if (placed && !placed->pairs.empty()) {
            uint32_t validity = 0, exists = 0;
            ImapStatus status = session->Select(intent.trash, false, validity, exists);
            std::vector<uint32_t> trashUids;
            std::unordered_map<uint32_t, uint32_t> sourceOf;
            for (const auto& [source, target] : placed->pairs) {
                trashUids.push_back(target);
                sourceOf[target] = source;
            }
            std::vector<STR_IMAP_FETCHED> fetched;
            // A renumbered Trash is treated as FolderMissing, which is reported as
            // UidValidityChanged.
            if (status == ImapStatus::Ok && validity == placed->trashUidValidity)
                status = session->Fetch(trashUids, CheckFields(), false, fetched);
            else if (status == ImapStatus::Ok)
                status = ImapStatus::FolderMissing;
            if (status != ImapStatus::Ok) {
                const ServerOutcome o = status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost
                                        : status == ImapStatus::FolderMissing ? ServerOutcome::UidValidityChanged
                                                                              : ServerOutcome::ServerRefused;
                all(o);
                continue;
            }
            std::vector<uint32_t> back;
            for (const auto& f : fetched) {
                // Trash UID to source UID to the journaled id and size: only copies still as they
                // were are taken.
                const auto r = recorded.find(sourceOf[f.uid]);
                if (r != recorded.end() && !f.deleted && same(f, r->second)) back.push_back(f.uid);
            }
            // Once expunged, a copy that is missing or altered cannot be restored. It is reported
            // Gone and marked handled, so the flag path does not report it again.
            if (expunged)
                for (uint32_t t : trashUids)
                    if (std::find(back.begin(), back.end(), t) == back.end()) {
                        outcomes.push_back({0, account, intent.folder, sourceOf[t], ServerOutcome::Gone});
                        handled.insert(sourceOf[t]);
                    }
            if (!back.empty()) {
                if (expunged) {
                    status = MoveBackTo(*session, back, intent.folder);
                } else {
                    // Cut short after the copy: the original is still in its folder; the copy
                    // in the Trash is ours to take away.
                    status = session->HasUidPlus() ? session->StoreDeleted(back, true) : ImapStatus::CommandFailed;
                    if (status == ImapStatus::Ok) status = session->UidExpunge(back);
                }
                // Any failure keeps the batch from being journaled as undone, so a later undo
                // tries it again.
                if (status != ImapStatus::Ok) complete = false;
                for (uint32_t t : back) {
                    // No outcome is recorded for removed copies; the flag path below reports the
                    // originals.
                    if (!expunged) continue;
                    handled.insert(sourceOf[t]);
                    outcomes.push_back({0, account, intent.folder, sourceOf[t],
                                            status == ImapStatus::Ok ? ServerOutcome::MovedBack
                                            : status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost
                                                                                   : ServerOutcome::ServerRefused});
                }
                if (status == ImapStatus::Ok && expunged)
                    for (uint32_t t : back) undone.uids.push_back(sourceOf[t]);
            }
            // After an expunge the originals are not in their folder, so the flag path is skipped.
            if (expunged) {
                if (complete) AppendJournalStep(journalPath, undone);
                continue;
            }
        }
        // Flagged in its folder (a mark, a move without MOVE and UIDPLUS, or a move cut short):
        // the flag is taken away from the messages still there as they were.
        uint32_t validity = 0, exists = 0;
        // Reached by marks, flag-only moves and moves cut short after the copy.
        ImapStatus status = session->Select(intent.folder, false, validity, exists);
        if (status != ImapStatus::Ok || validity != intent.uidValidity) {
            const ServerOutcome o = status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost
                                    : status == ImapStatus::Ok ? ServerOutcome::UidValidityChanged
                                                               : ServerOutcome::ServerRefused;
            // Messages already reported from the Trash get no second outcome.
            for (const auto& m : intent.messages)
                if (!handled.count(m.uid)) outcomes.push_back({0, account, intent.folder, m.uid, o});
            continue;
        }
        std::vector<uint32_t> uids;
        for (const auto& m : intent.messages) uids.push_back(m.uid);
        std::vector<STR_IMAP_FETCHED> fetched;
        status = session->Fetch(uids, CheckFields(), false, fetched);
        const FetchedMap now = ByUid(fetched);
        std::vector<uint32_t> unflag;
        std::vector<const STR_JOURNAL_MESSAGE*> missing;
        for (const auto& m : intent.messages) {
            if (handled.count(m.uid)) continue;
            const auto f = now.find(m.uid);
            // A failed fetch treats every message as missing, which stops the batch from being
            // marked undone.
            if (status != ImapStatus::Ok || f == now.end() || !same(f->second, m))
                missing.push_back(&m);
            else
                unflag.push_back(m.uid);
        }
        // The flag is removed only from messages still there with the journaled size and
        // Message-ID.
        if (!unflag.empty()) status = session->StoreDeleted(unflag, false);
        for (uint32_t u : unflag)
            outcomes.push_back({0, account, intent.folder, u, status == ImapStatus::Ok ? ServerOutcome::Unflagged
                                                              : status == ImapStatus::ConnectionLost ? ServerOutcome::ConnectionLost
                                                                                                     : ServerOutcome::ServerRefused});
        if (status == ImapStatus::Ok) undone.uids.insert(undone.uids.end(), unflag.begin(), unflag.end());
        // The Trash-tail search runs only for moves whose Trash UIDs were never journaled, and
        // only after unflagging succeeded.
        if (status == ImapStatus::Ok && !missing.empty() && intent.action == "move" && intent.trashUidNext != 0 &&
            (!placed || placed->pairs.empty()))
            status = MoveBackFromTrashTail(*session, intent, missing, same, outcomes, account, undone);
        // Whatever is still missing after the search is reported Gone.
        for (const STR_JOURNAL_MESSAGE* m : missing) outcomes.push_back({0, account, intent.folder, m->uid, ServerOutcome::Gone});
        // The undone step is written only when nothing failed, so a failed batch stays eligible
        // for another undo.
        if (complete && status == ImapStatus::Ok) AppendJournalStep(journalPath, undone);
    }
    return outcomes;
}
