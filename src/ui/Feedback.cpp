#include "ui/Feedback.h"

#include "Version.h"
#include "core/TavixTApp.h"
#include "frontend/ProductAddresses.h"
#include "thunderbird/ProcessControl.h"

std::vector<std::string> SendFeedback(FeedbackKind kind, CTavixTApp& app, const SettingsStore& store,
                                      const STR_FEEDBACK_HOOKS& hooks) {
    const std::string body = kind == FeedbackKind::BugReport ? BugReportBody(CollectSystemInfo(app, store)) : "";
    const std::vector<std::string> arguments =
        FeedbackComposeArguments(kind, kSupportAddress, TAVIX_PRODUCT_NAME, TAVIX_VERSION, body);
    if (hooks.stopThunderbirdGuard) hooks.stopThunderbirdGuard();
    // An argument vector, never a shell: the log text in the body cannot become a command.
    StartThunderbird(app, arguments);
    // This Thunderbird stays: it must not be started a second time when the run ends.
    app.ThunderbirdClosedAtStart = false;
    if (hooks.closeMainWindow) hooks.closeMainWindow();
    return arguments;
}
