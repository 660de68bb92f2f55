// The settings dialog on the offscreen platform: every page loads from the application
// object, follows its enabling rules, resets, and applies through the settings store and
// the data files, so that tavixt-cli then reads what the dialog wrote.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "core/TavixTApp.h"
#include "generators/DemoProfile.h"
#include "storage/AppState.h"
#include "storage/SettingsStore.h"
#include "thunderbird/MailfolderTree.h"
#include "ui/FormSettings.h"
#include "ui/SettingsPages.h"
#include "ui/SettingsPagesLists.h"

namespace {
// A data folder and an XDG configuration folder of their own, the store chosen as the
// programs choose it, and the settings and lists loaded as at start-up.
struct Session {
    // Declared first because the two path members below are initialized from it, and members are
    // initialized in declaration order.
    testsupport::TempDir dir;
    // Handed both to SetUpStorage and to the command-line runs, so the dialog and the separate
    // process work on the same files.
    std::string dataDir = (dir / "data").string();
    std::string configDir = (dir / "config").string();
    CTavixTApp app;
    SettingsStore store;

    Session() {
        // The variable is set before SetUpStorage so that storage, and later the autostart entry
        // the schedule test checks, land in this session's config folder; overwrite flag 1
        // replaces a value an earlier Session in the same process left behind.
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        SetUpStorage(app, store, dataDir);
        // Loads settings and lists as start-up does, so a first-start session holds the five
        // default headers while no list file exists on disk yet.
        LoadApplicationState(app, store);
    }
    // Joins by plain string concatenation with the folder SetUpStorage chose, adding no separator
    // of its own.
    std::string DataFile(const char* name) const { return app.dataFolder + name; }
    // What tavixt-cli prints for the setting.
    QString Cli(const char* section, const char* key) const {
        // Runs in its own process, so the answer reflects what reached the store, not the
        // in-memory copy; trimmed drops the trailing newline of the printed value.
        const auto r = testsupport::RunCli({"--data-dir", dataDir, "settings", "get", section, key});
        return QString::fromStdString(r.out).trimmed();
    }
    // Reads everything back into a second application object from the same data folder, then
    // copies only settings and the four lists into app, so other state such as profiles stays as
    // the test set it.
    void Reload() {
        CTavixTApp fresh;
        SettingsStore freshStore;
        SetUpStorage(fresh, freshStore, dataDir);
        LoadSettingsAndLists(fresh, freshStore);
        app.settings = fresh.settings;
        app.headerNames = fresh.headerNames;
        app.attachmentNames = fresh.attachmentNames;
        app.filters = fresh.filters;
        app.prioritizedMailfolders = fresh.prioritizedMailfolders;
    }
};

// Finds a control by object name "control<id>" and by type together; the type matters because
// numbers repeat across pages, e.g. 1025 is a radio button on the headers tab and a check box on
// the Misc page.
template <class T>
T* Control(QWidget* dialog, int id) {
    T* control = dialog->findChild<T*>(QStringLiteral("control%1").arg(id));
    // qFatal aborts the run, so a renamed or retyped control fails at once instead of
    // dereferencing null later.
    if (!control) qFatal("control %d missing", id);
    return control;
}

// Apply 1018, Reset 1021, OK 1016, Cancel 1014 (the pages use some of these numbers too).
QPushButton* DialogButton(QWidget* dialog, int id) {
    // The separate "dialogButton" prefix keeps these apart from page controls sharing the number,
    // such as the filter page's control1014 versus Cancel.
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("dialogButton%1").arg(id));
    if (!button) qFatal("dialog button %d missing", id);
    return button;
}

// Check boxes and radio buttons react only on their indicator and text: click the indicator.
void Click(QWidget* widget) {
    const bool indicator = qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget);
    // The indicator point is 8 pixels in from the left edge at mid height; any other widget gets
    // its centre, e.g. a page background so the click hits no control.
    QTest::mouseClick(widget, Qt::LeftButton, {}, indicator ? QPoint(8, widget->height() / 2) : widget->rect().center());
}

// Reads the file unchanged, so comparisons see the CRLF line endings the list writers produce.
QString Bytes(const std::string& path) { return QString::fromStdString(testsupport::ReadFile(path)); }

