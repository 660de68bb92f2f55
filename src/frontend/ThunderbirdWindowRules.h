#pragma once
// Which top-level windows the Thunderbird guard closes, from what the window system tells
// about them (owner process, class, title, type). The X11 code collects the windows; these
// rules choose.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct STR_TOP_WINDOW {
    uint32_t id = 0;
    int pid = 0;              // _NET_WM_PID; 0 when unknown
    std::string wmClass;      // class part of WM_CLASS
    std::string title;        // _NET_WM_NAME (or WM_NAME)
    bool dialog = false;      // _NET_WM_WINDOW_TYPE_DIALOG, or transient for another window
};

enum GuardMode : int { GUARD_COMPOSE = 0, GUARD_DIALOG, GUARD_MAIN };

// A window belongs to Thunderbird when its process is one of thunderbirdPids. Windows with
// an empty title and windows whose title ends in " - Mozilla Firefox" are never taken.
// compose: title starting "Write:"; dialog: a dialog window; main: a normal window whose
// title holds "Thunderbird".
std::vector<uint32_t> SelectGuardWindows(const std::vector<STR_TOP_WINDOW>& windows, GuardMode mode,
                                         const std::set<int>& thunderbirdPids);
