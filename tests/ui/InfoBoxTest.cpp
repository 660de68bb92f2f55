// The information box, the about box and the sound worker.
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/FormAbout.h"
#include "ui/FormInfo.h"
#include "ui/SoundPlayer.h"
#include "ui/UiLook.h"

// Each slot builds its own FormInfo or FormAbout. temp holds the isolated environment that
// initTestCase sets up once for all slots.
class InfoBoxTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

    // Builds a request with the main text, an optional caption (empty by default) and whether a
    // second button is wanted.
    static STR_INFO_REQUEST Request(const std::string& text, const std::string& caption = {}, bool two = false) {
        STR_INFO_REQUEST r;
        r.text = text;
        r.caption = caption;
        r.twoButtons = two;
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        uitest::IsolateEnvironment(temp.str());
        // The look is set up before any box is built, so every box measures its labels with the
        // same fonts.
        SetUpApplicationLook();
    }

    void wrapsLongLinesAt74Characters() {
        FormInfo box(Request(std::string(80, 'x')), QIcon(), nullptr);
        // 80 characters wrap after 74, giving 74 x's, a line break and the remaining 6.
        QCOMPARE(box.TextLabel()->text(), QString(74, QLatin1Char('x')) + QLatin1Char('\n') + QString(6, QLatin1Char('x')));
        QVERIFY(box.ExtraBox()->isHidden());
        // The label is as tall as its two lines and shows them whole.
        QVERIFY(box.TextLabel()->height() >= 2 * box.TextLabel()->fontMetrics().lineSpacing());
        QVERIFY(box.TextLabel()->width() >= box.TextLabel()->sizeHint().width());
    }

    // Texts with bare line ends are shown whole: every line, no label narrower or lower than
    // its text, a summary of twenty lines without scrolling, and a box that can be made larger.
    void multiLineTextsAreNeverCut() {
        const std::string text = "1 message was not wiped: \"Hello from Alice\" from\nalice@example.org\n\n"
                                 "It was wiped already.";
        FormInfo box(Request(text), QIcon(), nullptr);
        box.show();
        QCOMPARE(box.TextLabel()->text(), QStringLiteral("1 message was not wiped: \"Hello from Alice\" from\n"
                                                         "alice@example.org\n\nIt was wiped already."));
        QVERIFY(box.TextLabel()->height() >= box.TextLabel()->sizeHint().height());
        QVERIFY(box.TextLabel()->width() >= box.TextLabel()->sizeHint().width());
        // The button's top may not lie above the label's bottom, so the two never overlap.
        QVERIFY(box.Button1()->geometry().top() >= box.TextLabel()->geometry().bottom());
        // A maximum larger than the minimum in both directions means the user can resize the box.
        QVERIFY(box.maximumWidth() > box.minimumWidth() && box.maximumHeight() > box.minimumHeight());

        STR_INFO_REQUEST summary = Request("Scan Summary:");
        // This builds 20 lines of the form "Count line N: " plus 40 characters. A maximum of 0 on
        // both scroll bars below shows that all of it fits without scrolling.
        for (int i = 1; i <= 20; ++i) summary.extraText += "Count line " + std::to_string(i) + ": " + std::string(40, 'n') + "\n";
        FormInfo summaryBox(summary, QIcon(), nullptr);
        summaryBox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&summaryBox));
        QCOMPARE(summaryBox.ExtraBox()->verticalScrollBar()->maximum(), 0);
        QCOMPARE(summaryBox.ExtraBox()->horizontalScrollBar()->maximum(), 0);
        const int before = summaryBox.ExtraBox()->height();
        summaryBox.resize(summaryBox.width() + 100, summaryBox.height() + 100);
        // All 100 added pixels of height must go to the extra text box.
        QCOMPARE(summaryBox.ExtraBox()->height(), before + 100);
    }

    void thirteenLinesMoveIntoTheExtraText() {
        std::string text;
        // 13 lines joined by CR LF. With this many lines the whole text leaves the label for the
        // extra box, followed by a blank line and the request's own extra text.
        for (int i = 1; i <= 13; ++i) text += "Line " + std::to_string(i) + (i < 13 ? "\r\n" : "");
        STR_INFO_REQUEST r = Request(text);
        r.extraText = "More.";
        FormInfo box(r, QIcon(), nullptr);
        box.show();
        QCOMPARE(box.TextLabel()->text(), QString());
        QVERIFY(box.ExtraBox()->isVisible());
        QCOMPARE(box.ExtraBox()->toPlainText(), QtText(text) + QStringLiteral("\n\nMore."));
        QVERIFY(box.ExtraBox()->isReadOnly());
    }

    void defaultsButtonsAndKeys() {
        {
            FormInfo box(Request("Done."), QIcon(), nullptr);
            QCOMPARE(box.windowTitle(), QStringLiteral("Tavix"));
            QCOMPARE(box.Button1()->text(), QStringLiteral("&OK"));
            QVERIFY(!box.Button2()->isVisible());
            QVERIFY(!box.Button2()->isEnabled());
            QCOMPARE(box.Button1()->toolTip(), QStringLiteral("[Enter]"));
            // open() shows the dialog without blocking, so the key click reaches it. Return
            // triggers the default button and accepts.
            box.open();
            QTest::keyClick(&box, Qt::Key_Return);
            QCOMPARE(box.result(), int(QDialog::Accepted));
        }
        {
            FormInfo box(Request("Done."), QIcon(), nullptr);
            box.open();
            QTest::keyClick(&box, Qt::Key_Escape);
            QCOMPARE(box.result(), int(QDialog::Rejected));
        }
        {
            // The caption "Question?" together with two buttons gives Yes and No and the question
            // icon.
            FormInfo box(Request("Go on?", "Question?", true), QIcon(), nullptr);
            box.open();
            QCOMPARE(box.Button1()->text(), QStringLiteral("&Yes"));
            QCOMPARE(box.Button2()->text(), QStringLiteral("&No"));
            QVERIFY(box.Button2()->isVisible());
            QCOMPARE(box.IconLabel()->property("iconRole").toInt(), int(INFO_ICON_QUESTION));
            QCOMPARE(box.Button1()->geometry().left(), 110);
            // Alt+F4 (a close request) is ignored.
            QCloseEvent close;
            // A close request sent straight to the box is refused: the event stays unaccepted and
            // the box stays visible.
            QCoreApplication::sendEvent(&box, &close);
            QVERIFY(!close.isAccepted());
            QVERIFY(box.isVisible());
            box.Button2()->click();
            QCOMPARE(box.result(), int(QDialog::Rejected));
        }
        {
            FormInfo box(Request("Careful.", "Warning!"), QIcon(), nullptr);
            // The caption "Warning!" selects the warning icon, which has a real pixmap.
            QCOMPARE(box.IconLabel()->property("iconRole").toInt(), int(INFO_ICON_WARNING));
            QVERIFY(!box.IconLabel()->pixmap().isNull());
        }
    }

    // The hook used by the other tests answers for the box.
    void showInfoBoxGoesThroughTheHook() {
        // The recorder answers false for the box, so ShowInfoBox returns false. One box is
        // recorded, carrying the caption it was given.
        uitest::InfoBoxRecorder recorder(false);
        QVERIFY(!ShowInfoBox("Text", "Caption"));
        QCOMPARE(recorder.boxes.size(), size_t(1));
        QCOMPARE(recorder.boxes[0].caption, std::string("Caption"));
    }

    // The about box: texts, the icon alternating every second, the sound after five seconds.
    void aboutBoxAlternatesThenPlaysTheSound() {
        FormAbout about;
        about.show();
        QCOMPARE(about.TitleLabel()->text(), QStringLiteral("Tavix"));
        QCOMPARE(about.VersionLabel()->text(), QStringLiteral("Version: 1.0.0.0 * 64-Bit Edition * Final Release"));
        QCOMPARE(about.NoticeLabel()->text(), QStringLiteral("Copyright (C) 2026 The Tavix developers"));
        // The icon is 48 by 48 and centred horizontally: its left edge is half the box width minus
        // 24.
        QCOMPARE(about.IconLabel()->geometry(), QRect(about.width() / 2 - 24, 122, 48, 48));
        QVERIFY(!about.ShowsSecondPicture());
        // The counter is read first, so only sounds requested by this box are counted.
        const int sounds = SoundRequestCount();
        // Within 1.5 s the icon switches to the second picture, and within the next 1.5 s it
        // switches back.
        QTRY_VERIFY_WITH_TIMEOUT(about.ShowsSecondPicture(), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!about.ShowsSecondPicture(), 1500);
        // No sound has been requested during the alternation.
        QCOMPARE(SoundRequestCount(), sounds);
        // The timers stop within five seconds, and by then exactly one sound has been requested.
        QTRY_VERIFY_WITH_TIMEOUT(!about.TimersRunning(), 5000);
        QCOMPARE(SoundRequestCount(), sounds + 1);
        const bool last = about.ShowsSecondPicture();
        // This waits longer than one alternation step, to show that the icon no longer changes.
        QTest::qWait(1200);
        QCOMPARE(about.ShowsSecondPicture(), last);  // the icon last shown stays
        // Enter does not close the box; Esc does; a close request does not.
        QTest::keyClick(&about, Qt::Key_Return);
        QVERIFY(about.isVisible());
        QCloseEvent close;
        QCoreApplication::sendEvent(&about, &close);
        QVERIFY(about.isVisible());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
    }

    // The sound worker ends by itself (here without a device) and several may run at once.
    void soundWorkersEnd() {
        // Three workers run at once. Each wait must return true within 10 s, which shows that
        // every worker ends on its own.
        cwtPlaySound first(0), second(0), silent(1);
        first.start();
        second.start();
        silent.start();
        QVERIFY(first.wait(10000));
        QVERIFY(second.wait(10000));
        QVERIFY(silent.wait(10000));
        // The chime is a Qt resource, and its first four bytes are the RIFF header of a WAV file.
        QFile wav(QStringLiteral(":/sounds/chime.wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QCOMPARE(wav.read(4), QByteArray("RIFF"));
    }
};

// QTEST_MAIN creates the application and runs every private slot in order.
QTEST_MAIN(InfoBoxTest)
#include "InfoBoxTest.moc"
