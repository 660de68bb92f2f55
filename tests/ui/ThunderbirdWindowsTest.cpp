// The Thunderbird guard under X11: on a private X server, with the test acting as the window
// manager (it keeps the EWMH client list and receives the close requests), Thunderbird's
// compose window is asked to close first, then its main window; other windows never.
#include <QProcess>
#include <QTest>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstring>
#include <filesystem>

#include "../thunderbird/DummyThunderbird.h"
#include "UiTestSupport.h"
#include "ui/ThunderbirdWindows.h"

// Runs a private Xvfb, so the guard's window listing and close requests meet only windows this
// test made; the case is skipped where Xvfb cannot be started.
class ThunderbirdWindowsTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

    // Creates a 100x100 top-level window that is never mapped and sets only its _NET_WM_PID and
    // _NET_WM_NAME; the test's own _NET_CLIENT_LIST is what lists it.
    static xcb_window_t MakeWindow(xcb_connection_t* c, xcb_ewmh_connection_t& ewmh, xcb_window_t root, int pid,
                                   const std::string& title) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_ewmh_set_wm_pid(&ewmh, w, static_cast<uint32_t>(pid));
        xcb_ewmh_set_wm_name(&ewmh, w, static_cast<uint32_t>(title.size()), title.data());
        return w;
    }

private Q_SLOTS:
    void initTestCase() { uitest::IsolateEnvironment(temp.str()); }

    void composeWindowsFirstThenMainWindows() {
        QProcess server;
        // -displayfd 1 makes Xvfb choose a free display number and write it to its standard
        // output, where it is read below; -nolisten tcp keeps the server local.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("640x480x24")});
        if (!server.waitForStarted(5000)) QSKIP("Xvfb is not installed");
        // Waits for that line, or for Xvfb to end early; then readLine gives nothing, display is
        // only ":" and the size check fails.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() != QProcess::Running, 10000);
        const QByteArray display = ":" + server.readLine().trimmed();
        QVERIFY(display.size() > 1);
        qputenv("DISPLAY", display);

        tbtest::DummyThunderbird thunderbird(temp.str(), {});
        QVERIFY(thunderbird.Started());

        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(display.constData(), &screenNumber);
        QVERIFY(c && !xcb_connection_has_error(c));
        xcb_ewmh_connection_t ewmh;
        QVERIFY(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // The window manager's part: close requests come to the root window.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // Only one client may select SubstructureRedirect on the root, so holding it makes the
        // test the window manager: the _NET_CLOSE_WINDOW messages sent to the root arrive here as
        // events.
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);

        const xcb_window_t other = MakeWindow(c, ewmh, root, thunderbird.pid + 100000, "Inbox - Mozilla Thunderbird");
        const xcb_window_t main = MakeWindow(c, ewmh, root, thunderbird.pid, "Inbox - Local Folders - Mozilla Thunderbird");
        const xcb_window_t compose = MakeWindow(c, ewmh, root, thunderbird.pid, "Write: (no subject) - Thunderbird");
        const xcb_window_t firefox = MakeWindow(c, ewmh, root, thunderbird.pid, "Thunderbird - Mozilla Firefox");
        // The list puts main before compose, so the compose-first order asserted below comes from
        // the guard, not from this list.
        xcb_window_t list[] = {other, main, compose, firefox};
        xcb_ewmh_set_client_list(&ewmh, screenNumber, 4, list);
        xcb_flush(c);
        // Waiting for a reply means the server has handled every earlier request, so the guard's
        // own connection sees all properties and the client list.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: all is set

        const std::vector<STR_TOP_WINDOW> seen = ListTopLevelWindows();
        // The guard is expected to list the four in client-list order, with the compose window at
        // index 2.
        QCOMPARE(seen.size(), size_t(4));
        QCOMPARE(seen[2].title, std::string("Write: (no subject) - Thunderbird"));
        QCOMPARE(seen[2].pid, thunderbird.pid);

        // Compose and main are the two windows counted.
        QCOMPARE(CloseThunderbirdWindowsOnDesktop(thunderbird.OnlyThis()), 2);

        std::vector<xcb_window_t> asked;
        // Polls up to 100 rounds of 20 ms, about 2 s, stopping once two close requests are in.
        for (int i = 0; i < 100 && asked.size() < 2; ++i) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                // Masking with 0x7f clears the bit X sets on events delivered through SendEvent,
                // which is how close requests reach the window manager.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    if (message->type == ewmh._NET_CLOSE_WINDOW) asked.push_back(message->window);
                }
                free(event);
            }
            QTest::qWait(20);
        }
        QCOMPARE(asked, (std::vector<xcb_window_t>{compose, main}));
        // Windows were asked, so the process itself was left alone.
        QVERIFY(thunderbird.Started());

        // DISPLAY is unset before the server ends, so no later code tries to reach it.
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(c);
        qunsetenv("DISPLAY");
        server.terminate();
        server.waitForFinished(5000);
    }
};

QTEST_MAIN(ThunderbirdWindowsTest)
#include "ThunderbirdWindowsTest.moc"
