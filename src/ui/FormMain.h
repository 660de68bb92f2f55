#pragma once
// The main window: command panel between the two circular buttons, mailfolder tree, result
// lists or log pane, scan button and progress bar, three-pane status bar, the menu bar (which
// the user can hide) and every command. It is the scan's observer while a scan runs.
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "core/ScanObserver.h"
#include "core/TavixTApp.h"
#include "frontend/CommandTable.h"
#include "frontend/MainWindowLayout.h"
#include "scan/ScanDriver.h"
#include "thunderbird/MailfolderTree.h"
#include "thunderbird/ProcessControl.h"
#include "ui/ResultsArea.h"

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsStore;

// A 4-pixel splitter bar: it follows the mouse while dragged and reports the signed distance
// when the drag ends.
class CSplitterBar : public QWidget {
    Q_OBJECT
public:
    CSplitterBar(Qt::Orientation orientation, int id, QWidget* parent);
    int Id() const { return id; }

Q_SIGNALS:
    void dragEnded(int distance, int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation;
    int id;
    bool dragging = false;
    QPoint start;
    QPoint startPos;
};

class FormMain : public QMainWindow, public IScanObserver {
    Q_OBJECT
public:
    FormMain(CTavixTApp& app, SettingsStore& store, QWidget* parent = nullptr);
    ~FormMain() override;

    CTavixTApp& App() { return app; }
    SettingsStore& Store() { return store; }
    CScanDriver& Driver() { return driver; }
    CMailfolderTree& TreeModel() { return tree; }
    CResultsArea* Results() { return results.get(); }

    // Every command arrives here: menus, buttons, accelerators, generated items.
    void OnCommand(int command);
    QAction* Action(int command) const;
    QMenu* Popup(const std::string& name) const;
    QMenu* MainMenuPopup() const { return mainMenuPopup; }
    QMenu* DestinationMenu() const { return destinationMenu; }
    QToolButton* CommandButton(int command) const;
    QWidget* Child(MainChild child) const { return children[child]; }
    QLabel* StatusPane(int pane) const;  // a pane:: number
    QString LastStatusText() const { return statusBuffer; }
    int SplitterLeft() const { return splitterLeft; }
    int SplitterTop() const { return splitterTop; }
    int View() const { return view; }
    bool ClosePending() const { return closePending; }

    // The view: 0 log, 1 results.
    void SetView(int view);
    // The Results sub-menus and result buttons follow the lists' selections.
    void UpdateResultsEnabling();
    // The status panes after the results changed outside a scan (a list action, an undo):
    // pane::Activity says what was done (unchanged when empty), pane::Results the lists' counts now.
    void RefreshStatusPanes(const std::string& whatWasDone);
    // A scan from the Scan command; returns when it has ended (or was refused).
    void RunScan();
    // Timer 1 stops: a Thunderbird started on purpose (feedback) must not be closed.
    void StopThunderbirdGuard() { timer1.stop(); }
    // The settings category whose change is announced; only the filters' has an indicator.
    static constexpr int kFiltersCategory = 141;
    void UpdateGraphicalIndicators(int category);
    // Reloads the tree, the profile menu and the destination menus (a profile changed).
    void RebuildTree(bool firstBuild);
    void ReloadLogPane();
    // The layout table applied to the current client size.
    void ApplyLayout();
    // A splitter drag that ended (also what the splitter bars report).
    void OnSplitterDragged(int distance, int id);
    // Tests: the folder Profile/Add takes instead of asking.
    static void SetNextFolderAnswer(const QString& folder);
    // Which Thunderbird processes the guard of timer 1 and the scan's check count (all when
    // empty); tests limit them to their own stand-ins.
    static void SetThunderbirdSelector(ProcessSelector select);
    static const ProcessSelector& ThunderbirdSelector();

    // IScanObserver
    void StatusText(int pane, const std::string& text) override;
    void Notice(const std::string& text) override;
    void Progress(int64_t done, int64_t total) override;
    void Pump() override;
    void Throttle() override;
    void LogReload() override;
    void SummaryBox(const std::string& text) override;
    void Sound() override;
    bool StopRequested() const override { return stopRequested; }

    // While a scan runs: the Scan button reads "Stop"; it, Esc and an agreed close ask the
    // scan to stop (it changes nothing before its action, and shows what it compared).
    void RequestStop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The result button Transfer opens the transfer-to menu below itself and shows itself
    // pressed while the menu is open.
    void OpenTransferButtonMenu();
    void BuildMenus();
    QMenu* BuildMenu(const STR_MENU_DEF& def, QWidget* parent);
    QAction* MakeAction(int command, const QString& text, bool checkable);
    void BuildGeneratedMenu(QMenu* menu, const std::vector<STR_MENU_ENTRY>& entries, const QString& icon);
    void BuildControls();
    void MirrorTree();
    void SyncTreeChecks();
    void SyncTreeImages();
    void SetCommandChecked(int command, bool checked);
    void ApplyMethodAndActionChecks();
    void SetCommandsEnabled(bool enabled);
    void FinishScanUi();
    void ShowMainMenuPopup();
    void ShowDestinationFromPanel();
    void ShowTreeContextMenu(const QPoint& globalPos);
    void ShowTreeKeyboardMenu();
    // pane::Activity outside a scan: the checked mailfolders and the transfer destination, or how
    // to add a profile when there is none.
    void ShowTreeStatus();
    bool KeypadAccelerator(QKeyEvent* key);
    void OnGenerated(int command);
    void OnProfileAdd();
    void OnMenuHovered(QAction* action);
    void SetStatus(int pane, const QString& text);
    void ShowSessionInformation();
    // Settings/<category>: the settings dialog at that category (6: the last one used).
    void OpenSettingsDialog(int category);
    // Session/Undo Last Action: asks, undoes, reports.
    void UndoLastAction();
    // Help/Send Feedback and Help/Report a Bug.
    void SendFeedbackCommand(int command);
    // The start-with-the-system check that timer 0 runs once after the window opened.
    void RunStartupCheck();
    void StartServerTool();
    void ApplyMenuBarShown(bool shown);
    QIcon TreeImage(int image) const;
    int ItemIndex(QTreeWidgetItem* item) const;

    CTavixTApp& app;
    SettingsStore& store;
    CMailfolderTree tree;
    CScanDriver driver;
    std::unique_ptr<CResultsArea> results;

    QWidget* client = nullptr;
    QWidget* children[CHILD_COUNT] = {};
    std::vector<QToolButton*> commandButtons;
    QTreeWidget* treeWidget = nullptr;
    std::vector<QTreeWidgetItem*> treeItems;  // by index of the tree model's items
    QPlainTextEdit* logPane = nullptr;
    QProgressBar* progress = nullptr;
    QStatusBar* statusBarWidget = nullptr;
    QLabel* panes[3] = {};
    QMenuBar* bar = nullptr;
    std::map<int, QAction*> actions;
    std::map<std::string, QMenu*> popups;
    QMenu* mainMenuPopup = nullptr;
    QMenu* mailfoldersMenu = nullptr;
    QMenu* destinationMenu = nullptr;
    QMenu* transferToMenu = nullptr;
    QMenu* removeMenu = nullptr;
    std::vector<STR_MENU_ENTRY> removeEntries;
    QTimer timer0;
    QTimer timer1;
    QString statusBuffer;
    int splitterLeft = 180;
    int splitterTop = 250;
    int view = 1;
    bool syncing = false;
    bool closePending = false;
    bool stopRequested = false;
    bool scanUiFinished = true;
    qint64 lastPump = 0;
};
