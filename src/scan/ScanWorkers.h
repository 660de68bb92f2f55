#pragma once
// Scan workers: each unread checked mailfolder is read by a worker of its own, on a bounded
// pool of threads; results reach the thread that owns the tables through one synchronous
// hand-off (a worker waits until its report has been merged).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "mailstore/SummaryReader.h"
#include "platform/FileStamp.h"

class CTavixTApp;

class cwtEnumerateMessages {
public:
    // rowCheck: how the rows of a fresh summary are checked against the mailfolder file. A
    // scan checks them later (only those it relies on); a caller that takes records as they
    // come checks them all now.
    cwtEnumerateMessages(CTavixTApp& app, const STR_MAILFOLDER& node, int useMorkFiles, RowCheck rowCheck)
        : mailfolder(node), app(app), useMorkFiles(useMorkFiles), rowCheck(rowCheck) {}

    // The reading step: chooses the summary or the mailfolder reader, fills messages and
    // sets messageCount (the reader's result, -1 on failure) and parsed in mailfolder.
    void Read();

    STR_MAILFOLDER mailfolder;
    MessageArray messages;
    bool usedSummary = false;
    // Set by the starter for the Light method: a mailfolder read from its file gives records
    // whose header values are already taken from their header blocks (as a header-only
    // preparation takes them), so that the file is read once.
    bool headersOnRead = false;
    // The mailfolder file as the records describe it; not valid when the file changed
    // while it was read (or could not be read).
    STR_FILE_STAMP stamp;

private:
    CTavixTApp& app;
    int useMorkFiles;
    RowCheck rowCheck;
};

// True when the summary may be tried for a node: summary files allowed, and the summary
// exists and is larger than 1 byte. A stale or unreadable summary is then still refused.
bool SummaryAllowed(const STR_MAILFOLDER& node, int useMorkFiles);

// The synchronous hand-off between workers and the owning thread.
class CScanHandOff {
public:
    // Worker side: hands the report over and blocks until the owner has handled it.
    void Deliver(cwtEnumerateMessages& worker);
    // Owner side: waits for the next report, calling whileWaiting (when given) every 25 ms
    // without holding the lock, so that a window keeps handling its events.
    cwtEnumerateMessages& Take(const std::function<void()>& whileWaiting = {});
    // Owner side: releases the worker whose report has been handled.
    void Release(cwtEnumerateMessages& worker);

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable released;
    std::deque<cwtEnumerateMessages*> waiting;
    std::vector<cwtEnumerateMessages*> done;
};

// Runs one worker per node on at most maxThreads threads (0: twice the hardware threads);
// the rows of fresh summaries are checked later (RowCheck::Later); headersOnRead is given to
// each worker. Every report is handed to `merge` on the calling thread, one at a time, in the order the
// workers finish; the worker waits until merge returns. While no report is there, pump (when
// given) is called every 25 ms on the calling thread.
void RunScanWorkers(CTavixTApp& app, const MailfolderArray& nodes, int useMorkFiles,
                    const std::function<void(cwtEnumerateMessages&)>& merge, unsigned maxThreads = 0,
                    const std::function<void()>& pump = {}, bool headersOnRead = false);

// Runs task(0) .. task(count - 1) on at most maxThreads threads (0: the hardware threads),
// each index once; returns when all are done. While it waits, pump (when given) is called
// every 25 ms on the calling thread. Tasks must not touch what another task touches.
void RunInParallel(size_t count, const std::function<void(size_t)>& task, unsigned maxThreads = 0,
                   const std::function<void()>& pump = {});

// Threads that work through jobs queued one after another: a job's tasks are taken in the
// order queued, so the threads go on with the next job while the last tasks of one finish.
// Tasks of jobs in hand must not touch what another task or the queuing thread touches.
class CTaskPool {
public:
    struct Job;
    // threads 0: the hardware threads.
    explicit CTaskPool(unsigned threads = 0);
    // Waits for every job queued, then ends the threads.
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;
    // Queues task(0) .. task(count - 1); the job is waited for with Wait.
    std::shared_ptr<Job> Queue(size_t count, std::function<void(size_t)> task);
    // Returns when every task of job is done, calling pump (when given) every 25 ms meanwhile.
    // helping: the calling thread also takes the job's tasks not yet taken (and pumps after
    // each), so that it works instead of waiting.
    void Wait(const std::shared_ptr<Job>& job, const std::function<void()>& pump = {}, bool helping = false);

private:
    void Work();
    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Job>> jobs;  // jobs with tasks not yet taken, oldest first
    bool ending = false;
    std::vector<std::thread> threads;
};
