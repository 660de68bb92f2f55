/*
 * Runs the update check. DownloadDocument fetches the document inside a local event loop under a
 * modal busy dialog. CheckForUpdates passes the bytes and the ok flag to DecideUpdate, turns the
 * result into an information box with UpdateResultBox and shows it. DefaultUpdateCheck fills in
 * the address, version and product name from build constants. The wait ends when the reply
 * finishes; the deadline, the size limit and Cancel each abort the reply, which ends it with an
 * error and quits the loop through finished.
 */
#include "ui/UpdateCheck.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "Version.h"
#include "frontend/ProductAddresses.h"
#include "ui/FormInfo.h"
#include "ui/SettingsResources.h"

STR_DOWNLOAD DownloadDocument(const QUrl& url, int timeoutMs, QWidget* parent) {
    STR_DOWNLOAD result;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Redirects are followed, except from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Bypasses the cache, so a stale copy of the document is never used.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The transfer timeout fires only when no data arrives for timeoutMs; the deadline timer below
    // caps the total time as well.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);

    // A modal busy note, shown at once: the windows repaint while the loop below runs, but
    // no command (a scan, closing the window) can start inside it.
    QProgressDialog busy(QStringLiteral("Checking for updates..."), QStringLiteral("&Cancel"), 0, 0, parent);
    busy.setObjectName(QStringLiteral("updateCheckBusy"));
    busy.setWindowTitle(QStringLiteral(TAVIX_PRODUCT_NAME));
    busy.setWindowModality(Qt::ApplicationModal);
    // A minimum duration of 0 shows the dialog at once. With a 0..0 range it is a busy indicator,
    // and the two flags keep it from hiding by itself.
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    busy.show();

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    bool tooLong = false;
    // The flags let the code after the loop tell a timeout or an oversized answer apart from a
    // plain network error.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // The answer is stopped as soon as more than 1048576 bytes have arrived, without waiting
        // for the rest.
        if (received > kUpdateDocumentLimit) {
            tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(&busy, &QProgressDialog::canceled, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    // If the reply had already finished, its finished signal was emitted before the connection,
    // and exec would then wait until the deadline.
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    busy.reset();

    if (!timedOut && !tooLong && reply->error() == QNetworkReply::NoError) {
        result.bytes = reply->readAll();
        // Bodies of up to exactly 1048576 bytes are accepted; 1048577 bytes makes ok false.
        result.ok = result.bytes.size() <= kUpdateDocumentLimit;
    }
    delete reply;  // at once: deleteLater is not honoured inside a pumped loop
    return result;
}

STR_UPDATE_CHECK DefaultUpdateCheck() {
    STR_UPDATE_CHECK check;
    check.documentUrl = QUrl(QString::fromUtf8(kUpdateDocumentAddress));
    check.runningVersion = TAVIX_VERSION;
    check.productName = TAVIX_PRODUCT_NAME;
    return check;
}

UpdateResult CheckForUpdates(QWidget* parent, const STR_UPDATE_CHECK& check) {
    const STR_DOWNLOAD download = DownloadDocument(check.documentUrl, check.timeoutMs, parent);
    STR_PAD_INFO info;
    // The view points into download.bytes, which stays alive for the whole call.
    const UpdateResult result = DecideUpdate(download.ok, std::string_view(download.bytes.constData(),
                                                                           static_cast<size_t>(download.bytes.size())),
                                             check.runningVersion, info);
    const STR_INFO_REQUEST box = UpdateResultBox(result, info, check.runningVersion, check.productName, kPackageAddress);
    // The settings resources must be registered before the ":/settings/" icon is loaded; the icon
    // is used only when the box asks for one.
    EnsureSettingsResources();
    ShowInfoBox(box, parent, box.iconGiven ? QIcon(QStringLiteral(":/settings/uptodate.svg")) : QIcon());
    return result;
}
