#include "ui/ResultsPane.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "actions/MessageActions.h"
#include "core/TavixTApp.h"
#include "frontend/ResultsActions.h"
#include "ui/ResultsModel.h"
#include "ui/ResultsReport.h"
#include "ui/ResultsView.h"
#include "ui/ViewerLoader.h"

namespace {

constexpr int kHeadingHeight = 20;

QFont TahomaPixels(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont TahomaPoints(int points) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    return font;
}

QLabel* MakeHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFixedHeight(kHeadingHeight);
    heading->setFont(TahomaPixels(13, true));
    return heading;
}

QToolButton* MakeResultButton(const QString& objectName, const QString& text, const QString& tooltip,
                              QStyle::StandardPixmap icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFixedSize(96, 48);
    button->setFont(TahomaPixels(13));
    return button;
}

QAction* MakeCommand(QMenu* menu, const QString& text, int32_t command) {
    QAction* action = menu->addAction(text);
    action->setData(command);
    return action;
}

}  // namespace

CResultsPane::CResultsPane(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent)
    : QWidget(parent), app(app), originals(originals), duplicates(duplicates) {
    setObjectName(QStringLiteral("ResultsPane"));
    originalsModel = new CResultsModel(originals, this);
    duplicatesModel = new CResultsModel(duplicates, this);
    const QFont listFont = TahomaPixels(13);
    originalsModel->SetFonts(listFont);
    duplicatesModel->SetFonts(listFont);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ResultsSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(4);

    auto* top = new QWidget(splitter);
    top->setMinimumHeight(50);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    originalsHeading = MakeHeading(QStringLiteral("Originals"), top);
    originalsHeading->setObjectName(QStringLiteral("OriginalsHeading"));
    originalsView = new CResultsView(top);
    originalsView->setObjectName(QStringLiteral("OriginalsList"));
    originalsView->setToolTip(QStringLiteral("Originals"));
    topLayout->addWidget(originalsHeading);
    topLayout->addWidget(originalsView);

    auto* bottom = new QWidget(splitter);
    bottom->setMinimumHeight(250);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    duplicatesHeading = MakeHeading(QStringLiteral("Duplicates"), bottom);
    duplicatesHeading->setObjectName(QStringLiteral("DuplicatesHeading"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 3);
    buttons->setSpacing(3);
    wipeButton = MakeResultButton(QStringLiteral("WipeButton"), QStringLiteral("Wipe"),
                                  QStringLiteral("Permanently delete selected duplicates"), QStyle::SP_TrashIcon, bottom);
    transferButton = MakeResultButton(QStringLiteral("TransferButton"), QStringLiteral("Transfer"),
                                      QStringLiteral("Transfer selected duplicates to another mailfolder"),
                                      QStyle::SP_ArrowForward, bottom);
    viewButton = MakeResultButton(QStringLiteral("ViewButton"), QStringLiteral("View"),
                                  QStringLiteral("View selected duplicates"), QStyle::SP_FileDialogContentsView, bottom);
    buttons->addWidget(wipeButton);
    buttons->addWidget(transferButton);
    buttons->addStretch(1);
    buttons->addWidget(viewButton);
    duplicatesView = new CResultsView(bottom);
    duplicatesView->setObjectName(QStringLiteral("DuplicatesList"));
    duplicatesView->setToolTip(QStringLiteral("Duplicates"));
    bottomLayout->addWidget(duplicatesHeading);
    bottomLayout->addLayout(buttons);
    bottomLayout->addWidget(duplicatesView);

    splitter->addWidget(top);
    splitter->addWidget(bottom);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Duplicates first, then Originals, as the window sets them up.
    for (auto [view, model] : {std::pair{duplicatesView, duplicatesModel}, std::pair{originalsView, originalsModel}}) {
        view->setModel(model);
        view->setFont(listFont);
        view->horizontalHeader()->setFont(TahomaPoints(11));
    }
    BuildMenus();

    connect(originalsView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(false, column); });
    connect(duplicatesView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(true, column); });
    connect(originalsView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(false, column, width); });
    connect(duplicatesView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(true, column, width); });
    connect(originalsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateEnabling(); });
    connect(duplicatesView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateEnabling(); });
    connect(originalsView, &CResultsView::EnterPressed, this, [this] { SelectCorrespondingDuplicates(); });
    connect(originalsView, &QAbstractItemView::doubleClicked, this, [this] { SelectCorrespondingDuplicates(); });
    connect(originalsView, &CResultsView::ContextMenuAt, this, [this](const QPoint& at) { ContextMenu(false, at); });
    connect(duplicatesView, &CResultsView::ContextMenuAt, this, [this](const QPoint& at) { ContextMenu(true, at); });
    connect(wipeButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_WIPE); });
    connect(transferButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_TRANSFER); });
    connect(viewButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_VIEW_DUPLICATES); });

    LoadLayout(app.settings);
    UpdateEnabling();
}

