// The update check against a small HTTP server on 127.0.0.1 in this process: newer, same
// and older releases, an unreachable server, a broken document, an HTTP error, and a
// server too slow for the (shortened) timeout, during which the windows keep working.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <vector>

#include "frontend/ProductAddresses.h"
#include "ui/FormInfo.h"
#include "ui/UpdateCheck.h"

namespace {
// An XML document with the program name, the given version and a change text; a Newer result is
// expected to show that change text in its extra text.
QByteArray Pad(const QByteArray& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XML_DIZ_INFO>\r\n<Program_Info>\r\n"
           "<Program_Name>Tavix</Program_Name>\r\n<Program_Version>" +
           version + "</Program_Version>\r\n<Program_Change_Info>Filters by date, faster scans</Program_Change_Info>\r\n"
                     "</Program_Info>\r\n</XML_DIZ_INFO>\r\n";
}

// Answers every request with one canned response, or never (silent).
class CannedServer : public QTcpServer {
public:
    // Status line sent back, e.g. "404 Not Found" for the error row.
    QByteArray status = "200 OK";
    QByteArray body;
    bool silent = false;
    // Counts complete header blocks received, also when silent, so a test can see that a request
    // arrived although no answer came.
    int requests = 0;

    // Each connection collects data until the blank line that ends HTTP headers; a silent server
    // then stops, leaving the client waiting, otherwise it sends status, length and body with
    // Connection: close and disconnects. Port 0 lets the system choose a free port, which Url()
    // reads back.
    CannedServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    ++requests;
                    request.clear();
                    if (silent) return;
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/pad/tavix.xml").arg(serverPort())); }

private:
    // Shared by all connections; each test sends a single request, so one buffer is enough.
    QByteArray request;
};

// Records the information boxes instead of showing them.
struct Shown {
    std::vector<STR_INFO_REQUEST> boxes;
    std::vector<STR_INFO_BOX> prepared;
    Shown() {
        // Returns false as the answer to every box, and keeps both the request and the prepared
        // box for the checks.
        SetInfoBoxHook([this](const STR_INFO_BOX& box, const STR_INFO_REQUEST& request) {
            boxes.push_back(request);
            prepared.push_back(box);
            return false;
        });
    }
    // Installs an empty hook again so later tests do not record into a destroyed object.
    ~Shown() { SetInfoBoxHook({}); }
};

STR_UPDATE_CHECK Check(const QUrl& url, int timeoutMs = 5000) {
    STR_UPDATE_CHECK check = DefaultUpdateCheck();
    check.documentUrl = url;
    check.timeoutMs = timeoutMs;
    check.runningVersion = "1.9.0.0";
    return check;
}
}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersOfTheServer_data();
    void answersOfTheServer();
    void unreachableServerGivesNoInformation();
    void slowServerTimesOutWhileTheWindowsKeepWorking();
    void cancelEndsTheWait();
    void productAddressesAreHttps();
};

void UpdateCheckTest::answersOfTheServer_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    const QString noInformation = QStringLiteral(
        "There is no information available regarding the new release.\r\n\r\nPlease check again at some other time.");
    // Compared as text, "1.10" would sort before "1.9"; by number 10 > 9, so the result must be
    // Newer.
    QTest::newRow("newer by number, not by character") << QByteArray("200 OK") << Pad("1.10.0.0")
                                                       << int(UpdateResult::Newer)
                                                       << QStringLiteral("New release is available now!");
    QTest::newRow("same") << QByteArray("200 OK") << Pad("1.9.0.0") << int(UpdateResult::NotNewer)
                          << QStringLiteral("There are no new updates available.\r\n\r\nYou have build: 1.9.0.0\r\n"
                                            "Latest build: 1.9.0.0\r\n\r\nYou have the latest build of Tavix.");
    QTest::newRow("older") << QByteArray("200 OK") << Pad("1.8.9.9") << int(UpdateResult::NotNewer)
                           << QStringLiteral("There are no new updates available.\r\n\r\nYou have build: 1.9.0.0\r\n"
                                             "Latest build: 1.8.9.9\r\n\r\nYou have the latest build of Tavix.");
    QTest::newRow("garbage document") << QByteArray("200 OK") << QByteArray("<html><p>Parked domain")
                                      << int(UpdateResult::NoInformation) << noInformation;
    // A well-formed document whose version is empty gives no information rather than a comparison.
    QTest::newRow("empty version") << QByteArray("200 OK") << Pad("") << int(UpdateResult::NoInformation)
                                   << noInformation;
    QTest::newRow("HTTP error") << QByteArray("404 Not Found") << Pad("9.0") << int(UpdateResult::NoInformation)
                                << noInformation;
}

