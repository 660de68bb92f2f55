#pragma once
// Help/Send Feedback: "Suggest New &Feature" and "Report a &Bug" open Thunderbird's compose
// window addressed to the support address; the program then ends so that the user can
// work in Thunderbird.
#include <functional>
#include <string>
#include <vector>

#include "frontend/FeedbackRules.h"

class CTavixTApp;
class SettingsStore;

// What the main window does around the start of Thunderbird.
struct STR_FEEDBACK_HOOKS {
    std::function<void()> stopThunderbirdGuard;  // stop timer 1, so the new Thunderbird is not closed
    std::function<void()> closeMainWindow;       // end the run (settings saved as on any close)
};

// Starts Thunderbird (Apps/Thunderbird, with the command-line profile) with the compose
// arguments, clears ThunderbirdClosedAtStart, and asks the main window to close; a failure
// to start Thunderbird is not reported. Returns the compose arguments given.
std::vector<std::string> SendFeedback(FeedbackKind kind, CTavixTApp& app, const SettingsStore& store,
                                      const STR_FEEDBACK_HOOKS& hooks);