void SelectRows(QAbstractItemView* view, std::initializer_list<int> rows) {
    // Clearing first makes the selection exactly the given rows, e.g. {3} after {0, 1} leaves one
    // row selected.
    view->clearSelection();
    // Selects through the selection model, the same path user clicks take, so the dialog's button
    // enabling reacts as it would to the user.
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensAtTheRequestedOrStoredCategory();
    void clickWithoutChangeEnablesApplyAndWritesTheSameValues();
    void generalPage();
    void headersPage();
    void attachmentsPage();
    void originalsDetectionRulesPage();
    void filtersPage();
    void schedulePageWritesTheAutostartEntry();
    void miscPageCouplesMailfoldersAndAccounts();
    void cancelKeepsPagesAppliedBefore();
    void onlyOkAndCancelClose();
};

void SettingsDialogTest::opensAtTheRequestedOrStoredCategory() {
    Session s;
    {
        // Category 3 opens the schedule page directly; argument 6 below means the stored category
        // is used instead.
        FormSettings dialog(s.app, s.store, 3);
        QCOMPARE(dialog.CurrentCategory(), 3);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings - Scan on Schedule"));
        QVERIFY(!dialog.ApplyButton()->isEnabled());
        // Row 2 of the category list switches the page and the title together.
        Control<QListWidget>(&dialog, 1017)->setCurrentRow(2);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings - Filters"));
        Click(DialogButton(&dialog, 1016));  // OK stores the category shown
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // The separate process sees 2 only because OK wrote the category through the store.
    QCOMPARE(s.Cli("Settings", "LastCategory"), QStringLiteral("2"));
    QCOMPARE(s.app.settings.lastCategory, 2);
    {
        // The stored 2 from the OK above decides the page, not the argument 6.
        FormSettings dialog(s.app, s.store, 6);  // "Category..."
        QCOMPARE(dialog.CurrentCategory(), 2);
        QCOMPARE(Control<QListWidget>(&dialog, 1017)->currentRow(), 2);
        auto* list = Control<QListWidget>(&dialog, 1017);
        QCOMPARE(list->toolTip(), QStringLiteral("User settings categories"));
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->item(1)->text(), QStringLiteral("Originals Detection Rules"));
        // Each of the five rows must give a non-null 32 by 32 pixmap.
        for (int row = 0; row < list->count(); ++row)  // the icons load (resource and SVG reader present)
            QVERIFY(!list->item(row)->icon().pixmap(32, 32).isNull());
    }
    // With 9 not among the five rows, the dialog falls back to category 0 and its first tab.
    s.app.settings.lastCategory = 9;  // a stored value outside the categories
    FormSettings dialog(s.app, s.store, 6);
    QCOMPARE(dialog.CurrentCategory(), 0);
    QCOMPARE(Control<QTabWidget>(&dialog, 1020)->currentIndex(), 0);
    QCOMPARE(Control<QTabWidget>(&dialog, 1020)->tabText(2), QStringLiteral("Attachments Comparison"));
    QCOMPARE(DialogButton(&dialog, 1018)->toolTip(), QStringLiteral("Apply commited changes for this category"));
}

void SettingsDialogTest::clickWithoutChangeEnablesApplyAndWritesTheSameValues() {
    Session s;
    FormSettings dialog(s.app, s.store, 4);
    dialog.show();
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    // The click lands on the Misc page background, yet Apply becomes enabled without any value
    // changing.
    QTest::mouseClick(dialog.Page(SettingsPageId::Misc), Qt::LeftButton);  // on the page, not a control
    QVERIFY(dialog.ApplyButton()->isEnabled());
    // -7 is a fallback no real setting uses, so getting it back means the key is absent from the
    // store.
    QCOMPARE(s.store.ReadInt("Performance", "ScanningSpeed", -7), -7);  // nothing stored yet
    Click(dialog.ApplyButton());
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    // Applying writes the unchanged values: they are now in the store, not just defaults.
    QCOMPARE(s.store.ReadInt("Performance", "ScanningSpeed", -7), 2);
    // CrossAccounts 1 likewise comes from an untouched check box and is now stored.
    QCOMPARE(s.store.ReadInt("Comparison", "CrossAccounts", -7), 1);
    // Switching to a clean category disables Apply; a key press in a page enables it.
    Control<QListWidget>(&dialog, 1017)->setCurrentRow(3);
    // Row 3 is the schedule page, untouched, so Apply is disabled again.
    QVERIFY(!dialog.ApplyButton()->isEnabled());
    // Tab on the Monday box (1068) counts as a key press in the page even though it changes
    // nothing.
    QTest::keyClick(Control<QCheckBox>(&dialog, 1068), Qt::Key_Tab);
    QVERIFY(dialog.ApplyButton()->isEnabled());
}

