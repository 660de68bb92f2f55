// Wipes on mailfolders that Thunderbird 153 wrote, compared with what Thunderbird accepted
// or wrote itself.
#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/Transfer.h"
#include "actions/Wipe.h"

using namespace actionstest;
using testsupport::CopyFixture;
using testsupport::Fixture;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// The "From - " lines of Inbox.orig are at these offsets; the file is 3597 bytes.
const int64_t kOffsets[] = {0, 400, 891, 2373, 2864, 3226, 3597};

STR_MESSAGE Record(CTavixTApp& app, const std::string& path, int index) {
    STR_MESSAGE m;
    StartMessageRecord(app.recordIds, m);
    m.mailfolder = app.MakeMailfolderNode(path + ".msf", -1, "Local Folders");
    m.offset = kOffsets[index];
    m.size = kOffsets[index + 1] - kOffsets[index];
    m.statusOffset = 33;  // right after the separator line
    return m;
}

TEST(ThunderbirdFiles, WipeGivesTheFileThunderbirdReadsAsDeleted) {
    // Inbox.run2-0009 is Inbox.orig with message 4's status set to 0009 in place; Thunderbird
    // dropped that message from the summary it rebuilt.
    TempDir dir;
    CTavixTApp app;
    const auto inbox = CopyFixture("actions/Inbox.orig", dir.path());
    ASSERT_TRUE(Succeeded(WipeMessage(app, Record(app, inbox.string(), 3))));
    EXPECT_EQ(ReadFile(inbox), ReadFile(Fixture("actions/Inbox.run2-0009")));
}

TEST(ThunderbirdFiles, WipeChangesWhatThunderbirdsOwnDeleteChanges) {
    // Thunderbird's Delete of message 2 wrote its status digits in place (0019); the wipe
    // writes 0009 into the same four bytes and nowhere else.
    TempDir dir;
    CTavixTApp app;
    const auto inbox = CopyFixture("actions/Inbox.run6-appended", dir.path());
    const std::string before = ReadFile(inbox);
    ASSERT_TRUE(Succeeded(WipeMessage(app, Record(app, inbox.string(), 1))));
    const std::string after = ReadFile(inbox);
    const std::string byThunderbird = ReadFile(Fixture("actions/Inbox.run7-after-ui-delete"));
    for (size_t i : Differences(before, byThunderbird)) EXPECT_TRUE(i >= 451 && i < 455) << i;
    EXPECT_EQ(after.substr(433, 22), "X-Mozilla-Status: 0009");
    for (size_t i : Differences(before, after)) EXPECT_TRUE(i >= 451 && i < 455) << i;
}

TEST(ThunderbirdFiles, EveryMessageCopiesWholeAndStaleOffsetsAreRefused) {
    TempDir dir;
    CTavixTApp app;
    const auto inbox = CopyFixture("actions/Inbox.orig", dir.path());
    const std::string bytes = ReadFile(inbox);
    const STR_MAILFOLDER dest = AddNode(app, dir / "Archive");
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        STR_MESSAGE m = Record(app, inbox.string(), i);
        ASSERT_TRUE(Succeeded(TransferMessage(app, m, dest))) << i;
        expected += bytes.substr(static_cast<size_t>(m.offset), static_cast<size_t>(m.size)) + "\r\n";
        m.offset += 2;
        EXPECT_FALSE(Succeeded(TransferMessage(app, m, dest))) << i;
    }
    EXPECT_EQ(ReadFile(dir / "Archive"), expected);
    EXPECT_EQ(ReadFile(inbox), bytes);
}

}  // namespace
