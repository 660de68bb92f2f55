/*
 * The main window. It builds the menu bar and pop-ups from tables, the command panel, the
 * mailfolder tree, the result lists, the log pane and the status bar, and gives every child a
 * rectangle computed from the client size and the two splitter positions. Menu items, accelerators
 * and buttons all carry a command number, and each one ends up in OnCommand. The tree widget
 * mirrors the model held in tree; a syncing flag keeps the widget's own signals from writing back
 * while it is rebuilt. A scan runs inside RunScan through driver, which was given this window;
 * methods such as Progress, Pump, StatusText and SummaryBox serve it. The scanUiFinished,
 * stopRequested and closePending flags decide what Stop, Esc and close requests do. Closing saves
 * check states, lists, splitters and the window rectangle.
 */
#include "ui/FormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "Version.h"
#include "compare/Filters.h"
#include "frontend/CheckStates.h"
#include "frontend/MainWindowTexts.h"
#include "frontend/ScanServices.h"
#include "frontend/ClosingWindowState.h"
#include "frontend/OptionTable.h"
#include "frontend/ProductAddresses.h"
#include "frontend/ProgramFiles.h"
#include "frontend/StatusPaneTexts.h"
#include "storage/AppState.h"
#include "storage/Log.h"
#include "storage/SessionInformation.h"
#include "storage/SettingsStore.h"
#include "storage/SettingsTable.h"
#include "thunderbird/Profiles.h"
#include "ui/FormAbout.h"
#include "ui/FormInfo.h"
#include "ui/SoundPlayer.h"
#include "ui/ThunderbirdWindows.h"
#include "ui/UiLook.h"
#include "ui/UserGuide.h"
#include "frontend/UndoFlow.h"
#include "frontend/UndoText.h"
#include "ui/AutostartCheck.h"
#include "ui/Feedback.h"
#include "ui/FormSettings.h"
#include "ui/CommandLineOptions.h"
#include "ui/UpdateCheck.h"

namespace {
// The ids travel with each splitter bar and come back in dragEnded, so OnSplitterDragged can tell
// which bar moved.
constexpr int kSplitterLeftId = 1066;
constexpr int kSplitterTopId = 1067;
// Each tree item stores the index of its model item under this role; UserRole + 1 keeps clear of
// the roles Qt uses itself.
constexpr int kTreeIndexRole = Qt::UserRole + 1;

// When this holds a folder, the next Profile/Add takes it instead of opening the folder dialog,
// and OnProfileAdd clears it, so it serves exactly one call.
QString& NextFolderAnswer() {
    static QString answer;
    return answer;
}

// One ProcessSelector shared by every Thunderbird-running check and by the guard timer;
// SetThunderbirdSelector replaces it.
ProcessSelector& Selector() {
    static ProcessSelector select;
    return select;
}

CScanServices ServicesFor(CTavixTApp& app) {
    CScanServices services = MakeScanServices(app);
    // The lambda reads Selector() on every call, so a selector set after the window was built
    // still takes effect in the driver's checks.
    services.isThunderbirdRunning = [] { return IsThunderbirdRunning(Selector()); };
    return services;
}

QRect Qr(const STR_RECT& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// DejaVu Sans is wider than the face the sizes were made for: a text that would not fit its
// button gets the next smaller size, so nothing is cut off.
QFont FittingFont(const QString& text, int pixelSize, bool bold, int room) {
    // Tries each size from pixelSize down to 10 and stops at the first one whose widest line fits.
    // If none fits, the 10-pixel font is returned; a pixelSize below 10 is returned unchanged.
    QFont font = UiFont(pixelSize, bold);
    for (int px = pixelSize; px > 9; --px) {
        font = UiFont(px, bold);
        const QFontMetrics m(font);
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, m.horizontalAdvance(line));
        if (widest <= room) break;
    }
    return font;
}

// The trailing slash lets ServerToolPath append a file name directly.
QString ExecutableFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

const char* kFlatButtonStyle =
    "QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 2px; }"
    "QToolButton:hover { border: 1px solid palette(mid); background: palette(light); }"
    "QToolButton:checked { border: 1px solid palette(dark); background: palette(midlight); }"
    "QToolButton:pressed { background: palette(mid); }"
    // Last, so that a checked or hovered button still shows that it has the keyboard focus.
    "QToolButton:focus { border: 1px solid palette(highlight); }";
}  // namespace

// ---------------------------------------------------------------------------------------------

CSplitterBar::CSplitterBar(Qt::Orientation o, int i, QWidget* parent) : QWidget(parent), orientation(o), id(i) {
    // A vertical bar is dragged sideways, so it shows the horizontal-split cursor; a horizontal
    // bar is dragged up and down.
    setCursor(o == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging = true;
    // The start is taken in global coordinates because the bar moves under the pointer, which
    // would shift any position measured in its own coordinates.
    start = event->globalPosition().toPoint();
    startPos = pos();
    // Raised so that it paints over its neighbours while dragged.
    raise();
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging) return;
    const QPoint d = event->globalPosition().toPoint() - start;
    // The bar follows the pointer along one axis only; the rest of the layout stays put until the
    // button is released.
    move(orientation == Qt::Vertical ? QPoint(startPos.x() + d.x(), startPos.y()) : QPoint(startPos.x(), startPos.y() + d.y()));
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging || event->button() != Qt::LeftButton) return;
    dragging = false;
    const QPoint d = event->globalPosition().toPoint() - start;
    // Only the total distance along the bar's axis is reported. OnSplitterDragged turns it into
    // the new splitter value, and its relayout also moves the bar itself to its computed place.
    Q_EMIT dragEnded(orientation == Qt::Vertical ? d.x() : d.y(), id);
}

void CSplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A dark bar while dragging, a light one at rest.
    p.fillRect(rect(), dragging ? palette().color(QPalette::Dark) : palette().color(QPalette::Midlight));
}

// ---------------------------------------------------------------------------------------------

FormMain::FormMain(CTavixTApp& a, SettingsStore& s, QWidget* parent)
    : QMainWindow(parent), app(a), store(s), tree(a), driver(a, *this, ServicesFor(a)) {
    // ShowInfoBox looks for a visible top-level widget with this name when it is given no parent.
    setObjectName(QStringLiteral("formMain"));
    // Icon and title.
    setWindowIcon(AppIcon());
    setWindowTitle(QString::fromStdString(MainWindowTitle(TAVIX_PRODUCT_NAME, TAVIX_VERSION, TAVIX_RELEASE_MARKER)));
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // The client area also changes size without the window doing so (the menu bar shown or
    // hidden): the layout follows the client area itself.
    client->installEventFilter(this);
    BuildMenus();     // menu bar, pop-up menus and their commands
    BuildControls();  // command panel, tree, lists, log, status bar

    // The stored comparison method and action are checked in the menus and the panel.
    ApplyMethodAndActionChecks();

    // The mailfolder tree with its stored check states. The count of checked mailfolders, and where a transfer puts the duplicates.
    tree.showStatusText = [this](const std::string& text) {
        // Each text from the tree gets the destination note appended before it goes to the
        // activity pane.
        SetStatus(pane::Activity, QString::fromStdString(text + DestinationStatusText(app)));
    };
    ConnectCheckStates(tree, app.dataFolder);
    // true marks the first build after start-up.
    RebuildTree(true);

    // Timers: the scheduled scan's start-up check once, the Thunderbird guard every 5 s.
    timer0.setSingleShot(true);
    // The start-up schedule check runs once, a second after the event loop starts, with the window
    // already built.
    timer0.setInterval(1000);
    connect(&timer0, &QTimer::timeout, this, [this] { RunStartupCheck(); });
    timer1.setInterval(5000);
    // Thunderbird windows that appear while the program runs are closed again.
    connect(&timer1, &QTimer::timeout, this, [] { CloseThunderbirdWindowsOnDesktop(Selector()); });
    timer0.start();
    timer1.start();

    // Window rectangle and state as stored, kept on a screen that is there now.
    setMinimumSize(kMinTrackWidth, MinTrackHeight(splitterTop));
    setMaximumSize(kMaxTrackWidth, kMaxTrackHeight);
    const CAppSettings& st = app.settings;
    // The stored position is the frame's (move places the frame, title bar included), on a
    // screen that is there now; the size is the client area's.
    std::vector<STR_RECT> screens;
    // The primary screen's area goes first in the list and the other screens follow in Qt's order.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        // The right and bottom edges are left plus width and top plus height.
        const STR_RECT area{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
        if (screen == QGuiApplication::primaryScreen()) screens.insert(screens.begin(), area);
        else screens.push_back(area);
    }
    const STR_RECT placed = KeepOnVisibleScreen({st.mainLeft, st.mainTop, st.mainRight, st.mainBottom}, screens);
    resize(placed.Width(), placed.Height());
    move(placed.left, placed.top);
    // Stored state 2 restores maximised, 1 minimised and any other value the normal window.
    if (st.mainState == 2) setWindowState(Qt::WindowMaximized);
    else if (st.mainState == 1) setWindowState(Qt::WindowMinimized);

    // The stored view, the result commands' enabling and the filter indicator.
    SetView(st.mainView == 0 ? 0 : 1);
    UpdateResultsEnabling();
    UpdateGraphicalIndicators(kFiltersCategory);
    // Layout comes last, once all children exist and both splitter positions are known.
    ApplyLayout();
}

