/*
 * Keeps a journal of server actions as one JSON object per line, and reads it back so that undo
 * can find what is still open. AppendJournalStep stamps a STR_JOURNAL_STEP with the time, turns it
 * into compact JSON and writes it at the end of the file, syncing before it reports success.
 * ReadJournal turns each line it can parse back into a step and drops the rest. LastRunBatches
 * then groups those steps by run, and by batch under each intent, and picks the newest run that
 * still has work to undo.
 */
#include "imap/ServerJournal.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/FileIo.h"

namespace {

// Optional fields (trashUidNext, messages, pairs, uids) are left out when they are zero or empty.
// FromJson restores them as 0 or empty, so the round trip keeps their values.
nlohmann::json ToJson(const STR_JOURNAL_STEP& s) {
    nlohmann::json j;
    j["run"] = s.run;
    j["batch"] = s.batch;
    j["step"] = s.step;
    j["action"] = s.action;
    j["account"] = {{"profile", s.account.profile}, {"server", s.account.server}, {"host", s.account.host},
                    {"port", s.account.port}, {"user", s.account.user}};
    j["folder"] = s.folder;
    j["uidValidity"] = s.uidValidity;
    j["trash"] = s.trash;
    j["trashUidValidity"] = s.trashUidValidity;
    if (s.trashUidNext) j["trashUidNext"] = s.trashUidNext;
    j["time"] = s.time;
    if (!s.messages.empty()) {
        auto& list = j["messages"] = nlohmann::json::array();
        for (const auto& m : s.messages) list.push_back({{"uid", m.uid}, {"messageId", m.messageId}, {"size", m.size}});
    }
    if (!s.pairs.empty()) j["pairs"] = s.pairs;
    if (!s.uids.empty()) j["uids"] = s.uids;
    return j;
}

// run, batch, step and account are read with at(), which throws when they are missing; the catch
// turns that into false. The other fields fall back to defaults. A message entry without "uid"
// rejects the whole line. messages is appended to, so s must start empty, as it does in
// ReadJournal.
bool FromJson(const nlohmann::json& j, STR_JOURNAL_STEP& s) {
    try {
        s.run = j.at("run").get<std::string>();
        s.batch = j.at("batch").get<int64_t>();
        s.step = j.at("step").get<std::string>();
        s.action = j.value("action", "");
        const auto& a = j.at("account");
        s.account.profile = a.value("profile", "");
        s.account.server = a.value("server", "");
        s.account.host = a.value("host", "");
        s.account.port = a.value("port", 0);
        s.account.user = a.value("user", "");
        s.folder = j.value("folder", "");
        s.uidValidity = j.value("uidValidity", 0u);
        s.trash = j.value("trash", "");
        s.trashUidValidity = j.value("trashUidValidity", 0u);
        s.trashUidNext = j.value("trashUidNext", 0u);
        s.time = j.value("time", int64_t{0});
        if (j.contains("messages"))
            for (const auto& m : j.at("messages"))
                s.messages.push_back({m.at("uid").get<uint32_t>(), m.value("messageId", ""), m.value("size", int64_t{0})});
        if (j.contains("pairs")) s.pairs = j.at("pairs").get<std::vector<std::pair<uint32_t, uint32_t>>>();
        if (j.contains("uids")) s.uids = j.at("uids").get<std::vector<uint32_t>>();
        // A line that parses but has an empty run or step is still refused.
        return !s.run.empty() && !s.step.empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string ServerJournalPath(const std::string& dataFolder) {
    std::string folder = dataFolder;
    // "data" becomes "data/ServerActions.jnl"; an empty folder gives the bare "ServerActions.jnl",
    // relative to the working directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "ServerActions.jnl";
}

bool AppendJournalStep(const std::string& path, const STR_JOURNAL_STEP& step) {
    STR_JOURNAL_STEP stamped = step;
    // A time of 0 counts as unset and becomes the current Unix time in seconds, so a step can
    // never be written with time 0.
    if (stamped.time == 0)
        stamped.time = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Indent -1 gives compact output, and JSON escapes newlines inside strings, so each step is
    // exactly one physical line. The replace handler substitutes invalid UTF-8 instead of
    // throwing, so a malformed message id cannot make the append fail.
    const std::string line = ToJson(stamped).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    CFile file;
    bool created = false;
    if (!file.Open(path, CFile::Mode::ReadWriteCreate, &created)) return false;
    const int64_t end = file.Size();
    // A negative size means the size could not be read; nothing is written.
    if (end < 0) return false;
    // A line cut short by a crash is ended first, so that it costs only itself.
    std::string bytes = line;
    if (end > 0) {
        char last = '\n';
        // If the last byte cannot be read, last stays '\n' and no extra line feed is added.
        if (file.ReadAt(end - 1, &last, 1) == 1 && last != '\n') bytes.insert(bytes.begin(), '\n');
    }
    // The write goes at the size measured above. Success is reported only after Sync returns true.
    if (!file.WriteAt(end, bytes) || !file.Sync()) return false;
    file.Close();
    // For a newly created file, its folder is synced as well.
    if (created) SyncFolderOf(path);
    return true;
}

std::vector<STR_JOURNAL_STEP> ReadJournal(const std::string& path) {
    std::vector<STR_JOURNAL_STEP> steps;
    // A missing or unreadable file makes getline fail at once, and the result is an empty vector.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions turned off, bad JSON gives a discarded value instead of throwing. Lines
        // that parse to something other than an object are rejected as well.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        STR_JOURNAL_STEP s;
        if (!j.is_discarded() && j.is_object() && FromJson(j, s)) steps.push_back(std::move(s));
    }
    return steps;
}

bool STR_JOURNAL_BATCH::Has(const std::string& name) const { return Last(name) != nullptr; }

// Searches from the end, so the newest step with that name is returned.
const STR_JOURNAL_STEP* STR_JOURNAL_BATCH::Last(const std::string& name) const {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->step == name) return &*it;
    return nullptr;
}

std::vector<STR_JOURNAL_BATCH> LastRunBatches(const std::vector<STR_JOURNAL_STEP>& steps, std::string& run) {
    run.clear();
    // Runs in the order they began; the last one with a batch not undone counts.
    std::vector<std::string> runs;
    for (const auto& s : steps)
        if (s.step == "intent" && (runs.empty() || runs.back() != s.run)) runs.push_back(s.run);
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        std::vector<STR_JOURNAL_BATCH> batches;
        for (const auto& s : steps) {
            if (s.run != *r) continue;
            if (s.step == "intent") {
                // Every intent starts its own batch. A step that comes before its batch's intent
                // in file order finds no batch and is dropped.
                batches.push_back({s, {}});
                continue;
            }
            for (auto& b : batches)
                if (b.intent.batch == s.batch) b.steps.push_back(s);
        }
        bool open = false;
        // The run counts as open if any batch lacks "undone". For example, with batch 1 undone and
        // batch 2 not, both batches are returned, the undone one included.
        for (const auto& b : batches) open = open || !b.Has("undone");
        if (open) {
            run = *r;
            return batches;
        }
    }
    // No run is open, so run stays cleared.
    return {};
}

std::string NewJournalRunId() {
    // The id is milliseconds since the epoch, a dash, then the process id (for example "5000-42").
    // Two processes in the same millisecond therefore still differ.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::to_string(now) + "-" + std::to_string(getpid());
}
