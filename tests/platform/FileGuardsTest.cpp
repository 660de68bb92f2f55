// The checks made before a mail file is changed and the profile lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "TestSupport.h"
#include "platform/FileGuards.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::Unchangeable;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

// The stamp must stay equal while the file is untouched and change when the modification time
// moves or another file takes the name, even if size and modification seconds match; a missing
// path or a folder gives no valid stamp.
TEST(FileGuards, StampFollowsIdentitySizeAndModificationTime) {
    TempDir dir;
    const std::string path = (dir / "Inbox").string();
    WriteFile(path, "one");
    const STR_FILE_STAMP first = FileStampOf(path);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(FileStampOf(path), first);

    // Only the time moves here, one second forward with the bytes unchanged, so the stamp must
    // compare modification time at least to the second.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
    EXPECT_NE(FileStampOf(path), first) << "modification time";
    const STR_FILE_STAMP touched = FileStampOf(path);
    // A second file with the same three bytes and the same modification time is renamed over the
    // path, so size and modifiedSeconds match and only the file's identity differs.
    WriteFile(dir / "copy", "one");
    fs::last_write_time(dir / "copy", fs::last_write_time(path));
    fs::rename(dir / "copy", path);
    const STR_FILE_STAMP replaced = FileStampOf(path);
    EXPECT_EQ(replaced.size, touched.size);
    EXPECT_EQ(replaced.modifiedSeconds, touched.modifiedSeconds);
    EXPECT_NE(replaced, touched) << "another file under the same name";
    EXPECT_FALSE(FileStampOf((dir / "missing").string()).valid);
    EXPECT_FALSE(FileStampOf(dir.str()).valid) << "a folder is no mailfolder";
}

TEST(FileGuards, WhatCanBeWrittenAndRemoved) {
    // Each case makes a fresh folder holding sub/f; block returns a guard that makes the file or
    // its folder unchangeable, or nullptr to leave both as they are.
    const struct {
        const char* name;
        std::function<std::unique_ptr<Unchangeable>(const fs::path& dir)> block;
        bool writable;   // CanWriteFile(file)
        bool removable;  // CanRemoveFile(file)
    } cases[] = {
        {"plain file", [](const fs::path&) { return nullptr; }, true, true},
        {"unchangeable file", [](const fs::path& d) { return std::make_unique<Unchangeable>(d / "sub" / "f"); }, false,
         ::geteuid() != 0},  // permission bits do not stop a removal, immutability does
        {"unchangeable folder", [](const fs::path& d) { return std::make_unique<Unchangeable>(d / "sub"); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "sub" / "f", "bytes");
        const std::string file = (dir / "sub" / "f").string();
        // The guard is kept for the rest of the iteration so both checks run while the block
        // holds.
        auto guard = c.block(dir.path());
        if (guard) {
            // An ASSERT here ends the whole test, not only this case.
            ASSERT_TRUE(guard->Works());
        }
        // Both checks write into why, so an empty why is only required when removal is refused;
        // otherwise text from the write check may remain.
        std::string why;
        EXPECT_EQ(CanWriteFile(file, &why), c.writable) << why;
        EXPECT_EQ(CanRemoveFile(file, &why), c.removable) << why;
        if (!c.removable) {
            EXPECT_FALSE(why.empty());
        }
        EXPECT_EQ(ReadFile(file), "bytes") << "the checks change nothing";
        // Even under an unchangeable folder, a path with no file counts as removable.
        EXPECT_TRUE(CanRemoveFile((dir / "sub" / "missing").string())) << "nothing there to remove";
    }
    TempDir dir;
    EXPECT_FALSE(CanWriteFile((dir / "missing").string()));
    EXPECT_FALSE(CanRemoveFile(dir.str())) << "a folder";

    // A file another program holds a lock on cannot be written now.
    WriteFile(dir / "locked", "x");
    // A shared flock on a separate read-only descriptor stands for another program's lock; once it
    // is closed, the same file passes the check.
    const int other = ::open((dir / "locked").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    std::string why;
    EXPECT_FALSE(CanWriteFile((dir / "locked").string(), &why));
    EXPECT_EQ(why, "is locked by another program");
    ::close(other);
    EXPECT_TRUE(CanWriteFile((dir / "locked").string()));
}

TEST(FileGuards, LockFileKeepsASecondHolderOutAndGoesWithTheLock) {
    TempDir dir;
    const std::string path = (dir / ".tavix.lock").string();
    CLockFile first;
    // Acquire creates the lock file; a second CLockFile in the same process is then refused with
    // Busy and does not count as holding it.
    ASSERT_EQ(first.Acquire(path), FileLock::Locked);
    EXPECT_TRUE(fs::exists(path));
    CLockFile second;
    std::string why;
    EXPECT_EQ(second.Acquire(path, &why), FileLock::Busy);
    EXPECT_FALSE(second.Held());
    // Another process sees it held as well.
    const int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    // Release removes the file, and the refused holder can then acquire it, creating it anew.
    first.Release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(second.Acquire(path), FileLock::Locked);

    // A folder where no lock file can be made.
    TempDir locked;
    // With the folder unchangeable the lock file cannot be made, so Acquire gives Failed rather
    // than Busy and why names the cause.
    Unchangeable guard(locked.path());
    ASSERT_TRUE(guard.Works());
    CLockFile third;
    EXPECT_EQ(third.Acquire((locked / ".tavix.lock").string(), &why), FileLock::Failed);
    EXPECT_NE(why.find("cannot be created"), std::string::npos) << why;
}

}  // namespace
