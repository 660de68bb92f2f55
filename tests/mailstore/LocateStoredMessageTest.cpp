// Finding a summary record's real message in its mailfolder file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "mailstore/SummaryReader.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

const std::string kSep = "From - Thu Jan 01 00:00:00 1970";

STR_MESSAGE At(int64_t offset) {
    STR_MESSAGE m;
    m.offset = offset;
    m.size = 12345;         // as a summary gives it
    m.statusOffset = 777;   // must be replaced
    return m;
}

TEST(LocateStoredMessage, RealPositionsOfTheThunderbirdInbox) {
    const std::string path = testsupport::Fixture("thunderbird-real/samples/Inbox.orig").string();
    const std::vector<int64_t> starts = {0, 400, 891, 2373, 2864, 3226, 3597};
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        STR_MESSAGE m = At(starts[i]);
        std::string error;
        ASSERT_TRUE(LocateStoredMessage(path, m, &error)) << error;
        EXPECT_EQ(m.size, starts[i + 1] - starts[i]);
        // The status line stands where the wipe would write.
        const std::string bytes = testsupport::ReadFile(path);
        ASSERT_GT(m.statusOffset, 0);
        EXPECT_EQ(bytes.substr(static_cast<size_t>(m.offset + m.statusOffset), 18), "X-Mozilla-Status: ");
    }
    // The deleted message of run 2 is found too; its status tells that it is deleted.
    STR_MESSAGE m = At(2373);
    const std::string run2 = testsupport::Fixture("thunderbird-real/samples/Inbox.run2-0009").string();
    ASSERT_TRUE(LocateStoredMessage(run2, m, nullptr));
    EXPECT_EQ(testsupport::ReadFile(run2).substr(static_cast<size_t>(m.offset + m.statusOffset), 22),
              "X-Mozilla-Status: 0009");
}

struct LocateCase {
    const char* name;
    std::string file;
    int64_t offset;
    bool found;
    int64_t size;
    int64_t statusOffset;
};

class LocateCases : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateCases, ExtentAndStatusLine) {
    const LocateCase& c = GetParam();
    TempDir dir;
    testsupport::WriteFile(dir / "Inbox", c.file);
    STR_MESSAGE m = At(c.offset);
    const STR_MESSAGE before = m;
    std::string error;
    EXPECT_EQ(LocateStoredMessage((dir / "Inbox").string(), m, &error), c.found) << error;
    if (c.found) {
        EXPECT_EQ(m.size, c.size);
        EXPECT_EQ(m.statusOffset, c.statusOffset);
        EXPECT_EQ(m.offset, c.offset);
    } else {
        EXPECT_EQ(m, before);  // a failure changes nothing
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(IsSeparatorAt((dir / "Inbox").string(), c.offset), c.found);
}

const std::string kLf = kSep + "\nX-Mozilla-Status: 0001\nSubject: a\n\nbody\n\n";  // 73 bytes
const std::string kCrlf = testsupport::Crlf(kLf);                                   // 79
const std::string kLongLine(70000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Mailfolders, LocateCases,
    ::testing::Values(
        LocateCase{"lfTwoMessages", kLf + kLf, 73, true, 73, 32},
        LocateCase{"lfFirstMessage", kLf + kLf, 0, true, 73, 32},
        LocateCase{"crlf", kCrlf + kCrlf + kCrlf, 79, true, 79, 33},
        LocateCase{"lastMessageRunsToEnd", kLf + kSep + "\nSubject: b\n\nno end", 73, true, 31 + 1 + 11 + 1 + 6, 0},
        LocateCase{"separatorAsLastLineWithoutEnd", kLf + kSep, 73, true, 31, 0},
        // Thunderbird reads and compacts by the first status line of a header block.
        LocateCase{"firstStatusLineWins",
                   kSep + "\nX-Mozilla-Status: 0001\nx-mozilla-status: 0009\n\nX-Mozilla-Status: 0008\n", 0, true, 102,
                   32},
        LocateCase{"status2IsNoStatusLine", kSep + "\nX-Mozilla-Status2: 00000000\n\n", 0, true, 61, 0},
        LocateCase{"bodyFromLinesAreNoSeparators",
                   kSep + "\n\n>From - Thu Jan 01 00:00:00 1970\nFrom - Thu Jan 01 00:00:00 1970 x\nFrom me\n" + kLf,
                   0, true, 31 + 1 + 1 + 33 + 34 + 8, 0},
        LocateCase{"separatorTextInsideLongLine",
                   kSep + "\n\n" + kLongLine + kSep + "\n" + kLongLine + "\n" + kLf, 0, true,
                   31 + 1 + 1 + 70000 + 31 + 1 + 70000 + 1, 0},
        LocateCase{"nextSeparatorAcrossBlockBorder", kSep + "\n\n" + std::string(65536 - 33 - 10, 'y') + "\n" + kLf, 0,
                   true, 65536 - 10 + 1, 0},
        LocateCase{"notAtSeparator", kLf + kLf, 74, false, 0, 0},
        LocateCase{"notAtLineStartLookalike", "xx" + kLf, 2, false, 0, 0},
        LocateCase{"beyondEnd", kLf, 73, false, 0, 0},
        LocateCase{"negative", kLf, -1, false, 0, 0},
        LocateCase{"separatorWithTrailingText", kSep + " x\n\n" + kLf, 0, false, 0, 0},
        LocateCase{"emptyFile", "", 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<LocateCase>& info) { return std::string(info.param.name); });

TEST(LocateStoredMessage, MissingFileFails) {
    STR_MESSAGE m = At(0);
    std::string error;
    EXPECT_FALSE(LocateStoredMessage("/nonexistent/Inbox", m, &error));
    EXPECT_NE(error.find("/nonexistent/Inbox"), std::string::npos);
    EXPECT_FALSE(IsSeparatorAt("/nonexistent/Inbox", 0));
}

TEST(LocateStoredMessage, WorksBeyondTwoGigabytes) {
    // A sparse file: the messages stand after 2.25 GiB of holes; only they are read.
    TempDir dir;
    const std::string path = (dir / "Big").string();
    const int64_t start = (int64_t{9} << 28) + 7;  // 2,415,919,111
    const std::string tail = "\n" + kLf + kLf;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const ssize_t written = pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(start - 1));
    close(fd);
    if (written != static_cast<ssize_t>(tail.size())) GTEST_SKIP() << "no sparse files here";
    ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(start - 1 + static_cast<int64_t>(tail.size())));

    STR_MESSAGE first = At(start);
    std::string error;
    ASSERT_TRUE(LocateStoredMessage(path, first, &error)) << error;
    EXPECT_EQ(first.size, 73);
    EXPECT_EQ(first.statusOffset, 32);
    STR_MESSAGE second = At(start + 73);
    ASSERT_TRUE(LocateStoredMessage(path, second, &error)) << error;
    EXPECT_EQ(second.size, 73);
    EXPECT_TRUE(IsSeparatorAt(path, start + 73));
    EXPECT_FALSE(IsSeparatorAt(path, start + 1));
}

}  // namespace
