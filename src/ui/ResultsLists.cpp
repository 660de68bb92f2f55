/*
 * Builds and drives the two result lists. Two CResultsModel and CResultsView pairs sit over the
 * app's originals and duplicates arrays, which are held by reference. The two lists share their
 * column widths: a resize in one is mirrored into the other, and the mirroringWidths flag stops
 * the echo. Each list keeps its own sort state, changed by header clicks and sort commands.
 * Viewing, wiping and transferring read the selected rows and call free functions, then update the
 * model, emit signals for the window and report failures. The viewer, Thunderbird test and report
 * hook are set after construction; until SetReport, reports go to ShowBatchReport.
 */
#include "ui/ResultsLists.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QWidget>

#include <algorithm>

#include "core/TavixTApp.h"
#include "frontend/ResultsActions.h"
#include "mailstore/StoredMessage.h"
#include "ui/FormInfo.h"
#include "ui/ResultsModel.h"
#include "ui/ResultsReport.h"
#include "ui/ResultsView.h"
#include "ui/ViewerLoader.h"

namespace {

// A positive pixel size wins, otherwise the point size is used: Tahoma(13, 0) gives 13 pixels and
// Tahoma(0, 11) gives 11 points.
QFont Tahoma(int pixels, int points) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    if (pixels > 0) font.setPixelSize(pixels);
    else font.setPointSize(points);
    return font;
}

}  // namespace

// originals and duplicates are referenced, not copied, so they must outlive this object.
CResultsLists::CResultsLists(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent)
    : QObject(parent), app(app), originals(originals), duplicates(duplicates), parentWidget(parent) {
    originalsModel = new CResultsModel(originals, this);
    duplicatesModel = new CResultsModel(duplicates, this);
    // Rows in "Tahoma" 13 pixels (deleted ones struck through), headers in "Tahoma" 11 points.
    const QFont listFont = Tahoma(13, 0);
    originalsModel->SetFonts(listFont);
    duplicatesModel->SetFonts(listFont);
    // The views get the parent widget, not this QObject, as their parent and are deleted with that
    // widget.
    duplicatesView = new CResultsView(parent);
    duplicatesView->setObjectName(QStringLiteral("DuplicatesList"));
    duplicatesView->setToolTip(QStringLiteral("Duplicates"));
    originalsView = new CResultsView(parent);
    originalsView->setObjectName(QStringLiteral("OriginalsList"));
    originalsView->setToolTip(QStringLiteral("Originals"));
    for (auto [view, model] : {std::pair{duplicatesView, duplicatesModel}, std::pair{originalsView, originalsModel}}) {
        view->setModel(model);
        view->setFont(listFont);
        view->horizontalHeader()->setFont(Tahoma(0, 11));
    }

    // Each header click and resize is tagged with the list it came from, so one handler serves
    // both lists.
    connect(originalsView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(false, column); });
    connect(duplicatesView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClicked(true, column); });
    connect(originalsView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(false, column, width); });
    connect(duplicatesView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { ColumnResized(true, column, width); });
    // Any selection change lets the window re-ask which Results commands are enabled.
    connect(originalsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CResultsLists::EnablingChanged);
    connect(duplicatesView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CResultsLists::EnablingChanged);
    // Enter or a double click in the originals selects the duplicates that belong to the selected
    // originals.
    connect(originalsView, &CResultsView::EnterPressed, this, [this] { SelectCorrespondingDuplicates(); });
    connect(originalsView, &QAbstractItemView::doubleClicked, this, [this] { SelectCorrespondingDuplicates(); });
    connect(originalsView, &CResultsView::ContextMenuAt, this,
            [this](const QPoint& at) { Q_EMIT ContextMenuRequested(false, at); });
    connect(duplicatesView, &CResultsView::ContextMenuAt, this,
            [this](const QPoint& at) { Q_EMIT ContextMenuRequested(true, at); });
    // Reads the layout once here from app.settings; CResultsArea::LoadSettings may load it again
    // later.
    LoadLayout(app.settings);
}

CResultsLists::~CResultsLists() = default;

void CResultsLists::SetViewer(const CViewerLoader* loader, QWidget* owner) {
    viewer = loader;
    viewerOwner = owner;
}

void CResultsLists::SetThunderbirdCheck(std::function<bool()> check) { thunderbirdRunning = std::move(check); }

void CResultsLists::SetReport(std::function<void(const std::string&)> reportFunction) { report = std::move(reportFunction); }

