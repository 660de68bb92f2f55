#include "ui/FormMainSeams.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include "core/AppSettings.h"
#include "frontend/CommandTable.h"
#include "frontend/Startup.h"
#include "ui/FormInfo.h"
#include "ui/AutostartCheck.h"
#include "ui/Feedback.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"
#include "ui/TavixTGui.h"
#include "ui/UpdateCheck.h"

namespace {
// Stand-in lists until the real results lists are plugged in: they show what the scan found.
class CPlaceholderResults : public IResultsArea {
public:
    CPlaceholderResults(FormMain& window, QWidget* parent) : window(window) {
        for (int i = 0; i < 2; ++i) {
            views[i] = new QTableView(parent);
            models[i] = new QStandardItemModel(0, 6, views[i]);
            models[i]->setHorizontalHeaderLabels({QStringLiteral("Account"), QStringLiteral("Mailfolder"), QStringLiteral("From"),
                                                  QStringLiteral("Subject"), QStringLiteral("To"), QStringLiteral("Date")});
            views[i]->setModel(models[i]);
            views[i]->setSelectionBehavior(QAbstractItemView::SelectRows);
            views[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
            views[i]->verticalHeader()->hide();
            views[i]->verticalHeader()->setDefaultSectionSize(18);
            views[i]->setShowGrid(false);
        }
        views[0]->setObjectName(QStringLiteral("originalsList"));
        views[1]->setObjectName(QStringLiteral("duplicatesList"));
        views[0]->setToolTip(QStringLiteral("Originals"));
        views[1]->setToolTip(QStringLiteral("Duplicates"));
    }
    QWidget* OriginalsList() override { return views[0]; }
    QWidget* DuplicatesList() override { return views[1]; }
    void Refresh() override {
        Fill(0, window.Driver().originals);
        Fill(1, window.Driver().duplicates);
    }
    void RunCommand(int) override {}
    void TransferTo(const std::string&) override {}
    bool CommandEnabled(int command) const override {
        switch (command) {
            case cmd::SelectCorrespondingDuplicates:
            case cmd::OriginalsView: return models[0]->rowCount() > 0;
            case cmd::DuplicatesWipe:
            case cmd::DuplicatesTransfer:
            case cmd::DuplicatesView: return models[1]->rowCount() > 0;
            default: return true;
        }
    }
    bool CommandChecked(int command) const override { return command == cmd::SortAccount || command == cmd::SortAscending; }
    void LoadSettings(const CAppSettings& s) override {
        const int widths[6] = {s.columnAccount, s.columnMailfolder, s.columnFrom, s.columnSubject, s.columnTo, s.columnDate};
        for (auto* v : views)
            for (int c = 0; c < 6; ++c) v->setColumnWidth(c, widths[c]);
    }
    void SaveSettings(CAppSettings& s) const override {
        QTableView* v = views[1];
        s.columnAccount = v->columnWidth(0);
        s.columnMailfolder = v->columnWidth(1);
        s.columnFrom = v->columnWidth(2);
        s.columnSubject = v->columnWidth(3);
        s.columnTo = v->columnWidth(4);
        s.columnDate = v->columnWidth(5);
    }

private:
    void Fill(int i, const MessageArray& records) {
        models[i]->removeRows(0, models[i]->rowCount());
        models[i]->setRowCount(static_cast<int>(records.size()));
        int row = 0;
        for (const auto& m : records) {
            const std::string* texts[6] = {&m.mailfolder.accountName, &m.mailfolder.displayName, &m.from, &m.subject, &m.to,
                                           &m.dateText};
            for (int c = 0; c < 6; ++c) models[i]->setItem(row, c, new QStandardItem(QString::fromStdString(*texts[c])));
            ++row;
        }
    }

    FormMain& window;
    QTableView* views[2];
    QStandardItemModel* models[2];
};

void NotAvailableYet(FormMain& window, const char* what) {
    ShowInfoBox(std::string(what) + " is not available yet.", {}, {}, &window);
}
}  // namespace

ResultsAreaFactory& ResultsFactory() {
    static ResultsAreaFactory factory = CreatePlaceholderResults;
    return factory;
}

std::unique_ptr<IResultsArea> CreatePlaceholderResults(FormMain& window, QWidget* parent) {
    return std::make_unique<CPlaceholderResults>(window, parent);
}

void OpenSettingsDialog(FormMain& window, int category) {
    RunSettingsDialog(window.App(), window.Store(), category, &window,
                      [&window] { window.UpdateGraphicalIndicators(141); });
}

void RunUndoLastAction(FormMain& window) { NotAvailableYet(window, "Undo Last Action"); }

void RunUpdateCheck(FormMain& window) { CheckForUpdates(&window); }

void SendFeedback(FormMain& window, int command) {
    STR_FEEDBACK_HOOKS hooks;
    hooks.stopThunderbirdGuard = [&window] { window.StopThunderbirdGuard(); };
    // After the menu command has returned, as any close request.
    hooks.closeMainWindow = [&window] { QTimer::singleShot(0, &window, &QWidget::close); };
    SendFeedback(command == cmd::ReportBug ? FeedbackKind::BugReport : FeedbackKind::Idea, window.App(), window.Store(),
                 hooks);
}

void RunStartupCheck(FormMain& window) {
    RunStartupScheduleCheck(window.App(), StartupScheduleWinStart(WinStartOption(CommandLineOptions())),
                            [&window] { window.RunScan(); }, StartupScheduleClock());
}