void UpdateCheckTest::answersOfTheServer() {
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QString, text);
    CannedServer server;
    QVERIFY(server.isListening());
    server.status = status;
    server.body = body;
    Shown shown;
    QCOMPARE(int(CheckForUpdates(nullptr, Check(server.Url()))), result);
    // Exactly one request, so the check neither retries nor sends nothing.
    QCOMPARE(server.requests, 1);
    QCOMPARE(shown.boxes.size(), size_t(1));
    const STR_INFO_REQUEST& box = shown.boxes.front();
    QCOMPARE(QString::fromStdString(box.text), text);
    QCOMPARE(QString::fromStdString(box.caption), QStringLiteral("Tavix"));
    if (result == int(UpdateResult::Newer)) {
        QCOMPARE(QString::fromStdString(box.extraText),
                 QStringLiteral("New Features (Version 1.10.0.0):\r\n\r\nFilters by date, faster scans"));
        QCOMPARE(QString::fromStdString(box.button1Text), QStringLiteral("&Download"));
        QCOMPARE(QString::fromStdString(box.button2Text), QStringLiteral("&Cancel"));
        QCOMPARE(QString::fromStdString(box.button1Link), QString::fromUtf8(kPackageAddress));
        QVERIFY(box.twoButtons);
    } else {
        QCOMPARE(QString::fromStdString(box.button1Text), QStringLiteral("&Close"));
        QVERIFY(!box.twoButtons);
        QVERIFY(box.button1Link.empty());
        // Only the up-to-date answer carries an icon; the no-information box has none.
        QCOMPARE(box.iconGiven, result == int(UpdateResult::NotNewer));  // the up-to-date icon
    }
    QCOMPARE(QString::fromStdString(shown.prepared.front().caption), QStringLiteral("Tavix"));
}

void UpdateCheckTest::unreachableServerGivesNoInformation() {
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }  // closed again: nobody listens there now
    Shown shown;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(CheckForUpdates(nullptr, Check(QUrl(QStringLiteral("http://127.0.0.1:%1/pad.xml").arg(port)))),
             UpdateResult::NoInformation);
    // Well under the 5000 ms timeout: a refused connection ends the wait without running out the
    // clock.
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(shown.boxes.size(), size_t(1));
}

// Timeout 1000 ms against a server that never answers: the call must wait about that long while
// still serving events.
void UpdateCheckTest::slowServerTimesOutWhileTheWindowsKeepWorking() {
    CannedServer server;
    server.silent = true;
    QWidget window;
    window.show();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    // At 50 ms a tick, 1000 ms of waiting gives about 20 ticks; at least 10 shows the event loop
    // was not blocked.
    ticker.start(50);
    bool busyNoteShown = false;
    // At 100 ms, during the wait, records whether the modal busy note named "updateCheckBusy" is
    // up.
    QTimer::singleShot(100, this, [&] {
        busyNoteShown = QApplication::activeModalWidget() &&
                        QApplication::activeModalWidget()->objectName() == QStringLiteral("updateCheckBusy");
    });
    Shown shown;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(CheckForUpdates(&window, Check(server.Url(), 1000)), UpdateResult::NoInformation);
    const qint64 elapsed = clock.elapsed();
    // At least 900 ms so the timeout was really waited for, and below 4000 so it was not ignored.
    QVERIFY2(elapsed >= 900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    QCOMPARE(server.requests, 1);
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));  // the event loop ran throughout
    QVERIFY(busyNoteShown);
    QCOMPARE(shown.boxes.size(), size_t(1));
    // The busy note is gone once the call returns.
    QVERIFY(!QApplication::activeModalWidget());
}

void UpdateCheckTest::cancelEndsTheWait() {
    CannedServer server;
    server.silent = true;
    // At 600 ms clicks the busy dialog's button; with a 10000 ms timeout, a return within 3000 ms
    // can only come from the cancel.
    QTimer::singleShot(600, this, [] {
        if (auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
            if (auto* button = busy->findChild<QPushButton*>()) QTest::mouseClick(button, Qt::LeftButton);
    });
    Shown shown;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(CheckForUpdates(nullptr, Check(server.Url(), 10000)), UpdateResult::NoInformation);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void UpdateCheckTest::productAddressesAreHttps() {
    const STR_UPDATE_CHECK check = DefaultUpdateCheck();
    QCOMPARE(check.documentUrl.scheme(), QStringLiteral("https"));
    // The default timeout is 10000 ms; the tests above shorten it through Check().
    QCOMPARE(check.timeoutMs, 10000);
    QCOMPARE(QUrl(QString::fromUtf8(kPackageAddress)).scheme(), QStringLiteral("https"));
    QCOMPARE(QUrl(QString::fromUtf8(kHomePageAddress)).scheme(), QStringLiteral("https"));
}

int main(int argc, char** argv) {
    // Offscreen unless a platform is chosen, so the widgets work without a display; set before
    // QApplication exists, hence this main in place of QTEST_MAIN.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    UpdateCheckTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpdateCheckTest.moc"
