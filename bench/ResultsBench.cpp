// The result lists with 100,000 rows in each list: the time of every sort command (each
// column, both orders) and of scrolling one page, each measured up to the repainted list.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Usage: bench_results [rows]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/TavixTApp.h"
#include "ui/ResultsLists.h"
#include "ui/ResultsView.h"

namespace {

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

std::string Word(uint32_t& seed, size_t length) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ     ";
    std::string w;
    for (size_t i = 0; i < length; ++i) w += letters[Next(seed) % (sizeof letters - 1)];
    return w;
}

MessageArray MakeRecords(size_t rows, uint32_t seed) {
    static const char* accounts[] = {"Local Folders", "pop.example.org", "mail.example.net"};
    static const char* folders[] = {"Inbox", "Archive", "Sent", "Lists", "Drafts", "Projects"};
    MessageArray records(rows);
    for (size_t i = 0; i < rows; ++i) {
        STR_MESSAGE& m = records[i];
        m.id = static_cast<int32_t>(i + 1);
        m.mailfolder.Change().accountName = accounts[Next(seed) % 3];
        m.mailfolder.Change().displayName = folders[Next(seed) % 6];
        m.from = Word(seed, 8) + " <" + Word(seed, 6) + "@example.org>";
        m.subject = (Next(seed) % 4 == 0 ? "Re: " : "") + Word(seed, 10 + Next(seed) % 40);
        m.to = Word(seed, 12) + "@example.org";
        m.date = Next(seed) % 16 == 0 ? 0xFFFFFFFFu : Next(seed);
        m.dateText = m.date == 0xFFFFFFFFu ? "" : "Sat, 12 Dec 2026 10:00:00 +0000";
        m.deleted = Next(seed) % 10 == 0;
    }
    return records;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Wall time and the user-interface thread's processor time of a series of actions (the
// machine may be shared: the processor time is what the action itself costs).
struct Figures {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::string Text() const {
        char line[160];
        std::snprintf(line, sizeof line, "%8.1f %8.1f ms   %8.1f %8.1f ms", Median(wall), Max(wall), Median(cpu), Max(cpu));
        return line;
    }
};

// Runs an action and waits until the window has repainted.
void Timed(Figures& figures, QWidget& window, const std::function<void()>& action) {
    QElapsedTimer timer;
    const double cpu = ThreadCpuMs();
    timer.start();
    action();
    window.repaint();
    QApplication::processEvents();
    figures.wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    figures.cpu.push_back(ThreadCpuMs() - cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const size_t rows = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;

    CTavixTApp app;
    MessageArray originals = MakeRecords(rows, 7);
    MessageArray duplicates = MakeRecords(rows, 11);
    QWidget window;
    // The two lists one above the other, the Duplicates list twice as tall, as the main window shows them.
    auto* splitter = new QSplitter(Qt::Vertical, &window);
    auto* lists = new CResultsLists(app, originals, duplicates, splitter);
    splitter->addWidget(lists->OriginalsView());
    splitter->addWidget(lists->DuplicatesView());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    (new QVBoxLayout(&window))->addWidget(splitter);
    window.resize(1200, 900);
    window.show();
    QApplication::processEvents();

    Figures fill;
    Timed(fill, window, [&] {
        lists->RefreshOriginals(true);
        lists->RefreshDuplicates(true);
    });
    std::printf("rows per list: %zu\n\n", rows);
    std::printf("%-28s %19s   %19s\n", "action", "wall: median max", "processor: median max");
    std::printf("%-28s %s\n", "fill both lists (sorted)", fill.Text().c_str());

    static const char* names[] = {"Account", "Mailfolder", "From", "Subject", "To", "Date"};
    double worst = 0;
    for (int key = 0; key < kResultsColumnCount; ++key)
        for (int order = 0; order < 2; ++order) {
            Figures f;
            for (int run = 0; run < 3; ++run) {
                // Another key first, so that every run sorts from a different order.
                lists->ExecuteCommand(kSortKeyCommands[(key + 1 + run) % kResultsColumnCount]);
                lists->ExecuteCommand(order ? RESULTS_CMD_SORT_DESCENDING : RESULTS_CMD_SORT_ASCENDING);
                Timed(f, window, [&] { lists->ExecuteCommand(kSortKeyCommands[key]); });
            }
            const std::string label = "sort both: " + std::string(names[key]) + (order ? " desc" : " asc");
            worst = std::max(worst, Max(f.cpu));
            std::printf("%-28s %s\n", label.c_str(), f.Text().c_str());
        }

    // A header click sorts one list only.
    Figures click;
    for (int run = 0; run < 6; ++run)
        Timed(click, window, [&] { Q_EMIT lists->DuplicatesView()->horizontalHeader()->sectionClicked(run % 6); });
    std::printf("%-28s %s\n", "header click (one list)", click.Text().c_str());

    // The selection follows its records through a sort: every tenth row selected.
    std::vector<size_t> every10;
    for (size_t row = 0; row < rows; row += 10) every10.push_back(row);
    lists->DuplicatesView()->SelectRows(every10);
    Figures selected;
    for (int run = 0; run < 3; ++run)
        Timed(selected, window, [&] { Q_EMIT lists->DuplicatesView()->horizontalHeader()->sectionClicked(3); });
    std::printf("%-28s %s   (%zu rows selected)\n", "header click, selection kept", selected.Text().c_str(),
                lists->DuplicatesView()->SelectedRows().size());
    lists->DuplicatesView()->clearSelection();

    CResultsView* view = lists->DuplicatesView();
    QScrollBar* bar = view->verticalScrollBar();
    Figures page;
    for (int i = 0; i < 200; ++i) Timed(page, window, [&] { bar->setValue(bar->value() + bar->pageStep()); });
    Figures jump;
    for (int i = 0; i < 50; ++i)
        Timed(jump, window, [&] { bar->setValue(static_cast<int>((static_cast<int64_t>(i) * 7919) % bar->maximum())); });
    std::printf("%-28s %s   (%d rows a page, 200 pages)\n", "scroll one page", page.Text().c_str(), bar->pageStep());
    std::printf("%-28s %s   (50 jumps)\n", "jump anywhere", jump.Text().c_str());
    std::printf("\nslowest sort command: %.1f ms of processor time; slowest page: %.1f ms (target: under 100 ms)\n",
                worst, Max(page.cpu));
    return worst < 100 && Max(page.cpu) < 100 ? 0 : 1;
}
