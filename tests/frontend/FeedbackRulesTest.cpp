/*
 * Checks how feedback mail is put together. FeedbackComposeArguments builds the compose arguments
 * for the mail client, and BugReportBody writes the report text from system information, trimming
 * a long log to fit a size limit. OsReleaseName and PlatformText name the operating system and
 * kernel. ThunderbirdVersion reads the version from application.ini next to the installed
 * executable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "frontend/FeedbackRules.h"

namespace {
// This sample has every section present: a version, a log and a settings file.
STR_SYSTEM_INFO SampleInfo() {
    STR_SYSTEM_INFO info;
    info.platform = "Debian GNU/Linux 12 (bookworm) / Kernel: Linux 6.1.0 x86_64";
    info.thunderbirdVersion = "153.0";
    info.thunderbirdPath = "/usr/lib/thunderbird/thunderbird";
    info.commandLineProfile = "/home/u/.thunderbird/abc.default/";
    info.defaultProfiles = "/home/u/.thunderbird/";
    info.administrator = false;
    info.logExists = true;
    info.logText = "Scan, \"Inbox\": 100% done\r\n";
    info.settingsFileExists = true;
    info.settingsText = "[Misc]\r\nDisplayExtraWarnings=1\r\n";
    return info;
}
}  // namespace

TEST(FeedbackRules, ComposeArgumentsOfBothKinds) {
    // An idea mail has no body field, so the body passed in is dropped.
    EXPECT_EQ(FeedbackComposeArguments(FeedbackKind::Idea, "support@tavix.example", "Tavix", "1.0.0.0", "ignored"),
              (std::vector<std::string>{"-compose", "to=support@tavix.example,subject=New Ideas [Tavix 1.0.0.0]"}));
    // In the body, comma, quote and percent become %2C, %22 and %25. Fields of the compose value
    // are split by commas, but CRLF passes through unchanged.
    const std::vector<std::string> bug =
        FeedbackComposeArguments(FeedbackKind::BugReport, "s@t.example", "Tavix", "1.0.0.0", "a, \"b\" 5%\r\nc");
    EXPECT_EQ(bug, (std::vector<std::string>{
                       "-compose", "to=s@t.example,subject=Bug Report [Tavix 1.0.0.0],body=a%2C %22b%22 5%25\r\nc"}));
}

TEST(FeedbackRules, BugReportBody) {
    STR_SYSTEM_INFO info = SampleInfo();
    // Each prompt is followed by empty lines for the user to write in. The log and settings
    // sections each end with one extra CRLF.
    EXPECT_EQ(BugReportBody(info),
              "Please describe the problem:\r\n\r\n\r\n\r\n"
              "Can you consistently duplicate the problem? If so, please list the exact steps to reproduce the "
              "problem:\r\n\r\n\r\n\r\n"
              "System Information -----------------------\r\n"
              "Platform: Debian GNU/Linux 12 (bookworm) / Kernel: Linux 6.1.0 x86_64\r\n"
              "Thunderbird Version: 153.0\r\n"
              "Thunderbird Path: /usr/lib/thunderbird/thunderbird\r\n"
              "Command Line Profile: /home/u/.thunderbird/abc.default/\r\n"
              "Default Profiles: /home/u/.thunderbird/\r\n"
              "Administrative privileges for the account: No\r\n"
              "Log -----------------------\r\nScan, \"Inbox\": 100% done\r\n\r\n"
              "Settings ---------------------\r\n[Misc]\r\nDisplayExtraWarnings=1\r\n\r\n");

    // An empty version drops its line, and a missing log or settings file drops that whole
    // section. Administrator rights show as "Yes".
    info.thunderbirdVersion.clear();
    info.logExists = false;
    info.settingsFileExists = false;
    info.administrator = true;
    const std::string body = BugReportBody(info);
    EXPECT_EQ(body.find("Thunderbird Version"), std::string::npos);
    EXPECT_EQ(body.find("Log ---"), std::string::npos);
    EXPECT_EQ(body.find("Settings ---"), std::string::npos);
    EXPECT_NE(body.find("account: Yes\r\n"), std::string::npos);
}

TEST(FeedbackRules, LongLogKeepsItsNewestLinesWithinTheArgumentLimit) {
    STR_SYSTEM_INFO info = SampleInfo();
    info.logText.clear();
    // Each of the 20000 lines holds a comma, which grows by two bytes when escaped. So the limit
    // has to hold for the escaped value, as checked below.
    for (int i = 0; i < 20000; ++i) info.logText += "line " + std::to_string(i) + ", with a comma\r\n";
    // The second argument is the size limit for the escaped body.
    const std::string body = BugReportBody(info, 50000);
    const std::vector<std::string> args = FeedbackComposeArguments(FeedbackKind::BugReport, "s@t", "Tavix", "1", body);
    EXPECT_LE(EscapeComposeValue(body).size(), 50000u);
    // The oldest lines are cut under a marker line, the newest line is kept, and the Settings
    // section after the log still appears.
    EXPECT_NE(body.find("(older lines of the log left out)\r\nline "), std::string::npos);
    EXPECT_NE(body.find("line 19999, with a comma\r\n"), std::string::npos);
    EXPECT_EQ(body.find("line 0,"), std::string::npos);
    EXPECT_NE(body.find("Settings ---------------------"), std::string::npos);
    // Even with the address and subject added, the full compose argument stays below 131072 bytes.
    EXPECT_LT(args[1].size(), 131072u);
}

TEST(FeedbackRules, PlatformNamesTheDistributionAndKernel) {
    struct Case { const char* osRelease; const char* name; };
    // PRETTY_NAME wins when present. Otherwise NAME and VERSION are joined, with single or double
    // quotes removed and escaped quotes undone. Empty input gives "Linux".
    for (const Case& c : {Case{"NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                               "Debian GNU/Linux 12 (bookworm)"},
                          Case{"NAME=Fedora\nVERSION='40 (Workstation)'\n", "Fedora 40 (Workstation)"},
                          Case{"NAME=Arch\n", "Arch"},
                          Case{"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
                          Case{"", "Linux"}})
        EXPECT_EQ(OsReleaseName(c.osRelease), c.name) << c.osRelease;
    EXPECT_EQ(PlatformText("Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm) / Kernel: Linux 6.1.0-18-amd64 x86_64");
    // This reads the host it runs on, so only the fixed kernel part of the text is checked.
    EXPECT_NE(RunningPlatformText().find(" / Kernel: Linux "), std::string::npos);
}

TEST(FeedbackRules, ThunderbirdVersionFromTheInstallation) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const fs::path lib = dir / "lib" / "thunderbird";
    fs::create_directories(lib);
    fs::create_directories(dir / "bin");
    testsupport::WriteFile(lib / "thunderbird", "binary");
    // The version is taken from [App] Version. The [Gecko] MinVersion is ignored.
    testsupport::WriteFile(lib / "application.ini",
                           "[App]\r\nVendor=Mozilla\r\nName=Thunderbird\r\nVersion=153.0.1\r\n[Gecko]\r\nMinVersion=153.0\r\n");
    fs::create_symlink(lib / "thunderbird", dir / "bin" / "thunderbird");  // a distribution's launcher link
    testsupport::WriteFile(dir / "bin" / "thunderbird-script", "#!/bin/sh\n");  // a launcher script
    struct Case { fs::path executable; const char* version; };
    // The real binary, a symlink to it and a launcher script in a sibling bin folder all lead to
    // the same version. A missing file or an empty path gives an empty string.
    for (const Case& c : {Case{lib / "thunderbird", "153.0.1"}, Case{dir / "bin" / "thunderbird", "153.0.1"},
                          Case{dir / "bin" / "thunderbird-script", "153.0.1"}, Case{dir / "missing", ""},
                          Case{"", ""}})
        EXPECT_EQ(ThunderbirdVersion(c.executable.string()), c.version) << c.executable;
    // A Version key found only under [Gecko] is not used, so the result is empty.
    testsupport::WriteFile(lib / "application.ini", "[Gecko]\nVersion=9\n");  // no [App] version
    EXPECT_EQ(ThunderbirdVersion((lib / "thunderbird").string()), "");
}
