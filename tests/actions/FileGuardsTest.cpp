// The checks made before a mail file is changed, the profile lock, and the one rule that
// decides whether a summary file is removed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/MessageActions.h"
#include "actions/SummaryFiles.h"
#include "platform/FileGuards.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::Unchangeable;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

// Checks that two stamps compare equal only while the same file keeps its size and modification
// time. Moving the time forward one second changes the stamp. Renaming a new file of equal size
// and time over the path changes it too, so the stamp also tells one file from another under the
// same name.
TEST(FileGuards, StampFollowsIdentitySizeAndModificationTime) {
    TempDir dir;
    const std::string path = (dir / "Inbox").string();
    WriteFile(path, "one");
    const STR_FILE_STAMP first = FileStampOf(path);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(FileStampOf(path), first);

    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
    EXPECT_NE(FileStampOf(path), first) << "modification time";
    const STR_FILE_STAMP touched = FileStampOf(path);
    WriteFile(dir / "copy", "one");
    // The copy takes the exact modification time of the touched file, so after the rename only the
    // file itself differs from before.
    fs::last_write_time(dir / "copy", fs::last_write_time(path));
    fs::rename(dir / "copy", path);
    const STR_FILE_STAMP replaced = FileStampOf(path);
    EXPECT_EQ(replaced.size, touched.size);
    EXPECT_EQ(replaced.modifiedSeconds, touched.modifiedSeconds);
    EXPECT_NE(replaced, touched) << "another file under the same name";
    EXPECT_FALSE(FileStampOf((dir / "missing").string()).valid);
    EXPECT_FALSE(FileStampOf(dir.str()).valid) << "a folder is no mailfolder";
}

// Each case blocks nothing, the file, or its folder, then asks both checks. A null guard means
// nothing is blocked. A file in a blocked folder can still be written in place but not removed,
// because removal changes the folder.
TEST(FileGuards, WhatCanBeWrittenAndRemoved) {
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
        auto guard = c.block(dir.path());
        if (guard) {
            // If the guard cannot make its target unchangeable here, the whole test stops rather
            // than report results for an unblocked file.
            ASSERT_TRUE(guard->Works());
        }
        std::string why;
        EXPECT_EQ(CanWriteFile(file, &why), c.writable) << why;
        EXPECT_EQ(CanRemoveFile(file, &why), c.removable) << why;
        if (!c.removable) {
            EXPECT_FALSE(why.empty());
        }
        EXPECT_EQ(ReadFile(file), "bytes") << "the checks change nothing";
        // A missing file counts as removable even inside a blocked folder, since there is nothing
        // to remove.
        EXPECT_TRUE(CanRemoveFile((dir / "sub" / "missing").string())) << "nothing there to remove";
    }
    TempDir dir;
    EXPECT_FALSE(CanWriteFile((dir / "missing").string()));
    EXPECT_FALSE(CanRemoveFile(dir.str())) << "a folder";

    // A file another program holds a lock on cannot be written now.
    WriteFile(dir / "locked", "x");
    const int other = ::open((dir / "locked").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // A shared flock held on a separate descriptor is enough to make CanWriteFile refuse with this
    // exact reason. Closing that descriptor drops the lock, and the same check then passes.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    std::string why;
    EXPECT_FALSE(CanWriteFile((dir / "locked").string(), &why));
    EXPECT_EQ(why, "is locked by another program");
    ::close(other);
    EXPECT_TRUE(CanWriteFile((dir / "locked").string()));
}

// The lock file exists only while a CLockFile holds it. A second Acquire on the same path gives
// Busy and leaves that holder without the lock. A non-blocking exclusive flock from outside fails
// as well. Release removes the file, so the second holder's next Acquire succeeds.
TEST(FileGuards, LockFileKeepsASecondHolderOutAndGoesWithTheLock) {
    TempDir dir;
    const std::string path = (dir / ".tavix.lock").string();
    CLockFile first;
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
    first.Release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(second.Acquire(path), FileLock::Locked);

    // A folder where no lock file can be made.
    TempDir locked;
    // With the folder unchangeable no lock file can be created, so Acquire gives Failed rather
    // than Busy, and the reason names the creation.
    Unchangeable guard(locked.path());
    ASSERT_TRUE(guard.Works());
    CLockFile third;
    EXPECT_EQ(third.Acquire((locked / ".tavix.lock").string(), &why), FileLock::Failed);
    EXPECT_NE(why.find("cannot be created"), std::string::npos) << why;
}

// Each case writes a summary or none and may point node.summaryPath elsewhere.
// CanRemoveSummaryFile must give the same answer as RemoveSummaryFile. Only a Mork summary at the
// mailfolder's own summary path is removed. Any other file stays byte for byte, and the mailfolder
// always stays.
TEST(SummaryRemoval, OnlyTheMailfolderOwnMorkSummaryIsRemoved) {
    const struct {
        const char* name;
        std::string content;  // of the summary file; empty: none
        std::function<void(STR_MAILFOLDER&, const fs::path& dir)> adjust;
        bool result;
        bool remains;
    } cases[] = {
        {"Mork summary", kMorkSummaryText, {}, true, false},
        {"no summary", "", {}, true, false},
        {"a file that is no Mork summary", "user notes\n", {}, true, true},
        {"an empty file", std::string(), [](STR_MAILFOLDER&, const fs::path& d) { WriteFile(d / "Inbox.msf", ""); }, true, true},
        {"summary path of another mailfolder", kMorkSummaryText,
         [](STR_MAILFOLDER& node, const fs::path& d) {
             WriteFile(d / "Other.msf", kMorkSummaryText);
             node.summaryPath = (d / "Other.msf").string();
         },
         false, true},
        {"summary that is the mailfolder itself", std::string(),
         [](STR_MAILFOLDER& node, const fs::path& d) {
             WriteFile(d / "Inbox", kMorkSummaryText + "From - Sat Dec 12 10:00:00 2026\n");
             // The hard link makes the summary path name the mailfolder's own file, whose content
             // starts like a Mork summary, so only file identity can tell them apart.
             fs::create_hard_link(d / "Inbox", d / "Inbox.msf");
             node.summaryPath = (d / "Inbox.msf").string();
         },
         false, true},
    };
    // A true result with the file remaining means the call succeeds while keeping a file that is
    // no summary, such as notes or an empty file. False is reserved for a path that belongs to
    // another mailfolder or is the mailfolder itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CTavixTApp app;
        WriteFile(dir / "Inbox", "From - Sat Dec 12 10:00:00 2026\n");
        STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "Inbox.msf").string(), -1, "Local Folders");
        if (!c.content.empty()) WriteFile(dir / "Inbox.msf", c.content);
        if (c.adjust) c.adjust(node, dir.path());
        // Taken after the adjustment, so the check that the file remains applies only to a file
        // that was there. With no summary, nothing may appear.
        const bool existed = fs::exists(node.summaryPath);
        const std::string before = existed ? ReadFile(node.summaryPath) : std::string();
        std::string why;
        const bool canRemove = CanRemoveSummaryFile(node, &why);
        EXPECT_EQ(RemoveSummaryFile(node), c.result);
        EXPECT_EQ(canRemove, c.result) << "the check agrees with the removal: " << why;
        EXPECT_EQ(fs::exists(node.summaryPath), c.remains && existed);
        if (c.remains && existed) {
            EXPECT_EQ(ReadFile(node.summaryPath), before);
        }
        EXPECT_TRUE(fs::exists(dir / "Inbox")) << "the mailfolder stays";
    }
}

}  // namespace