void SettingsDialogTest::generalPage() {
    Session s;
    // Non-default values set before the dialog is built must appear in it: 1041 checked and radio
    // 1044 chosen.
    s.app.settings.trimTextLeading = 1;
    s.app.settings.lightAlternative = LightAlternative::CompareSizesAndHeaders;
    FormSettings dialog(s.app, s.store, 0);
    dialog.show();
    QVERIFY(Control<QCheckBox>(&dialog, 1041)->isChecked());
    QVERIFY(!Control<QCheckBox>(&dialog, 1042)->isChecked());
    QVERIFY(Control<QRadioButton>(&dialog, 1044)->isChecked());

    Click(DialogButton(&dialog, 1021));  // Reset
    // Reset puts defaults into the controls only: 1041 cleared, radio 1043 chosen and Apply
    // enabled, while app.settings still holds 1.
    QVERIFY(!Control<QCheckBox>(&dialog, 1041)->isChecked());
    QVERIFY(Control<QRadioButton>(&dialog, 1043)->isChecked());
    QVERIFY(dialog.ApplyButton()->isEnabled());
    QCOMPARE(s.app.settings.trimTextLeading, 1);  // nothing applied yet

    // Checking 1042 and applying gives leading 0, trailing 1 and LightAlternative 0 from the reset
    // radio, both in memory and in the store.
    Click(Control<QCheckBox>(&dialog, 1042));
    Click(dialog.ApplyButton());
    QCOMPARE(s.app.settings.trimTextLeading, 0);
    QCOMPARE(s.app.settings.trimTextTrailing, 1);
    QCOMPARE(s.Cli("Comparison", "TrimTextLeading"), QStringLiteral("0"));
    QCOMPARE(s.Cli("Comparison", "TrimTextTrailing"), QStringLiteral("1"));
    QCOMPARE(s.Cli("Comparison", "LightAlternative"), QStringLiteral("0"));
}

void SettingsDialogTest::headersPage() {
    Session s;
    // A first-start session has no Headers.lst yet; the five names come from defaults.
    QVERIFY(!std::filesystem::exists(s.DataFile("Headers.lst")));
    QCOMPARE(s.app.headerNames.size(), size_t(5));  // the list of a first start
    FormSettings dialog(s.app, s.store, 0);
    dialog.show();
    Control<QTabWidget>(&dialog, 1020)->setCurrentIndex(1);
    auto* list = Control<QTreeWidget>(&dialog, 1021);
    auto* field = Control<QLineEdit>(&dialog, 1031);
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Header Title"));
    QVERIFY(Control<QRadioButton>(&dialog, 1026)->isChecked());

    field->setText(QStringLiteral("subject"));  // "Subject" is listed
    // Add (1028) compares without case, so "subject" matches the listed "Subject" and the count
    // stays 5.
    Click(Control<QPushButton>(&dialog, 1028));
    QCOMPARE(list->topLevelItemCount(), 5);
    field->setText(QStringLiteral("X-Mailer"));
    // A new name is appended at the end, giving 6 rows.
    Click(Control<QPushButton>(&dialog, 1028));
    QCOMPARE(list->topLevelItemCount(), 6);

    // Update and Remove need exactly one selected entry.
    QVERIFY(!Control<QPushButton>(&dialog, 1029)->isEnabled());
    // Two selected rows leave Remove disabled; exactly one row enables both Update and Remove.
    SelectRows(list, {0, 1});
    QVERIFY(!Control<QPushButton>(&dialog, 1030)->isEnabled());
    SelectRows(list, {3});  // "CC"
    QVERIFY(Control<QPushButton>(&dialog, 1029)->isEnabled());
    QVERIFY(Control<QPushButton>(&dialog, 1030)->isEnabled());
    // Removing row 3 drops "CC", back to 5 rows.
    Click(Control<QPushButton>(&dialog, 1030));
    QCOMPARE(list->topLevelItemCount(), 5);

    // "None" and "All" disable the list, the others enable it.
    Click(Control<QRadioButton>(&dialog, 1024));
    // Radio 1024 disables the list; radio 1025 enables it again and is the choice applied below.
    QVERIFY(!list->isEnabled());
    Click(Control<QRadioButton>(&dialog, 1025));
    QVERIFY(list->isEnabled());

    // Apply writes the rows in order with CRLF endings, the four kept defaults then X-Mailer;
    // CompareHeaders 2 follows radio 1025.
    Click(dialog.ApplyButton());
    QCOMPARE(Bytes(s.DataFile("Headers.lst")), QStringLiteral("From\r\nSubject\r\nTo\r\nDate\r\nX-Mailer\r\n"));
    QCOMPARE(s.Cli("Comparison", "CompareHeaders"), QStringLiteral("2"));
    // Five names in memory as well: four defaults without CC plus X-Mailer.
    QCOMPARE(s.app.headerNames.size(), size_t(5));

    // Reset brings the five usual headers and "Only these:" back, into the controls only.
    Click(DialogButton(&dialog, 1021));
    QVERIFY(Control<QRadioButton>(&dialog, 1026)->isChecked());
    // CC reappears at row 3 in the tree, while the store still holds the applied 2 because Reset
    // writes nothing.
    QCOMPARE(list->topLevelItem(3)->text(0), QStringLiteral("CC"));
    QCOMPARE(s.Cli("Comparison", "CompareHeaders"), QStringLiteral("2"));
}

