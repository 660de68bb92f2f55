// The result lists of the main window over a small store in its profile: sorting, selection,
// context menus, wipe and transfer from the list, and the viewer library.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <memory>

#include "ResultsStore.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "compare/MimeMessage.h"
#include "core/TavixTApp.h"
#include "frontend/CommandTable.h"
#include "frontend/MainWindowLayout.h"
#include "platform/FileIo.h"
#include "ui/FormInfo.h"
#include "ui/FormMain.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsModel.h"
#include "ui/ResultsView.h"
#include "ui/ViewerLoader.h"

namespace {

// The main window started on a profile whose Local Folders hold the store, with the
// originals and duplicates a scan would have found in it; the lists are the window's own.
std::unique_ptr<uitest::Program> StartOnStore(const testsupport::TempDir& dir) {
    // The store's mail files go into the profile's Local Folders directory before the profile with
    // data is made. The program is then started on root/data, the same data directory the settings
    // commands below write to.
    const std::string root = dir.str();
    resultsstore::WriteStoreFiles(uitest::LocalFoldersProfileMail(root));
    uitest::MakeLocalFoldersProfileWithData(root);
    // Stored column widths, as after any earlier session (the first start fits them instead).
    for (const char* column : {"Account", "Mailfolder", "From", "Subject", "To", "Date"})
        testsupport::RunCli({"--data-dir", root + "/data", "settings", "set", "ColumnWidths", column,
                             std::to_string(std::string_view(column) == "Date" ? 90 : 120)});
    // The Program is built only after every ColumnWidths setting has been written (Date 90, each
    // other column 120), so it starts with those stored widths.
    return std::make_unique<uitest::Program>(root + "/data");
}

// Member order matters: dir is declared first, so it exists before StartOnStore(dir) runs and is
// destroyed after program. The references app, window, originals and duplicates point into program
// and stay valid only while it lives.
struct Bench {
    testsupport::TempDir dir;
    std::unique_ptr<uitest::Program> program;
    CTavixTApp& app;
    FormMain& window;
    MessageArray& originals;
    MessageArray& duplicates;
    CResultsLists* lists;
    resultsstore::Store store;
    QStringList reports;

    // The window's driver arrays are filled from the store as a scan would have left them. The
    // view is switched, then the lists and button states are refreshed from those arrays.
    Bench()
        : program(StartOnStore(dir)),
          app(program->app),
          window(*program->window),
          originals(window.Driver().originals),
          duplicates(window.Driver().duplicates),
          lists(window.Results()->Lists()) {
        // store keeps its own copy of the records in scan order; the tests find a record's current
        // row through store ids, because sorting reorders the driver arrays.
        store = resultsstore::ReadStore(app, uitest::LocalFoldersProfileMail(dir.str()));
        originals = store.originals;
        duplicates = store.duplicates;
        window.SetView(1);
        // The reports of the lists come as the window's information boxes.
        SetInfoBoxHook([this](const STR_INFO_BOX&, const STR_INFO_REQUEST& request) {
            reports << QString::fromStdString(request.text);
            return true;
        });
        window.Results()->Refresh();
        window.UpdateResultsEnabling();
        window.show();
    }
    // program is reset before the hook is cleared, so boxes raised while the window closes still
    // land in reports, and the lambda capturing this is removed before the Bench members are
    // destroyed.
    ~Bench() {
        // The window closes as after a session; a test that pretended a scan runs ends it first.
        app.ScanInProgress = false;
        program.reset();
        SetInfoBoxHook({});
    }

