#pragma once
// One viewer window per message: the header fields, each text part, the attachments with
// their sizes, and the raw source. HTML is shown as rich text that loads nothing from
// outside the message (no remote content, no local files) and runs no script.
#include <QTextBrowser>
#include <QWidget>

class QString;

class CSafeTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit CSafeTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

class CLumoViewerWindow : public QWidget {
    Q_OBJECT
public:
    CLumoViewerWindow(const QString& rawText, QWidget* owner);
};