// The tree's callback captures this window; clearing it means nothing the tree does later can
// reach the window while it is being destroyed.
FormMain::~FormMain() { tree.showStatusText = nullptr; }

void FormMain::SetNextFolderAnswer(const QString& folder) { NextFolderAnswer() = folder; }

void FormMain::SetThunderbirdSelector(ProcessSelector select) { Selector() = std::move(select); }

const ProcessSelector& FormMain::ThunderbirdSelector() { return Selector(); }

// ---------------------------------------------------------------------------------------------
// Menus

QAction* FormMain::MakeAction(int command, const QString& text, bool checkable) {
    // The window owns each action, and its data holds the command number that OnMenuHovered reads
    // to pick a status text.
    auto* action = new QAction(text, this);
    action->setData(command);
    action->setCheckable(checkable);
    // An action gets an icon only when CommandIconFor has one for its command.
    const QIcon icon = CommandIconFor(command);
    if (!icon.isNull()) action->setIcon(icon);
    action->setIconVisibleInMenu(true);
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    return action;
}

// Builds a menu and its sub-menus recursively and records each one in popups by name; a name that
// occurs twice keeps the menu built last.
QMenu* FormMain::BuildMenu(const STR_MENU_DEF& def, QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(def.text), parent);
    menu->setObjectName(QString::fromStdString("menu." + def.name));
    // Data 0 on a sub-menu's own entry makes hovering it report command 0 to MenuSelectStatus.
    menu->menuAction()->setData(0);
    menu->setFont(UiFont(13));
    popups[def.name] = menu;
    connect(menu, &QMenu::hovered, this, &FormMain::OnMenuHovered);
    for (const auto& child : def.children) {
        switch (child.kind) {
            case MENU_SEPARATOR: menu->addSeparator(); break;
            case MENU_POPUP: {
                QMenu* sub = BuildMenu(child, menu);
                sub->setIcon(UiIcon(QStringLiteral("submenu")));
                menu->addMenu(sub);
                break;
            }
            case MENU_COMMAND: {
                // A command that appears in several menus shares one QAction, so enabling and
                // check marks stay the same everywhere; the first definition's text and
                // checkability are used.
                QAction* action = Action(child.command);
                if (!action) {
                    action = MakeAction(child.command, QString::fromStdString(child.text), child.checkable);
                    actions[child.command] = action;
                }
                menu->addAction(action);
                break;
            }
        }
    }
    return menu;
}

void FormMain::BuildMenus() {
    bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setFont(UiFont(13));
    for (const auto& def : MainMenuTable()) {
        QMenu* menu = BuildMenu(def, this);
        // The mailfolders menu gets a name in popups like the others, but only ShowTreeContextMenu
        // opens it.
        if (def.name == "mailfolders") mailfoldersMenu = menu;  // the tree's context menu, not in the bar
        else bar->addMenu(menu);
    }
    setMenuBar(bar);
    destinationMenu = Popup("action.transferTo");
    transferToMenu = Popup("results.transferTo");
    removeMenu = Popup("profile.remove");
    destinationMenu->setIcon(UiIcon(QStringLiteral("transfer")));
    transferToMenu->setIcon(UiIcon(QStringLiteral("transfer")));

    // Accelerators work with the menu bar hidden too: every action belongs to the window.
    for (const auto& acc : AcceleratorTable()) {
        QAction* action = Action(acc.command);
        if (!action) {
            action = MakeAction(acc.command, QString(), false);
            actions[acc.command] = action;
        }
        QKeySequence keys;
        // The table's two keypad names are made into key combinations that carry the keypad
        // modifier; every other entry is parsed as portable text.
        if (acc.keys == "Ctrl+Num++") keys = QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus));
        else if (acc.keys == "Ctrl+Num+-") keys = QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus));
        else keys = QKeySequence::fromString(QString::fromStdString(acc.keys), QKeySequence::PortableText);
        action->setShortcut(keys);
        // Window context: the shortcut fires wherever the focus is inside the main window.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    for (const auto& [command, action] : actions) addAction(action);

    // Step 4: the feedback commands need Thunderbird.
    if (!FileExists(app.settings.thunderbirdPath)) {
        for (int command : {cmd::SuggestFeature, cmd::ReportBug})
            if (QAction* a = Action(command)) Popup("help.feedback")->removeAction(a);
        // An empty sub-menu is no choice: it is not shown.
        Popup("help.feedback")->menuAction()->setVisible(false);
    }

    // Step 5: the menu bar shown or not.
    ApplyMenuBarShown(app.settings.showMainMenu == 1);

    // The main-menu pop-up of circular button 1047 and Alt+M.
    mainMenuPopup = new QMenu(this);
    mainMenuPopup->setObjectName(QStringLiteral("mainMenuPopup"));
    mainMenuPopup->setFont(UiFont(13));
    for (const auto& name : MainMenuPopupNames()) mainMenuPopup->addMenu(Popup(name));
    // This Exit action is not entered in actions, so SetCommandsEnabled leaves it enabled during a
    // scan; closeEvent then asks whether to stop.
    QAction* exitAction = MakeAction(cmd::SessionEnd, QStringLiteral("E&xit\tCtrl+W"), false);
    mainMenuPopup->addSeparator();
    mainMenuPopup->addAction(exitAction);
    connect(mainMenuPopup, &QMenu::hovered, this, &FormMain::OnMenuHovered);
}