void SettingsDialogTest::attachmentsPage() {
    Session s;
    // One listed attachment name and OnlyListed, which the page shows as radio 1035.
    s.app.attachmentNames = {"invoice.pdf"};
    s.app.settings.compareAttachments = NameSelection::OnlyListed;
    FormSettings dialog(s.app, s.store, 0);
    dialog.show();
    Control<QTabWidget>(&dialog, 1020)->setCurrentIndex(2);
    auto* list = Control<QTreeWidget>(&dialog, 1022);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Full Name"));
    QVERIFY(Control<QRadioButton>(&dialog, 1035)->isChecked());
    Control<QLineEdit>(&dialog, 1040)->setText(QStringLiteral("Report.XLSX"));
    Click(Control<QPushButton>(&dialog, 1036));
    Control<QLineEdit>(&dialog, 1040)->setText(QStringLiteral("report.xlsx"));
    // The second spelling differs only in case and is rejected, so only the first typed form is
    // kept: 2 rows.
    Click(Control<QPushButton>(&dialog, 1036));
    QCOMPARE(list->topLevelItemCount(), 2);
    Click(DialogButton(&dialog, 1021));  // Reset: "All", the list kept
    QVERIFY(Control<QRadioButton>(&dialog, 1032)->isChecked());
    // Radio 1032 disables the list but keeps both of its rows.
    QVERIFY(!list->isEnabled());
    QCOMPARE(list->topLevelItemCount(), 2);
    Click(dialog.ApplyButton());
    // Both names are written although the list was disabled; CompareAttachments gets 3 from radio
    // 1032.
    QCOMPARE(Bytes(s.DataFile("Attachments.lst")), QStringLiteral("invoice.pdf\r\nReport.XLSX\r\n"));
    QCOMPARE(s.Cli("Comparison", "CompareAttachments"), QStringLiteral("3"));
    // Reloading from disk returns the names in file order with their typed case.
    s.Reload();
    QCOMPARE(s.app.attachmentNames, (std::vector<std::string>{"invoice.pdf", "Report.XLSX"}));
}

