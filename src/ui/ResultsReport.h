#pragma once
// The one information box (ShowInfoBox) that reports, for a whole selection, which
// messages a list command did not change and why.
#include <QString>

class QWidget;

void ShowBatchReport(QWidget* parent, const QString& text);