// Fills a menu from generated entries. Pop-up entries become sub-menus whose data is 0, filled
// recursively. Each other entry becomes an action carrying its command number, checkable only for
// a mailfolder, with its full path as the tooltip; RebuildTree compares that tooltip with the
// stored destination. The sub-menus are children of the menu they belong to, which is where
// RebuildTree looks when it deletes them.
void FormMain::BuildGeneratedMenu(QMenu* menu, const std::vector<STR_MENU_ENTRY>& entries, const QString& icon) {
    for (const auto& entry : entries) {
        if (entry.kind == MENU_ITEM_POPUP) {
            QMenu* sub = menu->addMenu(UiIcon(icon), QString::fromStdString(entry.text));
            sub->menuAction()->setData(0);
            connect(sub, &QMenu::hovered, this, &FormMain::OnMenuHovered);
            BuildGeneratedMenu(sub, entry.children, icon);
            continue;
        }
        QAction* action = menu->addAction(UiIcon(icon), QString::fromStdString(entry.text));
        action->setData(entry.commandNumber);
        action->setCheckable(entry.kind == MENU_ITEM_MAILFOLDER);
        action->setChecked(entry.checkMark);
        action->setToolTip(QString::fromStdString(entry.path));
        const int command = entry.commandNumber;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
}

// Null when no action was made for the command.
QAction* FormMain::Action(int command) const {
    const auto found = actions.find(command);
    return found == actions.end() ? nullptr : found->second;
}

// Null when no menu of that name was built.
QMenu* FormMain::Popup(const std::string& name) const {
    const auto found = popups.find(name);
    return found == popups.end() ? nullptr : found->second;
}

void FormMain::ApplyMenuBarShown(bool shown) {
    bar->setVisible(shown);
    if (QAction* a = Action(cmd::ShowMainMenu)) a->setChecked(shown);
    // The setting is stored as 0 or 1 whatever value it held before.
    app.settings.showMainMenu = shown ? 1 : 0;
}

void FormMain::OnMenuHovered(QAction* action) {
    std::string text;
    // The hover text is written to the pane directly, not through SetStatus, so statusBuffer still
    // holds the last real activity text, which MenuSelectStatus receives and can put back.
    if (MenuSelectStatus(action->data().toInt(), app.ScanInProgress, statusBuffer.toStdString(), text))
        panes[0]->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------------------------------------
// Controls

void FormMain::BuildControls() {
    // Every flat button sends its command to OnCommand and keeps the number in a "command"
    // property, where CommandButton finds it. Tab focus lets the keyboard reach it without a click
    // taking the focus.
    auto makeFlat = [this](int command, const QString& text, const QString& tooltip, const QString& icon, int iconSize) {
        auto* b = new QToolButton(client);
        b->setText(text);
        b->setToolTip(tooltip);
        b->setIcon(UiIcon(icon));
        b->setIconSize(QSize(iconSize, iconSize));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setStyleSheet(QString::fromLatin1(kFlatButtonStyle));
        b->setProperty("command", command);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, [this, command] { OnCommand(command); });
        return b;
    };

    // Scan button and the three result buttons.
    auto* scan = makeFlat(cmd::ScanForDuplicates, QStringLiteral("&Scan for Duplicates"),
                          QStringLiteral("Scan checked mailfolders for duplicates"), QStringLiteral("tavix"), 22);
    // The text room is 164 - 22 - 16 = 126 pixels, where 22 is the icon size given above.
    scan->setFont(FittingFont(QStringLiteral("Scan for Duplicates"), 14, true, 164 - 22 - 16));
    children[CHILD_SCAN_BUTTON] = scan;
    struct ResultButton { MainChild child; int command; const char* text; const char* tip; const char* icon; };
    for (const ResultButton& r : {ResultButton{CHILD_WIPE_BUTTON, cmd::DuplicatesWipe, "Wipe", "Permanently delete selected duplicates", "wipe"},
                                  ResultButton{CHILD_TRANSFER_BUTTON, cmd::DuplicatesTransfer, "Transfer",
                                               "Transfer selected duplicates to another mailfolder", "transfer"},
                                  ResultButton{CHILD_VIEW_BUTTON, cmd::DuplicatesView, "View", "View selected duplicates", "view"}}) {
        auto* b = makeFlat(r.command, QString::fromLatin1(r.text), QString::fromLatin1(r.tip), QString::fromLatin1(r.icon), 32);
        // The result buttons leave 96 - 32 - 14 = 50 pixels for their text beside the 32-pixel
        // icon.
        b->setFont(FittingFont(QString::fromLatin1(r.text), 13, false, 96 - 32 - 14));
        children[r.child] = b;
    }

    // The command panel.
    for (const auto& c : CommandPanelTable()) {
        QString text = QString::fromStdString(c.text);
        // Panel texts may hold CR LF breaks; Qt breaks lines at LF.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        auto* b = makeFlat(c.command, text, QString::fromStdString(c.tooltip), QString::fromStdString(c.icon), 32);
        b->setObjectName(QStringLiteral("command%1").arg(c.command));
        // Only entries whose real field is 1 are checkable.
        b->setCheckable(c.real == 1);
        // A one-line text too wide for the button is shown on two lines.
        if (!text.contains(QLatin1Char('\n')) && QFontMetrics(UiFont(13)).horizontalAdvance(text) > 130 - 32 - 14 &&
            text.contains(QLatin1Char(' ')))
            b->setText(text.replace(text.lastIndexOf(QLatin1Char(' ')), 1, QLatin1Char('\n')));
        // The font is fitted after any line break, so the room is measured against the widest
        // line.
        b->setFont(FittingFont(b->text(), 13, false, 130 - 32 - 14));
        // Entries whose real field is 0 stay in commandButtons, hidden and disabled, so
        // ApplyLayout can still pair each button with the rectangle of the same index. They are
        // not checkable, so SetCommandsEnabled never enables them again.
        if (c.real == 0) {
            b->setVisible(false);
            b->setEnabled(false);
        }
        commandButtons.push_back(b);
    }

    // The two circular buttons.
    auto makeRound = [this](int id, const QString& icon, const QString& tooltip) {
        auto* b = new QToolButton(client);
        b->setIcon(UiIcon(icon));
        b->setIconSize(QSize(44, 44));
        b->setToolTip(tooltip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 25px; }"
                                        "QToolButton:hover { background: palette(light); }"
                                        "QToolButton:pressed, QToolButton:checked { background: palette(mid); }"));
        b->setProperty("command", id);
        return b;
    };
    auto* menuButton = makeRound(cmd::MainMenuButton, QStringLiteral("menu-button"), QStringLiteral("Main Menu [Alt+M]"));
    // The menu button reacts on press rather than on click, so the main menu opens while the mouse
    // button is still down.
    connect(menuButton, &QToolButton::pressed, this, [this] { OnCommand(cmd::MainMenuButton); });
    children[CHILD_MENU_BUTTON] = menuButton;
    auto* serverButton = makeRound(cmd::ServerButton, QStringLiteral("server-button"), QStringLiteral("Delete Duplicates on Server"));
    connect(serverButton, &QToolButton::clicked, this, [this] { OnCommand(cmd::ServerButton); });
    children[CHILD_SERVER_BUTTON] = serverButton;

    // The tree.
    treeWidget = new QTreeWidget(client);
    treeWidget->setHeaderHidden(true);
    treeWidget->setIconSize(QSize(20, 20));
    treeWidget->setFont(UiFont(13));
    treeWidget->setToolTip(QStringLiteral("Mailfolders"));
    treeWidget->setRootIsDecorated(true);
    treeWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    treeWidget->setDragEnabled(false);
    treeWidget->setUniformRowHeights(true);
    treeWidget->installEventFilter(this);
    // itemChanged fires for every data change. Only a check state that differs from the model is
    // passed on; the model then decides, and SyncTreeChecks shows whatever it changed. syncing
    // stops both the rebuilds and that write-back from coming round again.
    connect(treeWidget, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (syncing) return;
        const int index = ItemIndex(item);
        if (index < 0) return;
        const bool checked = item->checkState(0) == Qt::Checked;
        if (checked == tree.Items()[static_cast<size_t>(index)].checkBox) return;
        tree.SetNodeCheck(index, checked, true);
        SyncTreeChecks();
    });
    // Expanding or collapsing is passed to the model, and the icons are refreshed because the
    // model holds separate images for open and closed items.
    auto expandFollow = [this](QTreeWidgetItem* item, bool expanded) {
        if (syncing) return;
        const int index = ItemIndex(item);
        if (index < 0) return;
        tree.SetItemExpanded(index, expanded);
        SyncTreeImages();
    };
    connect(treeWidget, &QTreeWidget::itemExpanded, this, [expandFollow](QTreeWidgetItem* i) { expandFollow(i, true); });
    connect(treeWidget, &QTreeWidget::itemCollapsed, this, [expandFollow](QTreeWidgetItem* i) { expandFollow(i, false); });
    children[CHILD_TREE] = treeWidget;

    // Splitters.
    auto* vertical = new CSplitterBar(Qt::Vertical, kSplitterLeftId, client);
    auto* horizontal = new CSplitterBar(Qt::Horizontal, kSplitterTopId, client);
    connect(vertical, &CSplitterBar::dragEnded, this, &FormMain::OnSplitterDragged);
    connect(horizontal, &CSplitterBar::dragEnded, this, &FormMain::OnSplitterDragged);
    children[CHILD_VERTICAL_SPLITTER] = vertical;
    children[CHILD_HORIZONTAL_SPLITTER] = horizontal;
    // Stored splitter positions are read without their sign.
    splitterLeft = std::abs(app.settings.splitterLeft);
    splitterTop = std::abs(app.settings.splitterTop);

    // Headings.
    auto heading = [this](const QString& text) {
        auto* l = new QLabel(text, client);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(UiFont(13, true));
        return l;
    };
    children[CHILD_ORIGINALS_HEADING] = heading(QStringLiteral("Originals"));
    children[CHILD_DUPLICATES_HEADING] = heading(QStringLiteral("Duplicates"));
    children[CHILD_LOG_HEADING] = heading(QStringLiteral("Log"));

    // The result lists.
    STR_RESULTS_AREA_HOOKS hooks;
    hooks.enablingChanged = [this] { UpdateResultsEnabling(); };
    hooks.actionDone = [this](const std::string& text) { RefreshStatusPanes(text); };
    // The enabling is refreshed before the list's pop-up opens, so its items match the current
    // selection.
    hooks.contextMenu = [this](bool inDuplicates, const QPoint& at) {
        UpdateResultsEnabling();
        Popup(inDuplicates ? "results.duplicates" : "results.originals")->popup(at);
    };
    // Reads the shared selector at call time, like the driver's check.
    hooks.thunderbirdRunning = [] { return IsThunderbirdRunning(ThunderbirdSelector()); };
    results = std::make_unique<CResultsArea>(app, driver, this, client, std::move(hooks));
    children[CHILD_ORIGINALS_LIST] = results->OriginalsList();
    children[CHILD_DUPLICATES_LIST] = results->DuplicatesList();
    for (MainChild list : {CHILD_ORIGINALS_LIST, CHILD_DUPLICATES_LIST})
        if (children[list]) children[list]->installEventFilter(this);
    // Stored widths win; a first start fits the columns to the lists and the fonts.
    results->LoadSettings(app.settings, ColumnWidthsStored(store));
    results->Refresh();

    // Log pane.
    logPane = new QPlainTextEdit(client);
    logPane->setReadOnly(true);
    logPane->setFont(UiMonoFont(14));
    logPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops every eight spaces in the monospaced log font.
    logPane->setTabStopDistance(logPane->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
    QPalette logPalette = logPane->palette();
    // The log pane's background takes the window's button colour.
    logPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    logPane->setPalette(logPalette);
    children[CHILD_LOG_PANE] = logPane;
    ReloadLogPane();

    // Progress bar and status bar.
    progress = new QProgressBar(client);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);
    children[CHILD_PROGRESS_BAR] = progress;
    statusBarWidget = new QStatusBar(client);
    statusBarWidget->setSizeGripEnabled(false);
    statusBarWidget->setFont(UiFont(14));
    const char* texts[3] = {"Ready.", " ", " "};
    const char* tips[3] = {"Tasks Info", "Filters Info", "Results Info"};
    const int numbers[3] = {pane::Activity, pane::Filters, pane::Results};
    // The activity pane stretches to fill the status bar; the filter and results panes are
    // permanent widgets, 180 pixels wide, on the right.
    for (int i = 0; i < 3; ++i) {
        panes[i] = new QLabel(QString::fromLatin1(texts[i]), statusBarWidget);
        panes[i]->setObjectName(QStringLiteral("pane%1").arg(numbers[i]));
        panes[i]->setToolTip(QString::fromLatin1(tips[i]));
        panes[i]->setFont(UiFont(14));
        panes[i]->setFrameShape(QFrame::StyledPanel);
        panes[i]->setFrameShadow(QFrame::Sunken);
        panes[i]->setContentsMargins(4, 0, 4, 0);
        if (i == 0) {
            panes[i]->setMinimumWidth(40);
            statusBarWidget->addWidget(panes[i], 1);
        } else {
            panes[i]->setFixedWidth(180);
            statusBarWidget->addPermanentWidget(panes[i]);
        }
    }
    // The activity text starts as "Ready.", which OnMenuHovered can put back.
    statusBuffer = panes[0]->text();
    children[CHILD_STATUS_BAR] = statusBarWidget;

    // Children without a name get the one from MainChildName; children that already have one, such
    // as the lists from the results area, keep it.
    for (int c = 0; c < CHILD_COUNT; ++c)
        if (children[c] && children[c]->objectName().isEmpty())
            children[c]->setObjectName(QString::fromLatin1(MainChildName(static_cast<MainChild>(c))));
}

