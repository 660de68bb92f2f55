// The one rule that decides whether a summary file is removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ActionsTestSupport.h"
#include "TestSupport.h"
#include "actions/SummaryFiles.h"

using namespace actionstest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

// Each case starts from a fresh directory holding only the mailfolder Inbox; the summary is
// written only for non-empty content, and `adjust` runs afterwards so it can add files or point
// `summaryPath` elsewhere. `result` is what both `CanRemoveSummaryFile` and `RemoveSummaryFile`
// return. A file that is not a Mork summary, an empty one included, still yields true but stays in
// place.
TEST(SummaryRemoval, OnlyTheMailfolderOwnMorkSummaryIsRemoved) {
    const struct {
        const char* name;
        std::string content;  // of the summary file; empty: none
        std::function<void(STR_MAILFOLDER&, const fs::path& dir)> adjust;
        // Expected return of both the check and the removal; false only where the path is not this
        // mailfolder's own summary.
        bool result;
        // Whether the file is left on disk; it is checked only when a file existed before the
        // call.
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
             // The hard link makes Inbox.msf the very same file as the mailfolder, and that file
             // begins with Mork text, so only the link itself gives it away.
             fs::create_hard_link(d / "Inbox", d / "Inbox.msf");
             node.summaryPath = (d / "Inbox.msf").string();
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CTavixTApp app;
        WriteFile(dir / "Inbox", "From - Sat Dec 12 10:00:00 2026\n");
        STR_MAILFOLDER node = app.MakeMailfolderNode((dir / "Inbox.msf").string(), -1, "Local Folders");
        if (!c.content.empty()) WriteFile(dir / "Inbox.msf", c.content);
        if (c.adjust) c.adjust(node, dir.path());
        // Taken after `adjust`, so the "no summary" case has existed false and `remains &&
        // existed` expects no file afterwards.
        const bool existed = fs::exists(node.summaryPath);
        const std::string before = existed ? ReadFile(node.summaryPath) : std::string();
        std::string why;
        // The check runs before the removal so that both judge the same files; its reason text is
        // printed if they disagree.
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
