#pragma once
// The Thunderbird guard on the desktop: under X11 it asks Thunderbird's windows to close
// through the EWMH client list and _NET_CLOSE_WINDOW (compose windows first, dialogs answered
// with Enter, then the main windows, then dialogs again); without X11, or when Thunderbird
// runs without any window there, its processes get SIGTERM.
#include <vector>

#include "frontend/ThunderbirdWindowRules.h"
#include "thunderbird/ProcessControl.h"

// Runs the guard once over the Thunderbird processes select takes (all when empty); returns
// the number of windows or processes asked to close.
int CloseThunderbirdWindowsOnDesktop(const ProcessSelector& select = {});
// The top-level windows of the X11 client list, as the rules need them; empty without X11.
std::vector<STR_TOP_WINDOW> ListTopLevelWindows();
