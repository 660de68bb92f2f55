#pragma once
// Help/"Check for &Updates...": fetches the update-information document, compares its
// version with the running one, and reports the result in the information box.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "frontend/UpdateRules.h"

class QWidget;

struct STR_DOWNLOAD {
    bool ok = false;
    QByteArray bytes;
};
// The largest update document accepted; anything longer is not a PAD file.
inline constexpr qint64 kUpdateDocumentLimit = 1024 * 1024;
// Fetches a small document. The windows keep painting while it waits (a local event loop
// under a modal busy note that offers Cancel); it gives up after timeoutMs. ok is false on
// any network or HTTP error, a timeout, a cancel or an oversized answer.
STR_DOWNLOAD DownloadDocument(const QUrl& url, int timeoutMs, QWidget* parent);

struct STR_UPDATE_CHECK {
    QUrl documentUrl;      // default: the product's update document
    int timeoutMs = 10000;
    std::string runningVersion;  // default: the program's version
    std::string productName;     // default: the product name
};
STR_UPDATE_CHECK DefaultUpdateCheck();
// The whole command; the result is shown with ShowInfoBox ("&Download" opens the package's
// address in the browser). Returns the result shown.
UpdateResult CheckForUpdates(QWidget* parent, const STR_UPDATE_CHECK& check = DefaultUpdateCheck());
