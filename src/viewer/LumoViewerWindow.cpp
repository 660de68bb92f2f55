/*
 * Builds one viewer window from a raw message's text. It parses the message with CMimeMessage and
 * shows five header fields as plain-text labels. It then adds a tab for each text/plain or
 * text/html body part, lists the other leaf parts with their sizes in an Attachments tab and a
 * summary row, and ends with a Source tab holding the raw text. HTML parts go into
 * CSafeTextBrowser, whose document and browser both return nothing for any resource. When parsing
 * fails, the header labels are empty and only the Source tab appears.
 */
#include "LumoViewerWindow.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

#include "compare/MimeMessage.h"
#include "core/Text.h"

namespace {

QString FieldText(const CMimeMessage& message, const char* name) {
    std::string value;
    // A missing field gives an empty string.
    if (!message.FieldValue(name, value)) return {};
    // simplified collapses the line breaks and runs of spaces of a folded header into single
    // spaces.
    return QString::fromStdString(Utf8FromBytes(value)).simplified();
}

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string CharsetOf(const std::string& contentType) {
    // The search ignores case; 8 is the length of "charset=". For example, 'text/plain;
    // charset="ISO-8859-1"' loses its leading quote, is cut at the closing quote and yields
    // "iso-8859-1".
    const size_t at = FindNoCase(contentType, "charset=");
    if (at == std::string::npos) return {};
    std::string value = contentType.substr(at + 8);
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    const size_t end = value.find_first_of("\"; \t\r\n");
    if (end != std::string::npos) value.resize(end);
    return ToLowerAscii(value);
}

QString PartText(const CMimePart& part) {
    std::string bytes;
    if (!part.ReadContent(bytes)) return {};
    const std::string charset = CharsetOf(part.ContentTypeText());
    // Single-byte charsets are decoded as CP1252 only when the bytes are not valid UTF-8; a lone
    // byte 0xE9 under iso-8859-1 becomes "é".
    const bool singleByte = charset == "iso-8859-1" || charset == "iso-8859-15" || charset == "windows-1252" ||
                            charset == "latin1" || charset == "us-ascii";
    return QString::fromStdString(singleByte && !IsValidUtf8(bytes) ? Cp1252ToUtf8(bytes) : Utf8FromBytes(bytes));
}

qint64 PartSize(const CMimePart& part) {
    qint64 size = 0;
    // Adds up the sizes of the blocks StreamContent hands over, returning true to keep going,
    // without gathering the content into one string.
    part.StreamContent([&](std::string_view block) {
        size += static_cast<qint64>(block.size());
        return true;
    });
    return size;
}

bool IsTextBody(const CMimePart& part) {
    // A text part with a name counts as an attachment. An empty type, text/plain or text/html is a
    // body; other text types such as text/calendar go to the attachments.
    if (part.MediaClass() != MimeMediaClass::Text || !part.Name().empty()) return false;
    const std::string type = ToLowerAscii(part.ContentTypeText());
    return type.empty() || type.rfind("text/plain", 0) == 0 || type.rfind("text/html", 0) == 0;
}

}  // namespace

QVariant CSafeTextDocument::loadResource(int, const QUrl&) { return {}; }