    // Each accessor looks up the window's child by id; qobject_cast gives null if that child is
    // not a QToolButton.
    QToolButton* WipeButton() const { return qobject_cast<QToolButton*>(window.Child(CHILD_WIPE_BUTTON)); }
    QToolButton* TransferButton() const { return qobject_cast<QToolButton*>(window.Child(CHILD_TRANSFER_BUTTON)); }
    QToolButton* ViewButton() const { return qobject_cast<QToolButton*>(window.Child(CHILD_VIEW_BUTTON)); }
    QMenu* OriginalsMenu() const { return window.Popup("results.originals"); }
    QMenu* DuplicatesMenu() const { return window.Popup("results.duplicates"); }
    QMenu* TransferToMenu() const { return window.Popup("results.transferTo"); }
    CResultsView* Dups() const { return lists->DuplicatesView(); }
    CResultsView* Origs() const { return lists->OriginalsView(); }
    // Linear search by id, needed because sorts move records between rows. For example, if the
    // record with id 7 sits third, the result is 2; an id that is not present gives -1.
    int RowOf(const MessageArray& records, int32_t id) const {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // Reads the FontRole of column 3 (Subject) in the duplicates model; a struck-out font is how
    // the list marks a wiped duplicate.
    bool Struck(int row) const {
        return lists->DuplicatesModel()->data(lists->DuplicatesModel()->index(row, 3), Qt::FontRole).value<QFont>().strikeOut();
    }
    // Looks only one level down, in the sub-menus of the transfer-to menu. It matches an action
    // whose text equals the file name of path, so "a/b/name" matches "name". Top-level actions
    // without a menu are skipped, and nullptr means no match.
    QAction* TransferItem(const std::string& path) const {
        for (QAction* a : TransferToMenu()->actions())
            if (a->menu())
                for (QAction* item : a->menu()->actions())
                    if (item->text() == QString::fromStdString(std::filesystem::path(path).filename().string())) return item;
        return nullptr;
    }
    // Clicks 5 pixels right of the section's left edge at mid height, inside the header viewport.
    // sectionViewportPosition places the click inside column's section even if the header is
    // scrolled.
    void ClickHeader(CResultsView* view, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* header = view->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
};

// Subjects in array order, so a sort can be checked against the expected sequence.
std::vector<std::string> Subjects(const MessageArray& records) {
    std::vector<std::string> subjects;
    for (const auto& r : records) subjects.push_back(r.subject);
    return subjects;
}

// Fails the disk sync that follows the write of a copy of "Beta" into one destination: the
// copy reached the file but is not durable.
std::string gDestination;
// Armed by a write of Beta's bytes to gDestination and consumed by the next Sync on that path, so
// exactly one sync fails for each Beta write.
bool gFailNextSync = false;
// File-step hook. Steps on any other path pass. For gDestination, a Write whose pieces contain
// "Subject: Beta" arms the flag, and the following Sync returns false once and disarms it. Writes
// and syncs without an armed flag pass.
bool FailBetaSync(const STR_FILE_STEP& step) {
    if (step.path != gDestination) return true;
    if (step.step == FileStep::Write)
        for (std::string_view piece : step.bytes)
            if (piece.find("Subject: Beta") != std::string_view::npos) gFailNextSync = true;
    if (step.step == FileStep::Sync && gFailNextSync) {
        gFailNextSync = false;
        return false;
    }
    return true;
}

// Counts visible top-level widgets named LumoViewer; the bool adds 0 or 1, so hidden viewer
// windows are not counted.
int CountViewerWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == QLatin1String("LumoViewer") && w->isVisible();
    return n;
}

// First visible viewer window, or nullptr when none is shown. The closing loops below rely on
// closed windows no longer counting as visible.
QWidget* FindViewerWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("LumoViewer") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

// environment is a member, so the isolated directory lasts for the whole run of the slots, while
// each slot builds its own Bench with its own store.
class ResultsListsTest : public QObject {
    Q_OBJECT
    testsupport::TempDir environment;
private Q_SLOTS:
    // Runs once before any slot: MIME handling is initialised and the environment is isolated
    // under the environment directory.
    void initTestCase() {
        EnsureMimeInitialized();
        uitest::IsolateEnvironment(environment.str());
    }

