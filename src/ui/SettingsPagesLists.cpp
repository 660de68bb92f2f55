// The list pages of the settings dialog: Headers and Attachments Comparison, Originals
// Detection Rules and Filters.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/TavixTApp.h"
#include "ui/SettingsPagesLists.h"

namespace {
// With autoDefault off, the button does not become the dialog's default when it takes focus, so
// Enter in a text field does not press it.
QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

// Converts a std::string to a QString using UTF-8.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// selectedRows gives one index per fully selected row; these rows and the row count pass through
// CleanSelection before the page uses them.
template <class View>
std::vector<int> SelectedRowsOf(View* view, int rowCount) {
    std::vector<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
    return CleanSelection(rowCount, rows);
}

// Each row is selected through its column-0 index, and the Rows flag widens it to the whole row,
// giving one range per row. An empty vector leaves the view with no selection.
template <class View>
void SelectRows(View* view, const std::vector<int>& rows) {
    view->clearSelection();
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = view->model()->index(row, 0);
        selection.select(index, index);
    }
    view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first listed row becomes current; NoUpdate keeps the selection as built.
    if (!rows.empty())
        view->selectionModel()->setCurrentIndex(view->model()->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}
}  // namespace

// ---- Headers and Attachments ------------------------------------------------------------

FormCategoryNameList::FormCategoryNameList(NameListKind kind, CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(kind == NameListKind::Headers ? SettingsPageId::Headers : SettingsPageId::Attachments, app, store,
                    parent),
      model(kind) {
    // One class serves both the Headers and Attachments pages; kind picks the page id, the object
    // names and the model's texts.
    const bool headers = kind == NameListKind::Headers;
    // Control ids of the two twins: modes None, Only these, All except these, All; list;
    // field; Add, Update, Remove.
    const int ids[] = {headers ? 1027 : 1034, headers ? 1026 : 1035, headers ? 1025 : 1033, headers ? 1024 : 1032};
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* modeColumn = new QVBoxLayout;
    modeColumn->addWidget(new QLabel(Text(model.Heading()), this));
    modes = new QButtonGroup(this);
    // Each radio's button id is its index, so idClicked maps straight back to
    // kCompareModes[button]; kCompareModes needs at least four entries.
    for (int button = 0; button < 4; ++button) {  // the button's id is its place in kCompareModes
        auto* radio = new QRadioButton(Text(CompareModeText(kCompareModes[button])), this);
        radio->setObjectName(QStringLiteral("control%1").arg(ids[button]));
        modes->addButton(radio, button);
        modeColumn->addWidget(radio);
    }
    modeColumn->addStretch(1);
    top->addLayout(modeColumn);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("control%1").arg(headers ? 1021 : 1022));
    list->setColumnCount(1);
    list->setHeaderLabels({Text(model.ColumnTitle())});
    // No root decoration, so the one-column tree looks like a flat list.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setStretchLastSection(true);
    top->addWidget(list, 1);
    layout->addLayout(top, 1);

    auto* edit = new QHBoxLayout;
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("control%1").arg(headers ? 1031 : 1040));
    edit->addWidget(field, 1);
    addButton = Button("Add", headers ? "control1028" : "control1036", this);
    updateButton = Button("Update", headers ? "control1029" : "control1037", this);
    removeButton = Button("Remove", headers ? "control1030" : "control1038", this);
    edit->addWidget(addButton);
    edit->addWidget(updateButton);
    edit->addWidget(removeButton);
    layout->addLayout(edit);

    // The model is loaded before the signals are connected, so showing it runs no handlers.
    model.Load(app);
    ShowModel();
    connect(modes, &QButtonGroup::idClicked, this, [this](int button) {
        // Choosing a mode can enable or disable the list, which is why enabling is recomputed.
        model.mode = kCompareModes[button];
        UpdateEnabling();
    });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const std::vector<int> rows = SelectedRows();
        // Only a single selected row copies its name into the field for editing; a larger
        // selection leaves the field as it is.
        if (rows.size() == 1) field->setText(Text(model.names[static_cast<size_t>(rows.front())]));
        UpdateEnabling();
    });
    connect(addButton, &QPushButton::clicked, this, &FormCategoryNameList::AddName);
    connect(updateButton, &QPushButton::clicked, this, &FormCategoryNameList::UpdateName);
    connect(removeButton, &QPushButton::clicked, this, &FormCategoryNameList::RemoveName);
    WatchControls();
}