CResultsPane::~CResultsPane() = default;

void CResultsPane::BuildMenus() {
    originalsMenu = new QMenu(QStringLiteral("Originals"), this);
    originalsMenu->setObjectName(QStringLiteral("ResultsOriginalsMenu"));
    MakeCommand(originalsMenu, QStringLiteral("&Select Corresponding Duplicates\tEnter"), RESULTS_CMD_SELECT_CORRESPONDING);
    MakeCommand(originalsMenu, QStringLiteral("&View"), RESULTS_CMD_VIEW_ORIGINALS);

    duplicatesMenu = new QMenu(QStringLiteral("Duplicates"), this);
    duplicatesMenu->setObjectName(QStringLiteral("ResultsDuplicatesMenu"));
    MakeCommand(duplicatesMenu, QStringLiteral("&Wipe"), RESULTS_CMD_WIPE);
    transferToMenu = new QMenu(QStringLiteral("&Transfer to"), this);
    transferToMenu->setObjectName(QStringLiteral("ResultsTransferToMenu"));
    duplicatesMenu->addMenu(transferToMenu);
    duplicatesMenu->addSeparator();
    MakeCommand(duplicatesMenu, QStringLiteral("&View"), RESULTS_CMD_VIEW_DUPLICATES);

    sortMenu = new QMenu(QStringLiteral("Sort by"), this);
    sortMenu->setObjectName(QStringLiteral("ResultsSortMenu"));
    for (int key = 0; key < kResultsColumnCount; ++key) {
        const std::string_view name = ResultsColumnName(key);
        QAction* action = MakeCommand(sortMenu, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                      kSortKeyCommands[key]);
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + key)));
    }
    sortMenu->addSeparator();
    MakeCommand(sortMenu, QStringLiteral("Ascending"), RESULTS_CMD_SORT_ASCENDING);
    MakeCommand(sortMenu, QStringLiteral("Descending"), RESULTS_CMD_SORT_DESCENDING);
    // The shortcuts work wherever the pane's window is active.
    addActions(sortMenu->actions());

    for (QMenu* menu : {originalsMenu, duplicatesMenu, sortMenu})
        for (QAction* action : menu->actions())
            if (action->data().isValid())
                connect(action, &QAction::triggered, this, [this, action] { ExecuteCommand(action->data().toInt()); });
}

QAction* CResultsPane::ActionFor(int32_t command) const {
    for (QMenu* menu : {originalsMenu, duplicatesMenu, sortMenu})
        for (QAction* action : menu->actions())
            if (action->data().isValid() && action->data().toInt() == command) return action;
    return nullptr;
}

