/*
 * Shows the batch report text in an information box; empty text shows nothing.
 */
#include "ui/ResultsReport.h"

#include "ui/FormInfo.h"

void ShowBatchReport(QWidget* parent, const QString& text) {
    if (text.isEmpty()) return;
    ShowInfoBox(text.toStdString(), {}, {}, parent);
}
