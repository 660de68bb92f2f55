/*
 * Builds throwaway stores for scan tests. Store writes mailfolder files under a temporary folder
 * and lists each one as a checked node in an application object's tree. Tests call Account first,
 * then Mailfolder with the returned account id, then Driver once per scan. Every driver shares the
 * one application object, recording observer and services, and the services put log blocks and
 * statistics into Store's own fields.
 */
#pragma once
// A store of accounts and mailfolders for the scan tests, and an observer that records
// what the driver reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/MboxWriter.h"
#include "scan/ScanDriver.h"

namespace scantest {

using testsupport::TempDir;

inline const std::string kMorkSummary = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";

// Keeps every status text per pane in arrival order and every notice in order, but only the latest
// summary box text; sounds are only counted.
class CRecordingObserver : public IScanObserver {
public:
    void StatusText(int pane, const std::string& text) override { status[pane].push_back(text); }
    void Notice(const std::string& text) override { notices.push_back(text); }
    void SummaryBox(const std::string& text) override { summaryBox = text; }
    void Sound() override { ++sounds; }
    std::map<int, std::vector<std::string>> status;
    std::vector<std::string> notices;
    std::string summaryBox;
    int sounds = 0;
};

// Sender, recipient and date are fixed, so two calls with the same subject, id and body render the
// same message, which is how tests make duplicates.
inline gen::MboxMessage Mail(const std::string& subject, const std::string& id, const std::string& body = "Body text.") {
    return gen::TextMessage("Alice <alice@example.org>", "Bob <bob@example.org>", subject,
                            "Sat, 12 Dec 2026 10:00:00 +0100", id, body);
}

// A store of accounts and mailfolders in a temporary folder, with an application object
// whose tree lists them, all checked.
class Store {
public:
    // The lambdas capture this, so a Store must stay where it is while a driver uses its services.
    // Statistics add up across scans as scans, compared, duplicates in stats[0..2].
    // thunderbirdRuns is read at each call, so a test may set it after building a driver.
    Store() {
        app.headerNames = {"From", "Subject", "To", "CC", "Date"};
        app.profiles = {dir.str() + "/"};
        services.appendLog = [this](const std::string& block) {
            log += block;
            return true;
        };
        services.addStatistics = [this](int64_t scans, int64_t compared, int64_t dups) {
            stats[0] += scans;
            stats[1] += compared;
            stats[2] += dups;
        };
        services.isThunderbirdRunning = [this] { return thunderbirdRuns; };
    }

    int32_t Account(const std::string& name) {
        const STR_MAILFOLDER account = app.MakeMailfolderNode(dir.str() + "/" + name + "/", -1, name);
        app.mailfolderTable.push_back(account);
        return account.id;
    }

    // The account lookup's result is not checked, so accountId must come from Account. The
    // returned path has no ".msf", while the node is made from the ".msf" path.
    std::string Mailfolder(int32_t accountId, const std::string& relative, const std::vector<gen::MboxMessage>& messages,
                           gen::LineEnds ends = gen::LineEnds::Crlf) {
        STR_MAILFOLDER account;
        app.FindMailfolderById(accountId, account);
        const std::string path = account.path + relative;
        EXPECT_TRUE(gen::WriteWholeFile(path, gen::RenderMailfolder(messages, ends)));
        STR_MAILFOLDER node = app.MakeMailfolderNode(path + ".msf", accountId, account.accountName);
        node.checked = 1;
        app.mailfolderTable.push_back(node);
        return path;
    }

    // Each call makes a new driver over the same app, so table state left by one scan is seen by
    // the next.
    CScanDriver Driver() { return CScanDriver(app, observer, services); }

    TempDir dir;
    CTavixTApp app;
    CRecordingObserver observer;
    CScanServices services;
    std::string log;
    int64_t stats[3] = {0, 0, 0};
    bool thunderbirdRuns = false;
};

}  // namespace scantest