CSafeTextBrowser::CSafeTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Replacing the document blocks resource loading at the document level as well, not only in
    // the browser.
    setDocument(new CSafeTextDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant CSafeTextBrowser::loadResource(int, const QUrl&) {
    // Images, style sheets and frames named by a message are never fetched or read.
    return {};
}

CLumoViewerWindow::CLumoViewerWindow(const QString& rawText, QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("LumoViewer"));
    // The window deletes itself on close, so a QPointer to it becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 560);
    // Esc and Ctrl+W close the window, as in a mail program's message window.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts act only while this window is active.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    // toStdString yields the text as UTF-8, which is what the parser reads.
    const std::string bytes = rawText.toStdString();
    CMimeMessage message;
    const bool parsed = message.Parse(bytes);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight);
    const char* names[] = {"From", "To", "CC", "Date", "Subject"};
    QString subject;
    for (const char* name : names) {
        const QString value = parsed ? FieldText(message, name) : QString();
        // The Subject value is kept for the window title.
        if (QLatin1String(name) == QLatin1String("Subject")) subject = value;
        auto* label = new QLabel(value.toHtmlEscaped(), this);
        label->setObjectName(QStringLiteral("Field") + QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setText(value);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        // The row label's markup is shown as rich text, so the field name appears in bold.
        fields->addRow(QStringLiteral("<b>%1:</b>").arg(QLatin1String(name)), label);
    }
    layout->addLayout(fields);
    setWindowTitle(subject.isEmpty() ? QStringLiteral("(no subject)") : subject);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("LumoTabs"));
    layout->addWidget(tabs, 1);

    QStringList attachmentSummary;
    int plainCount = 0;
    int htmlCount = 0;
    auto* attachments = new QTreeWidget(this);
    attachments->setObjectName(QStringLiteral("LumoAttachments"));
    attachments->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    attachments->setRootIsDecorated(false);
    if (parsed) {
        for (const CMimePart& part : message.LeafParts()) {
            if (IsTextBody(part)) {
                auto* browser = new CSafeTextBrowser(tabs);
                // IsTextBody has already filtered the part, so an empty content type ends up in
                // the plain-text branch.
                const bool html = FindNoCase(part.ContentTypeText(), "text/html") != std::string::npos;
                if (html) {
                    browser->setObjectName(QStringLiteral("LumoHtmlPart"));
                    browser->setHtml(PartText(part));
                    ++htmlCount;
                    // The first HTML part's tab is "HTML", the second "HTML 2", and so on.
                    tabs->addTab(browser, htmlCount == 1 ? QStringLiteral("HTML") : QStringLiteral("HTML %1").arg(htmlCount));
                } else {
                    browser->setObjectName(QStringLiteral("LumoTextPart"));
                    browser->setPlainText(PartText(part));
                    ++plainCount;
                    tabs->addTab(browser, plainCount == 1 ? QStringLiteral("Text") : QStringLiteral("Text %1").arg(plainCount));
                }
                continue;
            }
            QString name = QString::fromStdString(Utf8FromBytes(part.Name()));
            // A part without a name is listed by its media type before the first ';', for example
            // "image/png".
            if (name.isEmpty()) name = QString::fromStdString(part.ContentTypeText()).section(QLatin1Char(';'), 0, 0);
            auto* item = new QTreeWidgetItem(attachments);
            item->setText(0, name);
            // Uses the locale's data-size format, for example 1536 bytes becomes "1.50 KiB".
            const QString size = QLocale().formattedDataSize(PartSize(part));
            item->setText(1, size);
            attachmentSummary << QStringLiteral("%1 (%2)").arg(name, size);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    attachments->resizeColumnToContents(0);
    if (attachments->topLevelItemCount() > 0) {
        tabs->addTab(attachments, QStringLiteral("Attachments (%1)").arg(attachments->topLevelItemCount()));
        // The names and sizes also stand under the header fields, visible at once.
        auto* summary = new QLabel(attachmentSummary.join(QStringLiteral(", ")), this);
        summary->setObjectName(QStringLiteral("FieldAttachments"));
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addRow(QStringLiteral("<b>Attachments:</b>"), summary);
    } else {
        // With no attachments, the tree is deleted without ever being added to a tab, and no
        // summary row is added.
        delete attachments;
    }

    auto* source = new QPlainTextEdit(tabs);
    source->setObjectName(QStringLiteral("LumoSource"));
    source->setReadOnly(true);
    source->setLineWrapMode(QPlainTextEdit::NoWrap);
    source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    source->setPlainText(rawText);
    tabs->addTab(source, QStringLiteral("Source"));
}
