#pragma once
// What the scan reports to its front end. The GUI implements it with Qt (pumping =
// processing pending events); the command-line tool with a progress line on stderr.
// Every call comes from the thread that owns the tables.
#include <cstdint>
#include <string>

#include "core/StatusPanes.h"

class IScanObserver {
public:
    virtual ~IScanObserver() = default;
    // A status bar pane (core/StatusPanes.h): pane::Activity or pane::Results.
    virtual void StatusText(int /*pane*/, const std::string& /*text*/) {}
    // A notice for the user (the information box): a pre-scan check that failed.
    virtual void Notice(const std::string& /*text*/) {}
    virtual void Progress(int64_t /*done*/, int64_t /*total*/) {}
    // Lets the user interface handle pending events during long work.
    virtual void Pump() {}
    // The processor-load pause between units of work (may sleep).
    virtual void Throttle() {}
    virtual void LogReload() {}
    virtual void SummaryBox(const std::string& /*text*/) {}
    virtual void Sound() {}
    // True once the user asked the scan to stop (Stop, Esc, SIGINT/SIGTERM). The scan asks
    // between mailfolders and between messages: stopped before its action, it changes no file
    // and shows what it compared so far; during the action, the message at hand is finished
    // and the rest are left as they are.
    virtual bool StopRequested() const { return false; }
};