void SettingsDialogTest::originalsDetectionRulesPage() {
    Session s;
    gen::DemoProfileInfo demo;
    // Builds a demo profile on disk and loads its mailfolder tree, so the dialog can tell real
    // mailfolders from a missing path and an account.
    QVERIFY(gen::WriteDemoProfile((s.dir / "demo").string(), &demo));
    s.app.profiles = {demo.profileDir};
    CMailfolderTree tree(s.app);
    tree.ReloadMailfolderTree(true);
    QVERIFY(demo.mailfolders.size() >= 3);
    const std::string a = demo.mailfolders[0], b = demo.mailfolders[1], c = demo.mailfolders[2];
    // Five entries: a, a path with no mailfolder behind it, b, the Local Folders account itself,
    // then c.
    s.app.prioritizedMailfolders = {a, demo.profileDir + "Mail/Local Folders/Gone", b, demo.localFolders, c};

    FormSettings dialog(s.app, s.store, 1);
    dialog.show();
    auto* list = Control<QListWidget>(&dialog, 1047);
    auto* up = Control<QPushButton>(&dialog, 1049);
    auto* down = Control<QPushButton>(&dialog, 1050);
    auto* remove = Control<QPushButton>(&dialog, 1048);
    QCOMPARE(list->count(), 3);  // a path without a mailfolder and an account are dropped
    // With nothing selected, Up, Down and Remove are all disabled.
    QVERIFY(!up->isEnabled() && !down->isEnabled() && !remove->isEnabled());
    SelectRows(list, {0});
    QVERIFY(!up->isEnabled());  // the top row cannot rise
    QVERIFY(down->isEnabled() && remove->isEnabled());
    // Rows 1 and 2 (b and c) are selected: Up is enabled, Down disabled because the last row is
    // included.
    SelectRows(list, {1, 2});
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());  // the bottom row is selected
    // Moving both up gives b, c, a; the two rows stay selected and, now at the top, disable Up.
    Click(up);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
    QVERIFY(list->item(0)->isSelected() && list->item(1)->isSelected());
    QVERIFY(!up->isEnabled());
    QCOMPARE(s.app.prioritizedMailfolders.size(), size_t(5));  // not applied yet

    Click(dialog.ApplyButton());
    // Apply replaces the application's list with the three shown rows, dropping the two unresolved
    // entries, and writes them with CRLF endings.
    QCOMPARE(s.app.prioritizedMailfolders, (std::vector<std::string>{b, c, a}));
    QCOMPARE(Bytes(s.DataFile("MailfoldersPrioritized.lst")),
             QString::fromStdString(b + "\r\n" + c + "\r\n" + a + "\r\n"));
    SelectRows(list, {1});
    // Removing row 1 leaves two rows and no selection; this change is not applied.
    Click(remove);
    QCOMPARE(list->count(), 2);
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
}

