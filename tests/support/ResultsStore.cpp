#include "platform/FileStamp.h"
#include "ResultsStore.h"

#include "generators/MboxWriter.h"
#include "generators/MorkWriter.h"
#include "mailstore/MailfolderReader.h"

namespace resultsstore {

namespace {

STR_MAILFOLDER AddMailfolder(CTavixTApp& app, const std::string& path, int32_t accountId,
                             const std::vector<gen::MboxMessage>& messages) {
    gen::WriteWholeFile(path, gen::RenderMailfolder(messages));
    gen::WriteSummaryForMailfolder(path);
    STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", accountId, "Local Folders");
    app.mailfolderTable.push_back(node);
    MessageArray read;
    ReadMailfolder(app, node, read);
    node.messageCount = static_cast<int32_t>(read.size());
    node.parsed = 1;
    app.mailfolderTable.back() = node;
    app.messageTable.insert(app.messageTable.end(), read.begin(), read.end());
    // As a scan leaves it: the file as it was read, which the actions check before changing it.
    app.mailfolderStamps[node.id] = FileStampOf(path);
    return node;
}

const STR_MESSAGE& Find(const CTavixTApp& app, const STR_MAILFOLDER& node, const std::string& subject, int nth = 0) {
    for (const auto& m : app.messageTable)
        if (m.mailfolder->id == node.id && m.subject == subject && nth-- == 0) return m;
    static const STR_MESSAGE none;
    return none;
}

}  // namespace

Store MakeStore(CTavixTApp& app, const std::filesystem::path& dir) {
    Store s;
    s.folder = (dir / "Local Folders").string() + "/";
    std::filesystem::create_directories(s.folder);
    const STR_MAILFOLDER account = app.MakeMailfolderNode(s.folder, -1, "Local Folders");
    app.mailfolderTable.push_back(account);

    const auto alpha = gen::TextMessage("Ann <ann@example.org>", "Bob <bob@example.org>", "Alpha",
                                        "Sat, 12 Dec 2026 10:00:00 +0000", "alpha@example.org", "Alpha body.");
    const auto beta = gen::AttachmentMessage("Cid <cid@example.org>", "Bob <bob@example.org>", "Beta",
                                             "Fri, 11 Dec 2026 09:00:00 +0000", "beta@example.org", kBetaText,
                                             "figures.csv", "quarter,total\n1,100\n2,250\n");
    const auto single = gen::TextMessage("Dan <dan@example.org>", "Bob <bob@example.org>", "Single",
                                         "Thu, 10 Dec 2026 08:00:00 +0000", "single@example.org", "Only once.");
    const auto other = gen::TextMessage("Eve <eve@example.org>", "Bob <bob@example.org>", "Other",
                                        "", "other@example.org", "No date.");

    s.inbox = AddMailfolder(app, s.folder + "Inbox", account.id, {alpha, beta, single});
    s.archive = AddMailfolder(app, s.folder + "Archive", account.id, {alpha, beta, other, alpha});
    s.kept = AddMailfolder(app, s.folder + "Kept", account.id, {});

    STR_MESSAGE a = Find(app, s.inbox, "Alpha");
    STR_MESSAGE b = Find(app, s.inbox, "Beta");
    a.duplicateCount = 2;
    b.duplicateCount = 1;
    s.originals = {a, b};
    STR_MESSAGE a1 = Find(app, s.archive, "Alpha", 0);
    STR_MESSAGE b1 = Find(app, s.archive, "Beta");
    STR_MESSAGE a2 = Find(app, s.archive, "Alpha", 1);
    a1.originalId = a.id;
    b1.originalId = b.id;
    a2.originalId = a.id;
    s.duplicates = {a1, b1, a2};
    return s;
}

}  // namespace resultsstore
