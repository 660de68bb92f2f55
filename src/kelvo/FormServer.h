#pragma once
// The server tool's window: the IMAP accounts of the profiles with check boxes, the method
// and the action, Scan and Stop, the same Originals and Duplicates lists as the main window
// (a message opens in the same viewer, fetched from the server), and a log of what was done.
#include <QMainWindow>

#include <atomic>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "core/TavixTApp.h"
#include "scan/ServerScan.h"
#include "storage/SettingsStore.h"
#include "ui/ViewerLoader.h"

class CResultsLists;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class FormServer : public QMainWindow {
    Q_OBJECT
public:
    FormServer(const std::vector<std::string>& profiles, const std::string& dataDir, QWidget* parent = nullptr);
    ~FormServer() override;

    // Tests and screenshots: answers instead of the password dialog and the certificate question.
    std::function<bool(const STR_IMAP_ACCOUNT&, std::string&)> passwordOverride;
    std::function<bool(const std::string& fingerprint)> certificateOverride;

    // The method and the action of the next scan.
    void SetChoices(ComparisonMethod method, ServerAction action);
    void StartScan();
    void StopScan();
    void UndoLastAction();
    QTreeWidget* AccountsTree() const { return accountsTree; }
    const MessageArray& Duplicates() const { return duplicates; }
    QString LogText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void SetMethod(ComparisonMethod method);
    void FillAccounts();
    void SetBusy(bool busy);
    void Log(const std::string& text);
    void ViewSelected(bool inDuplicates);
    std::vector<STR_IMAP_ACCOUNT> CheckedAccounts() const;
    STR_SERVER_CONNECTOR Connector();

    CTavixTApp app;
    SettingsStore store;
    std::vector<STR_IMAP_ACCOUNT> accounts;
    std::unique_ptr<CServerScan> scan;
    std::atomic<bool> stop{false};
    bool busy = false;
    MessageArray originals;
    MessageArray duplicates;
    CViewerLoader viewer;

    QTreeWidget* accountsTree = nullptr;
    QComboBox* methodBox = nullptr;
    QComboBox* actionBox = nullptr;
    QPushButton* scanButton = nullptr;
    QPushButton* stopButton = nullptr;
    CResultsLists* lists = nullptr;
    QPlainTextEdit* logPane = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QAction* undoAction = nullptr;
};