void CResultsLists::LoadLayout(const CAppSettings& settings) {
    // The order must match the RESULTS_COLUMN_* indexes; SaveLayout writes the same six fields.
    const int widths[kResultsColumnCount] = {settings.columnAccount, settings.columnMailfolder, settings.columnFrom,
                                             settings.columnSubject, settings.columnTo,         settings.columnDate};
    // While the flag is set, the sectionResized signals raised below return early in
    // ColumnResized, since both lists are sized here directly.
    mirroringWidths = true;
    for (CResultsView* view : {duplicatesView, originalsView})
        for (int column = 0; column < kResultsColumnCount; ++column)
            view->horizontalHeader()->resizeSection(column, std::max(widths[column], 10));
    mirroringWidths = false;
    // ValidListSort turns the stored key and order into a sort state both views show.
    duplicatesSort = ValidListSort(settings.duplicatesSortKey, settings.duplicatesSortOrder);
    originalsSort = ValidListSort(settings.originalsSortKey, settings.originalsSortOrder);
    duplicatesView->ShowSort(duplicatesSort);
    originalsView->ShowSort(originalsSort);
}

// A hidden list has no width yet, so fitting waits for the first resize of the originals'
// viewport.
void CResultsLists::FitColumnsWhenShown() {
    fitColumnsPending = true;
    originalsView->viewport()->installEventFilter(this);
}

bool CResultsLists::eventFilter(QObject* watched, QEvent* event) {
    // Runs once: on the first resize with a positive width, the filter is removed before fitting,
    // and the event is always passed on.
    if (fitColumnsPending && watched == originalsView->viewport() && event->type() == QEvent::Resize &&
        originalsView->viewport()->width() > 0) {
        fitColumnsPending = false;
        originalsView->viewport()->removeEventFilter(this);
        FitColumns(originalsView->viewport()->width());
    }
    return QObject::eventFilter(watched, event);
}

void CResultsLists::FitColumns(int listWidth) {
    // Usual texts of each column, measured in the fonts the lists really use (on Linux the
    // list font falls back to another face than on Windows, with other widths).
    const QFontMetrics cell(originalsView->font());
    const QFontMetrics header(originalsView->horizontalHeader()->font());
    // 10 pixels cover the cell margins and grid line, 24 also cover the sort arrow in the header.
    const int cellPadding = 10, headerPadding = 24;  // margins and grid line; the sort arrow in headers
    // A column needs the larger of its sample text plus 10 and its header title plus 24; for a
    // sample of 30 pixels and a title of 60, that is max(40, 84) = 84.
    auto need = [&](int column, const char* usual) {
        return std::max(cell.horizontalAdvance(QString::fromUtf8(usual)) + cellPadding,
                        header.horizontalAdvance(QString::fromUtf8(ResultsColumnName(column).data(),
                                                                  static_cast<qsizetype>(ResultsColumnName(column).size()))) +
                            headerPadding);
    };
    // FittedColumnWidths turns the list width and the six needs into the widths set on both lists.
    const std::vector<int> widths = FittedColumnWidths(
        listWidth, {need(RESULTS_COLUMN_ACCOUNT, "Local Folders"), need(RESULTS_COLUMN_MAILFOLDER, "Inbox"),
                    need(RESULTS_COLUMN_FROM, "Alice Example <alice@example.org>"),
                    need(RESULTS_COLUMN_SUBJECT, "Re: Minutes of the meeting"),
                    need(RESULTS_COLUMN_TO, "Alice Example <alice@example.org>"),
                    need(RESULTS_COLUMN_DATE, "Wed, 28 Sep 2026 23:59:59 +0200")});
    mirroringWidths = true;
    for (CResultsView* view : {duplicatesView, originalsView})
        for (int column = 0; column < kResultsColumnCount; ++column)
            view->horizontalHeader()->resizeSection(column, widths[column]);
    mirroringWidths = false;
}

