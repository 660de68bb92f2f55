// A transfer into a file system with no space left fails and leaves both files as they were.
// The small file system is a 64 KiB tmpfs mounted by the test in a mount namespace of its
// own, which needs root; elsewhere the test is skipped.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/Transfer.h"
#include "actions/TransferJournal.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class DiskFull : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
        small = dir / "small";
        std::filesystem::create_directory(small);
        // A private mount namespace keeps the mount away from the rest of the system and
        // ends it with the process should the test be cut short.
        if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(small.c_str(), MNT_DETACH);
    }

    // Fills the small file system, leaving about `leave` bytes.
    void Fill(size_t leave) {
        const int fd = ::open((small / "filler").c_str(), O_CREAT | O_WRONLY | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        ::close(fd);
        if (leave > 0) {
            const auto size = std::filesystem::file_size(small / "filler");
            std::filesystem::resize_file(small / "filler", size > leave ? size - leave : 0);
        }
    }

    TempDir dir;
    std::filesystem::path small;
    bool mounted = false;
};

std::vector<gen::MboxMessage> BigAndSmall() {
    auto messages = SampleMessages(2);
    std::string body;
    for (int i = 0; i < 2000; ++i) body += "A line of a long message, number " + std::to_string(i) + ".\n";
    messages[0].body = body;  // about 90 KiB, more than the whole file system
    return messages;
}

TEST_F(DiskFull, MessageLargerThanTheSpaceLeft) {
    CTavixTApp app;
    const Mailfolder source = WriteMailfolder(app, dir / "Inbox", BigAndSmall());
    ASSERT_GT(source.messages[0].size, 64 * 1024);
    const std::string before = "From - Sat Dec 12 10:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nhello";
    WriteFile(small / "Archive", before);
    const STR_MAILFOLDER dest = AddNode(app, small / "Archive");
    Fill(16 * 1024);

    EXPECT_FALSE(Succeeded(TransferMessage(app, source.messages[0], dest)));
    EXPECT_EQ(ReadFile(small / "Archive"), before);
    EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
    EXPECT_EQ(ReadFile(dir / "Inbox"), source.bytes);
    EXPECT_EQ(app.messageTable.size(), 2u);

    // The small one fits, and the big one goes where there is room: only the space was missing.
    EXPECT_TRUE(Succeeded(TransferMessage(app, source.messages[1], dest)));
    EXPECT_TRUE(Succeeded(TransferMessage(app, source.messages[0], AddNode(app, dir / "Roomy"))));
}

TEST_F(DiskFull, NoSpaceAtAll) {
    CTavixTApp app;
    const Mailfolder source = WriteMailfolder(app, dir / "Inbox", BigAndSmall());
    const std::string before = "From - Sat Dec 12 10:00:00 2026\r\nX-Mozilla-Status: 0001\r\n\r\nhello\r\n";
    WriteFile(small / "Archive", before);
    const STR_MAILFOLDER dest = AddNode(app, small / "Archive");
    const STR_MAILFOLDER fresh = AddNode(app, small / "Fresh");
    Fill(0);

    for (size_t i : {0u, 1u}) {
        EXPECT_FALSE(Succeeded(TransferMessage(app, source.messages[i], dest))) << i;
        EXPECT_EQ(ReadFile(small / "Archive"), before);
        EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(dest.path)));
        EXPECT_FALSE(Succeeded(TransferMessage(app, source.messages[i], fresh))) << i;
        EXPECT_FALSE(std::filesystem::exists(small / "Fresh")) << "no empty mailfolder is left behind";
        EXPECT_FALSE(std::filesystem::exists(TransferJournalPath(fresh.path)));
    }
    EXPECT_EQ(ReadFile(dir / "Inbox"), source.bytes);
    EXPECT_EQ(app.messageTable.size(), 2u);
}

}  // namespace
