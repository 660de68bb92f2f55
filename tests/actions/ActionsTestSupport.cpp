/*
 * Writes test mailfolders and the records a reader would derive from them. WriteMailfolder renders
 * each generated message and appends it to the file's bytes. It notes each message's offset, size,
 * status-header offset and id, then writes the file and adds the node (through AddNode) and the
 * records to the app's tables. SampleMessages varies the subject, body length and id by index.
 */
#include "ActionsTestSupport.h"

#include "TestSupport.h"

namespace actionstest {

std::vector<gen::MboxMessage> SampleMessages(int n, const std::string& tag) {
    std::vector<gen::MboxMessage> out;
    for (int i = 0; i < n; ++i) {
        std::string body = "Hello " + tag + std::to_string(i) + "\n";
        // Extra lines per message are i % 4: message 0 gets none, message 3 gets three, message 5
        // gets one.
        for (int k = 0; k < i % 4; ++k) body += "Another line of text number " + std::to_string(k) + ".\n";
        out.push_back(gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>",
                                       "Subject " + tag + std::to_string(i), "Sat, 12 Dec 2026 10:00:00 +0100",
                                       tag + std::to_string(i) + "@example.org", body));
        // Odd-indexed messages carry lines before the status line; even-indexed ones do not.
        if (i % 2 == 1)  // as a POP3 download stores it: lines before the status line
            out.back().mozillaHeaders = {{"X-Account-Key", "account1"}, {"X-UIDL", "UID" + std::to_string(1000 + i)}};
    }
    return out;
}

Mailfolder WriteMailfolder(CTavixTApp& app, const std::filesystem::path& path,
                           const std::vector<gen::MboxMessage>& messages, gen::LineEnds ends,
                           const std::string& prefix) {
    Mailfolder mf;
    mf.path = path.string();
    mf.node = AddNode(app, path);
    mf.bytes = prefix;
    for (const auto& m : messages) {
        const std::string one = gen::RenderMessage(m, ends);
        STR_MESSAGE record;
        StartMessageRecord(app.recordIds, record);
        record.mailfolder = mf.node;
        record.offset = static_cast<int64_t>(mf.bytes.size());
        record.size = static_cast<int64_t>(one.size());
        const size_t header = one.find("\nX-Mozilla-Status: ");
        const size_t blank = one.find(ends == gen::LineEnds::Lf ? "\n\n" : "\n\r\n");
        // statusOffset is set only when the X-Mozilla-Status line comes before the first blank
        // line, that is, among the headers. The +1 skips the newline so the offset points at the
        // 'X'.
        if (header != std::string::npos && header < blank) record.statusOffset = static_cast<int64_t>(header + 1);
        // Takes the value of the fifth header, or an empty string when there are fewer than five.
        record.messageId = m.headers.size() > 4 ? m.headers[4].second : "";
        mf.messages.push_back(record);
        mf.bytes += one;
    }
    if (!prefix.empty() && !mf.messages.empty()) {
        // Lines before the first separator belong to the first message.
        mf.messages[0].offset = 0;
        mf.messages[0].size += static_cast<int64_t>(prefix.size());
        mf.messages[0].statusOffset += static_cast<int64_t>(prefix.size());
    }
    testsupport::WriteFile(path, mf.bytes);
    mf.node.messageCount = static_cast<int32_t>(messages.size());
    // back() is the node AddNode pushed above, so no other node may be added to the table in
    // between.
    app.mailfolderTable.back().messageCount = mf.node.messageCount;
    for (auto& r : mf.messages) {
        // The records are stamped again so that they carry the node with its final messageCount.
        r.mailfolder = mf.node;
        app.messageTable.push_back(r);
    }
    return mf;
}

STR_MAILFOLDER AddNode(CTavixTApp& app, const std::filesystem::path& path) {
    STR_MAILFOLDER node = app.MakeMailfolderNode(path.string() + ".msf", -1, "Local Folders");
    app.mailfolderTable.push_back(node);
    return node;
}

std::vector<size_t> Differences(const std::string& a, const std::string& b) {
    std::vector<size_t> out;
    // Only the common length is compared; a longer tail of either string is never reported.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

}  // namespace actionstest
