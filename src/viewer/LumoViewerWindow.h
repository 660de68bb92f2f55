#pragma once
// One viewer window per message: the header fields, each text part, the attachments with
// their sizes, and the raw source. HTML is shown as rich text that loads nothing from
// outside the message (no remote content, no local files) and runs no script.
#include <QTextBrowser>
#include <QTextDocument>
#include <QWidget>

class QString;

// A document that loads no resource at all: QTextDocument itself would read local files
// named by the HTML, whatever the browser above it answers.
class CSafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit CSafeTextDocument(QObject* parent = nullptr) : QTextDocument(parent) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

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
