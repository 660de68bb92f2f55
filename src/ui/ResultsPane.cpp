/*
 * Builds the results pane: a vertical splitter with the Originals list on top and, below it, the
 * Duplicates list under a row of Wipe, Transfer and View buttons, both lists taken from a
 * CResultsLists created here. The Originals, Duplicates and Sort menus carry command numbers in
 * their actions' data, and every menu item and button runs through ExecuteCommand, which passes
 * all commands but Transfer to the lists. Transfer opens the Transfer to menu, whose items are
 * built from an outside menu tree in SetTransferToMenu and call TransferSelectedDuplicates with
 * their path. UpdateEnabling copies the lists' enabling flags onto menus and buttons after each
 * command, on EnablingChanged and before a context menu opens.
 */
#include "ui/ResultsPane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/TavixTApp.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsView.h"

namespace {

// The size is set in pixels, not points; the SansSerif hint picks a substitute where Tahoma is
// missing.
QFont TahomaPixels(int pixels, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel* MakeHeading(const QString& objectName, const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName(objectName);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFixedHeight(20);
    heading->setFont(TahomaPixels(13, true));
    return heading;
}

// parent must not be null: the icon comes from its style.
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

// The command number sits in the action's data; later loops use a valid data() to tell command
// actions from separators and sub-menu actions.
QAction* MakeCommand(QMenu* menu, const QString& text, int32_t command) {
    QAction* action = menu->addAction(text);
    action->setData(command);
    return action;
}

}  // namespace

CResultsPane::CResultsPane(CTavixTApp& app, MessageArray& originals, MessageArray& duplicates, QWidget* parent)
    : QWidget(parent), app(app) {
    setObjectName(QStringLiteral("ResultsPane"));
    // Children cannot be collapsed, so the minimum heights of 50 (top) and 250 (bottom) always
    // hold.
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ResultsSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(4);
    auto* top = new QWidget(splitter);
    top->setMinimumHeight(50);
    auto* bottom = new QWidget(splitter);
    bottom->setMinimumHeight(250);

    // The lists create both views under top; the Duplicates view is then moved under bottom so
    // each half owns its own list.
    lists = new CResultsLists(app, originals, duplicates, top);
    lists->DuplicatesView()->setParent(bottom);

    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    originalsHeading = MakeHeading(QStringLiteral("OriginalsHeading"), QStringLiteral("Originals"), top);
    topLayout->addWidget(originalsHeading);
    topLayout->addWidget(lists->OriginalsView());

    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    duplicatesHeading = MakeHeading(QStringLiteral("DuplicatesHeading"), QStringLiteral("Duplicates"), bottom);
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
    bottomLayout->addWidget(duplicatesHeading);
    bottomLayout->addLayout(buttons);
    bottomLayout->addWidget(lists->DuplicatesView());

    splitter->addWidget(top);
    splitter->addWidget(bottom);
    // Extra height is shared 1:2, so the Duplicates half grows twice as fast as the Originals
    // half.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The menus must exist before the lambdas and UpdateEnabling below use them.
    BuildMenus();
    connect(lists, &CResultsLists::EnablingChanged, this, &CResultsPane::UpdateEnabling);
    connect(lists, &CResultsLists::DuplicatesChanged, this, &CResultsPane::DuplicatesChanged);
    // Enabling is refreshed first so the menu opens with items that match the current selection
    // and scan state.
    connect(lists, &CResultsLists::ContextMenuRequested, this, [this](bool inDuplicates, const QPoint& at) {
        UpdateEnabling();
        (inDuplicates ? duplicatesMenu : originalsMenu)->popup(at);
    });
    // The Transfer button's command is caught by ExecuteCommand and opens the destination menu
    // instead of reaching the lists.
    connect(wipeButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_WIPE); });
    connect(transferButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_TRANSFER); });
    connect(viewButton, &QToolButton::clicked, this, [this] { ExecuteCommand(RESULTS_CMD_VIEW_DUPLICATES); });
    UpdateEnabling();
}

CResultsPane::~CResultsPane() = default;

void CResultsPane::BuildMenus() {
    originalsMenu = new QMenu(QStringLiteral("Originals"), this);
    originalsMenu->setObjectName(QStringLiteral("ResultsOriginalsMenu"));
    // The "\tEnter" only shows the key beside the text; no shortcut is set on this action.
    MakeCommand(originalsMenu, QStringLiteral("&Select Corresponding Duplicates\tEnter"), RESULTS_CMD_SELECT_CORRESPONDING);
    MakeCommand(originalsMenu, QStringLiteral("&View"), RESULTS_CMD_VIEW_ORIGINALS);

    duplicatesMenu = new QMenu(QStringLiteral("Duplicates"), this);
    duplicatesMenu->setObjectName(QStringLiteral("ResultsDuplicatesMenu"));
    MakeCommand(duplicatesMenu, QStringLiteral("&Wipe"), RESULTS_CMD_WIPE);
    // This sub-menu has no command data, so it stays out of the command loop below;
    // SetTransferToMenu fills it.
    transferToMenu = new QMenu(QStringLiteral("&Transfer to"), this);
    transferToMenu->setObjectName(QStringLiteral("ResultsTransferToMenu"));
    duplicatesMenu->addMenu(transferToMenu);
    duplicatesMenu->addSeparator();
    MakeCommand(duplicatesMenu, QStringLiteral("&View"), RESULTS_CMD_VIEW_DUPLICATES);

    sortMenu = new QMenu(QStringLiteral("Sort by"), this);
    sortMenu->setObjectName(QStringLiteral("ResultsSortMenu"));
    // Key 0 gets Ctrl+1, key 1 Ctrl+2, and so on; kSortKeyCommands is indexed by column number.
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

    // Only actions with data are connected, which leaves out separators and the Transfer to
    // sub-menu's own action.
    for (QMenu* menu : {originalsMenu, duplicatesMenu, sortMenu})
        for (QAction* action : menu->actions())
            if (action->data().isValid())
                connect(action, &QAction::triggered, this, [this, action] { ExecuteCommand(action->data().toInt()); });
}

