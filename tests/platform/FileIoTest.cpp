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
    const std::string_view pieces[] = {"ab", "", std::string_view("c\0d", 3), "ef"};
    ResetFileCounters();
    ASSERT_TRUE(file.WriteAt(0, std::span<const std::string_view>(pieces)));
    EXPECT_EQ(FileCounters().bytesWritten, 7u);
    EXPECT_EQ(FileCounters().writeCalls, 1u);
    EXPECT_EQ(file.Size(), 7);
    char buffer[16] = {};
    EXPECT_EQ(file.ReadAt(5, buffer, 10), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.ReadAt(7, buffer, 10), 0);
    EXPECT_TRUE(file.Truncate(3));
    EXPECT_TRUE(file.Sync());
    file.Close();
    EXPECT_EQ(ReadFile(path), std::string("abc"));
    ASSERT_TRUE(file.Open(path, CFile::Mode::ReadWriteCreate, &created));
    EXPECT_FALSE(created);
}

TEST(FileIo, OpenRefusesMissingFilesFoldersAndEmptyPaths) {
    TempDir dir;
    CFile file;
    EXPECT_FALSE(file.Open("", CFile::Mode::Read));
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
    EXPECT_EQ(a.TryLock(false), FileLock::Locked);
    EXPECT_EQ(b.TryLock(true), FileLock::Busy);
    a.Close();
    EXPECT_EQ(b.TryLock(true), FileLock::Locked);
}

TEST(FileIo, IdentityTellsTheSameFileUnderAnotherName) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    std::filesystem::create_hard_link(dir / "f", dir / "g");
    WriteFile(dir / "h", "x");
    EXPECT_EQ(FileIdentityOf((dir / "f").string()), FileIdentityOf((dir / "g").string()));
    EXPECT_FALSE(FileIdentityOf((dir / "f").string()) == FileIdentityOf((dir / "h").string()));
    EXPECT_FALSE(FileIdentityOf((dir / "none").string()).valid);
}

std::vector<FileStep> seen;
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
    SetFileFaultHook(Refuse);
    EXPECT_FALSE(file.WriteAt(0, "x"));
    EXPECT_FALSE(file.Sync());
    EXPECT_FALSE(file.Truncate(0));
    EXPECT_FALSE(RemoveFile((dir / "f").string()));
    EXPECT_FALSE(SyncFolderOf((dir / "f").string()));
    char c = 0;
    EXPECT_EQ(file.ReadAt(0, &c, 1), 1) << "reads are not changing calls";
    SetFileFaultHook(nullptr);
    EXPECT_EQ(seen, (std::vector<FileStep>{FileStep::Write, FileStep::Sync, FileStep::Truncate, FileStep::Remove,
                                           FileStep::Sync}));
    EXPECT_EQ(ReadFile(dir / "f"), "abc");
    EXPECT_TRUE(RemoveFile((dir / "f").string()));
    EXPECT_TRUE(RemoveFile((dir / "f").string())) << "already gone";
    EXPECT_FALSE(RemoveFile(dir.str())) << "never a folder";
}

// A mapped file reads as its bytes wherever its pages were let go; cut shorter while mapped,
// the bytes gone read as zeros instead of ending the process, and the cut is told.
TEST(FileIo, MappedFileReadsItsBytesAndSurvivesBeingCutShorter) {
    TempDir dir;
    const std::string path = (dir / "f").string();
    std::string bytes(5 * 4096 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    WriteFile(path, bytes);
    CMappedFile map;
    ASSERT_TRUE(map.Open(path));
    ASSERT_EQ(map.Size(), bytes.size());
    ResetFileCounters();
    map.Prepare(0, 3 * 4096);
    EXPECT_EQ(FileCounters().bytesRead, 3u * 4096);
    map.Drop(100, 4 * 4096 + 50);  // pages 1 to 3 go; reading them maps them again
    EXPECT_EQ(std::string(map.Data(), map.Size()), bytes);
    EXPECT_FALSE(map.Cut());

    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    const char* data = map.Data();
    EXPECT_EQ(data[10], bytes[10]);
    EXPECT_EQ(data[2 * 4096 + 7], 0) << "a page the file no longer has";
    EXPECT_TRUE(map.Cut());
    EXPECT_EQ(data[4 * 4096], 0);
    map.Close();
    EXPECT_FALSE(map.Cut());

    // A second map of the same file: not cut, as it is now.
    ASSERT_TRUE(map.Open(path));
    EXPECT_EQ(map.Size(), 4096u);
    EXPECT_FALSE(map.Cut());

    // Nothing to map: missing, empty, a folder, a FIFO.
    WriteFile((dir / "empty").string(), "");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const char* name : {"missing", "empty", "fifo"}) EXPECT_FALSE(map.Open((dir / name).string())) << name;
    EXPECT_FALSE(map.Open(dir.str()));
    EXPECT_EQ(map.Data(), nullptr);
}

}  // namespace
