/*
 * Builds a small Local Folders mail store on disk and loads it into a CTavixTApp the way a scan
 * would leave it. WriteStoreFiles renders the mbox mailfolders and their summary files. MakeStore
 * also creates the account and mailfolder nodes, while ReadStore reuses nodes the app already
 * holds for those paths. Both pass each node through ReadIntoTables, which fills messageTable and
 * records file stamps. PickResults must run last, because it looks up messages in messageTable by
 * mailfolder id and subject.
 */
#include "platform/FileStamp.h"
#include "ResultsStore.h"

#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MailfolderReader.h"

namespace resultsstore {

namespace {

// alpha is written twice to Archive; beta is the multipart message with an attachment and
// kBetaText as its text.
struct StoreMessages {
    gen::MboxMessage alpha, beta, single, other;
};

StoreMessages Messages() {
    return {gen::TextMessage("Ann <ann@example.org>", "Bob <bob@example.org>", "Alpha", "Sat, 12 Dec 2026 10:00:00 +0000",
                             "alpha@example.org", "Alpha body."),
            gen::AttachmentMessage("Cid <cid@example.org>", "Bob <bob@example.org>", "Beta",
                                   "Fri, 11 Dec 2026 09:00:00 +0000", "beta@example.org", kBetaText, "figures.csv",
                                   "quarter,total\n1,100\n2,250\n"),
            gen::TextMessage("Dan <dan@example.org>", "Bob <bob@example.org>", "Single", "Thu, 10 Dec 2026 08:00:00 +0000",
                             "single@example.org", "Only once."),
            gen::TextMessage("Eve <eve@example.org>", "Bob <bob@example.org>", "Other", "", "other@example.org",
                             "No date.")};
}

// Ends in "/" because callers append mailfolder names directly.
std::string FolderOf(const std::filesystem::path& dir) { return (dir / "Local Folders").string() + "/"; }

void WriteMailfolder(const std::string& path, const std::vector<gen::MboxMessage>& messages) {
    gen::WriteWholeFile(path, gen::RenderMailfolder(messages));
    gen::WriteSummaryForMailfolder(path);
}

// Reads node's file into app's tables; node is already in app.mailfolderTable.
STR_MAILFOLDER ReadIntoTables(CTavixTApp& app, STR_MAILFOLDER node) {
    MessageArray read;
    ReadMailfolder(app.recordIds, node, read);
    node.messageCount = static_cast<int32_t>(read.size());
    node.parsed = 1;
    // The node held in the app is replaced by the updated copy, so the app sees messageCount and
    // parsed. The returned copy is the one Store keeps.
    for (auto& held : app.mailfolderTable)
        if (held.id == node.id) held = node;
    // Messages are appended in read order, and Find's nth counting depends on that order.
    app.messageTable.insert(app.messageTable.end(), read.begin(), read.end());
    // As a scan leaves it: the file as it was read, which the actions check before changing it.
    app.mailfolderStamps[node.id] = FileStampOf(node.path);
    return node;
}

// Because of short-circuit evaluation, nth is decremented only on a match, so nth=1 returns the
// second matching message. If nothing matches, it returns a static default message, so the
// reference stays valid.
const STR_MESSAGE& Find(const CTavixTApp& app, const STR_MAILFOLDER& node, const std::string& subject, int nth = 0) {
    for (const auto& m : app.messageTable)
        if (m.mailfolder->id == node.id && m.subject == subject && nth-- == 0) return m;
    static const STR_MESSAGE none;
    return none;
}

// The originals and duplicates a scan would have found in the store read into app.
void PickResults(const CTavixTApp& app, Store& s) {
    STR_MESSAGE a = Find(app, s.inbox, "Alpha");
    STR_MESSAGE b = Find(app, s.inbox, "Beta");
    // Archive holds two copies of Alpha and one of Beta.
    a.duplicateCount = 2;
    b.duplicateCount = 1;
    s.originals = {a, b};
    STR_MESSAGE a1 = Find(app, s.archive, "Alpha", 0);
    STR_MESSAGE b1 = Find(app, s.archive, "Beta");
    // The second Alpha in Archive is its fourth message, so duplicates end up in archive order:
    // a1, b1, a2.
    STR_MESSAGE a2 = Find(app, s.archive, "Alpha", 1);
    a1.originalId = a.id;
    b1.originalId = b.id;
    a2.originalId = a.id;
    s.duplicates = {a1, b1, a2};
}

}  // namespace

void WriteStoreFiles(const std::filesystem::path& dir) {
    const std::string folder = FolderOf(dir);
    std::filesystem::create_directories(folder);
    const StoreMessages m = Messages();
    WriteMailfolder(folder + "Inbox", {m.alpha, m.beta, m.single});
    WriteMailfolder(folder + "Archive", {m.alpha, m.beta, m.other, m.alpha});
    WriteMailfolder(folder + "Kept", {});
}

Store MakeStore(CTavixTApp& app, const std::filesystem::path& dir) {
    Store s;
    s.folder = FolderOf(dir);
    WriteStoreFiles(dir);
    // The account has parent -1 and is pushed before its children, which take account.id as their
    // parent.
    const STR_MAILFOLDER account = app.MakeMailfolderNode(s.folder, -1, "Local Folders");
    app.mailfolderTable.push_back(account);
    const auto add = [&](const std::string& name) {
        // Each mailfolder node is made from its .msf path and pushed first, so ReadIntoTables can
        // find it in the table by id.
        app.mailfolderTable.push_back(app.MakeMailfolderNode(s.folder + name + ".msf", account.id, "Local Folders"));
        return ReadIntoTables(app, app.mailfolderTable.back());
    };
    s.inbox = add("Inbox");
    s.archive = add("Archive");
    s.kept = add("Kept");
    PickResults(app, s);
    return s;
}

Store ReadStore(CTavixTApp& app, const std::filesystem::path& dir) {
    Store s;
    s.folder = FolderOf(dir);
    const auto read = [&](const std::string& name) {
        STR_MAILFOLDER node;
        // A path the app does not hold yields a default node that is never read; PickResults then
        // finds no messages for it.
        if (!app.FindMailfolderByPath(s.folder + name, node)) return node;
        return ReadIntoTables(app, node);
    };
    s.inbox = read("Inbox");
    s.archive = read("Archive");
    s.kept = read("Kept");
    PickResults(app, s);
    return s;
}

}  // namespace resultsstore