// The command panel is searched first and then the four large buttons; the first button with the
// command wins, and null means none has it.
QToolButton* FormMain::CommandButton(int command) const {
    for (QToolButton* b : commandButtons)
        if (b->property("command").toInt() == command) return b;
    for (MainChild c : {CHILD_SCAN_BUTTON, CHILD_WIPE_BUTTON, CHILD_TRANSFER_BUTTON, CHILD_VIEW_BUTTON})
        if (children[c]->property("command").toInt() == command) return static_cast<QToolButton*>(children[c]);
    return nullptr;
}

// Maps a pane number to its fixed slot; null for any other number.
QLabel* FormMain::StatusPane(int pane) const {
    switch (pane) {
        case pane::Activity: return panes[0];
        case pane::Filters: return panes[1];
        case pane::Results: return panes[2];
        default: return nullptr;
    }
}

void FormMain::SetStatus(int pane, const QString& text) {
    QLabel* label = StatusPane(pane);
    if (label) label->setText(text);
    // The two fixed panes are 180 pixels wide; a longer text in DejaVu Sans widens its pane
    // rather than being cut off.
    if (label && pane != pane::Activity) label->setFixedWidth(std::max(180, label->fontMetrics().horizontalAdvance(text) + 16));
    // Only the activity text is buffered, for menu hovering.
    if (pane == pane::Activity) statusBuffer = text;
}

// ---------------------------------------------------------------------------------------------
// Layout

void FormMain::ApplyLayout() {
    const QRect r = client->rect();
    const STR_RECT clientRect{0, 0, r.width(), r.height()};
    // The client area is laid out from its own origin; the result holds one rectangle for each
    // child and one for each panel button.
    const STR_MAIN_LAYOUT layout = ComputeMainLayout(clientRect, splitterLeft, splitterTop, CommandPanelGaps());
    // Updates stay off while every child moves, so the client area repaints once rather than after
    // each move.
    client->setUpdatesEnabled(false);
    for (int c = 0; c < CHILD_COUNT; ++c)
        if (children[c]) children[c]->setGeometry(Qr(layout.child[c]));
    // Extra rectangles or extra buttons beyond the shorter of the two lists are left alone.
    for (size_t k = 0; k < commandButtons.size() && k < layout.commandButtons.size(); ++k)
        commandButtons[k]->setGeometry(Qr(layout.commandButtons[k]));
    client->setUpdatesEnabled(true);
}

void FormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // While minimised the layout is left as it was; the resize on restoring lays it out again.
    if (!isMinimized()) ApplyLayout();
}

void FormMain::OnSplitterDragged(int distance, int id) {
    if (id == kSplitterLeftId) {
        // The new position is the old one plus the drag distance, clamped to the client width, and
        // it is saved at once rather than only on closing.
        splitterLeft = ClampSplitterLeft(SplitterAfterDrag(splitterLeft, distance), client->width());
        app.settings.splitterLeft = splitterLeft;
    } else {
        splitterTop = ClampSplitterTop(SplitterAfterDrag(splitterTop, distance), client->height());
        app.settings.splitterTop = splitterTop;
        // Moving the top splitter changes the smallest window height the layout allows.
        setMinimumSize(kMinTrackWidth, MinTrackHeight(splitterTop));
    }
    SaveSplitterSettings(store, app.settings);
    ApplyLayout();
}

