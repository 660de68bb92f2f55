/*
 * Builds and runs the modal information box. The constructor turns the request into a prepared box
 * with PrepareInfoBox. It measures the texts with the font actually used and gets the opening size
 * from InfoBoxSize. Then it creates the text label, the read-only extra pane, two buttons and the
 * icon, and places them with PlaceControls, which resizeEvent repeats on every later resize.
 * Button 1 or Enter opens button 1's link and accepts; button 2, Esc or reject() opens button 2's
 * link and rejects, and window close requests are ignored. ShowInfoBox hands the prepared box to
 * the test hook when one is set; otherwise it finds a parent and runs the dialog with exec.
 */
#include "ui/FormInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "Version.h"
#include "ui/UiLook.h"

namespace {
// A function-local static is built on first use, so SetInfoBoxHook and ShowInfoBox see the same
// object whatever order static objects in other files start in; it stays empty until a hook is
// assigned.
InfoBoxHook& Hook() {
    static InfoBoxHook hook;
    return hook;
}

// Converts an edge-based STR_RECT into Qt's origin-plus-size form, using the rectangle's own Width
// and Height.
QRect Qr(const STR_RECT& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// An empty link means the button has no link, so nothing is opened.
void OpenLink(const std::string& link) {
    if (link.empty()) return;
    const QString text = QString::fromStdString(link);
    // fromUserInput also accepts a bare host name or a local path, not only a full URL.
    QUrl url = QUrl::fromUserInput(text);
    QDesktopServices::openUrl(url);  // a failure is not reported; the box closes anyway
}

// One pixel size serves both the measuring and the display, so the measured opening size matches
// what is drawn.
constexpr int kFontPixels = 15;
}  // namespace

// CR LF is replaced before lone CR: "a\r\nb" becomes "a\nb", whereas the other order would give
// "a\n\nb" with an empty line between.
QString QtText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// The window flags give the box a title bar without the usual system buttons. The request is kept
// as a member because the buttons read their links from it when they are pressed.
FormInfo::FormInfo(const STR_INFO_REQUEST& r, const QIcon& icon, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), request(r) {
    setObjectName(QStringLiteral("formInfo"));
    // The prepared box supplies the caption, both texts, the button labels, the icon kind and the
    // line count that everything below uses.
    box = PrepareInfoBox(request, TAVIX_PRODUCT_NAME);
    setWindowTitle(QString::fromStdString(box.caption));
    const QFont font = UiFont(kFontPixels);
    setFont(font);

    // The box opens at least 480 x 300 and as large as its texts need in DejaVu Sans (wider
    // than the face the size was made for), within the screen; it can be made larger.
    const QFontMetrics metrics(font);
    STR_INFO_MEASURES m;
    for (const QString& line : QtText(box.mainText).split(QLatin1Char('\n')))
        m.mainWidest = std::max(m.mainWidest, metrics.horizontalAdvance(line));
    // The main text's line count comes from the prepared box, not from the split above; only the
    // widest line is measured here.
    m.mainLines = box.lines;
    if (!box.extraText.empty()) {
        const QStringList extraLines = QtText(box.extraText).split(QLatin1Char('\n'));
        m.extraLines = static_cast<int>(extraLines.size());
        for (const QString& line : extraLines) m.extraWidest = std::max(m.extraWidest, metrics.horizontalAdvance(line));
    }
    m.lineHeight = metrics.lineSpacing();
    // Kept at 17 pixels or more; PlaceControls uses it to make the text area exactly box.lines
    // lines tall.
    lineHeight = std::max(17, metrics.lineSpacing());
    // Without a parent the primary screen is used; when no screen exists at all, the measures keep
    // their default screen size.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        m.screenWidth = screen->availableGeometry().width();
        m.screenHeight = screen->availableGeometry().height();
    }
    const STR_INFO_SIZE size = InfoBoxSize(m);
    const int W = size.width;
    const int H = size.height;

    textLabel = new QLabel(QtText(box.mainText), this);
    textLabel->setObjectName(QStringLiteral("infoText"));
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so any markup-like characters in a message show as typed.
    textLabel->setTextFormat(Qt::PlainText);

    extraBox = new QPlainTextEdit(this);
    extraBox->setObjectName(QStringLiteral("infoExtra"));
    extraBox->setReadOnly(true);
    extraBox->setPlainText(QtText(box.extraText));
    extraBox->setTabStopDistance(metrics.horizontalAdvance(QLatin1Char(' ')) * 4);
    extraBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The pane is created even when there is no extra text, so PlaceControls can always give it a
    // geometry; it is only hidden.
    extraBox->setVisible(!box.extraText.empty());
    // Click focus only: Tab moves between the buttons, and Enter and Esc still reach
    // keyPressEvent.
    extraBox->setFocusPolicy(Qt::ClickFocus);