std::vector<int> FormCategoryNameList::SelectedRows() const {
    return SelectedRowsOf(list, static_cast<int>(model.names.size()));
}

void FormCategoryNameList::ShowModel() {
    // Blocking the list's signals keeps clear() from running the selection handler on a half-built
    // list, so enabling is recomputed explicitly at the end.
    QSignalBlocker block(list);
    list->clear();
    for (const std::string& name : model.names) list->addTopLevelItem(new QTreeWidgetItem(QStringList{Text(name)}));
    // Only the radio whose mode matches is checked; if none matches, the radios keep their current
    // state.
    for (int button = 0; button < 4; ++button)
        if (kCompareModes[button] == model.mode) modes->button(button)->setChecked(true);
    UpdateEnabling();
}

void FormCategoryNameList::UpdateEnabling() {
    list->setEnabled(CNameListPage::ListEnabled(model.mode));
    // Update and Remove depend on the count of selected rows; Add is always enabled.
    const bool one = CNameListPage::UpdateRemoveEnabled(static_cast<int>(SelectedRows().size()));
    updateButton->setEnabled(one);
    removeButton->setEnabled(one);
}

void FormCategoryNameList::AddName() {
    // A negative row means the model refused the name; otherwise the field text is appended as a
    // new item and scrolled to at the returned row.
    const int row = model.Add(field->text().toStdString());
    if (row < 0) return;
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{field->text()}));
    list->scrollToItem(list->topLevelItem(row));
    UpdateEnabling();
}

void FormCategoryNameList::UpdateName() {
    const std::vector<int> rows = SelectedRows();
    // Does nothing unless exactly one row is selected and the model accepts the new text.
    if (rows.size() != 1 || !model.Update(rows.front(), field->text().toStdString())) return;
    list->topLevelItem(rows.front())->setText(0, field->text());
}

void FormCategoryNameList::RemoveName() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || !model.Remove(rows.front())) return;
    // takeTopLevelItem only detaches the item, so it is deleted here.
    delete list->takeTopLevelItem(rows.front());
    // Clearing the selection also runs the selection handler, and UpdateEnabling follows to
    // disable Update and Remove.
    list->clearSelection();
    UpdateEnabling();
}

// Writes through the model with both the app and the settings store.
bool FormCategoryNameList::ApplyValues() { return model.Apply(app, store); }

void FormCategoryNameList::ResetValues() {
    // ShowModel redraws the list and the mode radios from the reset model.
    model.Reset();
    ShowModel();
}

// ---- Originals Detection Rules ----------------------------------------------------------

FormCategoryODR::FormCategoryODR(CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(SettingsPageId::ODR, app, store, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Include here mailfolders that contain the originals:"), this));
    auto* row = new QHBoxLayout;
    // The list order is the priority order that the Increase and Decrease buttons change.
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("control1047"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIconSize(QSize(20, 20));
    list->setUniformItemSizes(true);
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    upButton = Button("Increase Priority", "control1049", this);
    downButton = Button("Decrease Priority", "control1050", this);
    removeButton = Button("Remove", "control1048", this);
    buttons->addWidget(upButton);
    buttons->addWidget(downButton);
    buttons->addSpacing(12);
    buttons->addWidget(removeButton);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);

    model.Load(app);
    // The list starts with no selection.
    ShowModel({});
    connect(list, &QListWidget::itemSelectionChanged, this, &FormCategoryODR::UpdateEnabling);
    connect(upButton, &QPushButton::clicked, this, [this] {
        // MoveRowsUp reorders model.entries in place and returns whether anything moved, the new
        // selection and the row to scroll to; an unmoved selection is left alone.
        const STR_ROW_MOVE move = MoveRowsUp(model.entries, SelectedRows());
        if (!move.moved) return;
        ShowModel(move.selection);
        list->scrollToItem(list->item(move.scrollTo));
    });
    connect(downButton, &QPushButton::clicked, this, [this] {
        const STR_ROW_MOVE move = MoveRowsDown(model.entries, SelectedRows());
        if (!move.moved) return;
        ShowModel(move.selection);
        list->scrollToItem(list->item(move.scrollTo));
    });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        // After a removal the list is redrawn with nothing selected.
        if (RemoveRows(model.entries, SelectedRows())) ShowModel({});
    });
    WatchControls();
}