// ---------------------------------------------------------------------------------------------
// Views, log, indicators

void FormMain::SetView(int v) {
    // View 1 shows the result lists and their buttons; view 0 shows the log. Hidden widgets also
    // lose their focus policy, so Tab skips them.
    view = v;
    const bool resultsShown = v == 1;
    for (MainChild c : {CHILD_HORIZONTAL_SPLITTER, CHILD_ORIGINALS_HEADING, CHILD_ORIGINALS_LIST, CHILD_DUPLICATES_HEADING,
                        CHILD_DUPLICATES_LIST, CHILD_WIPE_BUTTON, CHILD_TRANSFER_BUTTON, CHILD_VIEW_BUTTON})
        children[c]->setVisible(resultsShown);
    children[CHILD_LOG_HEADING]->setVisible(!resultsShown);
    logPane->setVisible(!resultsShown);
    logPane->setFocusPolicy(resultsShown ? Qt::NoFocus : Qt::StrongFocus);
    children[CHILD_ORIGINALS_LIST]->setFocusPolicy(resultsShown ? Qt::StrongFocus : Qt::NoFocus);
    children[CHILD_DUPLICATES_LIST]->setFocusPolicy(resultsShown ? Qt::StrongFocus : Qt::NoFocus);
    (resultsShown ? children[CHILD_ORIGINALS_LIST] : static_cast<QWidget*>(logPane))->setFocus();
    Action(cmd::ViewResults)->setChecked(resultsShown);
    Action(cmd::ViewLog)->setChecked(!resultsShown);
    app.settings.mainView = v;
}

void FormMain::ReloadLogPane() {
    logPane->setPlainText(QtText(ReadLogText(app)));
    // Scrolled to the end, so the newest log lines are in sight.
    logPane->verticalScrollBar()->setValue(logPane->verticalScrollBar()->maximum());
}

void FormMain::UpdateGraphicalIndicators(int category) {
    // Only the filter category has an indicator, the filters pane; other categories change nothing
    // here.
    if (category == kFiltersCategory) SetStatus(pane::Filters, QString::fromStdString(FilterStatusText(app)));
}

// ---------------------------------------------------------------------------------------------
// Tree

QIcon FormMain::TreeImage(int image) const {
    static const char* names[6] = {"account-closed", "account-open", "folder-closed", "folder-open", "mailfolder",
                                   "mailfolder-destination"};
    // An image number outside 0 to 5 shows the plain mailfolder icon, number 4.
    return UiIcon(QString::fromLatin1(names[image >= 0 && image < 6 ? image : 4]));
}

// -1 for null and for items without an index, such as the no-profile hint.
int FormMain::ItemIndex(QTreeWidgetItem* item) const {
    if (!item) return -1;
    const QVariant v = item->data(0, kTreeIndexRole);
    return v.isValid() ? v.toInt() : -1;
}

void FormMain::RebuildTree(bool firstBuild) {
    // The model is reloaded first, because the generated menus and the widget are both built from
    // it.
    tree.ReloadMailfolderTree(firstBuild);
    removeEntries = BuildRemoveMenu(tree.MenuCommands(), app.profiles);
    // The generated pop-ups of the last build go with their items.
    for (QMenu* generated : {removeMenu, destinationMenu, transferToMenu})
        for (QMenu* sub : generated->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
    removeMenu->clear();
    BuildGeneratedMenu(removeMenu, removeEntries, QStringLiteral("profile"));
    destinationMenu->clear();
    BuildGeneratedMenu(destinationMenu, tree.DestinationMenu().children, QStringLiteral("transfer"));
    transferToMenu->clear();
    BuildGeneratedMenu(transferToMenu, tree.TransferToMenu().children, QStringLiteral("transfer"));
    // The destination chosen before stays checked in the new menu.
    for (QAction* a : destinationMenu->findChildren<QAction*>())
        if (a->isCheckable()) a->setChecked(app.settings.actionOnDuplicates == ScanAction::Transfer && a->toolTip().toStdString() == app.settings.fullPathDestination);
    MirrorTree();
    ShowTreeStatus();
}

void FormMain::ShowTreeStatus() {
    // Without a profile the tree is empty: the first thing to do is to add one.
    if (app.mailfolderTable.empty()) SetStatus(pane::Activity, QString::fromLatin1(kNoProfileStatusText));
    else SetStatus(pane::Activity, QString::fromStdString(CheckedMailfoldersText(app) + DestinationStatusText(app)));
}

// Clears the widget and rebuilds it from the model, roots first and each item's children below it;
// treeItems is indexed like the model. syncing stays on throughout, so the check and expand
// signals of the rebuild never reach the model.
void FormMain::MirrorTree() {
    syncing = true;
    treeWidget->clear();
    const auto& items = tree.Items();
    treeItems.assign(items.size(), nullptr);
    // The std::function captures itself by reference, so it can recurse into the children.
    std::function<void(int, QTreeWidgetItem*)> add = [&](int index, QTreeWidgetItem* parent) {
        const STR_TREE_ITEM& it = items[static_cast<size_t>(index)];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeWidget);
        item->setText(0, QString::fromStdString(it.text));
        item->setData(0, kTreeIndexRole, index);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, it.checkBox ? Qt::Checked : Qt::Unchecked);
        item->setIcon(0, TreeImage(it.image));
        treeItems[static_cast<size_t>(index)] = item;
        for (int child : it.children) add(child, item);
    };
    for (int root : tree.Roots()) add(root, nullptr);
    if (items.empty()) {
        // No profile: the tree says how to get one (an item of no mailfolder, not checkable).
        auto* hint = new QTreeWidgetItem(treeWidget);
        hint->setText(0, QStringLiteral("No profile: use Profile/Add"));
        hint->setToolTip(0, QString::fromLatin1(kNoProfileStatusText));
        hint->setFlags(Qt::ItemIsEnabled);
        hint->setForeground(0, palette().brush(QPalette::PlaceholderText));
    }
    // Expansion is applied once every item exists.
    for (size_t i = 0; i < items.size(); ++i)
        if (treeItems[i]) treeItems[i]->setExpanded(items[i].expanded);
    syncing = false;
    // The mailfolders menu is enabled here without regard to a running scan; ShowTreeContextMenu
    // adds that test when it opens.
    for (QAction* a : mailfoldersMenu->actions()) a->setEnabled(tree.MailfoldersMenuEnabled());
}

void FormMain::SyncTreeChecks() {
    syncing = true;
    const auto& items = tree.Items();
    // Only check states are rewritten, for the indices present in both the model and the widget.
    for (size_t i = 0; i < items.size() && i < treeItems.size(); ++i)
        if (treeItems[i]) treeItems[i]->setCheckState(0, items[i].checkBox ? Qt::Checked : Qt::Unchecked);
    syncing = false;
}

void FormMain::SyncTreeImages() {
    const auto& items = tree.Items();
    for (size_t i = 0; i < items.size() && i < treeItems.size(); ++i)
        if (treeItems[i]) treeItems[i]->setIcon(0, TreeImage(items[i].image));
}

void FormMain::ShowTreeContextMenu(const QPoint& globalPos) {
    // Everything in the menu is disabled during a scan.
    for (QAction* a : mailfoldersMenu->actions()) a->setEnabled(tree.MailfoldersMenuEnabled() && !app.ScanInProgress);
    mailfoldersMenu->popup(globalPos);
}