void SettingsDialogTest::filtersPage() {
    Session s;
    // One From/contains filter with filtering Off, so the page opens with its rows grey.
    s.app.filters = {{FILTER_FROM, FILTER_CONTAINS, 0, "news@shop.example", ""}};
    s.app.settings.filterMatch = FilterMatch::Off;
    FormSettings dialog(s.app, s.store, 2);
    // The spy is attached before any click so that it counts the signal Apply sends.
    QSignalSpy announced(&dialog, &FormSettings::filtersApplied);
    dialog.show();
    auto* list = Control<QTableWidget>(&dialog, 1052);
    auto* filtering = Control<QCheckBox>(&dialog, 1065);
    auto* any = Control<QRadioButton>(&dialog, 1063);
    auto* all = Control<QRadioButton>(&dialog, 1062);
    auto* criterion = Control<QComboBox>(&dialog, 1056);
    auto* option = Control<QComboBox>(&dialog, 1057);
    auto* text = Control<QLineEdit>(&dialog, 1058);
    auto* date = Control<QDateEdit>(&dialog, 1060);
    auto* matchCase = Control<QCheckBox>(&dialog, 1059);
    auto* add = Control<QPushButton>(&dialog, 1014);

    // Match 0: filtering off, "any" chosen, both disabled, rows grey.
    QVERIFY(!filtering->isChecked());
    QVERIFY(any->isChecked() && !any->isEnabled() && !all->isEnabled());
    // Grey 192, 192, 192 marks rows while filtering is off.
    QCOMPARE(list->item(0, 0)->foreground().color(), QColor(192, 192, 192));
    QCOMPARE(list->item(0, 2)->text(), QStringLiteral("news@shop.example"));
    QCOMPARE(criterion->currentText(), QStringLiteral("From"));
    // A text criterion such as From offers six options and keeps the date picker hidden.
    QCOMPARE(option->count(), 6);
    QVERIFY(!date->isVisibleTo(&dialog) && text->isVisibleTo(&dialog));

    // Checking 1065 enables both radios and restores the row colour; choosing "all" next is what
    // stores Match 2.
    Click(filtering);
    QVERIFY(any->isEnabled() && all->isEnabled());
    QVERIFY(list->item(0, 0)->foreground().color() != QColor(192, 192, 192));
    Click(all);

    // The equal entry is selected instead of being added twice.
    text->setText(QStringLiteral("news@shop.example"));
    // Same criterion, option, text and case as row 0, so Add selects row 0 instead of adding a
    // second copy.
    Click(add);
    QCOMPARE(list->rowCount(), 1);
    QVERIFY(list->item(0, 0)->isSelected());
    Click(matchCase);  // with "A>a" it is another filter
    Click(add);
    QCOMPARE(list->rowCount(), 2);
    // A case-sensitive entry is marked by the " [A>a]" suffix in the text column.
    QCOMPARE(list->item(1, 2)->text(), QStringLiteral("news@shop.example [A>a]"));
    text->clear();
    Click(add);  // an empty text adds nothing
    QCOMPARE(list->rowCount(), 2);

    // Date: option list and picker follow the criterion.
    criterion->setCurrentIndex(FILTER_DATE);
    // The date criterion offers four options, shows the picker and hides the text field and the
    // match-case box.
    QCOMPARE(option->count(), 4);
    QCOMPARE(option->itemText(2), QStringLiteral("is before"));
    QVERIFY(date->isVisibleTo(&dialog) && !text->isVisibleTo(&dialog) && !matchCase->isVisibleTo(&dialog));
    option->setCurrentIndex(FILTER_DATE_BEFORE);
    date->setDate(QDate(2026, 3, 1));
    Click(add);
    QCOMPARE(list->rowCount(), 3);
    // The date is shown as year-month-day.
    QCOMPARE(list->item(2, 2)->text(), QStringLiteral("2026-03-01"));

    // Move, Edit and Update on the selection.
    SelectRows(list, {2});
    // Row 2 is the last, so Up (1053) is enabled and Down (1054) disabled; Up then puts the date
    // filter at row 1.
    QVERIFY(Control<QPushButton>(&dialog, 1053)->isEnabled());
    QVERIFY(!Control<QPushButton>(&dialog, 1054)->isEnabled());
    Click(Control<QPushButton>(&dialog, 1053));
    QCOMPARE(list->item(1, 0)->text(), QStringLiteral("Date"));
    SelectRows(list, {0});
    Click(Control<QPushButton>(&dialog, 1061));  // Edit
    // Edit loads row 0 back into the criterion and text fields.
    QCOMPARE(criterion->currentIndex(), int(FILTER_FROM));
    QCOMPARE(text->text(), QStringLiteral("news@shop.example"));
    text->setText(QStringLiteral("offers@shop.example"));
    Click(Control<QPushButton>(&dialog, 1013));  // Update
    // Update rewrites row 0 in place rather than adding a row.
    QCOMPARE(list->item(0, 2)->text(), QStringLiteral("offers@shop.example [A>a]"));
    QCOMPARE(s.app.filters.size(), size_t(1));  // the application's list waits for Apply

    Click(dialog.ApplyButton());
    // Apply emits filtersApplied once, stores Match 2 and hands all three rows to the application.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(s.Cli("Filters", "Match"), QStringLiteral("2"));
    QCOMPARE(s.app.filters.size(), size_t(3));
    const QString xml = Bytes(s.DataFile("Filters.xml"));
    // Either spacing before "/>" is accepted, as XML writers differ there.
    QVERIFY(xml.contains(QStringLiteral("<filter Criteria=\"0\" ConjunctionOption=\"0\" TextField=\"offers@shop.example\" MatchCase=\"1\" Date=\"\" />")) ||
            xml.contains(QStringLiteral("<filter Criteria=\"0\" ConjunctionOption=\"0\" TextField=\"offers@shop.example\" MatchCase=\"1\" Date=\"\"/>")));
    // Rows are saved in table order: the updated From filter, the date filter, then the
    // case-sensitive one, the only entry still holding the first address, so the date comes first.
    QVERIFY(xml.indexOf(QStringLiteral("2026-03-01")) < xml.indexOf(QStringLiteral("news@shop.example")));
    s.Reload();
    QCOMPARE(s.app.filters.size(), size_t(3));
    // After reloading from disk, index 1 is the date filter with its option kept.
    QCOMPARE(s.app.filters[1].Date, std::string("2026-03-01"));
    QCOMPARE(s.app.filters[1].ConjunctionOption, int(FILTER_DATE_BEFORE));
}