void CResultsPane::AddTransferItems(QMenu* menu, const STR_MENU_ENTRY& entry) {
    for (const STR_MENU_ENTRY& child : entry.children) {
        const QString text = QString::fromStdString(child.text);
        if (child.kind == MENU_ITEM_POPUP) {
            AddTransferItems(menu->addMenu(text), child);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(child.commandNumber);
        const std::string path = child.path;
        connect(action, &QAction::triggered, this, [this, path] { TransferSelectedDuplicates(path); });
    }
}

void CResultsPane::SetTransferToMenu(const STR_MENU_ENTRY& menu) {
    transferToMenu->clear();
    AddTransferItems(transferToMenu, menu);
}

void CResultsPane::SetViewer(const CViewerLoader* loader, QWidget* owner) {
    viewer = loader;
    viewerOwner = owner;
}

void CResultsPane::SetThunderbirdCheck(std::function<bool()> check) { thunderbirdRunning = std::move(check); }

void CResultsPane::LoadLayout(const CAppSettings& settings) {
    const int widths[kResultsColumnCount] = {settings.columnAccount, settings.columnMailfolder, settings.columnFrom,
                                             settings.columnSubject, settings.columnTo,         settings.columnDate};
    mirroringWidths = true;
    for (CResultsView* view : {duplicatesView, originalsView})
        for (int column = 0; column < kResultsColumnCount; ++column)
            view->horizontalHeader()->resizeSection(column, std::max(widths[column], 10));
    mirroringWidths = false;
    duplicatesSort = ValidListSort(settings.duplicatesSortKey, settings.duplicatesSortOrder);
    originalsSort = ValidListSort(settings.originalsSortKey, settings.originalsSortOrder);
    duplicatesView->ShowSort(duplicatesSort);
    originalsView->ShowSort(originalsSort);
}

void CResultsPane::SaveLayout(CAppSettings& settings) const {
    const QHeaderView* header = duplicatesView->horizontalHeader();
    settings.columnAccount = header->sectionSize(RESULTS_COLUMN_ACCOUNT);
    settings.columnMailfolder = header->sectionSize(RESULTS_COLUMN_MAILFOLDER);
    settings.columnFrom = header->sectionSize(RESULTS_COLUMN_FROM);
    settings.columnSubject = header->sectionSize(RESULTS_COLUMN_SUBJECT);
    settings.columnTo = header->sectionSize(RESULTS_COLUMN_TO);
    settings.columnDate = header->sectionSize(RESULTS_COLUMN_DATE);
    settings.duplicatesSortKey = duplicatesSort.key;
    settings.duplicatesSortOrder = duplicatesSort.order;
    settings.originalsSortKey = originalsSort.key;
    settings.originalsSortOrder = originalsSort.order;
}

void CResultsPane::ColumnResized(bool inDuplicates, int column, int width) {
    if (mirroringWidths) return;
    mirroringWidths = true;
    (inDuplicates ? originalsView : duplicatesView)->horizontalHeader()->resizeSection(column, width);
    mirroringWidths = false;
}

void CResultsPane::RefreshOriginals(bool resort) {
    originalsModel->Reload();
    if (resort) originalsModel->Sort(originalsSort);
    originalsView->ShowSort(originalsSort);
    UpdateEnabling();
}

void CResultsPane::RefreshDuplicates(bool resort) {
    duplicatesModel->Reload();
    if (resort) duplicatesModel->Sort(duplicatesSort);
    duplicatesView->ShowSort(duplicatesSort);
    UpdateEnabling();
}

void CResultsPane::Resort(bool sortOriginals, bool sortDuplicates) {
    // The lists keep their rows and selections; only the order changes.
    if (sortOriginals) originalsModel->Sort(originalsSort);
    if (sortDuplicates) duplicatesModel->Sort(duplicatesSort);
    originalsView->ShowSort(originalsSort);
    duplicatesView->ShowSort(duplicatesSort);
}

void CResultsPane::HeaderClicked(bool inDuplicates, int column) {
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (app.ScanInProgress) {
        // The arrays are being filled; the header keeps showing the current order.
        originalsView->ShowSort(originalsSort);
        duplicatesView->ShowSort(duplicatesSort);
        return;
    }
    const STR_RESORT resort = ApplyHeaderClick(inDuplicates, column, shift, originalsSort, duplicatesSort);
    Resort(resort.originals, resort.duplicates);
}

bool CResultsPane::IsResultsCommand(int32_t command) {
    switch (command) {
    case RESULTS_CMD_SELECT_CORRESPONDING:
    case RESULTS_CMD_VIEW_ORIGINALS:
    case RESULTS_CMD_WIPE:
    case RESULTS_CMD_TRANSFER:
    case RESULTS_CMD_VIEW_DUPLICATES:
    case RESULTS_CMD_SORT_ASCENDING:
    case RESULTS_CMD_SORT_DESCENDING: return true;
    default:
        for (int32_t sortCommand : kSortKeyCommands)
            if (command == sortCommand) return true;
        return false;
    }
}

bool CResultsPane::ExecuteCommand(int32_t command) {
    switch (command) {
    case RESULTS_CMD_SELECT_CORRESPONDING: SelectCorrespondingDuplicates(); return true;
    case RESULTS_CMD_VIEW_ORIGINALS: ViewSelectedOriginals(); return true;
    case RESULTS_CMD_WIPE: WipeSelectedDuplicates(); return true;
    case RESULTS_CMD_TRANSFER: OpenTransferButtonMenu(); return true;
    case RESULTS_CMD_VIEW_DUPLICATES: ViewSelectedDuplicates(); return true;
    default: break;
    }
    if (!IsResultsCommand(command)) return false;
    if (app.ScanInProgress) return true;  // the scan fills the arrays it would sort
    const STR_RESORT resort = ApplySortCommand(command, originalsSort, duplicatesSort);
    Resort(resort.originals, resort.duplicates);
    return true;
}

void CResultsPane::UpdateEnabling() {
    const size_t selectedOriginals = originalsView->selectionModel()->hasSelection() ? 1 : 0;
    const size_t selectedDuplicates = duplicatesView->selectionModel()->hasSelection() ? 1 : 0;
    const STR_RESULTS_ENABLING now = ResultsEnabling(selectedOriginals, selectedDuplicates, app.ScanInProgress);
    for (QAction* action : originalsMenu->actions()) action->setEnabled(now.originalsMenu);
    originalsMenu->menuAction()->setEnabled(now.originalsMenu);
    for (QAction* action : duplicatesMenu->actions()) action->setEnabled(now.duplicatesMenu);
    duplicatesMenu->menuAction()->setEnabled(now.duplicatesMenu);
    transferToMenu->setEnabled(now.duplicatesMenu);
    wipeButton->setEnabled(now.wipeButton);
    transferButton->setEnabled(now.transferButton);
    viewButton->setEnabled(now.viewButton);
    for (QAction* action : sortMenu->actions()) action->setEnabled(!app.ScanInProgress);
    const bool changed = !(now == enabling);
    enabling = now;
    if (changed) Q_EMIT EnablingChanged();
}

void CResultsPane::ContextMenu(bool inDuplicates, const QPoint& global) {
    UpdateEnabling();
    (inDuplicates ? duplicatesMenu : originalsMenu)->popup(global);
}

void CResultsPane::OpenTransferButtonMenu() {
    if (!ResultsCommandRuns(app.ScanInProgress, duplicatesView->SelectedRows().size())) return;
    // The button shows itself pressed while its menu is open.
    transferButton->setDown(true);
    connect(transferToMenu, &QMenu::aboutToHide, transferButton, [this] { transferButton->setDown(false); },
            Qt::SingleShotConnection);
    transferToMenu->popup(transferButton->mapToGlobal(QPoint(0, transferButton->height())));
}

void CResultsPane::SelectCorrespondingDuplicates() {
    const std::vector<size_t> selected = originalsView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, selected.size())) return;
    duplicatesView->SelectRows(CorrespondingDuplicateRows(originals, selected, duplicates));
    UpdateEnabling();
}

