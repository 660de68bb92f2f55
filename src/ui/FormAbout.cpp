/*
 * Builds the frameless, fixed-size black About box from labels placed by absolute geometry. One
 * timer swaps the icon between two pictures every second. A single-shot timer stops that after
 * five seconds and plays the end-of-scan sound, leaving the box open. Esc accepts the box, Enter
 * is passed to the focused control, and close events are ignored.
 */
#include "ui/FormAbout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "Version.h"
#include "frontend/MainWindowTexts.h"
#include "ui/SoundPlayer.h"
#include "ui/UiLook.h"

FormAbout::FormAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("formAbout"));
    setWindowTitle(QStringLiteral(TAVIX_PRODUCT_NAME));
    setFixedSize(360, 214);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    // Offsets from the top-left corner; R is the fixed width, 360.
    const int L = 0, T = 0, R = width();

    title = new QLabel(QStringLiteral(TAVIX_PRODUCT_NAME), this);
    title->setObjectName(QStringLiteral("aboutTitle"));
    title->setFont(UiFont(30, true));
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(L + 4, T + 10, R - 8, 70);

    version = new QLabel(QString::fromStdString(AboutVersionText(TAVIX_VERSION, TAVIX_RELEASE_MARKER)), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setFont(UiFont(14));
    version->setAlignment(Qt::AlignCenter);
    version->setGeometry(L + 4, T + 86, R - 8, 34);

    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    // Centred horizontally: 360 / 2 - 24 = 156, with a width of 48.
    icon->setGeometry(R / 2 - 24, T + 122, 48, 48);

    notice = new QLabel(QStringLiteral(TAVIX_LEGAL_NOTICE), this);
    notice->setObjectName(QStringLiteral("aboutNotice"));
    notice->setFont(UiFont(12));
    notice->setAlignment(Qt::AlignCenter);
    notice->setGeometry(L + 4, T + 178, R - 8, 28);
    // A transparent background lets the black palette show through.
    for (QLabel* l : {title, version, notice}) l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    // The first picture is set before the timer starts, so the icon is never blank.
    ShowPicture();
    // The property "second" mirrors which picture is shown.
    alternate.setInterval(1000);
    connect(&alternate, &QTimer::timeout, this, [this] {
        second = !second;
        ShowPicture();
    });
    finish.setSingleShot(true);
    finish.setInterval(5000);
    // Both timers stop, so the icon keeps whichever picture was showing at five seconds.
    connect(&finish, &QTimer::timeout, this, [this] {
        alternate.stop();
        finish.stop();
        PlayEndOfScanSound();
    });
    alternate.start();
    finish.start();
}

void FormAbout::ShowPicture() {
    icon->setPixmap(UiIcon(second ? QStringLiteral("about-alt") : QStringLiteral("tavix")).pixmap(QSize(48, 48), devicePixelRatioF()));
    icon->setProperty("second", second);
}

void FormAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0x60, 0x60, 0x60));  // the thin border
    // adjusted(0, 0, -1, -1) keeps the 1-pixel frame inside the widget on the right and bottom
    // edges.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FormAbout::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc closes the box through accept(), which bypasses the ignored close event.
        accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter goes to the control with the focus; it does not close the box.
        if (QWidget* focused = focusWidget(); focused && focused != this) QCoreApplication::sendEvent(focused, event);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Alt+F4 is ignored; Esc closes the box.
void FormAbout::closeEvent(QCloseEvent* event) { event->ignore(); }
