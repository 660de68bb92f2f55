/*
 * Reads mailfolders on worker threads and hands each result to the calling thread, which merges
 * one report at a time while its worker stays blocked. Each worker uses the summary when it is
 * allowed and fresh, and otherwise parses the mailfolder file. It keeps a file stamp only if the
 * file stayed unchanged through the read. RunInParallel and CTaskPool spread indexed tasks over
 * threads through a shared counter, and the waiting thread calls a pump every 25 ms. CTaskPool
 * queues jobs whose indexes are not all taken yet, and a job leaves the queue once its last index
 * is handed out.
 */
#include "scan/ScanWorkers.h"

#include <chrono>

#include <sys/stat.h>

#include <algorithm>

#include "compare/Signature.h"
#include "core/TavixTApp.h"
#include "mailstore/MailfolderReader.h"
#include "mailstore/SummaryReader.h"

bool SummaryAllowed(const STR_MAILFOLDER& node, int useMorkFiles) {
    // Only the value 1 enables summaries; st_size > 1 turns away an empty or one-byte file.
    if (useMorkFiles != 1) return false;
    struct stat st{};
    return stat(node.summaryPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 1;
}

void cwtEnumerateMessages::Read() {
    int count = -1;
    usedSummary = false;
    // The stamp is taken before reading, so a change during the read shows as a difference from
    // the stamp taken after it.
    const STR_FILE_STAMP before = FileStampOf(mailfolder.path);
    if (SummaryAllowed(mailfolder, useMorkFiles)) {
        // A summary that no longer describes the mailfolder (its folderSize differs), that
        // cannot be parsed, or whose rows show themselves wrong (or, checked now, do not
        // name the messages they point at) is ignored, and the mailfolder file itself is read.
        SummaryState state = SummaryState::Unreadable;
        count = ReadFreshSummary(app.recordIds, mailfolder, messages, &state, nullptr, rowCheck);
        // Only a Fresh state counts; a stale or unreadable summary falls through to the file
        // reader, which is why messages is cleared first.
        usedSummary = state == SummaryState::Fresh;
    }
    if (!usedSummary) {
        messages.clear();
        // What a header-only preparation would take from the message, taken from the header
        // block as it passes; a record it fails on stays unprepared, as it would.
        const STR_SIGNATURE_OPTIONS options = SignatureOptionsOf(app);
        const HeaderBlockSeen takeHeader = [&](STR_MESSAGE& record, std::string_view headerBlock) {
            if (record.deleted != 1) PrepareMessageFromBytes(headerBlock, options, record, nullptr, true, nullptr);
        };
        count = ReadMailfolder(app.recordIds, mailfolder, messages, headersOnRead ? &takeHeader : nullptr);
    }
    mailfolder.messageCount = count;
    mailfolder.parsed = 1;
    // The records hold only for the file as it was through the whole reading.
    const STR_FILE_STAMP after = FileStampOf(mailfolder.path);
    // Example: count 10 with both stamps valid and equal keeps before; a negative count, an
    // invalid before stamp or any change leaves a default stamp.
    stamp = count >= 0 && before.valid && after == before ? before : STR_FILE_STAMP{};
    // The records carry the node as the worker reports it.
    const CMailfolderRef shared(mailfolder);
    for (auto& m : messages) m.mailfolder = shared;
}

void CScanHandOff::Deliver(cwtEnumerateMessages& worker) {
    std::unique_lock lock(mutex);
    // Deliver blocks until Release puts this pointer in done, so the worker, a local of the thread
    // loop, stays alive while merge uses it.
    waiting.push_back(&worker);
    arrived.notify_one();
    released.wait(lock, [&] { return std::find(done.begin(), done.end(), &worker) != done.end(); });
    done.erase(std::find(done.begin(), done.end(), &worker));
}

cwtEnumerateMessages& CScanHandOff::Take(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex);
    // wait_for gives false after 25 ms with nothing queued; the lock is dropped around
    // whileWaiting so workers can still Deliver meanwhile.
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
    // notify_all is used because several workers may wait on released, each for its own pointer.
    released.notify_all();
}

