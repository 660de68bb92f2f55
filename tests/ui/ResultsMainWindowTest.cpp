// The result lists inside the main window on the demo profile: a scan fills them, the
// window's Results menu, result buttons and keys reach them, and closing stores their layout.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "UiTestSupport.h"
#include "frontend/CommandTable.h"
#include "frontend/MainWindowLayout.h"
#include "storage/SettingsStore.h"
#include "ui/FormMain.h"
#include "ui/ResultsModel.h"
#include "ui/ResultsView.h"

using namespace uitest;

class ResultsMainWindowTest : public QObject {
    Q_OBJECT
    testsupport::TempDir temp;

    std::unique_ptr<Program> Start() {
        static int n = 0;
        const std::string root = temp.str() + "/demo" + std::to_string(++n);
        MakeDemoWithData(root);
        auto program = std::make_unique<Program>(root + "/data");
        program->window->show();
        return program;
    }
    static CResultsView* List(FormMain& w, MainChild child) { return qobject_cast<CResultsView*>(w.Child(child)); }
    static bool Struck(CResultsView* view, int row) {
        return view->model()->data(view->model()->index(row, 0), Qt::FontRole).value<QFont>().strikeOut();
    }

private Q_SLOTS:
    void initTestCase() { IsolateEnvironment(temp.str()); }