void SettingsDialogTest::schedulePageWritesTheAutostartEntry() {
    Session s;
    // The autostart entry lives under the XDG config folder that Session set.
    const std::string entry = s.configDir + "/autostart/Tavix.desktop";
    {
        FormSettings dialog(s.app, s.store, 3);
        dialog.show();
        auto* page = static_cast<FormCategorySOS*>(dialog.Page(SettingsPageId::Schedule));
        // A path with a space checks that Exec quotes it.
        page->SetExecutablePath("/opt/Tavix Programs/tavixt");
        // 1075 is the box the store reports as WindowsStartup.
        Click(Control<QCheckBox>(&dialog, 1075));
        Click(Control<QCheckBox>(&dialog, 1068));  // Monday
        Click(Control<QCheckBox>(&dialog, 1074));  // Sunday
        // Nothing is written to the autostart folder before OK.
        QVERIFY(!std::filesystem::exists(entry));
        Click(DialogButton(&dialog, 1016));  // OK
    }
    // Exec runs the quoted path with /WinStart, the switch the start-up check needs before it
    // scans.
    QVERIFY(testsupport::ReadFile(entry).find("\nExec=\"/opt/Tavix Programs/tavixt\" /WinStart\n") != std::string::npos);
    QVERIFY(testsupport::ReadFile(entry).find("\nName=Tavix\n") != std::string::npos);
    QCOMPARE(s.Cli("Schedule", "WindowsStartup"), QStringLiteral("1"));
    QCOMPARE(s.Cli("Schedule", "Monday"), QStringLiteral("1"));
    QCOMPARE(s.Cli("Schedule", "Tuesday"), QStringLiteral("0"));
    QCOMPARE(s.Cli("Schedule", "Sunday"), QStringLiteral("1"));
    {
        FormSettings dialog(s.app, s.store, 3);  // the entry runs the real executable by default
        dialog.show();
        QVERIFY(Control<QCheckBox>(&dialog, 1075)->isChecked());
        QVERIFY(Control<QCheckBox>(&dialog, 1074)->isChecked());
        Click(DialogButton(&dialog, 1021));  // Reset clears all eight boxes
        QVERIFY(!Control<QCheckBox>(&dialog, 1075)->isChecked());
        QVERIFY(!Control<QCheckBox>(&dialog, 1068)->isChecked());
        // Applying with the switch off deletes the entry and writes 0 for the switch and every
        // day.
        Click(dialog.ApplyButton());
    }
    QVERIFY(!std::filesystem::exists(entry));
    QCOMPARE(s.Cli("Schedule", "WindowsStartup"), QStringLiteral("0"));
    QCOMPARE(s.Cli("Schedule", "Monday"), QStringLiteral("0"));
}

