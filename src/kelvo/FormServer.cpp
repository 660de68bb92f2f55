/*
 * The server tool's main window builds its widgets, lists the IMAP accounts found in the profiles,
 * and runs scans and undos on the GUI thread. StartScan creates a CServerScan for the checked
 * accounts, with a CWindowObserver that pumps events so that Stop and repaints still work. It
 * copies the scan's originals and duplicates into the shared lists and applies the chosen action.
 * UndoLastAction runs a separate CServerScan over every account, using the same journal path. The
 * busy flag guards against re-entry during those pumped events, and the scan is kept afterwards so
 * that selected messages can be fetched for the viewer.
 */
#include "kelvo/FormServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frontend/ServerToolRules.h"
#include "storage/AppState.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsView.h"
#include "ui/UiLook.h"

namespace {

// The window's observer: status line, progress bar, and the events of the window between
// messages (so that Stop works and the window repaints).
class CWindowObserver : public IScanObserver {
public:
    // Holds raw widget pointers. It is created on the stack for a single run, so it never outlives
    // the window.
    CWindowObserver(QLabel* status, QProgressBar* bar) : status(status), bar(bar) {}
    void StatusText(int pane, const std::string& text) override {
        if (pane == pane::Activity) status->setText(QString::fromStdString(text));
    }
    void Progress(int64_t done, int64_t total) override {
        bar->setMaximum(100);
        // Progress is converted to a percentage: done 3 of total 8 gives 300 / 8 = 37. A total of
        // 0 shows 0 instead of dividing.
        bar->setValue(total > 0 ? static_cast<int>(done * 100 / total) : 0);
    }
    // The scan runs on this thread, so without this call the Stop click would never reach
    // StopScan.
    void Pump() override { QCoreApplication::processEvents(); }

private:
    QLabel* status;
    QProgressBar* bar;
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

FormServer::FormServer(const std::vector<std::string>& profiles, const std::string& dataDir, QWidget* parent)
    : QMainWindow(parent) {
    // Storage and settings are loaded before BuildWindow, which reads app.settings for the
    // comparison method and the list layout. Accounts are found before FillAccounts lists them.
    SetUpStorage(app, store, dataDir);
    LoadSettingsAndLists(app, store);
    accounts = FindImapAccounts(profiles);
    BuildWindow();
    FillAccounts();
    viewer.Load();
}

FormServer::~FormServer() {
    // The scan is kept after a run so that messages can still be fetched, so its connection is
    // closed here.
    if (scan) scan->Disconnect();
}

void FormServer::BuildWindow() {
    setWindowTitle(QStringLiteral("Tavix - Delete Duplicates on Server"));
    setObjectName(QStringLiteral("FormServer"));
    resize(980, 680);

    QMenu* session = menuBar()->addMenu(QStringLiteral("&Session"));
    session->setFont(UiFont(13));
    menuBar()->setFont(UiFont(13));
    session->addAction(UiIcon(QStringLiteral("scan")), QStringLiteral("&Scan for Duplicates"), this, &FormServer::StartScan);
    undoAction = session->addAction(QStringLiteral("&Undo Last Action"), this, &FormServer::UndoLastAction);
    session->addSeparator();
    session->addAction(QStringLiteral("&End"), this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    accountsTree = new QTreeWidget(central);
    accountsTree->setObjectName(QStringLiteral("AccountsTree"));
    accountsTree->setHeaderLabels({QStringLiteral("IMAP account"), QStringLiteral("Connection"), QStringLiteral("State")});
    accountsTree->setRootIsDecorated(false);
    accountsTree->setMinimumHeight(90);
    accountsTree->setMaximumHeight(130);
    accountsTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    top->addWidget(accountsTree, 1);

    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("Comparison method:"), central));
    methodBox = new QComboBox(central);
    methodBox->addItems({QStringLiteral("Standard"), QStringLiteral("Light")});
    // Must come after methodBox exists, since SetMethod sets its index.
    SetMethod(app.settings.comparisonMethod);
    panel->addWidget(methodBox);
    panel->addWidget(new QLabel(QStringLiteral("Action on duplicates:"), central));
    actionBox = new QComboBox(central);
    for (const auto& name : ServerActionNames()) actionBox->addItem(Text(name));
    // StartScan casts the combo index to ServerAction, so the names must come in the enum's order.
    // Index 1 is the default action.
    actionBox->setCurrentIndex(1);
    panel->addWidget(actionBox);
    auto* buttons = new QHBoxLayout;
    scanButton = new QPushButton(UiIcon(QStringLiteral("scan")), QStringLiteral("Scan for Duplicates"), central);
    scanButton->setFont(UiFont(14, true));
    stopButton = new QPushButton(QStringLiteral("Stop"), central);
    stopButton->setEnabled(false);
    buttons->addWidget(scanButton);
    buttons->addWidget(stopButton);
    panel->addLayout(buttons);
    panel->addStretch();
    top->addLayout(panel);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, central);
    auto* listsBox = new QWidget(split);
    auto* listsLayout = new QVBoxLayout(listsBox);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    // The lists hold references to the originals and duplicates members. After those change, the
    // lists are refreshed explicitly.
    lists = new CResultsLists(app, originals, duplicates, listsBox);
    lists->LoadLayout(app.settings);
    auto* originalsLabel = new QLabel(QStringLiteral("Originals"), listsBox);
    originalsLabel->setFont(UiFont(13, true));
    auto* duplicatesLabel = new QLabel(QStringLiteral("Duplicates"), listsBox);
    duplicatesLabel->setFont(UiFont(13, true));
    listsLayout->addWidget(originalsLabel);
    listsLayout->addWidget(lists->OriginalsView(), 1);
    listsLayout->addWidget(duplicatesLabel);
    listsLayout->addWidget(lists->DuplicatesView(), 1);
    logPane = new QPlainTextEdit(split);
    logPane->setObjectName(QStringLiteral("LogPane"));
    logPane->setReadOnly(true);
    logPane->setFont(UiMonoFont(12));
    split->addWidget(listsBox);
    split->addWidget(logPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    setCentralWidget(central);

    status = new QLabel(QStringLiteral("Check the accounts to scan, then click Scan for Duplicates."), this);
    progress = new QProgressBar(this);
    progress->setMaximumWidth(200);
    progress->setValue(0);
    statusBar()->addWidget(status, 1);
    statusBar()->addPermanentWidget(progress);

    connect(scanButton, &QPushButton::clicked, this, &FormServer::StartScan);
    connect(stopButton, &QPushButton::clicked, this, &FormServer::StopScan);
    for (bool inDuplicates : {false, true}) {
        CResultsView* view = inDuplicates ? lists->DuplicatesView() : lists->OriginalsView();
        // Both lists open the selection the same way; the captured flag tells ViewSelected which
        // records to use.
        connect(view, &QAbstractItemView::doubleClicked, this, [this, inDuplicates] { ViewSelected(inDuplicates); });
        connect(view, &CResultsView::EnterPressed, this, [this, inDuplicates] { ViewSelected(inDuplicates); });
    }
}

void FormServer::FillAccounts() {
    accountsTree->clear();
    for (const auto& a : accounts) {
        auto* item = new QTreeWidgetItem(accountsTree);
        item->setText(0, Text(AccountLabel(a)));
        // A socketType of 3 is shown as SSL/TLS and 0 as none; every other value is shown as
        // STARTTLS.
        item->setText(1, a.socketType == 3 ? QStringLiteral("SSL/TLS") : a.socketType == 0 ? QStringLiteral("none")
                                                                                          : QStringLiteral("STARTTLS"));
        item->setText(2, a.refusal.empty() ? QStringLiteral("ready") : Text(a.refusal));
        // A refused account is only enabled and never gets a check state, so CheckedAccounts
        // leaves it out. Usable accounts start checked.
        item->setFlags(a.refusal.empty() ? (item->flags() | Qt::ItemIsUserCheckable) : Qt::ItemFlags(Qt::ItemIsEnabled));
        if (a.refusal.empty()) item->setCheckState(0, Qt::Checked);
    }
    if (accounts.empty()) Log("No IMAP accounts in the profiles.");
}

std::vector<STR_IMAP_ACCOUNT> FormServer::CheckedAccounts() const {
    std::vector<STR_IMAP_ACCOUNT> checked;
    // Row i matches accounts[i], because FillAccounts adds one row per account in order. The loop
    // stops at the smaller of the two counts.
    for (int i = 0; i < accountsTree->topLevelItemCount() && i < static_cast<int>(accounts.size()); ++i)
        if (accountsTree->topLevelItem(i)->checkState(0) == Qt::Checked) checked.push_back(accounts[static_cast<size_t>(i)]);
    return checked;
}

STR_SERVER_CONNECTOR FormServer::Connector() {
    STR_SERVER_CONNECTOR c;
    c.password = [this](const STR_IMAP_ACCOUNT& a, std::string& password) {
        // The override answers instead of the dialog. Cancelling the dialog or leaving it empty
        // gives false.
        if (passwordOverride) return passwordOverride(a, password);
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Password"),
                                                   QStringLiteral("Password for %1:").arg(Text(AccountLabel(a))),
                                                   QLineEdit::Password, QString(), &ok);
        password = text.toStdString();
        return ok && !password.empty();
    };
    c.acceptCertificate = [this](const STR_IMAP_ACCOUNT& a, const std::string& fingerprint, const std::string& problem) {
        // The override sees only the fingerprint. In the dialog, No is the default button, so
        // pressing Enter refuses the certificate.
        if (certificateOverride) return certificateOverride(fingerprint);
        return QMessageBox::warning(this, QStringLiteral("Certificate"),
                                    QStringLiteral("The certificate of %1 cannot be verified: %2.\n\nSHA-256 fingerprint:\n%3\n\n"
                                                   "Accept it for this run only?")
                                        .arg(Text(a.host), Text(problem), Text(fingerprint)),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    return c;
}

void FormServer::SetBusy(bool value) {
    busy = value;
    scanButton->setEnabled(!value);
    stopButton->setEnabled(value);
    accountsTree->setEnabled(!value);
    methodBox->setEnabled(!value);
    actionBox->setEnabled(!value);
    // The Scan menu entry is not disabled here, which is why StartScan checks busy itself.
    undoAction->setEnabled(!value);
}

void FormServer::Log(const std::string& text) { logPane->appendPlainText(Text(text)); }

QString FormServer::LogText() const { return logPane->toPlainText(); }

void FormServer::StartScan() {
    // Pump runs the event loop during a scan, so this guard blocks a second scan or an undo
    // started from the menu.
    if (busy) return;
    const auto checked = CheckedAccounts();
    if (checked.empty()) {
        Log("No account is checked.");
        return;
    }
    // Stop is cleared for the new run; StopScan may have set it during the last one.
    stop = false;
    SetBusy(true);
    originals.clear();
    duplicates.clear();
    // The old results are cleared from the view before the scan, so they never appear next to new
    // ones.
    lists->RefreshOriginals(false);
    lists->RefreshDuplicates(false);
    CWindowObserver observer(status, progress);
    scan = std::make_unique<CServerScan>(app, observer, checked, Connector());
    scan->method = methodBox->currentIndex() == 1 ? ComparisonMethod::Light : ComparisonMethod::Standard;
    scan->stopRequested = &stop;
    scan->journalPath = ServerJournalPath(app.dataFolder);
    Log("Scan started (" + std::string(scan->method == ComparisonMethod::Light ? "Light" : "Standard") + ").");
    const bool scanned = scan->Scan();
    // accountReports has the same order as checked, one report per account.
    for (size_t i = 0; i < checked.size(); ++i)
        if (scan->accountReports[i].status != ImapStatus::Ok) Log(AccountLabel(checked[i]) + ": " + scan->accountReports[i].text);
    // If nothing was scanned, the lists stay empty and the action is skipped.
    if (!scanned) {
        Log(stop ? "Stopped: nothing was changed." : "Nothing was scanned.");
        status->setText(stop ? QStringLiteral("Stopped.") : QStringLiteral("Nothing was scanned."));
        SetBusy(false);
        return;
    }
    for (const auto& f : scan->folderReports)
        Log(checked[static_cast<size_t>(f.account)].name + "/" + f.folder + ": " + std::to_string(f.messages) + " messages, " +
            std::to_string(f.duplicates) + " duplicates" + (f.source.empty() ? "" : " (from " + f.source + ")") +
            (f.problem.empty() ? "" : " - " + f.problem));
    originals = scan->originals;
    duplicates = scan->duplicates;
    lists->RefreshOriginals(true);
    lists->RefreshDuplicates(true);
    Log("Compared: " + std::to_string(scan->totalCompared) + " messages; duplicates: " + std::to_string(duplicates.size()) + ".");
    const auto action = static_cast<ServerAction>(actionBox->currentIndex());
    // Acts only when the action is not Display, there are duplicates, and Stop was not pressed
    // during the scan.
    if (action != ServerAction::Display && !duplicates.empty() && !stop) {
        const auto outcomes = scan->Act(action);
        std::map<std::string, int> counts;
        // Outcomes are counted by their text, and std::map prints the lines sorted by that text.
        // For example, 5 moved and 2 failed give two lines.
        for (const auto& o : outcomes) counts[ServerOutcomeText(o.outcome)] += 1;
        for (const auto& [text, count] : counts) Log(std::to_string(count) + " messages: " + text);
    }
    status->setText(QStringLiteral("%1 duplicates found.").arg(duplicates.size()));
    progress->setValue(100);
    SetBusy(false);
}

// Only sets the flag; the scan reads it through stopRequested while events are pumped.
void FormServer::StopScan() { stop = true; }

// The box lists Standard, then Light.
void FormServer::SetMethod(ComparisonMethod method) {
    methodBox->setCurrentIndex(method == ComparisonMethod::Light ? 1 : 0);
}

void FormServer::SetChoices(ComparisonMethod method, ServerAction action) {
    SetMethod(method);
    // Relies on the combo order matching the ServerAction enum, as in BuildWindow.
    actionBox->setCurrentIndex(static_cast<int>(action));
}

void FormServer::UndoLastAction() {
    if (busy) return;
    SetBusy(true);
    CWindowObserver observer(status, progress);
    // Uses every account, not just the checked ones, so any account named in the journal can be
    // reached.
    CServerScan undo(app, observer, accounts, Connector());
    undo.journalPath = ServerJournalPath(app.dataFolder);
    const auto outcomes = undo.Undo();
    if (outcomes.empty()) Log("Nothing to undo on the server.");
    std::map<std::string, int> counts;
    for (const auto& o : outcomes) counts[ServerOutcomeText(o.outcome)] += 1;
    for (const auto& [text, count] : counts) Log("Undo: " + std::to_string(count) + " messages " + text);
    SetBusy(false);
}

void FormServer::ViewSelected(bool inDuplicates) {
    // Fetching needs a finished scan; during a run, busy blocks it.
    if (busy || !scan) return;
    CResultsView* view = inDuplicates ? lists->DuplicatesView() : lists->OriginalsView();
    const MessageArray& records = inDuplicates ? duplicates : originals;
    for (size_t row : view->SelectedRows()) {
        // Rows that fall beyond the current records are skipped.
        if (row >= records.size()) continue;
        const std::string bytes = scan->FetchMessage(records[row].id);
        if (bytes.empty()) {
            Log("The message cannot be fetched from the server.");
            continue;
        }
        // The fetched bytes are decoded as UTF-8 for the viewer, one window per selected row.
        viewer.ViewMessage(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), this);
    }
}

void FormServer::closeEvent(QCloseEvent* event) {
    if (busy) {
        // Stopping finishes the message at hand; the window closes when the run returns.
        stop = true;
        event->ignore();
        return;
    }
    // The viewer is finished only when the window really closes, not when closing is deferred.
    viewer.Finish();
    event->accept();
}