// Searches the three menus in order and returns the first match; a number with no action, such as
// RESULTS_CMD_TRANSFER, gives nullptr.
QAction* CResultsPane::ActionFor(int32_t command) const {
    for (QMenu* menu : {originalsMenu, duplicatesMenu, sortMenu})
        for (QAction* action : menu->actions())
            if (action->data().isValid() && action->data().toInt() == command) return action;
    return nullptr;
}

// Pop-up entries recurse into a new sub-menu; every other entry becomes an action that captures
// its own copy of the path, so triggering it does not depend on the entry tree staying alive.
void CResultsPane::AddTransferItems(QMenu* menu, const STR_MENU_ENTRY& entry) {
    for (const STR_MENU_ENTRY& child : entry.children) {
        const QString text = QString::fromStdString(child.text);
        if (child.kind == MENU_ITEM_POPUP) {
            AddTransferItems(menu->addMenu(text), child);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(child.commandNumber);
        action->setEnabled(child.enabled);
        const std::string path = child.path;
        connect(action, &QAction::triggered, this, [this, path] { TransferSelectedDuplicates(path); });
    }
}

void CResultsPane::SetTransferToMenu(const STR_MENU_ENTRY& menu) {
    // Old destinations are removed before the new tree is added, so repeated calls do not pile up
    // items.
    transferToMenu->clear();
    AddTransferItems(transferToMenu, menu);
}

void CResultsPane::LoadLayout(const CAppSettings& settings) { lists->LoadLayout(settings); }
void CResultsPane::SaveLayout(CAppSettings& settings) const { lists->SaveLayout(settings); }
void CResultsPane::RefreshOriginals(bool resort) { lists->RefreshOriginals(resort); }
void CResultsPane::RefreshDuplicates(bool resort) { lists->RefreshDuplicates(resort); }
void CResultsPane::SelectCorrespondingDuplicates() { lists->SelectCorrespondingDuplicates(); }
void CResultsPane::TransferSelectedDuplicates(const std::string& path) { lists->TransferSelectedDuplicates(path); }
void CResultsPane::SetViewer(const CViewerLoader* viewer, QWidget* owner) { lists->SetViewer(viewer, owner); }
void CResultsPane::SetThunderbirdCheck(std::function<bool()> check) { lists->SetThunderbirdCheck(std::move(check)); }
STR_RESULTS_ENABLING CResultsPane::Enabling() const { return lists->Enabling(); }
const STR_LIST_SORT& CResultsPane::OriginalsSort() const { return lists->OriginalsSort(); }
const STR_LIST_SORT& CResultsPane::DuplicatesSort() const { return lists->DuplicatesSort(); }
CResultsView* CResultsPane::OriginalsView() const { return lists->OriginalsView(); }
CResultsView* CResultsPane::DuplicatesView() const { return lists->DuplicatesView(); }
CResultsModel* CResultsPane::OriginalsModel() const { return lists->OriginalsModel(); }
CResultsModel* CResultsPane::DuplicatesModel() const { return lists->DuplicatesModel(); }

bool CResultsPane::ExecuteCommand(int32_t command) {
    // Transfer is answered here and reported handled, since the lists do not carry it out.
    if (command == RESULTS_CMD_TRANSFER) {
        OpenTransferButtonMenu();
        return true;
    }
    // Enabling is refreshed whether or not the lists handled the command, since a wipe or sort can
    // change the selection or the records.
    const bool handled = lists->ExecuteCommand(command);
    UpdateEnabling();
    return handled;
}

void CResultsPane::UpdateEnabling() {
    const STR_RESULTS_ENABLING now = lists->Enabling();
    // The Originals menu is switched on or off as a whole by one flag.
    for (QAction* action : originalsMenu->actions()) action->setEnabled(now.originalsMenu);
    originalsMenu->menuAction()->setEnabled(now.originalsMenu);
    for (QAction* action : duplicatesMenu->actions())
        action->setEnabled(action->data().isValid() && action->data().toInt() == RESULTS_CMD_WIPE ? now.wipeButton
                                                                                                    : now.duplicatesMenu);
    duplicatesMenu->menuAction()->setEnabled(now.duplicatesMenu);
    transferToMenu->setEnabled(now.duplicatesMenu);
    wipeButton->setEnabled(now.wipeButton);
    transferButton->setEnabled(now.transferButton);
    viewButton->setEnabled(now.viewButton);
    // Sorting is blocked only while a scan runs, whatever the selection.
    for (QAction* action : sortMenu->actions()) action->setEnabled(!app.ScanInProgress);
}

void CResultsPane::OpenTransferButtonMenu() {
    // Does nothing when the lists refuse the transfer, e.g. with no selection or during a scan.
    if (!lists->CommandEnabled(RESULTS_CMD_TRANSFER)) return;
    // The button shows itself pressed while its menu is open.
    transferButton->setDown(true);
    // The single-shot connection removes itself after the menu hides once, so repeated openings do
    // not stack handlers.
    connect(transferToMenu, &QMenu::aboutToHide, transferButton, [this] { transferButton->setDown(false); },
            Qt::SingleShotConnection);
    // The menu opens just below the button's lower left corner.
    transferToMenu->popup(transferButton->mapToGlobal(QPoint(0, transferButton->height())));
}
