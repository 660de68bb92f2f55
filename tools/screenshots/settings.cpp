// Screenshots of the settings dialog: every category (and every tab of the first) on the
// demo profile, with a few prioritized mailfolders, filters and attachment names so that
// the lists show rows. Usage: tavixt-shots-settings DEMO_ROOT OUTPUT_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "core/TavixTApp.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/MailfolderTree.h"
#include "ui/FormSettings.h"
#include "ui/SettingsPages.h"
#include "ui/SettingsPagesLists.h"
#include "ui/UiLook.h"

namespace {
// Handles pending events five times with a 40 ms wait after each, about 200 ms in all, so layouts
// and deferred repaints finish before a grab.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QEventLoop wait;
        QTimer::singleShot(40, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

// Prints "wrote" or "FAILED" with the path, and returns whether the PNG was saved.
bool Save(QWidget* window, const QString& path) {
    Settle();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SetUpApplicationLook();  // the fonts and style of the program
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DEMO_ROOT OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString demo = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    // The temporary folder is removed on exit, and XDG_CONFIG_HOME points inside it, so any
    // configuration the run writes stays out of the user's own.
    QTemporaryDir data;
    qputenv("XDG_CONFIG_HOME", (data.path() + "/config").toLocal8Bit());

    CTavixTApp app;
    SettingsStore store;
    SetUpStorage(app, store, (data.path() + "/data").toStdString());
    // The state is loaded first, so every assignment below replaces what was loaded.
    LoadApplicationState(app, store);
    app.profiles = {QDir(demo).filePath("thunderbird/demo.default/").toStdString()};
    CMailfolderTree tree(app);
    // This fills app.mailfolderTable, which the loop below reads.
    tree.ReloadMailfolderTree(true);
    int added = 0;
    // added++ < 4 holds while added is 0 to 3, so only the first four mailfolders are prioritized,
    // and later ones only raise the count.
    for (const STR_MAILFOLDER& node : app.mailfolderTable)
        if (node.kind == KIND_MAILFOLDER && added++ < 4) app.prioritizedMailfolders.push_back(node.path);
    app.attachmentNames = {"invoice.pdf", "scan-0042.jpg", "Quarterly report 2026.xlsx"};
    app.settings.filterMatch = FilterMatch::All;
    app.filters = {{FILTER_FROM, FILTER_CONTAINS, 0, "newsletter@shop.example", ""},
                   {FILTER_SUBJECT, FILTER_STARTS_WITH, 1, "Invoice", ""},
                   {FILTER_DATE, FILTER_DATE_AFTER, 0, "", "2026-01-01"}};
    app.settings.windowsStartup = 1;
    // Seven flags, three of them set.
    app.settings.scheduleDays = {1, 0, 1, 0, 1, 0, 0};

    bool ok = true;
    // Indexed by category number: with five names, kSettingsCategoryCount must not exceed five.
    const char* names[] = {"comparison", "odr", "filters", "schedule", "misc"};
    for (int category = 0; category < kSettingsCategoryCount; ++category) {
        // A fresh dialog for each category, opened at that category and destroyed at the end of
        // the iteration.
        FormSettings dialog(app, store, category);
        dialog.show();
        // For example, category 2 gives settings-2-filters.png.
        const QString base = output + QStringLiteral("/settings-%1-%2").arg(category).arg(names[category]);
        ok = Save(&dialog, base + ".png") && ok;
        if (category == CATEGORY_COMPARISON) {
            auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("control1020"));
            // Tab 0 is in the base picture, and tabs 1 and 2 follow.
            tabs->setCurrentIndex(1);
            ok = Save(&dialog, base + "-headers.png") && ok;
            tabs->setCurrentIndex(2);
            ok = Save(&dialog, base + "-attachments.png") && ok;
        }
        if (category == CATEGORY_FILTERS) {
            // Filtering off: the rows are greyed.
            auto* box = dialog.findChild<QWidget*>(QStringLiteral("control1065"));
            // The click slot is called by name, so the widget needs no cast to a button.
            QMetaObject::invokeMethod(box, "click");
            ok = Save(&dialog, base + "-off.png") && ok;
            // The Date criterion puts the date picker where the text field was.
            if (auto* criterion = dialog.findChild<QComboBox*>(QStringLiteral("control1056")))
                criterion->setCurrentIndex(FILTER_DATE);
            // The picture is saved even when no criterion combo box is found.
            ok = Save(&dialog, base + "-date.png") && ok;
        }
        dialog.hide();
    }
    // The result is 0 only if every picture was saved.
    return ok ? 0 : 1;
}
