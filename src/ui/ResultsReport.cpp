#include "ui/ResultsReport.h"

#include "ui/FormInfo.h"

namespace {
std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

void SetBatchReportHook(std::function<void(const QString&)> hook) { Hook() = std::move(hook); }

void ShowBatchReport(QWidget* parent, const QString& text) {
    if (text.isEmpty()) return;
    if (Hook()) {
        Hook()(text);
        return;
    }
    ShowInfoBox(text.toStdString(), {}, {}, parent);
}