void CResultsPane::ViewRows(const MessageArray& records, const std::vector<size_t>& rows) {
    // Without the viewer nothing is read and nothing is shown.
    if (!viewer || !viewer->Available()) return;
    std::vector<STR_NOT_CHANGED> notShown;
    for (size_t row : rows) {
        if (row >= records.size()) continue;
        const std::string bytes = ReadStoredMessage(records[row]);
        // An empty window would say nothing; the user learns why instead.
        if (bytes.empty()) {
            notShown.push_back({row, ReadFailureReason(records[row])});
            continue;
        }
        viewer->ViewMessage(QString::fromStdString(ViewerText(bytes)), viewerOwner ? viewerOwner : window());
    }
    ReportBatch(NotShownReport(records, notShown));
}

void CResultsPane::ViewSelectedOriginals() {
    const std::vector<size_t> rows = originalsView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    ViewRows(originals, rows);
}

void CResultsPane::ViewSelectedDuplicates() {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    ViewRows(duplicates, rows);
}

void CResultsPane::WipeSelectedDuplicates() {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    const STR_LIST_ACTION_RESULT result = ::WipeSelectedDuplicates(app, duplicates, rows, thunderbirdRunning);
    duplicatesModel->RowsChanged(result.wipedRows);
    if (!result.wipedRows.empty()) Q_EMIT DuplicatesChanged();
    ReportBatch(ListActionReport(duplicates, result, false));
}

void CResultsPane::TransferSelectedDuplicates(const std::string& destinationPath) {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    const STR_LIST_ACTION_RESULT result =
        ::TransferSelectedDuplicates(app, duplicates, rows, destinationPath, thunderbirdRunning);
    duplicatesModel->RowsChanged(result.wipedRows);
    if (!result.copiedRows.empty()) Q_EMIT DuplicatesChanged();
    ReportBatch(ListActionReport(duplicates, result, true));
}

void CResultsPane::ReportBatch(const std::string& text) {
    if (!text.empty()) ShowBatchReport(window(), QString::fromStdString(text));
}