std::vector<int> FormCategoryODR::SelectedRows() const {
    return SelectedRowsOf(list, static_cast<int>(model.entries.size()));
}

void FormCategoryODR::ShowModel(const std::vector<int>& selection) {
    {
        // The blocker lives in an inner block, so it is gone before UpdateEnabling runs; while it
        // lives, the clear and reselect emit no selection signals.
        QSignalBlocker block(list);
        list->clear();
        // Static, so the icon is loaded once and shared by every redraw and every instance.
        static const QIcon mailfolderIcon(QStringLiteral(":/settings/mailfolder.svg"));
        for (const STR_MAILFOLDER& node : model.entries) {
            auto* item = new QListWidgetItem(mailfolderIcon, Text(CPrioritizedPage::RowText(node)), list);
            // The row shows RowText, and the tooltip gives the full path.
            item->setToolTip(Text(node.path));
        }
        SelectRows(list, selection);
    }
    UpdateEnabling();
}

void FormCategoryODR::UpdateEnabling() {
    // Up, Down and Remove each depend on the row count and the selected rows through
    // RowButtonsEnabled.
    const STR_ROW_BUTTONS buttons = RowButtonsEnabled(static_cast<int>(model.entries.size()), SelectedRows());
    upButton->setEnabled(buttons.up);
    downButton->setEnabled(buttons.down);
    removeButton->setEnabled(buttons.remove);
}

// Applies through the model with the app only; the settings store is not passed.
bool FormCategoryODR::ApplyValues() { return model.Apply(app); }

// ---- Filters ----------------------------------------------------------------------------