bool FormMain::KeypadAccelerator(QKeyEvent* key) {
    // Ctrl+Num+ and Ctrl+Num- arrive with the keypad modifier; the tree would take the keypad
    // keys for expanding and collapsing, so the window handles them before any child does.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    // Needs the keypad modifier and Ctrl with no other modifier.
    if (!(key->modifiers() & Qt::KeypadModifier) || mods != Qt::ControlModifier) return false;
    const int command = key->key() == Qt::Key_Plus ? cmd::CheckAll : key->key() == Qt::Key_Minus ? cmd::ClearAll : 0;
    if (command == 0) return false;
    // The command runs only when its action is enabled, but the key is consumed either way, so
    // during a scan Ctrl+Num+ does nothing at all.
    if (QAction* a = Action(command); a && a->isEnabled()) OnCommand(command);
    return true;
}

void FormMain::ShowTreeKeyboardMenu() {
    QTreeWidgetItem* item = treeWidget->currentItem();
    // Without a current item the rectangle is empty and the menu opens at the viewport's top-left
    // corner.
    const QRect r = item ? treeWidget->visualItemRect(item) : QRect();
    ShowTreeContextMenu(treeWidget->viewport()->mapToGlobal(r.topLeft()));
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    // The client area can change size while the window does not, for example when the menu bar is
    // shown or hidden.
    if (watched == client && event->type() == QEvent::Resize && !isMinimized()) ApplyLayout();
    // The tree and both lists would use keypad keys themselves, so the keypad accelerators are
    // tested first.
    if (event->type() == QEvent::KeyPress && (watched == treeWidget || watched == children[CHILD_ORIGINALS_LIST] ||
                                              watched == children[CHILD_DUPLICATES_LIST])) {
        if (KeypadAccelerator(static_cast<QKeyEvent*>(event))) return true;
    }
    if (watched == treeWidget) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter collapses the selected item when it is expanded and expands it otherwise.
                if (QTreeWidgetItem* item = treeWidget->currentItem()) item->setExpanded(!item->isExpanded());
                return true;
            }
            // Shift+F10 opens the context menu as the Menu key does (X11 makes no context-menu
            // event of it).
            if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
                ShowTreeKeyboardMenu();
                return true;
            }
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            // A keyboard request opens the menu at the current item. A mouse request first makes
            // the item under the pointer current, so the menu's commands act on the item that was
            // clicked.
            if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
                ShowTreeKeyboardMenu();
            } else {
                const QPoint inViewport = treeWidget->viewport()->mapFromGlobal(menuEvent->globalPos());
                if (QTreeWidgetItem* item = treeWidget->itemAt(inViewport)) treeWidget->setCurrentItem(item);
                ShowTreeContextMenu(menuEvent->globalPos());
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Commands

void FormMain::SetCommandChecked(int command, bool checked) {
    // Keeps a panel button and its menu action in step; either may be missing.
    if (QToolButton* b = CommandButton(command)) b->setChecked(checked);
    if (QAction* a = Action(command)) a->setChecked(checked);
}

void FormMain::ApplyMethodAndActionChecks() {
    const CAppSettings& s = app.settings;
    SetCommandChecked(cmd::MethodStandard, s.comparisonMethod == ComparisonMethod::Standard);
    SetCommandChecked(cmd::MethodLight, s.comparisonMethod == ComparisonMethod::Light);
    SetCommandChecked(cmd::ActionWipe, s.actionOnDuplicates == ScanAction::Wipe);
    SetCommandChecked(cmd::ActionTransfer, s.actionOnDuplicates == ScanAction::Transfer);
    SetCommandChecked(cmd::ActionDisplay, s.actionOnDuplicates == ScanAction::Display);
}

// Dispatch order: generated menu items, then Results commands, then settings categories, then the
// fixed commands.
void FormMain::OnCommand(int command) {
    if (IsGeneratedCommand(command)) {
        OnGenerated(command);
        return;
    }
    if (IsResultsCommand(command)) {
        // One place for every Results command: the lists decide (and refuse during a scan).
        if (command == cmd::DuplicatesTransfer) {
            // The Transfer command opens the destination menu; a transfer runs only when an item
            // of that menu is chosen.
            OpenTransferButtonMenu();
            return;
        }
        results->RunCommand(command);
        UpdateResultsEnabling();
        return;
    }
    const int category = SettingsCategoryOf(command);
    if (category >= 0) {
        // During a scan a settings command is ignored silently.
        if (!app.ScanInProgress) OpenSettingsDialog(category);
        return;
    }
    switch (command) {
        case cmd::ScanForDuplicates: RunScan(); break;
        case cmd::MainMenuButton: ShowMainMenuPopup(); break;
        case cmd::ServerButton:
        case cmd::DeleteOnServer: StartServerTool(); break;
        case cmd::SessionEnd: close(); break;
        case cmd::SessionInformation: ShowSessionInformation(); break;
        case cmd::UndoLastAction:
            if (!app.ScanInProgress) UndoLastAction();
            break;
        case cmd::ProfileAdd: OnProfileAdd(); break;
        // Relaid out at once, because hiding or showing the menu bar changes the client height.
        case cmd::ShowMainMenu: ApplyMenuBarShown(!bar->isVisible()); ApplyLayout(); break;
        case cmd::ViewLog: SetView(0); break;
        case cmd::ViewResults: SetView(1); break;
        case cmd::MethodStandard:
        case cmd::MethodLight:
            app.settings.comparisonMethod = command == cmd::MethodLight ? ComparisonMethod::Light : ComparisonMethod::Standard;
            ApplyMethodAndActionChecks();
            break;
        case cmd::ActionWipe:
        case cmd::ActionDisplay:
            // Wipe and Display drop any checked destination, and the tree images and status are
            // refreshed, because the images show which mailfolder is the destination.
            app.settings.actionOnDuplicates = command == cmd::ActionWipe ? ScanAction::Wipe : ScanAction::Display;
            ApplyMethodAndActionChecks();
            for (QAction* a : destinationMenu->findChildren<QAction*>()) a->setChecked(false);
            tree.RefreshMailfolderImages();
            SyncTreeImages();
            ShowTreeStatus();
            break;
        case cmd::ActionTransfer: ShowDestinationFromPanel(); break;
        case cmd::ClearLog:
            ClearLog(app);
            ReloadLogPane();
            break;
        case cmd::CheckAll:
            if (tree.CheckAll()) SyncTreeChecks();
            break;
        case cmd::ClearAll:
            if (tree.ClearAll()) SyncTreeChecks();
            break;
        case cmd::PrioritizeChecked: tree.PrioritizeChecked(); break;
        case cmd::HelpTopics:
            OpenUserGuide(this);
            break;
        case cmd::VisitHomePage: QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePageAddress))); break;
        case cmd::CheckForUpdates: CheckForUpdates(this); break;
        case cmd::SuggestFeature:
        case cmd::ReportBug: SendFeedbackCommand(command); break;
        case cmd::About: {
            // The about box is modal and lives on the stack until exec() returns.
            FormAbout about(this);
            about.exec();
            break;
        }
        default: break;
    }
}

// The command number is looked up in the profile-removal, destination and transfer-to menus, in
// that order; a number found in none of them does nothing.
void FormMain::OnGenerated(int command) {
    if (const STR_MENU_ENTRY* e = FindMenuCommand(removeEntries, command); e && e->kind == MENU_ITEM_PROFILE_FOLDER) {
        // Removing a profile folder is refused silently during a scan.
        if (app.ScanInProgress) return;
        RemoveProfileFolder(app.profiles, e->path);
        // The rebuild replaces the menu item whose signal is being delivered right now.
        QTimer::singleShot(0, this, [this] { RebuildTree(false); });
        return;
    }
    if (const STR_MENU_ENTRY* e = FindMenuCommand(tree.DestinationMenu().children, command); e && e->kind == MENU_ITEM_MAILFOLDER) {
        // Choosing a destination also makes Transfer the action, and only the chosen item keeps a
        // check mark.
        app.settings.actionOnDuplicates = ScanAction::Transfer;
        app.settings.fullPathDestination = e->path;
        tree.RefreshMailfolderImages();
        SyncTreeImages();
        ApplyMethodAndActionChecks();
        for (QAction* a : destinationMenu->findChildren<QAction*>()) a->setChecked(a->data().toInt() == command);
        ShowTreeStatus();
        return;
    }
    if (const STR_MENU_ENTRY* e = FindMenuCommand(tree.TransferToMenu().children, command); e && e->kind == MENU_ITEM_MAILFOLDER) {
        // A transfer-to item moves the selected duplicates to that mailfolder.
        results->TransferTo(e->path);
        UpdateResultsEnabling();
    }
}

