// The main window on the demo profile: start-up, tree, scan, layout, menus, keys and closing.
#include <QAction>
#include <filesystem>
#include <map>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "compare/Filters.h"
#include "frontend/CommandTable.h"
#include "generators/DemoProfile.h"
#include "frontend/MainWindowLayout.h"
#include "storage/SettingsStore.h"
#include "ui/FormMain.h"

using namespace uitest;

class MainWindowTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;
    std::string dataDir;
    std::string profile;

    // A fresh demo with data folder for each test, so that no test sees another's settings.
    std::unique_ptr<Program> Start(const std::function<void()>& beforeStart = {}) {
        static int n = 0;
        const std::string root = temp.str() + "/demo" + std::to_string(++n);
        profile = MakeDemoWithData(root);
        dataDir = root + "/data";
        if (beforeStart) beforeStart();
        auto program = std::make_unique<Program>(dataDir);
        program->window->show();
        return program;
    }

private Q_SLOTS:
    void initTestCase() { IsolateEnvironment(temp.str()); }

    // Start-up: accounts in the order of the tree model, children sorted, checks as stored.
    void startUpFillsTreeWithRestoredChecks() {
        auto p = Start([this] {
            testsupport::RunCli({"--data-dir", dataDir, "uncheck", profile + "Mail/Local Folders/Inbox"});
        });
        auto* tree = p->window->findChild<QTreeWidget*>(QStringLiteral("tree"));
        QVERIFY(tree);
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Local Folders"));
        QStringList local;
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) local << tree->topLevelItem(0)->child(i)->text(0);
        QCOMPARE(local, (QStringList{"Archives", "Archives", "Inbox", "Inbox", "Trash", "Unsent Messages"}));
        // Inbox unchecked, so its account is unchecked; the other account stays checked.
        QTreeWidgetItem* inbox = tree->topLevelItem(0)->child(2);
        QCOMPARE(inbox->checkState(0), Qt::Unchecked);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(tree->topLevelItem(0)->child(4)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(p->window->StatusPane(112)->text(), QStringLiteral("7 mailfolders checked."));
        QCOMPARE(p->window->StatusPane(179)->text(), QString::fromStdString(FilterStatusText(p->app)));
        QCOMPARE(p->store.ReadInt("Session", "Number", 0), 1);

        // A click on a check box follows the tree's rules: the account becomes checked again.
        inbox->setCheckState(0, Qt::Checked);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(p->window->StatusPane(112)->text(), QStringLiteral("8 mailfolders checked."));
        // Space on the selected item toggles it too.
        tree->setFocus();
        tree->setCurrentItem(inbox);
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(inbox->checkState(0), Qt::Unchecked);
        QCOMPARE(p->window->StatusPane(112)->text(), QStringLiteral("7 mailfolders checked."));
    }

    // The Scan command: status panes, progress and the log pane.
    void scanFillsStatusPanesProgressAndLog() {
        auto p = Start();
        InfoBoxRecorder boxes;
        p->window->OnCommand(cmd::ScanForDuplicates);
        QVERIFY(!p->app.ScanInProgress);
        const size_t originals = p->window->Driver().originals.size();
        const size_t duplicates = p->window->Driver().duplicates.size();
        QVERIFY(duplicates > 0);
        QCOMPARE(p->window->StatusPane(112)->text(),
                 QStringLiteral("Scan completed. %1 duplicates detected in 8 mailfolders.")
                     .arg(duplicates == 1 ? QStringLiteral("One") : QString::number(duplicates)));
        QCOMPARE(p->window->StatusPane(113)->text(), QStringLiteral("%1 Original(s). %2 Duplicate(s).").arg(originals).arg(duplicates));
        QCOMPARE(static_cast<QProgressBar*>(p->window->Child(CHILD_PROGRESS_BAR))->value(), 100);
        const QString log = static_cast<QPlainTextEdit*>(p->window->Child(CHILD_LOG_PANE))->toPlainText();
        QVERIFY(log.contains(QStringLiteral("Scan initialized at ")));
        QVERIFY(log.contains(QStringLiteral("Mailfolder: Inbox")));
        QVERIFY(log.contains(QStringLiteral("Total number of detected duplicates: ")));
        QVERIFY(log.contains(QStringLiteral("Action performed on duplicates: ")));
        QVERIFY(boxes.boxes.empty());  // ShowScanSummary is 0 by default
        // Commands are enabled again, the results commands by the lists.
        QVERIFY(p->window->Action(cmd::ScanForDuplicates)->isEnabled());
        QVERIFY(p->window->Child(CHILD_TREE)->isEnabled());
        // The lists enable their commands from the selection: none yet, then one duplicate.
        QVERIFY(!p->window->Action(cmd::DuplicatesWipe)->isEnabled());
        auto* duplicatesList = qobject_cast<QAbstractItemView*>(p->window->Child(CHILD_DUPLICATES_LIST));
        QVERIFY(duplicatesList);
        duplicatesList->selectionModel()->select(duplicatesList->model()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(p->window->Action(cmd::DuplicatesWipe)->isEnabled());

        // With the summary switched on, the summary goes to the information box.
        p->app.settings.showScanSummary = 1;
        p->window->OnCommand(cmd::ScanForDuplicates);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].mainText, std::string("Scan Summary:"));
        QCOMPARE(boxes.boxes[0].caption, std::string("Tavix"));
        QVERIFY(boxes.boxes[0].extraText.rfind("Scan completed at ", 0) == 0);
        QVERIFY(boxes.boxes[0].extraText.back() != '-' && boxes.boxes[0].extraText.back() != '=');

        // No checked mailfolder: the pre-scan check's message, and no scan.
        p->window->OnCommand(cmd::ClearAll);
        p->window->OnCommand(cmd::ScanForDuplicates);
        QCOMPARE(boxes.boxes.back().mainText, std::string("Please check at least one mailfolder."));
    }

    // The layout table at two sizes and after the splitters are dragged.
    void layoutFollowsTheTable() {
        auto p = Start([this] { testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "GUI", "SplitterTop", "130"}); });
        FormMain& w = *p->window;
        w.OnCommand(cmd::ShowMainMenu);  // no menu bar: the client area is the whole window
        QVERIFY(!w.menuBar()->isVisible());
        struct Case { QSize size; MainChild child; QRect expected; };
        // SL 180, ST 130 (the defaults).
        const Case cases[] = {
            {{900, 600}, CHILD_STATUS_BAR, QRect(0, 570, 900, 30)},
            {{900, 600}, CHILD_SCAN_BUTTON, QRect(0, 534, 164, 32)},
            {{900, 600}, CHILD_PROGRESS_BAR, QRect(168, 534, 732, 32)},
            {{900, 600}, CHILD_SERVER_BUTTON, QRect(850, 0, 50, 50)},
            {{900, 600}, CHILD_TREE, QRect(0, 54, 180, 476)},
            {{900, 600}, CHILD_ORIGINALS_LIST, QRect(190, 74, 704, 56)},
            {{900, 600}, CHILD_DUPLICATES_LIST, QRect(190, 205, 704, 325)},
            {{900, 600}, CHILD_VIEW_BUTTON, QRect(792, 154, 96, 48)},
            {{1200, 800}, CHILD_STATUS_BAR, QRect(0, 770, 1200, 30)},
            {{1200, 800}, CHILD_PROGRESS_BAR, QRect(168, 734, 1032, 32)},
            {{1200, 800}, CHILD_VERTICAL_SPLITTER, QRect(180, 54, 4, 676)},
            {{1200, 800}, CHILD_HORIZONTAL_SPLITTER, QRect(190, 130, 1004, 4)},
            {{1200, 800}, CHILD_DUPLICATES_LIST, QRect(190, 205, 1004, 525)},
        };
        for (const Case& c : cases) {
            w.resize(c.size);
            QCoreApplication::processEvents();
            QCOMPARE(w.centralWidget()->size(), c.size);
            QCOMPARE(w.Child(c.child)->geometry(), c.expected);
        }
        // The command panel: first button centred, 130 wide.
        QCOMPARE(w.CommandButton(cmd::MethodStandard)->geometry(), QRect(50 + (1200 - 758) / 2, 0, 130, 50));

        // Dragging the vertical splitter 40 pixels right and the horizontal one 100 down.
        QWidget* vertical = w.Child(CHILD_VERTICAL_SPLITTER);
        QTest::mousePress(vertical, Qt::LeftButton, {}, QPoint(2, 100));
        QTest::mouseMove(vertical, QPoint(42, 100));
        // The bar follows the mouse, so the release is where the press was on the moved bar.
        QCOMPARE(vertical->x(), 220);
        QTest::mouseRelease(vertical, Qt::LeftButton, {}, QPoint(2, 100));
        QCOMPARE(w.SplitterLeft(), 220);
        QCOMPARE(w.Child(CHILD_TREE)->geometry(), QRect(0, 54, 220, 676));
        QCOMPARE(w.Child(CHILD_ORIGINALS_LIST)->geometry().left(), 230);
        QCOMPARE(p->store.ReadInt("GUI", "SplitterLeft", 0), 220);
        QWidget* horizontal = w.Child(CHILD_HORIZONTAL_SPLITTER);
        QTest::mousePress(horizontal, Qt::LeftButton, {}, QPoint(100, 2));
        QTest::mouseMove(horizontal, QPoint(100, 102));
        QTest::mouseRelease(horizontal, Qt::LeftButton, {}, QPoint(100, 2));
        QCOMPARE(w.SplitterTop(), 230);
        QCOMPARE(w.Child(CHILD_ORIGINALS_LIST)->geometry(), QRect(230, 74, 964, 156));
        QCOMPARE(w.Child(CHILD_DUPLICATES_HEADING)->geometry(), QRect(230, 234, 964, 20));
        QCOMPARE(w.Child(CHILD_DUPLICATES_LIST)->geometry(), QRect(230, 305, 964, 425));
        QCOMPARE(p->store.ReadInt("GUI", "SplitterTop", 0), 230);
        QCOMPARE(w.minimumHeight(), 480);  // ST + 250
    }

    // The first start: five rows of Originals in the default window, the last column takes
    // the extra width of a wider window, stored widths still win.
    void firstStartShowsFiveRowsOfOriginals() {
        auto p = Start();
        FormMain& w = *p->window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.OnCommand(cmd::ScanForDuplicates);
        auto* originals = static_cast<QAbstractItemView*>(w.Child(CHILD_ORIGINALS_LIST));
        QVERIFY(originals->viewport()->height() >= 5 * 22);
        auto* table = static_cast<QTableView*>(w.Child(CHILD_ORIGINALS_LIST));
        auto* header = table->horizontalHeader();
        // Fitted to the list: the whole date shows, and no column runs past the list's width.
        const int dateText = table->fontMetrics().horizontalAdvance(QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0100"));
        QVERIFY2(header->sectionSize(5) > dateText, qPrintable(QString::number(header->sectionSize(5))));
        QVERIFY(header->length() <= table->viewport()->width());
        const int subject = header->sectionSize(3);
        w.resize(w.width() + 600, w.height());
        QCoreApplication::processEvents();
        QVERIFY2(header->sectionSize(5) >= 600, qPrintable(QString::number(header->sectionSize(5))));
        QCOMPARE(header->sectionSize(3), subject);
        w.close();
        QCOMPARE(p->store.ReadInt("ColumnWidths", "Subject", -1), subject);
    }

    // Stored column widths are not fitted again.
    void storedColumnWidthsWin() {
        auto p = Start([this] {
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "ColumnWidths", "Subject", "321"});
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "ColumnWidths", "Date", "90"});
        });
        FormMain& w = *p->window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* header = static_cast<QTableView*>(w.Child(CHILD_ORIGINALS_LIST))->horizontalHeader();
        QCOMPARE(header->sectionSize(3), 321);
        QCOMPARE(header->sectionSize(2), p->app.settings.columnFrom);
    }

    // Menu help texts in the first pane; other commands re-show the last status text.
    void menuHelpTexts() {
        auto p = Start();
        FormMain& w = *p->window;
        QMenu* help = w.Popup("help");
        Q_EMIT help->hovered(w.Action(cmd::About));
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("Display About-box. To close About-box press the 'Esc' key."));
        QMenu* session = w.Popup("session");
        Q_EMIT session->hovered(w.Action(cmd::SessionEnd));
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("End this session."));
        Q_EMIT session->hovered(w.Action(cmd::SessionInformation));
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("Display session information."));
        QMenu* action = w.Popup("action");
        Q_EMIT action->hovered(w.Action(cmd::ScanForDuplicates));
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("8 mailfolders checked."));
        Q_EMIT action->hovered(w.Popup("action.method")->menuAction());  // a pop-up: unchanged
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("8 mailfolders checked."));
    }

    // Esc never closes the window; Enter reaches the tree.
    void escapeDoesNotCloseAndEnterReachesTheTree() {
        auto p = Start();
        FormMain& w = *p->window;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible());
        auto* tree = static_cast<QTreeWidget*>(w.Child(CHILD_TREE));
        tree->setFocus();
        QTreeWidgetItem* account = tree->topLevelItem(0);
        tree->setCurrentItem(account);
        QVERIFY(account->isExpanded());
        QTest::keyClick(tree, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(!account->isExpanded());
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(account->isExpanded());
    }

    // Ctrl+Num+ and Ctrl+Num- from the tree and the lists (the keypad keys come with the
    // keypad modifier), Shift+F10 on the tree, and a focused flat button that shows its focus.
    void keysWorkWhereverTheFocusIs() {
        auto p = Start();
        FormMain& w = *p->window;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* tree = static_cast<QTreeWidget*>(w.Child(CHILD_TREE));
        auto checkedCount = [&] {
            int n = 0;
            for (const auto& item : w.TreeModel().Items()) n += item.checkBox ? 1 : 0;
            return n;
        };
        const int all = static_cast<int>(w.TreeModel().Items().size());
        for (QWidget* target : {static_cast<QWidget*>(tree), w.Child(CHILD_ORIGINALS_LIST), w.Child(CHILD_DUPLICATES_LIST)}) {
            target->setFocus();
            tree->setCurrentItem(tree->topLevelItem(0));
            const bool expanded = tree->topLevelItem(0)->isExpanded();
            QTest::keyClick(target, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
            QCOMPARE(checkedCount(), 0);
            QCOMPARE(tree->topLevelItem(0)->isExpanded(), expanded);  // not taken as the tree's own key
            QTest::keyClick(target, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
            QCOMPARE(checkedCount(), all);
            QCOMPARE(tree->topLevelItem(0)->isExpanded(), expanded);
        }
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* mailfolders = nullptr;
        for (QMenu* m : w.findChildren<QMenu*>())
            if (m->objectName() == QLatin1String("menu.mailfolders")) mailfolders = m;
        QVERIFY(mailfolders);
        QTRY_VERIFY(mailfolders->isVisible());
        mailfolders->hide();

        // A flat button with the keyboard focus looks different from one without.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        for (int command : {cmd::MethodLight, cmd::ScanForDuplicates}) {
            QToolButton* button = w.CommandButton(command);
            tree->setFocus();
            const QImage plain = button->grab().toImage();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->hasFocus());
            QVERIFY2(button->grab().toImage() != plain, qPrintable(button->text()));
        }
    }

    // With the menu bar hidden, Alt+M opens the main-menu pop-up and Ctrl+W ends the session.
    void hiddenMenuBarKeepsAltMAndCtrlW() {
        auto p = Start();
        FormMain& w = *p->window;
        const int statusBottom = w.Child(CHILD_STATUS_BAR)->geometry().bottom();
        w.OnCommand(cmd::ShowMainMenu);
        QVERIFY(!w.menuBar()->isVisible());
        QVERIFY(!w.Action(cmd::ShowMainMenu)->isChecked());
        // The client area takes the menu bar's place at once: no blank strip at the bottom.
        QWidget* client = w.centralWidget();
        QTRY_COMPARE(client->height(), w.height());
        QCOMPARE(w.Child(CHILD_STATUS_BAR)->geometry().bottom(), client->height() - 1);
        QVERIFY(w.Child(CHILD_STATUS_BAR)->geometry().bottom() > statusBottom);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
        QTRY_VERIFY(w.MainMenuPopup()->isVisible());
        const QPoint corner = w.Child(CHILD_MENU_BUTTON)->mapToGlobal(QPoint(0, 50));
        QCOMPARE(w.MainMenuPopup()->pos(), corner);
        QVERIFY(static_cast<QToolButton*>(w.Child(CHILD_MENU_BUTTON))->isDown());
        QStringList titles;
        for (QAction* a : w.MainMenuPopup()->actions())
            if (!a->isSeparator()) titles << a->text();
        QCOMPARE(titles, (QStringList{"&Profile", "&View", "&Action", "&Results", "S&ettings", "&Help", "E&xit\tCtrl+W"}));
        w.MainMenuPopup()->hide();
        QVERIFY(!static_cast<QToolButton*>(w.Child(CHILD_MENU_BUTTON))->isDown());
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!w.isVisible());
        // The closing wrote the window's settings.
        SettingsStore& store = p->store;
        QCOMPARE(store.ReadInt("View", "ShowMainMenu", 1), 0);
        QCOMPARE(store.ReadInt("Windows", "MainView", -1), 1);
    }

    // Transfer on the command panel: the destination menu; closing it without a choice keeps
    // the previous action; a choice makes the mailfolder the destination.
    void commandPanelTransferAndDestinationMenu() {
        auto p = Start();
        FormMain& w = *p->window;
        QToolButton* transfer = w.CommandButton(cmd::ActionTransfer);
        QToolButton* display = w.CommandButton(cmd::ActionDisplay);
        QVERIFY(display->isChecked());
        transfer->click();
        QTRY_VERIFY(w.DestinationMenu()->isVisible());
        QVERIFY(transfer->isChecked());
        QCOMPARE(w.DestinationMenu()->pos(), transfer->mapToGlobal(QPoint(0, transfer->height())));
        w.DestinationMenu()->hide();
        QTRY_VERIFY(!transfer->isChecked());
        QVERIFY(display->isChecked());
        QCOMPARE(p->app.settings.actionOnDuplicates, ScanAction::Display);

        transfer->click();
        QTRY_VERIFY(w.DestinationMenu()->isVisible());
        QAction* chosen = nullptr;
        for (QAction* a : w.DestinationMenu()->findChildren<QAction*>())
            if (a->isCheckable() && a->toolTip().endsWith(QStringLiteral("Local Folders/Trash"))) chosen = a;
        QVERIFY(chosen);
        chosen->trigger();
        w.DestinationMenu()->hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(transfer->isChecked());
        QVERIFY(!display->isChecked());
        QCOMPARE(p->app.settings.actionOnDuplicates, ScanAction::Transfer);
        QCOMPARE(QString::fromStdString(p->app.settings.fullPathDestination), chosen->toolTip());
        int checkedItems = 0;
        for (QAction* a : w.DestinationMenu()->findChildren<QAction*>()) checkedItems += a->isChecked() ? 1 : 0;
        QCOMPARE(checkedItems, 1);
        const int item = w.TreeModel().FindItemByPath(p->app.settings.fullPathDestination);
        QCOMPARE(w.TreeModel().Items()[static_cast<size_t>(item)].image, IMAGE_MAILFOLDER_DESTINATION);
        // The status bar names the destination, also after a check changes.
        QVERIFY2(w.StatusPane(112)->text().endsWith(QStringLiteral(" Transfer to: Trash (Local Folders).")),
                 qPrintable(w.StatusPane(112)->text()));
        w.OnCommand(cmd::ClearAll);
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("0 mailfolders checked. Transfer to: Trash (Local Folders)."));

        // Wipe: no destination checked any more, the image goes back.
        w.OnCommand(cmd::ActionWipe);
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("0 mailfolders checked."));
        QVERIFY(!chosen->isChecked());
        QCOMPARE(w.TreeModel().Items()[static_cast<size_t>(item)].image, IMAGE_MAILFOLDER);
        QVERIFY(w.CommandButton(cmd::ActionWipe)->isChecked());
        QVERIFY(!transfer->isChecked());
    }

    // Session/Undo Last Action after a wipe from the window: every mailfolder file is back byte
    // for byte (summary files aside), and the next scan finds the duplicates live again.
    void undoLastActionRestoresTheWipedMessages() {
        auto p = Start();
        FormMain& w = *p->window;
        InfoBoxRecorder boxes(true);
        auto mailfolders = [this] {
            std::map<std::string, std::string> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(profile + "Mail"))
                if (e.is_regular_file() && e.path().extension() != ".msf" && e.path().filename().string()[0] != '.')
                    files[e.path().string()] = testsupport::ReadFile(e.path().string());
            return files;
        };
        const auto before = mailfolders();
        w.OnCommand(cmd::ActionWipe);
        w.OnCommand(cmd::ScanForDuplicates);
        const size_t wiped = w.Driver().duplicates.size();
        QVERIFY(wiped > 0);
        QVERIFY(mailfolders() != before);
        w.OnCommand(cmd::UndoLastAction);
        QCOMPARE(boxes.requests.back().caption, std::string("Undo Last Action"));
        QVERIFY(boxes.boxes.back().mainText.find("Messages restored: " + std::to_string(wiped)) != std::string::npos);
        QVERIFY(mailfolders() == before);
        w.OnCommand(cmd::ActionDisplay);
        w.OnCommand(cmd::ScanForDuplicates);
        QCOMPARE(w.Driver().duplicates.size(), wiped);
        for (const auto& d : w.Driver().duplicates) QCOMPARE(int(d.deleted), 0);
    }

    // Views, Clear Log and the persisted state of a closing.
    void viewsAndClosingPersistEverything() {
        auto p = Start();
        FormMain& w = *p->window;
        InfoBoxRecorder boxes;
        w.OnCommand(cmd::ScanForDuplicates);
        w.OnCommand(cmd::ViewLog);
        QVERIFY(w.Child(CHILD_LOG_PANE)->isVisible());
        QVERIFY(!w.Child(CHILD_ORIGINALS_LIST)->isVisible());
        QVERIFY(w.Action(cmd::ViewLog)->isChecked());
        QVERIFY(!w.Action(cmd::ViewResults)->isChecked());
        w.OnCommand(cmd::ClearLog);
        QCOMPARE(static_cast<QPlainTextEdit*>(w.Child(CHILD_LOG_PANE))->toPlainText(), QString());
        w.OnCommand(cmd::MethodLight);
        QVERIFY(w.CommandButton(cmd::MethodLight)->isChecked());
        QVERIFY(!w.CommandButton(cmd::MethodStandard)->isChecked());
        w.OnCommand(cmd::SessionInformation);
        QCOMPARE(boxes.boxes.back().mainText, std::string("Session Information:"));
        // The label is said once: the line after it is the path alone.
        const std::string info = boxes.boxes.back().extraText;
        QVERIFY2(info.find("Settings file: \r\n" + p->store.LocationPath()) != std::string::npos, info.c_str());
        QVERIFY(info.find("settings file ") == std::string::npos && info.find("registry /") == std::string::npos);
        w.OnCommand(cmd::UndoLastAction);
        QCOMPARE(boxes.boxes.back().mainText, std::string("There is nothing to undo."));
        w.move(40, 50);
        w.resize(1000, 700);
        QCoreApplication::processEvents();
        QVERIFY(w.close());
        SettingsStore& store = p->store;
        QCOMPARE(store.ReadInt("Windows", "MainView", -1), 0);
        QCOMPARE(store.ReadInt("Settings", "ComparisonMethod", -1), 1);
        QCOMPARE(store.ReadInt("Windows", "MainState", -1), 0);
        QCOMPARE(store.ReadInt("Windows", "MainRight", 0) - store.ReadInt("Windows", "MainLeft", 0), 1000);
        QCOMPARE(store.ReadInt("Windows", "MainBottom", 0) - store.ReadInt("Windows", "MainTop", 0), 700);
        QVERIFY(QFile::exists(QString::fromStdString(dataDir + "/Stats.xml")));

        // The next start opens as it was left.
        Program again(dataDir);
        QCOMPARE(again.window->View(), 0);
        QVERIFY(again.window->CommandButton(cmd::MethodLight)->isChecked());
        QCOMPARE(again.window->geometry().size(), QSize(1000, 700));
        QCOMPARE(again.store.ReadInt("Session", "Number", 0), 2);
    }

    // Profile/Add through the folder dialog (answered by the test), refusals through the
    // information box, Profile/Remove through its generated items.
    void profileAddAndRemove() {
        auto p = Start();
        FormMain& w = *p->window;
        InfoBoxRecorder boxes;
        FormMain::SetNextFolderAnswer(QString::fromStdString(temp.str()));
        w.OnCommand(cmd::ProfileAdd);
        QCOMPARE(boxes.boxes.back().mainText, std::string("This folder does not appear as valid Mozilla Profile-folder."));
        FormMain::SetNextFolderAnswer(QString::fromStdString(profile));
        w.OnCommand(cmd::ProfileAdd);
        QCOMPARE(boxes.boxes.back().mainText, std::string("This folder was already added to Profiles-collection."));
        QMenu* remove = w.Popup("profile.remove");
        QCOMPARE(remove->actions().size(), 1);
        QAction* item = remove->actions().first();
        QCOMPARE(item->text(), QStringLiteral("demo.default"));
        const int removeCommand = item->data().toInt();
        QVERIFY(IsGeneratedCommand(removeCommand));
        item->trigger();
        QVERIFY(p->app.profiles.empty());
        QCoreApplication::processEvents();  // the tree is rebuilt once the item's signal is done
        // No profile left: the tree holds only the hint how to add one.
        QCOMPARE(static_cast<QTreeWidget*>(w.Child(CHILD_TREE))->topLevelItemCount(), 1);
        QCOMPARE(static_cast<QTreeWidget*>(w.Child(CHILD_TREE))->topLevelItem(0)->text(0), QStringLiteral("No profile: use Profile/Add"));
        QVERIFY(remove->actions().isEmpty());
        FormMain::SetNextFolderAnswer(QString::fromStdString(profile));
        w.OnCommand(cmd::ProfileAdd);
        QCOMPARE(static_cast<QTreeWidget*>(w.Child(CHILD_TREE))->topLevelItemCount(), 2);
        QCOMPARE(remove->actions().size(), 1);
        QVERIFY(remove->actions().first()->data().toInt() > removeCommand);  // numbers are never reused
        // Without a Thunderbird executable the feedback commands have no items.
        QVERIFY(w.Popup("help.feedback")->actions().isEmpty());
        QVERIFY(!w.Popup("help.feedback")->menuAction()->isVisible());
    }

    // Without any Thunderbird profile the window says how to add one before the first scan.
    void noProfileSaysHowToAddOne() {
        Program program(temp.str() + "/no-profile/data");
        program.window->show();
        FormMain& w = *program.window;
        QCOMPARE(w.StatusPane(112)->text(), QStringLiteral("No Thunderbird profile found: add yours with Profile/Add."));
        auto* tree = static_cast<QTreeWidget*>(w.Child(CHILD_TREE));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("No profile: use Profile/Add"));
        QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
        // Adding the demo profile replaces the hint with the tree.
        gen::DemoProfileInfo info;
        gen::WriteDemoProfile(temp.str() + "/no-profile/demo", &info);
        FormMain::SetNextFolderAnswer(QString::fromStdString(info.profileDir));
        w.OnCommand(cmd::ProfileAdd);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Local Folders"));
        QVERIFY(w.StatusPane(112)->text().endsWith(QStringLiteral("mailfolders checked.")));
    }

    // A stored window narrower than 800 opens from x 10 to x 900; the stored position is the
    // frame's (title bar included), the size the client area's.
    void tooSmallStoredRectangleIsReplaced() {
        auto p = Start([this] {
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "Windows", "MainLeft", "100"});
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "Windows", "MainRight", "700"});
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "Windows", "MainTop", "20"});
            testsupport::RunCli({"--data-dir", dataDir, "settings", "set", "Windows", "MainBottom", "720"});
        });
        QCOMPARE(p->window->frameGeometry().left(), 10);
        QCOMPARE(p->window->geometry().width(), 890);
        QCOMPARE(p->window->frameGeometry().top(), 20);
        QCOMPARE(p->window->geometry().height(), 700);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