void CResultsLists::SaveLayout(CAppSettings& settings) const {
    // Only the duplicates' header is read, since the widths of both lists are kept equal.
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

void CResultsLists::ColumnResized(bool inDuplicates, int column, int width) {
    // The widths are shared by both lists; the last column fills each list's own width.
    if (mirroringWidths || column == kResultsColumnCount - 1) return;
    mirroringWidths = true;
    (inDuplicates ? originalsView : duplicatesView)->horizontalHeader()->resizeSection(column, width);
    mirroringWidths = false;
}

// Reload reads the array again; the sort is optional, but the header arrow and the enabling are
// refreshed either way, since the rows may have changed under the selection.
void CResultsLists::RefreshOriginals(bool resort) {
    originalsModel->Reload();
    if (resort) originalsModel->Sort(originalsSort);
    originalsView->ShowSort(originalsSort);
    Q_EMIT EnablingChanged();
}

void CResultsLists::RefreshDuplicates(bool resort) {
    duplicatesModel->Reload();
    if (resort) duplicatesModel->Sort(duplicatesSort);
    duplicatesView->ShowSort(duplicatesSort);
    Q_EMIT EnablingChanged();
}

void CResultsLists::Resort(bool sortOriginals, bool sortDuplicates) {
    // The lists keep their rows and selections; only the order changes.
    if (sortOriginals) originalsModel->Sort(originalsSort);
    if (sortDuplicates) duplicatesModel->Sort(duplicatesSort);
    originalsView->ShowSort(originalsSort);
    duplicatesView->ShowSort(duplicatesSort);
}

void CResultsLists::HeaderClicked(bool inDuplicates, int column) {
    // Shift is read at the moment of the click and passed on with both sort states;
    // ApplyHeaderClick returns which lists need resorting.
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (app.ScanInProgress) {
        // The arrays are being filled; the headers keep showing the current order.
        Resort(false, false);
        return;
    }
    const STR_RESORT resort = ApplyHeaderClick(inDuplicates, column, shift, originalsSort, duplicatesSort);
    Resort(resort.originals, resort.duplicates);
}

bool CResultsLists::IsResultsCommand(int32_t command) { return ::IsResultsCommand(command); }

// Returns true for every Results command, even when nothing runs, and false for any other command.
bool CResultsLists::ExecuteCommand(int32_t command) {
    switch (command) {
    case RESULTS_CMD_SELECT_CORRESPONDING: SelectCorrespondingDuplicates(); return true;
    case RESULTS_CMD_VIEW_ORIGINALS: ViewSelectedOriginals(); return true;
    case RESULTS_CMD_WIPE: WipeSelectedDuplicates(); return true;
    case RESULTS_CMD_VIEW_DUPLICATES: ViewSelectedDuplicates(); return true;
    case RESULTS_CMD_TRANSFER: return true;  // the window opens the transfer-to menu
    default: break;
    }
    if (!IsResultsCommand(command)) return false;
    // During a scan, sort commands count as handled but change nothing.
    if (app.ScanInProgress) return true;  // the scan fills the arrays it would sort
    const STR_RESORT resort = ApplySortCommand(command, originalsSort, duplicatesSort);
    Resort(resort.originals, resort.duplicates);
    return true;
}

STR_RESULTS_ENABLING CResultsLists::Enabling() const {
    // Wipe asks only whether one selected duplicate is not wiped yet: the first such row ends the look.
    size_t live = 0;
    if (duplicatesView->selectionModel()->hasSelection() && !app.ScanInProgress)
        for (size_t row : duplicatesView->SelectedRows())
            if (row < duplicates.size() && duplicates[row].deleted == 0) {
                live = 1;
                break;
            }
    return ResultsEnabling(originalsView->selectionModel()->hasSelection() ? 1 : 0,
                           duplicatesView->selectionModel()->hasSelection() ? 1 : 0, live, app.ScanInProgress);
}

bool CResultsLists::CommandEnabled(int32_t command) const {
    const STR_RESULTS_ENABLING e = Enabling();
    switch (command) {
    case RESULTS_CMD_SELECT_CORRESPONDING:
    case RESULTS_CMD_VIEW_ORIGINALS: return e.originalsMenu;
    case RESULTS_CMD_WIPE: return e.wipeButton;
    case RESULTS_CMD_TRANSFER: return e.transferButton;
    case RESULTS_CMD_VIEW_DUPLICATES: return e.viewButton;
    default: return IsResultsCommand(command) && !app.ScanInProgress;
    }
}

bool CResultsLists::CommandChecked(int32_t command) const {
    // The check marks follow the originals' sort state only.
    if (command == RESULTS_CMD_SORT_ASCENDING) return originalsSort.order == 0;
    if (command == RESULTS_CMD_SORT_DESCENDING) return originalsSort.order == 1;
    for (int key = 0; key < kResultsColumnCount; ++key)
        if (command == kSortKeyCommands[key]) return originalsSort.key == key;
    return false;
}

void CResultsLists::SelectCorrespondingDuplicates() {
    const std::vector<size_t> selected = originalsView->SelectedRows();
    // ResultsCommandRuns decides from the scan state and the number of selected rows whether the
    // command goes ahead.
    if (!ResultsCommandRuns(app.ScanInProgress, selected.size())) return;
    duplicatesView->SelectRows(CorrespondingDuplicateRows(originals, selected, duplicates));
}

void CResultsLists::ViewRows(const MessageArray& records, const std::vector<size_t>& rows) {
    // Without the viewer nothing is read and nothing is shown.
    if (!viewer || !viewer->Available()) return;
    // Opening many viewer windows is confirmed first; a refusal ends the command before anything
    // is read.
    if (ViewNeedsQuestion(rows.size())) {
        STR_INFO_REQUEST question;
        question.text = ViewQuestionText(rows.size());
        question.caption = kViewQuestionCaption;
        question.button1Text = "&Open All";
        question.button2Text = "&Cancel";
        question.twoButtons = true;
        if (!ShowInfoBox(question, parentWidget ? parentWidget->window() : nullptr)) return;
    }
    std::vector<STR_NOT_CHANGED> notShown;
    for (size_t row : rows) {
        // Rows beyond the array are skipped silently, while rows that cannot be read are collected
        // for the report.
        if (row >= records.size()) continue;
        const std::string bytes = ReadStoredMessage(records[row]);
        // An empty window would say nothing; the user learns why instead.
        if (bytes.empty()) {
            notShown.push_back({row, ReadFailureReason(records[row])});
            continue;
        }
        // The viewer window's owner is viewerOwner when set, otherwise the top-level window of the
        // parent widget.
        viewer->ViewMessage(QString::fromStdString(ViewerText(bytes)),
                            viewerOwner ? viewerOwner : (parentWidget ? parentWidget->window() : nullptr));
    }
    // Report ignores empty text, so nothing is shown when every message opened.
    Report(NotShownReport(records, notShown));
}

void CResultsLists::ViewSelectedOriginals() {
    const std::vector<size_t> rows = originalsView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    ViewRows(originals, rows);
}

void CResultsLists::ViewSelectedDuplicates() {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    ViewRows(duplicates, rows);
}

void CResultsLists::WipeSelectedDuplicates() {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    // The :: prefix calls the free function of the same name, not this member.
    const STR_LIST_ACTION_RESULT result = ::WipeSelectedDuplicates(app, originals, duplicates, rows, thunderbirdRunning);
    // The wiped rows are repainted; per the font comment, deleted rows are shown struck through.
    duplicatesModel->RowsChanged(result.wipedRows);
    if (!result.wipedRows.empty()) Q_EMIT DuplicatesChanged();
    Q_EMIT EnablingChanged();  // the selected rows may all be wiped now
    // The status text is sent only when the action was not refused; the report of failures follows
    // in either case.
    if (result.refusal.empty()) Q_EMIT ListActionDone(false, result.wipedRows.size(), rows.size(), {});
    Report(ListActionReport(duplicates, result, false));
}

void CResultsLists::TransferSelectedDuplicates(const std::string& destinationPath) {
    const std::vector<size_t> rows = duplicatesView->SelectedRows();
    if (!ResultsCommandRuns(app.ScanInProgress, rows.size())) return;
    const STR_LIST_ACTION_RESULT result =
        ::TransferSelectedDuplicates(app, originals, duplicates, rows, destinationPath, thunderbirdRunning);
    duplicatesModel->RowsChanged(result.wipedRows);
    // Only a copied row counts as a change of the duplicates here; the wiped rows still go to the
    // model for repainting.
    if (!result.copiedRows.empty()) Q_EMIT DuplicatesChanged();
    Q_EMIT EnablingChanged();
    if (result.refusal.empty()) {
        STR_MAILFOLDER destination;
        // When the path matches no known mailfolder, the status text gets an empty destination
        // name.
        const std::string name = app.FindMailfolderByPath(destinationPath, destination) ? destination.displayName : std::string();
        Q_EMIT ListActionDone(true, result.copiedRows.size(), rows.size(), name);
    }
    Report(ListActionReport(duplicates, result, true));
}

void CResultsLists::Report(const std::string& text) {
    // Empty text means nothing to report; otherwise the report hook is preferred over the batch
    // report box.
    if (text.empty()) return;
    if (report) report(text);
    else ShowBatchReport(parentWidget ? parentWidget->window() : nullptr, QString::fromStdString(text));
}