    void listsAreViewsOntoTheArrays() {
        Bench b;
        // Both testers watch their model for the rest of the slot and fail the test through QtTest
        // on any inconsistency caused by the sorts below.
        QAbstractItemModelTester originalsTester(b.lists->OriginalsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester duplicatesTester(b.lists->DuplicatesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The store yields two originals and three duplicates: two duplicates of Alpha and one of
        // Beta.
        QCOMPARE(b.Origs()->model()->rowCount(), 2);
        QCOMPARE(b.Dups()->model()->rowCount(), 3);
        QCOMPARE(b.Dups()->verticalHeader()->defaultSectionSize(), 22);
        QCOMPARE(b.Dups()->rowHeight(0), 22);
        QCOMPARE(b.Dups()->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Date"));
        // Before any sort, row 0's Mailfolder column (1) shows "Archive".
        QCOMPARE(b.Dups()->model()->data(b.Dups()->model()->index(0, 1)).toString(), QStringLiteral("Archive"));
        // Stored widths, shared by both lists; a resize in one list moves the other.
        QCOMPARE(b.Dups()->horizontalHeader()->sectionSize(2), b.app.settings.columnFrom);
        b.Origs()->horizontalHeader()->resizeSection(3, 210);
        QCOMPARE(b.Dups()->horizontalHeader()->sectionSize(3), 210);
        // SaveSettings reports the shared width as columnSubject, so the resize made in the
        // Originals header is the value that gets saved.
        CAppSettings saved;
        b.window.Results()->SaveSettings(saved);
        QCOMPARE(saved.columnSubject, 210);
        // A sort reorders the array itself; the selection stays on the same records.
        b.Dups()->SelectRows({static_cast<size_t>(b.RowOf(b.duplicates, b.store.duplicates[1].id))});
        QVERIFY(b.lists->ExecuteCommand(RESULTS_CMD_SORT_SUBJECT));
        QCOMPARE(Subjects(b.duplicates), (std::vector<std::string>{"Alpha", "Alpha", "Beta"}));
        QCOMPARE(b.Dups()->SelectedRows(), (std::vector<size_t>{2}));
        QVERIFY(b.lists->ExecuteCommand(RESULTS_CMD_SORT_DESCENDING));
        QCOMPARE(Subjects(b.duplicates), (std::vector<std::string>{"Beta", "Alpha", "Alpha"}));
        QCOMPARE(b.Dups()->SelectedRows(), (std::vector<size_t>{0}));
        // The header indicator mirrors the command sort: column 3 (Subject), descending.
        QCOMPARE(b.Dups()->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(b.Dups()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // A command id the lists do not handle returns false.
        QVERIFY(!b.lists->ExecuteCommand(32771));
    }

    void headerClicksAndShortcuts() {
        Bench b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        // Subject twice, then Date: the order flips, then stays.
        b.ClickHeader(b.Origs(), 3);
        // The pair holds the column and the order, 0 ascending and 1 descending, as the header
        // indicators in these tests show.
        QCOMPARE(b.lists->OriginalsSort(), (STR_LIST_SORT{3, 0}));
        QCOMPARE(Subjects(b.originals), (std::vector<std::string>{"Alpha", "Beta"}));
        b.ClickHeader(b.Origs(), 3);
        QCOMPARE(b.lists->OriginalsSort(), (STR_LIST_SORT{3, 1}));
        QCOMPARE(Subjects(b.originals), (std::vector<std::string>{"Beta", "Alpha"}));
        // Clicking a different column keeps the current order, descending. Alpha dated 12 Dec
        // therefore comes before Beta dated 11 Dec.
        b.ClickHeader(b.Origs(), 5);
        QCOMPARE(b.lists->OriginalsSort(), (STR_LIST_SORT{5, 1}));
        QCOMPARE(Subjects(b.originals), (std::vector<std::string>{"Alpha", "Beta"}));  // 12 Dec after 11 Dec
        QCOMPARE(b.Origs()->horizontalHeader()->sortIndicatorSection(), 5);
        // Clicks in Originals leave the Duplicates sort at its initial {0, 0}.
        QCOMPARE(b.lists->DuplicatesSort(), (STR_LIST_SORT{0, 0}));
        // Shift-click in Duplicates: Originals takes the same key and order.
        b.ClickHeader(b.Dups(), 4, Qt::ShiftModifier);
        QCOMPARE(b.lists->DuplicatesSort(), (STR_LIST_SORT{4, 0}));
        QCOMPARE(b.lists->OriginalsSort(), (STR_LIST_SORT{4, 0}));
        QCOMPARE(b.Origs()->horizontalHeader()->sortIndicatorSection(), 4);
        // Ctrl+3: both by From; Duplicates takes the Originals order.
        b.window.OnCommand(cmd::SortDescending);
        b.ClickHeader(b.Dups(), 4);  // Duplicates ascending again
        QCOMPARE(b.lists->DuplicatesSort(), (STR_LIST_SORT{4, 0}));
        // The window must be active for the Ctrl+3 shortcut sent to the Duplicates view to reach
        // the window's command handling.
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QTest::keyClick(b.Dups(), Qt::Key_3, Qt::ControlModifier);
        // Both lists end on column 2 (From), descending. Duplicates gives up its ascending order,
        // and its rows become Cid, Ann, Ann.
        QCOMPARE(b.lists->OriginalsSort(), (STR_LIST_SORT{2, 1}));
        QCOMPARE(b.lists->DuplicatesSort(), (STR_LIST_SORT{2, 1}));
        QCOMPARE(b.Dups()->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(b.Dups()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(Subjects(b.duplicates), (std::vector<std::string>{"Beta", "Alpha", "Alpha"}));  // Cid, Ann, Ann
    }

    void enterAndDoubleClickSelectCorrespondingDuplicates() {
        Bench b;
        // Empty selections: buttons and the Duplicates sub-menu are off.
        QVERIFY(!b.WipeButton()->isEnabled());
        QVERIFY(!b.TransferButton()->isEnabled());
        QVERIFY(!b.ViewButton()->isEnabled());
        QVERIFY(!b.DuplicatesMenu()->menuAction()->isEnabled());
        QVERIFY(!b.OriginalsMenu()->menuAction()->isEnabled());
        // Enter with both originals selected: exactly their duplicates, the last one current.
        b.Origs()->SelectRows({0, 1});
        QVERIFY(b.OriginalsMenu()->menuAction()->isEnabled());
        b.Origs()->setFocus();
        // Return in Originals selects every duplicate of the selected originals: 2 for Alpha plus
        // 1 for Beta gives rows 0 to 2, and the last one becomes current.
        QTest::keyClick(b.Origs(), Qt::Key_Return);
        QCOMPARE(b.Dups()->SelectedRows(), (std::vector<size_t>{0, 1, 2}));
        QCOMPARE(b.Dups()->currentIndex().row(), 2);
        QVERIFY(b.WipeButton()->isEnabled());
        QVERIFY(b.DuplicatesMenu()->menuAction()->isEnabled());
        // A double click on Beta selects only Beta's duplicate.
        const int beta = b.RowOf(b.originals, b.store.originals[1].id);
        // The click makes Beta's cell current before the double click. The double click then
        // replaces the three selected duplicates with Beta's single duplicate.
        b.Origs()->SelectRows({static_cast<size_t>(beta)});
        const QRect cell = b.Origs()->visualRect(b.Origs()->model()->index(beta, 3));
        QTest::mouseClick(b.Origs()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(b.Origs()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(b.Dups()->SelectedRows(),
                 (std::vector<size_t>{static_cast<size_t>(b.RowOf(b.duplicates, b.store.duplicates[1].id))}));
        // Without a selected original nothing changes.
        b.Origs()->clearSelection();
        // With no original selected, the call keeps the one duplicate selected before it.
        b.lists->SelectCorrespondingDuplicates();
        QCOMPARE(b.Dups()->SelectedRows().size(), size_t{1});
    }

    void contextMenusOpenAtCursorOrFirstSelectedRow() {
        Bench b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        QMenu* menu = b.DuplicatesMenu();
        // The keys do nothing without a selected row.
        b.Dups()->setFocus();
        // Shift+F10 with no selected duplicate leaves the menu closed.
        QTest::keyClick(b.Dups(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(!menu->isVisible());
        b.Dups()->SelectRows({1, 2});
        QTest::keyClick(b.Dups(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->isVisible());
        // The menu opens at the top-left corner of the first selected row (row 1, column 0),
        // mapped to global coordinates.
        const QPoint corner = b.Dups()->viewport()->mapToGlobal(b.Dups()->visualRect(b.Dups()->model()->index(1, 0)).topLeft());
        QCOMPARE(menu->pos(), corner);
        QVERIFY(menu->actions().first()->isEnabled());
        menu->hide();
        // The Menu key opens the same menu as Shift+F10.
        QTest::keyClick(b.Dups(), Qt::Key_Menu);
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        // Right click on the Originals list: its sub-menu, disabled without a selection.
        const QPoint at = b.Origs()->visualRect(b.Origs()->model()->index(0, 2)).center();
        // A synthetic mouse context event at the centre of Originals row 0, column 2. The right
        // click itself selects nothing, so the sub-menu's first action stays disabled.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, b.Origs()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(b.Origs()->viewport(), &event);
        QTRY_VERIFY(b.OriginalsMenu()->isVisible());
        QVERIFY(!b.OriginalsMenu()->actions().first()->isEnabled());
        b.OriginalsMenu()->hide();
        // The Transfer button shows itself pressed while the transfer-to menu is open.
        b.TransferButton()->click();
        QTRY_VERIFY(b.TransferToMenu()->isVisible());
        QVERIFY(b.TransferButton()->isDown());
        b.TransferToMenu()->hide();
        QTRY_VERIFY(!b.TransferButton()->isDown());
    }

    void wipeFromTheListStrikesThroughAndChangesOnlyStatusDigits() {
        Bench b;
        const std::string before = testsupport::ReadFile(b.store.archive.path);
        // The archive's summary file exists before the wipe; the wipe removes it.
        QVERIFY(std::filesystem::exists(b.store.archive.summaryPath));
        const int row = b.RowOf(b.duplicates, b.store.duplicates[1].id);  // Beta's duplicate
        b.Dups()->SelectRows({static_cast<size_t>(row)});
        // A single wipe emits DuplicatesChanged once, and a successful wipe raises no report.
        QSignalSpy changed(b.lists, &CResultsLists::DuplicatesChanged);
        QTest::mouseClick(b.WipeButton(), Qt::LeftButton);
        QVERIFY(b.reports.isEmpty());
        QCOMPARE(changed.count(), 1);
        QVERIFY(b.Struck(row));
        for (int r = 0; r < 3; ++r)
            if (r != row) QVERIFY(!b.Struck(r));
        QCOMPARE(b.duplicates[static_cast<size_t>(row)].deleted, uint8_t{1});
        const std::string after = testsupport::ReadFile(b.store.archive.path);
        QCOMPARE(after.size(), before.size());
        const STR_MESSAGE& wiped = b.store.duplicates[1];
        // Position of the 4 status digits: message offset, plus the status header's offset inside
        // the message, plus 18. For example, offset 1000 and statusOffset 40 give byte 1058.
        const size_t digits = static_cast<size_t>(wiped.offset + wiped.statusOffset) + 18;
        size_t differing = 0;
        for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
        QCOMPARE(after.substr(digits, 4), std::string("0009"));
        QCOMPARE(before.substr(digits, 4), std::string("0001"));
        // Only one byte differs: the last digit changes from 1 to 9, and the file keeps its size.
        QCOMPARE(differing, size_t{1});  // "0001" -> "0009"
        QVERIFY(after.substr(0, digits) == before.substr(0, digits));
        QVERIFY(after.substr(digits + 4) == before.substr(digits + 4));
        QVERIFY(!std::filesystem::exists(b.store.archive.summaryPath));
        // The row stays, can be selected again, and the table knows the message is deleted.
        QCOMPARE(b.Dups()->model()->rowCount(), 3);
        for (const auto& m : b.app.messageTable)
            if (m.id == wiped.id) QCOMPARE(m.deleted, uint8_t{1});

        // A record that no longer matches its file is left unmarked; one report names it.
        b.duplicates[0].offset += 1;
        b.Dups()->SelectRows({0, 2});
        b.window.OnCommand(cmd::DuplicatesWipe);
        QCOMPARE(b.reports.size(), 1);
        QVERIFY2(b.reports[0].contains(QStringLiteral("1 of the selected duplicates was not wiped")), qPrintable(b.reports[0]));
        QVERIFY(b.reports[0].contains(QStringLiteral("changed since the scan")));
        QVERIFY(!b.Struck(0));
        QVERIFY(b.Struck(2));
    }

    // Another run wiped Alpha's original after the scan: its listed duplicates are the last
    // copies of Alpha and stay; the report says why.
    void wipeLeavesTheDuplicatesOfAnOriginalThatIsGone() {
        Bench b;
        const STR_MESSAGE& alpha = b.store.originals[0];
        std::string inbox = testsupport::ReadFile(b.store.inbox.path);
        // Writes the same "0009" status digits a wipe produces into Alpha's original in the inbox,
        // so the file no longer matches what the scan saw.
        inbox.replace(static_cast<size_t>(alpha.offset + alpha.statusOffset) + 18, 4, "0009");
        testsupport::WriteFile(b.store.inbox.path, inbox);
        const std::string archive = testsupport::ReadFile(b.store.archive.path);
        std::vector<size_t> rows;
        for (const STR_MESSAGE& d : b.store.duplicates)
            if (d.originalId == alpha.id) rows.push_back(static_cast<size_t>(b.RowOf(b.duplicates, d.id)));
        QCOMPARE(rows.size(), size_t{2});
        b.Dups()->SelectRows(rows);
        QTest::mouseClick(b.WipeButton(), Qt::LeftButton);
        QCOMPARE(b.reports.size(), 1);
        QVERIFY2(b.reports[0].contains(QStringLiteral("its original is no longer as the scan saw it")), qPrintable(b.reports[0]));
        for (size_t row : rows) QVERIFY(!b.Struck(static_cast<int>(row)));
        // Both duplicates stay unmarked and the archive is byte-identical, with one report giving
        // the reason.
        QVERIFY(testsupport::ReadFile(b.store.archive.path) == archive);
    }

    void transferAppendsAndWipesOnlyDurableCopies() {
        Bench b;
        const std::string archiveBefore = testsupport::ReadFile(b.store.archive.path);
        // The hook is set only around the trigger, so only this transfer meets the failing sync on
        // the Kept file.
        gDestination = b.store.kept.path;
        SetFileFaultHook(&FailBetaSync);
        b.Dups()->SelectRows({0, 1, 2});
        // The transfer target is found by the Kept file's name in a transfer-to sub-menu.
        QAction* kept = b.TransferItem(b.store.kept.path);
        QVERIFY(kept);
        kept->trigger();
        SetFileFaultHook(nullptr);

        const int alpha1 = b.RowOf(b.duplicates, b.store.duplicates[0].id);
        const int beta = b.RowOf(b.duplicates, b.store.duplicates[1].id);
        const int alpha2 = b.RowOf(b.duplicates, b.store.duplicates[2].id);
        // The two Alpha duplicates were copied durably and then wiped. Beta's copy failed its
        // sync, so Beta's duplicate stays unmarked.
        QVERIFY(b.Struck(alpha1));
        QVERIFY(b.Struck(alpha2));
        QVERIFY(!b.Struck(beta));
        const std::string keptBytes = testsupport::ReadFile(b.store.kept.path);
        QCOMPARE(std::count(keptBytes.begin(), keptBytes.end(), '\n') > 0, true);
        // Beta's non-durable copy was removed from Kept again, leaving the two Alpha copies.
        QVERIFY(keptBytes.find("Subject: Beta") == std::string::npos);  // cut back
        size_t copies = 0;
        // Each search restarts one byte after the previous hit, so every occurrence of "Subject:
        // Alpha" is counted once.
        for (size_t at = keptBytes.find("Subject: Alpha"); at != std::string::npos; at = keptBytes.find("Subject: Alpha", at + 1))
            ++copies;
        QCOMPARE(copies, size_t{2});
        // Kept starts with a "From - " separator line, and its summary file is absent after the
        // append.
        QVERIFY(keptBytes.rfind("From - ", 0) == 0);
        QVERIFY(!std::filesystem::exists(b.store.kept.summaryPath));
        // Beta's duplicate is untouched in its own mailfolder.
        const std::string archiveAfter = testsupport::ReadFile(b.store.archive.path);
        const STR_MESSAGE& betaRecord = b.store.duplicates[1];
        // Beta's message bytes in the archive, at its recorded offset and size, are unchanged by
        // the failed transfer.
        QVERIFY(archiveAfter.substr(static_cast<size_t>(betaRecord.offset), static_cast<size_t>(betaRecord.size)) ==
                archiveBefore.substr(static_cast<size_t>(betaRecord.offset), static_cast<size_t>(betaRecord.size)));
        // A single report names the failed message by its quoted subject and says it was not
        // transferred.
        QCOMPARE(b.reports.size(), 1);
        QVERIFY2(b.reports[0].contains(QStringLiteral("\"Beta\"")), qPrintable(b.reports[0]));
        QVERIFY(b.reports[0].contains(QStringLiteral("not transferred")));
    }

    void commandsRefuseWhileAScanRuns() {
        Bench b;
        b.Dups()->SelectRows({0, 1, 2});
        QVERIFY(b.WipeButton()->isEnabled());
        // The flag alone does not disable the buttons; UpdateResultsEnabling has to run for them
        // and the menu to follow it.
        b.app.ScanInProgress = true;
        b.window.UpdateResultsEnabling();
        QVERIFY(!b.WipeButton()->isEnabled());
        QVERIFY(!b.ViewButton()->isEnabled());
        QVERIFY(!b.DuplicatesMenu()->menuAction()->isEnabled());
        const std::string archive = testsupport::ReadFile(b.store.archive.path);
        const std::vector<std::string> order = Subjects(b.duplicates);
        // Each command in turn is refused while the scan runs: wipe, transfer, sort and
        // select-corresponding. The archive, the empty Kept file, the row order, the {0, 0} sort
        // and the empty report list all stay as they were.
        b.window.OnCommand(cmd::DuplicatesWipe);
        b.window.Results()->TransferTo(b.store.kept.path);
        b.window.OnCommand(cmd::SortDescending);
        b.Origs()->SelectRows({0});
        b.Dups()->SelectRows({});
        b.lists->SelectCorrespondingDuplicates();
        QVERIFY(b.Dups()->SelectedRows().empty());
        QCOMPARE(testsupport::ReadFile(b.store.archive.path), archive);
        QCOMPARE(testsupport::ReadFile(b.store.kept.path), std::string());
        QCOMPARE(Subjects(b.duplicates), order);
        QCOMPARE(b.lists->DuplicatesSort(), (STR_LIST_SORT{0, 0}));
        QVERIFY(b.reports.isEmpty());
    }

    void viewOpensTheViewerLibrary() {
        Bench b;
        CViewerLoader viewer;
        // Loading from TAVIX_LUMO_DIR must succeed for the View button to open a viewer.
        QVERIFY(viewer.Load(QStringLiteral(TAVIX_LUMO_DIR)));
        b.lists->SetViewer(&viewer, &b.window);
        const int beta = b.RowOf(b.duplicates, b.store.duplicates[1].id);
        b.Dups()->SelectRows({static_cast<size_t>(beta)});
        QTest::mouseClick(b.ViewButton(), Qt::LeftButton);
        QWidget* shown = nullptr;
        // The viewer window may appear only after events are processed, so QTRY polls until
        // FindViewerWindow returns it.
        QTRY_VERIFY((shown = FindViewerWindow()) != nullptr);
        QCOMPARE(shown->windowTitle(), QStringLiteral("Beta"));
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("FieldSubject"))->text(), QStringLiteral("Beta"));
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("FieldFrom"))->text(), QStringLiteral("Cid <cid@example.org>"));
        auto* text = shown->findChild<QTextBrowser*>(QStringLiteral("LumoTextPart"));
        QVERIFY(text);
        QVERIFY(text->toPlainText().contains(QString::fromUtf8(resultsstore::kBetaText)));
        auto* attachments = shown->findChild<QTreeWidget*>(QStringLiteral("LumoAttachments"));
        QVERIFY(attachments);
        // Column 0 of the attachment tree holds the name and column 1 the size, matching the
        // summary label "figures.csv (26 bytes)".
        QCOMPARE(attachments->topLevelItem(0)->text(0), QStringLiteral("figures.csv"));
        QCOMPARE(attachments->topLevelItem(0)->text(1), QStringLiteral("26 bytes"));
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("FieldAttachments"))->text(), QStringLiteral("figures.csv (26 bytes)"));
        // A wiped duplicate can still be viewed; the originals list views too.
        b.window.OnCommand(cmd::DuplicatesWipe);
        b.Origs()->SelectRows({0});
        b.window.OnCommand(cmd::OriginalsView);
        b.window.OnCommand(cmd::DuplicatesView);
        QTRY_COMPARE(CountViewerWindows(), 3);
        // A record that no longer matches its file opens no empty window; the user is told why.
        QVERIFY(b.reports.isEmpty());
        // Row 0's record is made to disagree with the file. Of rows 0 and 1, only row 1 opens (4
        // windows), and one report explains row 0.
        b.duplicates[0].offset += 1;
        b.Dups()->SelectRows({0, 1});
        b.window.OnCommand(cmd::DuplicatesView);
        QTRY_COMPARE(CountViewerWindows(), 4);
        QCOMPARE(b.reports.size(), 1);
        QVERIFY2(b.reports[0].startsWith(QStringLiteral("1 of the selected messages could not be shown:")), qPrintable(b.reports[0]));
        QVERIFY(b.reports[0].contains(QStringLiteral("changed since the scan")));
        // Finish closes every viewer window the library opened.
        viewer.Finish();
        QTRY_VERIFY(FindViewerWindow() == nullptr);
    }

    // A viewer closes with Esc or Ctrl+W and is deleted; more than ten at once only after a question.
    void viewerKeysAndManyWindows() {
        Bench b;
        CViewerLoader viewer;
        QVERIFY(viewer.Load(QStringLiteral(TAVIX_LUMO_DIR)));
        b.lists->SetViewer(&viewer, &b.window);
        // For each key combination, one viewer is opened on row 0 and activated so the key reaches
        // it. The QPointer turns null only once the window is deleted, not merely hidden.
        for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            b.Dups()->SelectRows({0});
            b.window.OnCommand(cmd::DuplicatesView);
            QWidget* shown = nullptr;
            QTRY_VERIFY((shown = FindViewerWindow()) != nullptr);
            QPointer<QWidget> alive(shown);
            shown->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(shown));
            QTest::keyClick(shown, keys.key(), keys.keyboardModifiers());
            QTRY_VERIFY(alive.isNull());  // closed and deleted
        }
        // Eleven rows: the question comes first; "Cancel" opens nothing, "Open All" all of them.
        std::vector<size_t> rows;
        for (size_t i = 0; i < 11; ++i) rows.push_back(i % b.duplicates.size());
        MessageArray many;
        // Eleven records cycle through the three duplicates, i % 3 giving 0, 1, 2, 0, …;
        // RefreshDuplicates makes the view show all 11 rows.
        for (size_t i = 0; i < 11; ++i) many.push_back(b.duplicates[i % b.duplicates.size()]);
        b.duplicates = many;
        b.lists->RefreshDuplicates(false);
        std::vector<size_t> all(11);
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        b.Dups()->SelectRows(all);
        {
            // The recorder answers false, so the one "View Messages?" box is declined and no
            // window opens, even after pending events are processed.
            uitest::InfoBoxRecorder no(false);
            b.window.OnCommand(cmd::DuplicatesView);
            QCOMPARE(no.boxes.size(), size_t(1));
            QCOMPARE(no.boxes[0].caption, std::string("View Messages?"));
            QVERIFY(no.boxes[0].mainText.rfind("Open 11 message windows at once?", 0) == 0);
            QCoreApplication::processEvents();
            QCOMPARE(CountViewerWindows(), 0);
        }
        {
            // Answered true, the same question opens all 11 windows.
            uitest::InfoBoxRecorder yes(true);
            b.window.OnCommand(cmd::DuplicatesView);
            QCOMPARE(yes.boxes.size(), size_t(1));
            QTRY_COMPARE(CountViewerWindows(), 11);
        }
        while (QWidget* w = FindViewerWindow()) w->close();
        // Ten rows open without a question.
        all.resize(10);
        // With exactly ten rows no question is asked, so the question applies only above ten.
        b.Dups()->SelectRows(all);
        uitest::InfoBoxRecorder none(true);
        b.window.OnCommand(cmd::DuplicatesView);
        QVERIFY(none.boxes.empty());
        QTRY_COMPARE(CountViewerWindows(), 10);
        viewer.Finish();
        QTRY_VERIFY(FindViewerWindow() == nullptr);
    }

    void htmlPartsLoadNothingFromOutside() {
        testsupport::TempDir dir;
        const QString image = QString::fromStdString((dir / "secret.png").string());
        QImage pixel(4, 4, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        QVERIFY(pixel.save(image));
        const QString fileUrl = QUrl::fromLocalFile(image).toString();
        const QString raw = QStringLiteral(
            "From - Sat Dec 12 10:00:00 2026\r\nFrom: a@example.org\r\nSubject: Html\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nplain words\r\n"
            "--b\r\nContent-Type: text/html\r\n\r\n<p>rich words</p><img src=\"%1\"><img src=\"http://127.0.0.1:9/x.png\">"
            "<script>document.write('scripted')</script>\r\n--b--\r\n").arg(fileUrl);
        CViewerLoader viewer;
        QVERIFY(viewer.Load(QStringLiteral(TAVIX_LUMO_DIR)));
        QWidget owner;
        // The message is passed straight to the library without a Bench; owner is a local widget.
        viewer.ViewMessage(raw, &owner);
        QWidget* shown = nullptr;
        QTRY_VERIFY((shown = FindViewerWindow()) != nullptr);
        auto* html = shown->findChild<QTextBrowser*>(QStringLiteral("LumoHtmlPart"));
        QVERIFY(html);
        QVERIFY(html->toPlainText().contains(QStringLiteral("rich words")));
        // The script's text never appears, so no script ran.
        QVERIFY(!html->toPlainText().contains(QStringLiteral("scripted")));
        // Neither the viewer's loadResource nor its document's resources return anything for the
        // file or http URLs.
        QVERIFY(html->loadResource(QTextDocument::ImageResource, QUrl(fileUrl)).isNull());
        QVERIFY(html->document()->resource(QTextDocument::ImageResource, QUrl(fileUrl)).isNull());
        QVERIFY(html->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))).isNull());
        QTextBrowser plainBrowser;  // what an ordinary browser would have read
        // A default QTextBrowser does load the same file URL, so the null results above come from
        // the viewer's own browser.
        QVERIFY(!plainBrowser.loadResource(QTextDocument::ImageResource, QUrl(fileUrl)).isNull());
        QVERIFY(shown->findChild<QTextBrowser*>(QStringLiteral("LumoTextPart"))->toPlainText().contains(QStringLiteral("plain words")));
        viewer.Finish();
        QTRY_VERIFY(FindViewerWindow() == nullptr);
    }

    void withoutTheLibraryViewShowsNothing() {
        Bench b;
        testsupport::TempDir empty;
        CViewerLoader viewer;
        // Loading from an empty directory fails, and the loader reports itself unavailable.
        QVERIFY(!viewer.Load(QString::fromStdString(empty.str())));
        QVERIFY(!viewer.Available());
        b.lists->SetViewer(&viewer, &b.window);
        b.Dups()->SelectRows({0});
        const int before = static_cast<int>(QApplication::topLevelWidgets().size());
        QTest::mouseClick(b.ViewButton(), Qt::LeftButton);
        // Clicking View then adds no top-level widget and raises no report.
        QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), before);
        QVERIFY(b.reports.isEmpty());
    }
};

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ResultsListsTest)
#include "ResultsListsTest.moc"
