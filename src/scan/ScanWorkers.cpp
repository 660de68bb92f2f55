#include "scan/ScanWorkers.h"

#include <chrono>

#include <sys/stat.h>

#include <algorithm>

#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/SummaryReader.h"
#include "platform/Memory.h"

bool SummaryAllowed(const STR_MAILFOLDER& node, int useMorkFiles) {
    if (useMorkFiles != 1) return false;
    struct stat st{};
    return stat(node.summaryPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 1;
}

void cwtEnumerateMessages::Read() {
    int count = -1;
    usedSummary = false;
    const STR_FILE_STAMP before = FileStampOf(mailfolder.path);
    if (SummaryAllowed(mailfolder, useMorkFiles)) {
        // A summary that no longer describes the mailfolder (its folderSize differs), that
        // cannot be parsed, or one of whose rows does not name the message it points at is
        // ignored, and the mailfolder file itself is read.
        SummaryState state = SummaryState::Unreadable;
        // The header block each row check reads gives the header values too (the Light
        // method needs nothing more), exactly as a preparation from the whole message
        // would: no message body is read for them. A header that cannot be taken is left
        // to the comparison's own preparation.
        const SummaryRowSeen takeHeader = [this](STR_MESSAGE& record, std::string_view headerBlock) {
            if (record.deleted == 1) return;
            PrepareMessageFromBytes(headerBlock, app, record, nullptr, true);
        };
        count = ReadFreshSummary(app, mailfolder, messages, &state, nullptr, &takeHeader);
        usedSummary = state == SummaryState::Fresh;
        // The parsed summary, gone now, lay between the records made from it.
        platform::ReleaseFreedMemory();
    }
    if (!usedSummary) {
        messages.clear();
        count = ReadMailfolder(app, mailfolder, messages);
    }
    mailfolder.messageCount = count;
    mailfolder.parsed = 1;
    // The records hold only for the file as it was through the whole reading.
    const STR_FILE_STAMP after = FileStampOf(mailfolder.path);
    stamp = count >= 0 && before.valid && after == before ? before : STR_FILE_STAMP{};
    // The records carry the node as the worker reports it.
    const CMailfolderRef shared(mailfolder);
    for (auto& m : messages) m.mailfolder = shared;
}

void CScanHandOff::Deliver(cwtEnumerateMessages& worker) {
    std::unique_lock lock(mutex);
    waiting.push_back(&worker);
    arrived.notify_one();
    released.wait(lock, [&] { return std::find(done.begin(), done.end(), &worker) != done.end(); });
    done.erase(std::find(done.begin(), done.end(), &worker));
}

cwtEnumerateMessages& CScanHandOff::Take(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex);
    while (!arrived.wait_for(lock, std::chrono::milliseconds(25), [&] { return !waiting.empty(); })) {
        if (!whileWaiting) continue;
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    cwtEnumerateMessages* worker = waiting.front();
    waiting.pop_front();
    return *worker;
}

void CScanHandOff::Release(cwtEnumerateMessages& worker) {
    std::lock_guard lock(mutex);
    done.push_back(&worker);
    released.notify_all();
}

void RunScanWorkers(CTavixTApp& app, const MailfolderArray& nodes, int useMorkFiles,
                    const std::function<void(cwtEnumerateMessages&)>& merge, unsigned maxThreads,
                    const std::function<void()>& pump) {
    if (nodes.empty()) return;
    if (maxThreads == 0) maxThreads = std::max(2u, 2 * std::thread::hardware_concurrency());
    const size_t threadCount = std::min<size_t>(maxThreads, nodes.size());
    CScanHandOff handOff;
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (size_t i = next.fetch_add(1); i < nodes.size(); i = next.fetch_add(1)) {
                cwtEnumerateMessages worker(app, nodes[i], useMorkFiles);
                worker.Read();
                handOff.Deliver(worker);
            }
        });
    for (size_t reported = 0; reported < nodes.size(); ++reported) {
        cwtEnumerateMessages& worker = handOff.Take(pump);
        merge(worker);
        handOff.Release(worker);
    }
    for (auto& t : threads) t.join();
}