FormCategoryFilters::FormCategoryFilters(CTavixTApp& app, SettingsStore& store, QWidget* parent)
    : CSettingsPage(SettingsPageId::Filters, app, store, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* matchRow = new QHBoxLayout;
    filtering = new QCheckBox(QStringLiteral("Compare only messages that match"), this);
    filtering->setObjectName(QStringLiteral("control1065"));
    anyButton = new QRadioButton(QStringLiteral("any"), this);
    anyButton->setObjectName(QStringLiteral("control1063"));
    allButton = new QRadioButton(QStringLiteral("all"), this);
    allButton->setObjectName(QStringLiteral("control1062"));
    matchRow->addWidget(filtering);
    matchRow->addWidget(anyButton);
    matchRow->addWidget(allButton);
    matchRow->addStretch(1);
    layout->addLayout(matchRow);

    auto* listRow = new QHBoxLayout;
    // Fixed 20-pixel rows and stretched, headerless columns; rows are selected whole and cells
    // cannot be edited in place.
    list = new QTableWidget(0, kFilterColumnCount, this);
    list->setObjectName(QStringLiteral("control1052"));
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    listRow->addWidget(list, 1);
    auto* listButtons = new QVBoxLayout;
    upButton = Button("Move Up", "control1053", this);
    downButton = Button("Move Down", "control1054", this);
    editButton = Button("Edit", "control1061", this);
    deleteButton = Button("Delete", "control1055", this);
    listButtons->addWidget(upButton);
    listButtons->addWidget(downButton);
    listButtons->addSpacing(12);
    listButtons->addWidget(editButton);
    listButtons->addWidget(deleteButton);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    auto* newFilter = new QGroupBox(QStringLiteral("New Filter"), this);
    auto* grid = new QGridLayout(newFilter);
    criterion = new QComboBox(newFilter);
    criterion->setObjectName(QStringLiteral("control1056"));
    for (const std::string& name : FilterCriterionTexts()) criterion->addItem(Text(name));
    option = new QComboBox(newFilter);
    option->setObjectName(QStringLiteral("control1057"));
    matchCase = new QCheckBox(QStringLiteral("A>a"), newFilter);
    matchCase->setObjectName(QStringLiteral("control1059"));
    matchCase->setToolTip(QStringLiteral("Match case"));
    text = new QLineEdit(newFilter);
    text->setObjectName(QStringLiteral("control1058"));
    // The date field starts at today's date.
    date = new QDateEdit(QDate::currentDate(), newFilter);
    date->setObjectName(QStringLiteral("control1060"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    addButton = Button("Add", "control1014", newFilter);
    updateButton = Button("Update", "control1013", newFilter);
    grid->addWidget(criterion, 0, 0);
    grid->addWidget(option, 0, 1);
    grid->addWidget(matchCase, 0, 2);
    grid->addWidget(text, 1, 0, 1, 3);
    grid->addWidget(date, 1, 0, 1, 3);  // the same place as the text field
    grid->addWidget(addButton, 0, 3);
    grid->addWidget(updateButton, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(newFilter);

    model.Load(app);
    // MatchControls turns the stored match setting into the checkbox state, the any/all choice and
    // whether the radios are enabled.
    const STR_MATCH_CONTROLS match = MatchControls(model.match);
    filtering->setChecked(match.filtering);
    (match.all ? allButton : anyButton)->setChecked(true);
    anyButton->setEnabled(match.radiosEnabled);
    allButton->setEnabled(match.radiosEnabled);
    // The option list and the date or text field must fit a criterion before anything can be
    // added.
    FillOptions(FILTER_FROM);
    ShowModel({}, -1);

    connect(criterion, &QComboBox::currentIndexChanged, this, &FormCategoryFilters::FillOptions);
    connect(filtering, &QCheckBox::clicked, this, &FormCategoryFilters::FilteringClicked);
    // The two radios are auto-exclusive, so a change to either one toggles anyButton, and this one
    // connection catches both.
    connect(anyButton, &QRadioButton::toggled, this,
            [this] { model.match = MatchFromControls(filtering->isChecked(), allButton->isChecked()); });
    connect(list, &QTableWidget::itemSelectionChanged, this, &FormCategoryFilters::UpdateEnabling);
    // Add and Update both go to ShowEdit, which redraws only when the model accepted the edit.
    connect(addButton, &QPushButton::clicked, this, [this] { ShowEdit(model.Add(Fields())); });
    connect(updateButton, &QPushButton::clicked, this, [this] { ShowEdit(model.Update(Fields(), SelectedRows())); });
    connect(upButton, &QPushButton::clicked, this, &FormCategoryFilters::MoveUp);
    connect(downButton, &QPushButton::clicked, this, &FormCategoryFilters::MoveDown);
    connect(editButton, &QPushButton::clicked, this, &FormCategoryFilters::EditFilter);
    connect(deleteButton, &QPushButton::clicked, this, &FormCategoryFilters::DeleteFilters);
    WatchControls();
}

std::vector<int> FormCategoryFilters::SelectedRows() const {
    return SelectedRowsOf(list, static_cast<int>(model.filters.size()));
}

void FormCategoryFilters::FillOptions(int chosen) {
    // The option box's signals are blocked while it is refilled, and the first option is chosen.
    QSignalBlocker block(option);
    option->clear();
    for (const std::string& name : FilterOptionTexts(chosen)) option->addItem(Text(name));
    option->setCurrentIndex(0);
    const bool usesDate = FilterUsesDate(chosen);
    // Date criteria show the date field; the others show the text field and the match-case box in
    // the same grid cell.
    date->setVisible(usesDate);
    text->setVisible(!usesDate);
    matchCase->setVisible(!usesDate);
}

void FormCategoryFilters::ShowModel(const std::vector<int>& selection, int scrollTo) {
    {
        QSignalBlocker block(list);
        // setRowCount adds or drops rows to match the model, and every cell is then recreated.
        list->setRowCount(static_cast<int>(model.filters.size()));
        // Rows are greyed while filtering is off: the list is kept but not used.
        const QBrush brush = filtering->isChecked() ? palette().brush(QPalette::Text) : QBrush(QColor(192, 192, 192));
        for (int row = 0; row < list->rowCount(); ++row) {
            for (int column = 0; column < kFilterColumnCount; ++column) {
                auto* item = new QTableWidgetItem(Text(FilterCellText(model.filters[static_cast<size_t>(row)], column)));
                item->setForeground(brush);
                list->setItem(row, column, item);
            }
        }
        SelectRows(list, selection);
    }
    // Scrolls only for a row that exists, so -1 means no scrolling.
    if (scrollTo >= 0 && scrollTo < list->rowCount()) list->scrollToItem(list->item(scrollTo, 0));
    UpdateEnabling();
}

void FormCategoryFilters::UpdateEnabling() {
    // Edit, Update, Delete, Move Up and Move Down each depend on the filter count and the selected
    // rows.
    const STR_FILTER_BUTTONS buttons =
        CFiltersPage::ButtonsEnabled(static_cast<int>(model.filters.size()), SelectedRows());
    editButton->setEnabled(buttons.edit);
    updateButton->setEnabled(buttons.update);
    deleteButton->setEnabled(buttons.remove);
    upButton->setEnabled(buttons.up);
    downButton->setEnabled(buttons.down);
}

STR_FILTER_FIELDS FormCategoryFilters::Fields() const {
    // Reads every control, both the text and the date, whichever of them is visible.
    STR_FILTER_FIELDS fields;
    fields.criterion = criterion->currentIndex();
    fields.option = option->currentIndex();
    fields.text = text->text().toStdString();
    fields.year = date->date().year();
    fields.month = date->date().month();
    fields.day = date->date().day();
    fields.matchCase = matchCase->isChecked() ? 1 : 0;
    return fields;
}

void FormCategoryFilters::ShowEdit(const STR_FILTER_EDIT& edit) {
    // A refused edit leaves the list and the selection as they were.
    if (edit.outcome == FilterEdit::Refused) return;
    // Otherwise the edited row is selected and scrolled into view.
    ShowModel({edit.row}, edit.row);
}

void FormCategoryFilters::MoveUp() {
    const STR_ROW_MOVE move = MoveRowsUp(model.filters, SelectedRows());
    // Redraws only when rows actually moved, keeping the moved rows selected.
    if (move.moved) ShowModel(move.selection, move.scrollTo);
}

void FormCategoryFilters::MoveDown() {
    const STR_ROW_MOVE move = MoveRowsDown(model.filters, SelectedRows());
    if (move.moved) ShowModel(move.selection, move.scrollTo);
}

void FormCategoryFilters::EditFilter() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    // Loading starts from the current control values, and only the first selected filter is
    // loaded.
    STR_FILTER_FIELDS fields = Fields();
    LoadFilterIntoFields(model.filters[static_cast<size_t>(rows.front())], fields);
    // A criterion outside the combo's range leaves every control unchanged.
    if (fields.criterion < 0 || fields.criterion >= criterion->count()) return;
    criterion->setCurrentIndex(fields.criterion);
    // setCurrentIndex refills the options only when the index actually changes, so FillOptions is
    // called again to be sure they match the criterion.
    FillOptions(fields.criterion);
    // The stored option is chosen only if it exists in the refilled list.
    if (fields.option >= 0 && fields.option < option->count()) option->setCurrentIndex(fields.option);
    // Only the visible field is filled; the hidden one keeps its value.
    if (FilterUsesDate(fields.criterion)) date->setDate(QDate(fields.year, fields.month, fields.day));
    else text->setText(Text(fields.text));
}

void FormCategoryFilters::DeleteFilters() {
    // After a deletion the table is redrawn with nothing selected and no scrolling.
    if (RemoveRows(model.filters, SelectedRows())) ShowModel({}, -1);
}

void FormCategoryFilters::FilteringClicked() {
    const bool on = filtering->isChecked();
    anyButton->setEnabled(on);
    allButton->setEnabled(on);
    // The radios follow the checkbox, and the match setting is recomputed from the checkbox and
    // the radios.
    model.match = MatchFromControls(on, allButton->isChecked());
    // Redraws with the same selection so the rows change colour between grey and normal text.
    ShowModel(SelectedRows(), -1);
}

// Writes the filters and match setting through the model with the app and the settings store.
bool FormCategoryFilters::ApplyValues() { return model.Apply(app, store); }