// The Transfer panel button is checked as soon as the menu opens. The heap connection disconnects
// and deletes itself the first time the menu hides. When no destination was chosen, the action is
// still not Transfer and the checks go back to the stored action: with Wipe stored and the menu
// left with Esc, Wipe is checked again.
void FormMain::ShowDestinationFromPanel() {
    SetCommandChecked(cmd::ActionTransfer, true);
    QToolButton* button = CommandButton(cmd::ActionTransfer);
    QMetaObject::Connection* once = new QMetaObject::Connection;
    *once = connect(destinationMenu, &QMenu::aboutToHide, this, [this, once] {
        disconnect(*once);
        delete once;
        // The chosen item (if any) is handled right after the menu hides.
        QTimer::singleShot(0, this, [this] {
            if (app.settings.actionOnDuplicates != ScanAction::Transfer) ApplyMethodAndActionChecks();
        });
    });
    destinationMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// The round button stays drawn as pressed while the menu is open, and a one-time connection
// releases it when the menu hides.
void FormMain::ShowMainMenuPopup() {
    auto* button = static_cast<QToolButton*>(children[CHILD_MENU_BUTTON]);
    button->setDown(true);
    QMetaObject::Connection* once = new QMetaObject::Connection;
    *once = connect(mainMenuPopup, &QMenu::aboutToHide, this, [button, once] {
        QObject::disconnect(*once);
        delete once;
        button->setDown(false);
    });
    mainMenuPopup->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void FormMain::OnProfileAdd() {
    if (app.ScanInProgress) return;
    // A preset answer is used once and cleared before anything else happens, so a failure does not
    // leave it behind for the next call.
    QString folder = NextFolderAnswer();
    NextFolderAnswer().clear();
    if (folder.isEmpty())
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add a Thunderbird profile folder"), QDir::homePath());
    if (folder.isEmpty()) return;
    std::string message;
    // A refused folder shows the message and leaves the tree unchanged; an accepted one rebuilds
    // the tree and its menus.
    if (!AddProfileFolder(app.profiles, folder.toStdString(), message)) {
        ShowInfoBox(message, {}, {}, this);
        return;
    }
    RebuildTree(false);
}

void FormMain::ShowSessionInformation() {
    STR_INFO_REQUEST request;
    request.text = "Session Information:";
    request.extraText = SessionInformationText(app, store.LocationPath());
    ShowInfoBox(request, this);
}

void FormMain::StartServerTool() {
    const std::string tool = ServerToolPath(ExecutableFolder().toStdString());
    // A missing tool makes the command do nothing.
    if (!FileExists(tool)) return;  // a failure to start it is not reported
    QStringList arguments;
    for (const auto& a : ServerToolArguments(app.dataFolder)) arguments << QString::fromStdString(a);
    // Started detached, so the tool keeps running on its own after this window closes.
    QProcess::startDetached(QString::fromStdString(tool), arguments);
}

// ---------------------------------------------------------------------------------------------
// Scan

void FormMain::SetCommandsEnabled(bool enabled) {
    // Only checkable panel buttons are switched, and every visible panel button is checkable, so
    // the hidden ones stay disabled when everything is enabled again.
    for (QToolButton* b : commandButtons)
        if (b->isCheckable()) b->setEnabled(enabled);
    for (const auto& [command, action] : actions) action->setEnabled(enabled);
    for (const auto& [name, menu] : popups) menu->menuAction()->setEnabled(enabled);
    for (QAction* a : bar->actions()) a->setEnabled(enabled);
    treeWidget->setEnabled(enabled);
    for (MainChild c : {CHILD_SCAN_BUTTON, CHILD_WIPE_BUTTON, CHILD_TRANSFER_BUTTON, CHILD_VIEW_BUTTON}) children[c]->setEnabled(enabled);
    // Enabling then narrows the result commands back to what the lists allow at present.
    if (enabled) UpdateResultsEnabling();
}

void FormMain::OpenTransferButtonMenu() {
    // Does nothing when the lists do not allow a transfer now.
    if (!results->CommandEnabled(cmd::DuplicatesTransfer)) return;
    auto* button = qobject_cast<QToolButton*>(children[CHILD_TRANSFER_BUTTON]);
    if (!button) return;
    button->setDown(true);
    // The single-shot connection is dropped after the first time the menu hides, so each opening
    // adds exactly one release.
    connect(transferToMenu, &QMenu::aboutToHide, button, [button] { button->setDown(false); }, Qt::SingleShotConnection);
    transferToMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void FormMain::UpdateResultsEnabling() {
    // While a scan runs the lists refuse every command, so everything here turns off.
    for (int command : {cmd::SelectCorrespondingDuplicates, cmd::OriginalsView, cmd::DuplicatesWipe, cmd::DuplicatesView,
                        cmd::DuplicatesTransfer, cmd::DuplicatesWhy}) {
        const bool on = results->CommandEnabled(command);
        if (QAction* a = Action(command)) a->setEnabled(on);
        if (QToolButton* b = CommandButton(command)) b->setEnabled(on);
    }
    // A list's pop-up is enabled when either of its two commands is.
    const bool originals = results->CommandEnabled(cmd::SelectCorrespondingDuplicates) || results->CommandEnabled(cmd::OriginalsView);
    const bool duplicates = results->CommandEnabled(cmd::DuplicatesWipe) || results->CommandEnabled(cmd::DuplicatesView);
    Popup("results.originals")->menuAction()->setEnabled(originals);
    Popup("results.duplicates")->menuAction()->setEnabled(duplicates);
    transferToMenu->menuAction()->setEnabled(results->CommandEnabled(cmd::DuplicatesTransfer));
    // Sort check marks follow the lists' current sort key and direction.
    for (int command : {cmd::SortAccount, cmd::SortMailfolder, cmd::SortFrom, cmd::SortSubject, cmd::SortTo, cmd::SortDate,
                        cmd::SortAscending, cmd::SortDescending})
        if (QAction* a = Action(command)) a->setChecked(results->CommandChecked(command));
}

void FormMain::RefreshStatusPanes(const std::string& whatWasDone) {
    // An empty text leaves the activity pane as it was; the results pane is always refreshed from
    // the driver's counts.
    if (!whatWasDone.empty()) SetStatus(pane::Activity, QString::fromStdString(whatWasDone));
    SetStatus(pane::Results, QString::fromStdString(ResultsPaneText(driver.originals, driver.duplicates)));
}

void FormMain::RequestStop() {
    // Acts only while a scan's interface is up, and only once for each scan; the Scan button is
    // disabled so it cannot be pressed a second time.
    if (scanUiFinished || stopRequested) return;
    stopRequested = true;
    SetStatus(pane::Activity, QStringLiteral("Stopping the scan..."));
    children[CHILD_SCAN_BUTTON]->setEnabled(false);
}

void FormMain::RunScan() {
    // The Scan button reads "Stop" while a scan runs.
    if (!scanUiFinished) {
        RequestStop();
        return;
    }
    if (app.ScanInProgress) return;
    // The settings are copied into the driver when the scan starts, so changing them during the
    // scan does not affect it.
    driver.comparisonMethod = app.settings.comparisonMethod;
    driver.actionOnDuplicates = app.settings.actionOnDuplicates;
    driver.fullPathDestination = app.settings.fullPathDestination;
    const std::string refusal = driver.PreScanCheck();
    if (!refusal.empty()) {
        Notice(refusal);
        return;
    }
    SetCommandsEnabled(false);
    scanUiFinished = false;
    stopRequested = false;
    auto* scanButton = static_cast<QToolButton*>(children[CHILD_SCAN_BUTTON]);
    scanButton->setText(QStringLiteral("&Stop"));
    scanButton->setToolTip(QStringLiteral("Stop the scan [Esc]: nothing is changed before the action, and what was compared so far is shown"));
    // All commands were just disabled; only the button, now reading Stop, is enabled again.
    scanButton->setEnabled(true);
    // Set once for each scan; FinishScanUi restores it once, guarded by scanUiFinished.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    driver.originals.clear();
    driver.duplicates.clear();
    results->Refresh();
    // StartScan returns only when the scan is over. FinishScanUi then runs unless SummaryBox has
    // already run it, and a close agreed to during the scan is posted for after this command
    // returns.
    driver.StartScan();
    FinishScanUi();
    if (closePending) QTimer::singleShot(0, this, &QWidget::close);
}

void FormMain::FinishScanUi() {
    if (scanUiFinished) return;
    scanUiFinished = true;
    auto* scanButton = static_cast<QToolButton*>(children[CHILD_SCAN_BUTTON]);
    scanButton->setText(QStringLiteral("&Scan for Duplicates"));
    scanButton->setToolTip(QStringLiteral("Scan checked mailfolders for duplicates"));
    QApplication::restoreOverrideCursor();
    // The lists are refreshed to show what the scan found before commands come back.
    results->Refresh();
    SetCommandsEnabled(true);
    if (view == 1) children[CHILD_ORIGINALS_LIST]->setFocus();
    else treeWidget->setFocus();
}

void FormMain::StatusText(int pane, const std::string& text) { SetStatus(pane, QString::fromStdString(text)); }

void FormMain::Notice(const std::string& text) { ShowInfoBox(text, {}, {}, this); }

void FormMain::Progress(int64_t done, int64_t total) {
    // A percentage computed in 64 bits, so done * 100 cannot overflow: done 3 of total 8 gives 37.
    // A total of 0 gives 0.
    progress->setValue(total > 0 ? static_cast<int>(done * 100 / total) : 0);
}

void FormMain::Pump() {
    // Pending events are handled every few milliseconds: often enough for painting and
    // input, rarely enough that a scan of many small messages is not slowed by it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // At most one pass every 15 ms, each limited to 10 ms of event handling.
    if (now - lastPump < 15) return;
    lastPump = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void FormMain::Throttle() { ThrottleIfBusy(app.scanThrottle); }

void FormMain::LogReload() { ReloadLogPane(); }

void FormMain::SummaryBox(const std::string& text) {
    // The interface is finished before the summary, so the window is usable again while the
    // summary box is open.
    FinishScanUi();
    if (closePending) return;  // the window closes now; the summary is in the log
    STR_INFO_REQUEST request;
    request.text = "Scan Summary:";
    request.caption = TAVIX_PRODUCT_NAME;
    request.extraText = text;
    ShowInfoBox(request, this);
}

void FormMain::Sound() { PlayEndOfScanSound(); }

// ---------------------------------------------------------------------------------------------
// Keys and closing

void FormMain::keyPressEvent(QKeyEvent* event) {
    // Keypad accelerators are tested before the base class gets the key.
    if (KeypadAccelerator(event)) return;
    // Esc never closes the main window; during a scan it stops the scan.
    if (event->key() == Qt::Key_Escape) {
        RequestStop();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void FormMain::closeEvent(QCloseEvent* event) {
    // During a scan, and until its interface has finished, the close is always ignored. A second
    // close request while one is pending is dropped without asking again. When the user agrees,
    // the scan is stopped and RunScan posts the close once StartScan returns.
    if (app.ScanInProgress || !scanUiFinished) {
        // The window, its tables and the workers must outlive the scan: when the user agrees
        // to stop it, the close happens as soon as it has stopped.
        event->ignore();
        if (closePending) return;
        STR_INFO_REQUEST ask;
        ask.text = "Stop the scan and close?";
        ask.caption = "Stop the scan?";
        ask.button1Text = "&Stop and Close";
        ask.button2Text = "&Continue";
        ask.twoButtons = true;
        if (!ShowInfoBox(ask, this)) return;
        closePending = true;
        RequestStop();
        return;
    }
    closePending = false;
    // The timers are stopped first, so neither fires while the settings are being saved.
    timer0.stop();
    timer1.stop();
    // Check states; method, action and destination; column widths and sort keys.
    if (tree.saveCheckStates) tree.saveCheckStates(app);
    results->SaveSettings(app.settings);
    // The viewer library is let go.
    results->Finish();
    // Window rectangle, state, view and menu bar.
    const QRect g = geometry();
    const bool maximised = isMaximized();
    const bool minimised = isMinimized();
    // For a maximised or minimised window the normal rectangle is saved, so the next start
    // restores the normal size.
    const QRect normal = (maximised || minimised) ? normalGeometry() : g;
    // Stored as it is restored: the frame's top-left and the client area's size.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // geometry() excludes the frame, so the frame margins are subtracted to get the frame's corner
    // that the constructor passes to move(). A client area at (101, 130) with margins of 1 and 30
    // is stored at (100, 100).
    const QPoint corner = normal.topLeft() - QPoint(frame.left(), frame.top());
    ApplyClosingWindowState(app.settings, maximised, minimised,
                            STR_RECT{corner.x(), corner.y(), corner.x() + normal.width(), corner.y() + normal.height()},
                            view, bar->isVisible());
    SaveMainWindowSettings(store, app.settings);
    event->accept();
}

void FormMain::OpenSettingsDialog(int category) {
    RunSettingsDialog(app, store, category, this, [this] { UpdateGraphicalIndicators(kFiltersCategory); });
}

void FormMain::UndoLastAction() {
    if (app.ScanInProgress) return;
    // Undo waits while Thunderbird is running.
    if (IsThunderbirdRunning(ThunderbirdSelector())) {
        ShowInfoBox("Thunderbird is still closing down. Give it a few more seconds before proceeding.", {}, {}, this);
        return;
    }
    STR_UNDO_RECORD record;
    if (!FindUndoOffer(UndoJournalPath(app.dataFolder), record)) {
        ShowInfoBox("There is nothing to undo.", {}, {}, this);
        return;
    }
    STR_INFO_REQUEST ask;
    ask.text = UndoQuestionText(record);
    ask.caption = "Undo Last Action";
    ask.button1Text = "&Undo";
    ask.button2Text = "&Cancel";
    ask.twoButtons = true;
    if (!ShowInfoBox(ask, this)) return;
    // The running check goes to the undo as well, so it can test again while it works.
    const STR_UNDO_OUTCOME outcome =
        UndoAndForget(app, driver, record.id, [] { return IsThunderbirdRunning(ThunderbirdSelector()); });
    results->Refresh();
    RefreshStatusPanes(UndoStatusText(outcome));
    ShowInfoBox(outcome.found ? UndoOutcomeText(outcome) : std::string("There is nothing to undo."), "Undo Last Action", {},
                this);
}

void FormMain::SendFeedbackCommand(int command) {
    STR_FEEDBACK_HOOKS hooks;
    hooks.stopThunderbirdGuard = [this] { StopThunderbirdGuard(); };
    // After the menu command has returned, as any close request.
    hooks.closeMainWindow = [this] { QTimer::singleShot(0, this, &QWidget::close); };
    SendFeedback(command == cmd::ReportBug ? FeedbackKind::BugReport : FeedbackKind::Idea, app, store, hooks);
}

void FormMain::RunStartupCheck() {
    // Gets the start-up options and passes RunScan as the way to start a scheduled scan.
    RunStartupScheduleCheck(app, StartupScheduleWinStart(WinStartOption(CommandLineOptions())), [this] { RunScan(); },
                            StartupScheduleClock());
}
