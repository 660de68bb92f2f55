#include "ui/TavixTGui.h"

#include <QApplication>
#include <QMainWindow>

#include "Version.h"
#include "frontend/MainWindowTexts.h"

int RunTavixT(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(MainWindowTitle(TAVIX_PRODUCT_NAME, TAVIX_VERSION, TAVIX_RELEASE_MARKER)));
    window.show();
    return QApplication::exec();
}