    void scanFillsTheListsAndTheWindowRoutesTheirCommands() {
        auto p = Start();
        InfoBoxRecorder boxes;
        FormMain& w = *p->window;
        CResultsView* originals = List(w, CHILD_ORIGINALS_LIST);
        CResultsView* duplicates = List(w, CHILD_DUPLICATES_LIST);
        QVERIFY(originals && duplicates);
        // Before a scan: empty lists, everything off.
        QCOMPARE(duplicates->model()->rowCount(), 0);
        QVERIFY(!w.Child(CHILD_WIPE_BUTTON)->isEnabled());
        QVERIFY(!w.Action(cmd::DuplicatesWipe)->isEnabled());

        w.OnCommand(cmd::ScanForDuplicates);
        const MessageArray& dups = w.Driver().duplicates;
        QVERIFY(dups.size() >= 2);
        QCOMPARE(originals->model()->rowCount(), static_cast<int>(w.Driver().originals.size()));
        QCOMPARE(duplicates->model()->rowCount(), static_cast<int>(dups.size()));
        QCOMPARE(duplicates->rowHeight(0), 22);
        QVERIFY(!w.Child(CHILD_WIPE_BUTTON)->isEnabled());

        // Enter in the Originals list selects the duplicates of the selected originals and
        // the window's buttons and Duplicates menu follow the selection.
        originals->SelectRows({0});
        QVERIFY(w.Action(cmd::SelectCorrespondingDuplicates)->isEnabled());
        originals->setFocus();
        QTest::keyClick(originals, Qt::Key_Return);
        const std::vector<size_t> selected = duplicates->SelectedRows();
        QVERIFY(!selected.empty());
        for (size_t row : selected) QCOMPARE(dups[row].originalId, w.Driver().originals[0].id);
        QVERIFY(w.Child(CHILD_WIPE_BUTTON)->isEnabled());
        QVERIFY(w.Action(cmd::DuplicatesWipe)->isEnabled());
        QVERIFY(w.Popup("results.duplicates")->menuAction()->isEnabled());

        // The window's Wipe button wipes them: struck through, marked, no box.
        const std::string path = dups[selected[0]].mailfolder->path;
        const auto sizeBefore = std::filesystem::file_size(path);
        QTest::mouseClick(qobject_cast<QToolButton*>(w.Child(CHILD_WIPE_BUTTON)), Qt::LeftButton);
        for (size_t row : duplicates->SelectedRows()) {
            QVERIFY(Struck(duplicates, static_cast<int>(row)));
            QCOMPARE(dups[row].deleted, uint8_t{1});
        }
        QCOMPARE(std::filesystem::file_size(path), sizeBefore);
        QVERIFY(boxes.boxes.empty());
        // Only wiped rows are selected now: Wipe is off, Transfer and View stay on; the
        // status panes tell what was done and the counts as they are now.
        QVERIFY(!w.Child(CHILD_WIPE_BUTTON)->isEnabled());
        QVERIFY(!w.Action(cmd::DuplicatesWipe)->isEnabled());
        QVERIFY(w.Child(CHILD_VIEW_BUTTON)->isEnabled());
        QVERIFY(w.Child(CHILD_TRANSFER_BUTTON)->isEnabled());
        const QString n = QString::number(selected.size());
        QCOMPARE(w.StatusPane(112)->text(),
                 QStringLiteral("Wiped %1 of %1 selected duplicate%2.").arg(n, selected.size() == 1 ? QString() : QStringLiteral("s")));
        QCOMPARE(w.StatusPane(113)->text(), QStringLiteral("%1 Original(s). %2 Duplicate(s). %3 wiped.")
                                                .arg(w.Driver().originals.size()).arg(dups.size()).arg(selected.size()));
        // A wiped row beside a live one: Wipe is on again.
        std::vector<size_t> mixed = selected;
        for (size_t row = 0; row < dups.size(); ++row)
            if (dups[row].deleted == 0) {
                mixed.push_back(row);
                break;
            }
        duplicates->SelectRows(mixed);
        QVERIFY(w.Child(CHILD_WIPE_BUTTON)->isEnabled());
        duplicates->SelectRows(selected);

        // The context menu of a list is the window's Results sub-menu.
        duplicates->setFocus();
        QTest::keyClick(duplicates, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(w.Popup("results.duplicates")->isVisible());
        w.Popup("results.duplicates")->hide();

        // Ctrl+3 through the window: both lists by From, checked in the Sort by menu.
        w.OnCommand(cmd::SortFrom);
        QCOMPARE(duplicates->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(originals->horizontalHeader()->sortIndicatorSection(), 2);
        QVERIFY(w.Action(cmd::SortFrom)->isChecked());
        QVERIFY(!w.Action(cmd::SortAccount)->isChecked());
        w.OnCommand(cmd::SortDescending);
        QVERIFY(w.Action(cmd::SortDescending)->isChecked());

        // Closing stores the sort settings and the column widths of the Duplicates list.
        duplicates->horizontalHeader()->resizeSection(3, 233);
        w.close();
        QCOMPARE(p->store.ReadInt("Duplicates", "SortKey", -1), 2);
        QCOMPARE(p->store.ReadInt("Originals", "SortOrder", -1), 1);
        QCOMPARE(p->store.ReadInt("ColumnWidths", "Subject", -1), 233);
    }

    // Results/Duplicates/Why? explains the one selected duplicate against its original with
    // the scan's own rules: the demo's duplicates are explained as duplicates.
    void whyExplainsTheSelectedDuplicate() {
        auto p = Start();
        InfoBoxRecorder boxes;
        FormMain& w = *p->window;
        CResultsView* duplicates = List(w, CHILD_DUPLICATES_LIST);
        w.OnCommand(cmd::ScanForDuplicates);
        QVERIFY(!w.Action(cmd::DuplicatesWhy)->isEnabled());
        duplicates->SelectRows({0, 1});
        QVERIFY(!w.Action(cmd::DuplicatesWhy)->isEnabled());  // one duplicate at a time
        for (int row = 0; row < duplicates->model()->rowCount(); ++row) {
            duplicates->SelectRows({static_cast<size_t>(row)});
            QVERIFY(w.Action(cmd::DuplicatesWhy)->isEnabled());
            const size_t before = boxes.requests.size();
            w.OnCommand(cmd::DuplicatesWhy);
            QCOMPARE(boxes.requests.size(), before + 1);
            const STR_INFO_REQUEST& box = boxes.requests.back();
            QCOMPARE(box.caption, std::string("Why?"));
            QVERIFY2(box.text.rfind("Verdict: duplicates", 0) == 0, box.text.c_str());
            QVERIFY(box.extraText.find("Comparison method: Standard") != std::string::npos);
        }
    }
};

QTEST_MAIN(ResultsMainWindowTest)
#include "ResultsMainWindowTest.moc"
