// The file layer under wipe and transfer: results instead of exceptions, locks, counters
// and the fault seam.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FileIo.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(FileIo, GatherWriteReadBackAndShortReadAtTheEnd) {
    TempDir dir;
    const std::string path = (dir / "f").string();
    CFile file;
    bool created = false;
    ASSERT_TRUE(file.Open(path, CFile::Mode::ReadWriteCreate, &created));
    EXPECT_TRUE(created);
    // Four pieces, one empty and one holding a NUL whose length 3 is given explicitly: 2 + 0 + 3 +
    // 2 = 7 bytes, written with a single call.
    const std::string_view pieces[] = {"ab", "", std::string_view("c\0d", 3), "ef"};
    // The counters are reset just before the write so they count only it.
    ResetFileCounters();
    ASSERT_TRUE(file.WriteAt(0, std::span<const std::string_view>(pieces)));
    EXPECT_EQ(FileCounters().bytesWritten, 7u);
    EXPECT_EQ(FileCounters().writeCalls, 1u);
    EXPECT_EQ(file.Size(), 7);
    char buffer[16] = {};
    // Asked for 10 bytes at offset 5, ReadAt returns the 2 that remain; at offset 7, the end, it
    // returns 0 instead of failing.
    EXPECT_EQ(file.ReadAt(5, buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.ReadAt(7, buffer, 10), 0);
    EXPECT_TRUE(file.Truncate(3));
    EXPECT_TRUE(file.Sync());
    file.Close();
    EXPECT_EQ(ReadFile(path), std::string("abc"));
    // Reopening the file that now exists reports created as false.
    ASSERT_TRUE(file.Open(path, CFile::Mode::ReadWriteCreate, &created));
    EXPECT_FALSE(created);
}

TEST(FileIo, OpenRefusesMissingFilesFoldersAndEmptyPaths) {
    TempDir dir;
    CFile file;
    EXPECT_FALSE(file.Open("", CFile::Mode::Read));
    // Read and ReadWrite never create the file, as the next check shows.
    EXPECT_FALSE(file.Open((dir / "missing").string(), CFile::Mode::Read));
    EXPECT_FALSE(file.Open((dir / "missing").string(), CFile::Mode::ReadWrite));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(file.Open(dir.str(), CFile::Mode::Read));
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileIo, LocksConflictBetweenOpenFiles) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    CFile a, b;
    ASSERT_TRUE(a.Open((dir / "f").string(), CFile::Mode::Read));
    ASSERT_TRUE(b.Open((dir / "f").string(), CFile::Mode::ReadWrite));
    // A's shared lock makes b's exclusive try Busy; closing a drops its lock, so locks belong to
    // the open file.
    EXPECT_EQ(a.TryLock(false), FileLock::Locked);
    EXPECT_EQ(b.TryLock(true), FileLock::Busy);
    a.Close();
    EXPECT_EQ(b.TryLock(true), FileLock::Locked);
}

TEST(FileIo, IdentityTellsTheSameFileUnderAnotherName) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    // A hard link shares the identity; h has the same content but is another file.
    std::filesystem::create_hard_link(dir / "f", dir / "g");
    WriteFile(dir / "h", "x");
    EXPECT_EQ(FileIdentityOf((dir / "f").string()), FileIdentityOf((dir / "g").string()));
    EXPECT_FALSE(FileIdentityOf((dir / "f").string()) == FileIdentityOf((dir / "h").string()));
    EXPECT_FALSE(FileIdentityOf((dir / "none").string()).valid);
}

// Refuse is a plain function, so the steps it sees are kept in this global.
std::vector<FileStep> seen;
// Returning false refuses the step the hook was asked about.
bool Refuse(const STR_FILE_STEP& step) {
    seen.push_back(step.step);
    return false;
}

TEST(FileIo, FaultSeamSeesEveryChangingCallAndCanRefuseIt) {
    TempDir dir;
    WriteFile(dir / "f", "abc");
    CFile file;
    ASSERT_TRUE(file.Open((dir / "f").string(), CFile::Mode::ReadWrite));
    seen.clear();
    // From here every changing call goes to Refuse; SyncFolderOf is recorded as a Sync step too.
    SetFileFaultHook(Refuse);
    EXPECT_FALSE(file.WriteAt(0, "x"));
    EXPECT_FALSE(file.Sync());
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_FALSE(RemoveFile((dir / "f").string()));
    EXPECT_FALSE(SyncFolderOf((dir / "f").string()));
    char c = 0;
    EXPECT_EQ(file.ReadAt(0, &c, 1), 1) << "reads are not changing calls";
    // The hook is cleared before the checks below, so later tests run without it.
    SetFileFaultHook(nullptr);
    EXPECT_EQ(seen, (std::vector<FileStep>{FileStep::Write, FileStep::Sync, FileStep::Truncate, FileStep::Remove,
                                           FileStep::Sync}));
    // Unchanged contents show the refused write and truncate did not happen.
    EXPECT_EQ(ReadFile(dir / "f"), "abc");
    EXPECT_TRUE(RemoveFile((dir / "f").string()));
    // Removing a file that is already gone counts as success, while a folder is always refused.
    EXPECT_TRUE(RemoveFile((dir / "f").string())) << "already gone";
    EXPECT_FALSE(RemoveFile(dir.str())) << "never a folder";
}

}  // namespace