void RunScanWorkers(CTavixTApp& app, const MailfolderArray& nodes, int useMorkFiles,
                    const std::function<void(cwtEnumerateMessages&)>& merge, unsigned maxThreads,
                    const std::function<void()>& pump, bool headersOnRead) {
    if (nodes.empty()) return;
    // Zero means twice the hardware threads, at least 2, since hardware_concurrency may report 0.
    if (maxThreads == 0) maxThreads = std::max(2u, 2 * std::thread::hardware_concurrency());
    const size_t threadCount = std::min<size_t>(maxThreads, nodes.size());
    CScanHandOff handOff;
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            // fetch_add gives each index to exactly one thread; a thread stops once it draws an
            // index past the last node.
            for (size_t i = next.fetch_add(1); i < nodes.size(); i = next.fetch_add(1)) {
                cwtEnumerateMessages worker(app, nodes[i], useMorkFiles, RowCheck::Later);
                worker.headersOnRead = headersOnRead;
                worker.Read();
                handOff.Deliver(worker);
            }
        });
    // Exactly one report per node is taken, so the loop ends only after every node was read and
    // merged.
    for (size_t reported = 0; reported < nodes.size(); ++reported) {
        cwtEnumerateMessages& worker = handOff.Take(pump);
        merge(worker);
        handOff.Release(worker);
    }
    for (auto& t : threads) t.join();
}

void RunInParallel(size_t count, const std::function<void(size_t)>& task, unsigned maxThreads,
                   const std::function<void()>& pump) {
    if (count == 0) return;
    // Unlike RunScanWorkers, 0 here means the hardware threads, at least 1.
    if (maxThreads == 0) maxThreads = std::max(1u, std::thread::hardware_concurrency());
    const size_t threadCount = std::min<size_t>(maxThreads, count);
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    // running is decremented under mutex by each thread as it finishes, and the last one wakes the
    // waiter.
    size_t running = threadCount;
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
            std::lock_guard lock(mutex);
            if (--running == 0) finished.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(25), [&] { return running == 0; })) {
            if (!pump) continue;
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    for (auto& t : threads) t.join();
}

struct CTaskPool::Job {
    std::function<void(size_t)> task;
    size_t count = 0;
    size_t next = 0;       // the next task to take
    size_t remaining = 0;  // tasks not yet done
};

CTaskPool::CTaskPool(unsigned threadCount) {
    if (threadCount == 0) threadCount = std::max(1u, std::thread::hardware_concurrency());
    threads.reserve(threadCount);
    for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back([this] { Work(); });
}

CTaskPool::~CTaskPool() {
    {
        std::lock_guard lock(mutex);
        // ending is set under the mutex so a thread cannot miss it between checking its predicate
        // and waiting.
        ending = true;
    }
    queued.notify_all();
    for (auto& t : threads) t.join();
}

std::shared_ptr<CTaskPool::Job> CTaskPool::Queue(size_t count, std::function<void(size_t)> task) {
    auto job = std::make_shared<Job>();
    job->task = std::move(task);
    job->count = count;
    job->remaining = count;
    // An empty job is never queued: remaining is already 0, so Wait returns at once.
    if (count == 0) return job;
    {
        std::lock_guard lock(mutex);
        jobs.push_back(job);
    }
    queued.notify_all();
    return job;
}

void CTaskPool::Wait(const std::shared_ptr<Job>& job, const std::function<void()>& pump, bool helping) {
    std::unique_lock lock(mutex);
    while (helping && job->next < job->count) {
        const size_t i = job->next++;
        // The helper takes indexes as Work does; taking the last one removes the job from the
        // queue, wherever it stands.
        if (job->next == job->count) jobs.erase(std::find(jobs.begin(), jobs.end(), job));
        lock.unlock();
        job->task(i);
        if (pump) pump();
        lock.lock();
        // remaining, not next, decides completion, because indexes already handed out may still
        // run on other threads.
        if (--job->remaining == 0) finished.notify_all();
    }
    while (!finished.wait_for(lock, std::chrono::milliseconds(25), [&] { return job->remaining == 0; })) {
        if (!pump) continue;
        lock.unlock();
        pump();
        lock.lock();
    }
}

void CTaskPool::Work() {
    std::unique_lock lock(mutex);
    for (;;) {
        // Ending waits for the jobs queued: their tasks still refer to the queuing thread's data.
        queued.wait(lock, [&] { return ending || !jobs.empty(); });
        // Reached only with ending set and the queue empty, so threads end only after every queued
        // task was taken.
        if (jobs.empty()) return;
        const std::shared_ptr<Job> job = jobs.front();
        const size_t i = job->next++;
        // The job leaves the queue once its last index is taken, so the next thread starts the
        // following job while this one's last tasks still run.
        if (job->next == job->count) jobs.pop_front();
        lock.unlock();
        job->task(i);
        lock.lock();
        // finished is shared by all jobs; notify_all wakes every Wait, and each one rechecks its
        // own job's remaining.
        if (--job->remaining == 0) finished.notify_all();
    }
}
