#pragma once
// The one information box (ShowInfoBox) that reports, for a whole selection, which
// messages a list command did not change and why.
#include <QString>

#include <functional>

class QWidget;

void ShowBatchReport(QWidget* parent, const QString& text);
// Tests (and the screenshot tool) take the text instead of a box; an empty hook restores the box.
void SetBatchReportHook(std::function<void(const QString&)> hook);