void SettingsDialogTest::miscPageCouplesMailfoldersAndAccounts() {
    Session s;
    FormSettings dialog(s.app, s.store, 4);
    dialog.show();
    // 1025 governs 1024: unchecking it unchecks and disables 1024, rechecking it only enables 1024
    // again.
    auto* mailfolders = Control<QCheckBox>(&dialog, 1025);
    auto* accounts = Control<QCheckBox>(&dialog, 1024);
    auto* speed = Control<QSlider>(&dialog, 1067);
    QVERIFY(mailfolders->isChecked() && accounts->isChecked() && accounts->isEnabled());
    // Speed 2 is the value a first start loads.
    QCOMPARE(speed->value(), 2);

    Click(mailfolders);
    QVERIFY(!mailfolders->isChecked() && !accounts->isChecked() && !accounts->isEnabled());
    Click(mailfolders);
    QVERIFY(accounts->isEnabled());
    QVERIFY(!accounts->isChecked());  // stays as it was
    // The third click unchecks mailfolders again, so both cross options are stored as 0.
    Click(mailfolders);
    Click(dialog.ApplyButton());
    QCOMPARE(s.Cli("Comparison", "CrossMailfolders"), QStringLiteral("0"));
    QCOMPARE(s.Cli("Comparison", "CrossAccounts"), QStringLiteral("0"));
    // Read straight from the store as well as through the separate process.
    QCOMPARE(s.store.ReadInt("Comparison", "CrossAccounts", -1), 0);

    // Reset: Snail and no mork-files, in the controls only until applied.
    Click(DialogButton(&dialog, 1021));
    // Reset sets speed 1, clears 1028, checks 1023 and rechecks both cross options, while the
    // store still holds what the first Apply wrote.
    QCOMPARE(speed->value(), 1);
    QVERIFY(!Control<QCheckBox>(&dialog, 1028)->isChecked());
    QVERIFY(Control<QCheckBox>(&dialog, 1023)->isChecked());
    QVERIFY(mailfolders->isChecked() && accounts->isChecked() && accounts->isEnabled());
    QCOMPARE(s.Cli("Performance", "ScanningSpeed"), QStringLiteral("2"));
    QCOMPARE(s.Cli("Performance", "UseMorkFiles"), QStringLiteral("1"));
    // Applying after raising speed to 4 stores the reset values plus speed 4 and recomputes the
    // application's throttle from it.
    speed->setValue(4);
    Click(dialog.ApplyButton());
    QCOMPARE(s.Cli("Performance", "ScanningSpeed"), QStringLiteral("4"));
    QCOMPARE(s.Cli("Performance", "UseMorkFiles"), QStringLiteral("0"));
    QCOMPARE(s.Cli("Comparison", "CrossAccounts"), QStringLiteral("1"));
    QCOMPARE(s.app.scanThrottle, DeriveScanThrottle(4));
}

void SettingsDialogTest::cancelKeepsPagesAppliedBefore() {
    Session s;
    // Starting with no filters makes an unapplied Add detectable.
    s.app.filters = {};
    FormSettings dialog(s.app, s.store, 4);
    dialog.show();
    Click(Control<QCheckBox>(&dialog, 1026));  // Play the sound
    Click(dialog.ApplyButton());
    Click(Control<QCheckBox>(&dialog, 1027));  // Show Info-Box, not applied
    // The switch to Filters carries an unapplied Misc change; the added filter only shows as a
    // table row.
    Control<QListWidget>(&dialog, 1017)->setCurrentRow(2);
    Control<QLineEdit>(&dialog, 1058)->setText(QStringLiteral("x"));
    Click(Control<QPushButton>(&dialog, 1014));  // Add a filter, not applied
    QCOMPARE(Control<QTableWidget>(&dialog, 1052)->rowCount(), 1);
    Click(DialogButton(&dialog, 1014));  // Cancel
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Cancel keeps the earlier Apply (PlaySound 1) but drops the unapplied Info-Box change and the
    // filter.
    QCOMPARE(s.Cli("Notifications", "PlaySound"), QStringLiteral("1"));
    QCOMPARE(s.Cli("Notifications", "ShowScanSummary"), QStringLiteral("0"));
    QCOMPARE(s.app.settings.showScanSummary, 0);
    QVERIFY(s.app.filters.empty());  // the cancelled filter is not used by the next scan
    QVERIFY(!std::filesystem::exists(s.DataFile("Filters.xml")));
    QCOMPARE(s.Cli("Settings", "LastCategory"), QStringLiteral("0"));  // only OK stores it
}

void SettingsDialogTest::onlyOkAndCancelClose() {
    Session s;
    FormSettings dialog(s.app, s.store, 0);
    dialog.show();
    // No close button is offered; Escape and Return are ignored as well.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.close());  // a close request (Alt+F4) is ignored
    QVERIFY(dialog.isVisible());
    // Enter in a field stays in the field.
    Control<QTabWidget>(&dialog, 1020)->setCurrentIndex(1);
    auto* field = Control<QLineEdit>(&dialog, 1031);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Reply-To"));
    // Return in the header field neither closes the dialog nor changes the application's list.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(s.app.headerNames.size(), size_t(5));
}

int main(int argc, char** argv) {
    // Offscreen is chosen only when the caller has not set a platform, so the tests run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SettingsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsDialogTest.moc"