    button1 = new QPushButton(QString::fromStdString(box.button1), this);
    button1->setObjectName(QStringLiteral("infoButton1"));
    button1->setFlat(true);
    button1->setToolTip(QStringLiteral("[Enter]"));
    // Without auto-default a focused button ignores Enter, so keyPressEvent gets it and Enter
    // means button 1 even while button 2 has the focus.
    button1->setAutoDefault(false);
    button2 = new QPushButton(QString::fromStdString(box.button2), this);
    button2->setObjectName(QStringLiteral("infoButton2"));
    button2->setFlat(true);
    button2->setToolTip(QStringLiteral("[Esc]"));
    button2->setAutoDefault(false);
    // In the one-button form button 2 is hidden and disabled, but Esc and reject() still call
    // PressButton2 and so close the box as rejected.
    if (!request.twoButtons) {
        button2->hide();
        button2->setEnabled(false);
    }
    for (QPushButton* b : {button1, button2}) b->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 3px; padding: 2px 8px; background: palette(button); }"
        "QPushButton:hover { background: palette(light); } QPushButton:focus { border: 1px solid palette(highlight); }"));
    connect(button1, &QPushButton::clicked, this, &FormInfo::PressButton1);
    connect(button2, &QPushButton::clicked, this, &FormInfo::PressButton2);

    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("infoIcon"));
    // The caller's icon is kept only for INFO_ICON_GIVEN; every other kind replaces it.
    QIcon shown = icon;
    switch (box.icon) {
        case INFO_ICON_WARNING: shown = UiIcon(QStringLiteral("warning")); break;
        case INFO_ICON_QUESTION: shown = UiIcon(QStringLiteral("question")); break;
        case INFO_ICON_APPLICATION: shown = AppIcon(); break;
        case INFO_ICON_GIVEN: break;
    }
    // Rendered at the device pixel ratio, so the 32 x 32 icon stays sharp on high-density screens.
    iconLabel->setPixmap(shown.pixmap(QSize(32, 32), devicePixelRatioF()));
    iconLabel->setProperty("iconRole", static_cast<int>(box.icon));
    // The minimum equals the opening size: the box can grow but not shrink below what its texts
    // need.
    setMinimumSize(W, H);
    resize(W, H);
    // Places the controls now rather than waiting for resizeEvent.
    PlaceControls();
    button1->setFocus();
}

void FormInfo::PlaceControls() {
    // The text area's bottom is recomputed from the measured line height, and the extra pane
    // starts 5 pixels below it. With a top of 20, 3 lines and a line height of 18, the text ends
    // at 74 and the extra pane starts at 79.
    STR_INFO_PLACES places = InfoBoxPlaces(width(), height(), box.lines, request.twoButtons);
    places.text.bottom = places.text.top + lineHeight * box.lines;
    places.extra.top = places.text.bottom + 5;
    textLabel->setGeometry(Qr(places.text));
    extraBox->setGeometry(Qr(places.extra));
    button1->setGeometry(Qr(places.button1));
    button2->setGeometry(Qr(places.button2));
    iconLabel->setGeometry(Qr(places.icon));
}

void FormInfo::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // iconLabel is the last control the constructor creates, so this test keeps a resize during
    // construction from reaching controls that do not exist yet.
    if (iconLabel) PlaceControls();
}

void FormInfo::PressButton1() {
    // The link is opened before done(), so it opens even though the box closes at once.
    OpenLink(request.button1Link);
    done(QDialog::Accepted);
}

void FormInfo::PressButton2() {
    OpenLink(request.button2Link);
    done(QDialog::Rejected);
}

void FormInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PressButton1();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        PressButton2();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Alt+F4 and the window manager's close requests are ignored: the box answers through its buttons.
void FormInfo::closeEvent(QCloseEvent* event) { event->ignore(); }

// QDialog's own rejection paths go through button 2 too, so they open its link and give the same
// answer as pressing it.
void FormInfo::reject() { PressButton2(); }

void SetInfoBoxHook(InfoBoxHook hook) { Hook() = std::move(hook); }

bool ShowInfoBox(const STR_INFO_REQUEST& request, QWidget* parent, const QIcon& icon) {
    // The hook gets the prepared box and the request and no widget is created; its return value
    // becomes the answer.
    if (Hook()) return Hook()(PrepareInfoBox(request, TAVIX_PRODUCT_NAME), request);
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) {
        // When several visible main windows are found, the last one in the list becomes the
        // parent.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("formMain") && w->isVisible()) parent = w;
    }
    FormInfo box(request, icon, parent);
    // The dialog lives on the stack, and exec() blocks in its own event loop until done() is
    // called.
    return box.exec() == QDialog::Accepted;
}

bool ShowInfoBox(const std::string& text, const std::string& caption, const std::string& extraText, QWidget* parent) {
    // Any field not set here keeps the request's default value.
    STR_INFO_REQUEST request;
    request.text = text;
    request.caption = caption;
    request.extraText = extraText;
    return ShowInfoBox(request, parent);
}
