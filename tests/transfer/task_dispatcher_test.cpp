/*
 * Tests the dispatcher that queues tasks, builds one worker per task from a factory, runs listings
 * at once beside at most one transfer, and gives each transfer a progress window. Each FakeWorker
 * blocks on a shared WorkerControl until the test releases or cancels it, then posts its thread id
 * to the TaskDoneQueue. The test pops that id and hands it to RetireTask, which returns the
 * worker's task and starts the next waiting transfer. The order is AddTask, factory, Prepare,
 * window Create, then Start. FakeWindows records every window, and log lines are captured through
 * a sink.
 */
#include "transfer/task_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "log/log.h"
#include "transfer/messages.h"
#include "transfer/task_done_queue.h"
#include "transfer/task_notify.h"

namespace {

using namespace std::chrono_literals;

// What the test sees of one fake worker; it outlives the worker.
struct WorkerControl {
    // Guards released, cancelRequested and destroyed, which both the worker thread and the test
    // thread touch; changed wakes Run once either of the first two is set.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool cancelRequested = false;
    bool destroyed = false;
    // The worker's thread id, read in the constructor; it is the value the worker posts to the
    // done queue and the key FindWorker and RetireTask take.
    std::uint32_t id = 0;
    std::uint32_t doneMessage = 0;
    // A copy of the task given to Prepare, so the test can check its id and fields even after the
    // dispatcher has deleted the worker.
    Task prepared;
    TaskDoneTarget* notifyTarget = nullptr;
    // Called on the waiting thread as the worker is joined.
    std::function<void()> onJoin;

    // Notifies under the lock so that Run's predicate wait cannot miss the change.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool CancelRequested() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelRequested;
    }
    bool Destroyed() {
        std::lock_guard<std::mutex> lock(mutex);
        return destroyed;
    }
};

// Works until the test releases it or it is cancelled; a listing then
// "finds" one entry, so that results travel back through RetireTask.
class FakeWorker : public TaskWorker {
public:
    // Records the id and target before Prepare runs; the shared_ptr keeps the control readable
    // after the worker is deleted.
    FakeWorker(TaskDoneTarget* target, std::shared_ptr<WorkerControl> control, bool failStart)
        : TaskWorker(target), m_control(std::move(control)), m_failStart(failStart) {
        m_control->id = GetThreadId();
        m_control->notifyTarget = target;
    }
    // Joins before marking destroyed, so Destroyed() being true also means the thread has ended.
    ~FakeWorker() override {
        Join();
        std::lock_guard<std::mutex> lock(m_control->mutex);
        m_control->destroyed = true;
    }

    void Prepare(const Task& task, std::uint32_t doneMessage) override {
        m_task = task;
        m_control->prepared = task;
        m_control->doneMessage = doneMessage;
    }
    // With failStart, returns false without starting a thread; this is the path the dispatcher
    // reports with a "thread could not be created" error line.
    bool Start() override { return m_failStart ? false : TaskWorker::Start(); }
    // Sets both the atomic that WasCancelled and Run read and the locked flag that ends Run's
    // wait.
    void RequestCancel() override {
        m_cancelled.store(true);
        std::lock_guard<std::mutex> lock(m_control->mutex);
        m_control->cancelRequested = true;
        m_control->changed.notify_all();
    }
    bool WasCancelled() const override { return m_cancelled.load(); }
    const Task& GetTask() const override { return m_task; }
    // onJoin runs before the base join, which lets the StopAll test see every worker's cancel
    // state at the moment the first join begins.
    void Join() override {
        if (m_control->onJoin) {
            m_control->onJoin();
        }
        TaskWorker::Join();
    }

protected:
    // Blocks until released or cancelled. An uncancelled listing then gets one entry, the first
    // source path plus "found.txt" (for example "/dav/sub/" becomes "/dav/sub/found.txt"). Finally
    // the worker posts its own thread id.
    void Run() override {
        {
            std::unique_lock<std::mutex> lock(m_control->mutex);
            m_control->changed.wait(
                lock, [this] { return m_control->released || m_control->cancelRequested; });
        }
        // A cancelled listing brings back no entries.
        if (!m_cancelled.load() && m_task.kind == TaskKind::ChangeFolder) {
            webdav::Resource entry;
            entry.SetPath(m_task.sources.at(0).GetPath() + "found.txt");
            m_task.destinations.assign(1, entry);
        }
        if (GetNotifyTarget() != nullptr) {
            GetNotifyTarget()->PostTaskDone(GetThreadId());
        }
    }

private:
    std::shared_ptr<WorkerControl> m_control;
    bool m_failStart;
    std::atomic<bool> m_cancelled{false};
    Task m_task;
};

// Each Create appends a record, and the window's Destroy flags that record, so OpenCount is the
// number of windows not yet destroyed.
class FakeWindows : public ProgressWindowFactory {
public:
    struct Record {
        std::uint32_t workerId;
        TaskKind kind;
        TaskDoneTarget* owner;
        bool destroyed = false;
    };

    std::unique_ptr<ProgressWindow> Create(std::uint32_t workerId, TaskWorker& worker,
                                           TaskDoneTarget* owner) override {
        // Prepare has run, so the worker's task is readable here.
        records.push_back({workerId, worker.GetTask().kind, owner});
        // The window keeps an index rather than a pointer, because later push_backs may move the
        // records.
        return std::make_unique<Window>(this, records.size() - 1);
    }

    int OpenCount() const {
        int count = 0;
        for (const Record& record : records) {
            count += record.destroyed ? 0 : 1;
        }
        return count;
    }

    std::vector<Record> records;

private:
    class Window : public ProgressWindow {
    public:
        Window(FakeWindows* owner, std::size_t index) : m_owner(owner), m_index(index) {}
        void Destroy() override { m_owner->records.at(m_index).destroyed = true; }

    private:
        FakeWindows* m_owner;
        std::size_t m_index;
    };
};

// Log lines can arrive from worker threads as well as the test thread, so the sink and LogLines
// share this lock.
std::mutex g_logMutex;
std::vector<std::string> g_logLines;

void CollectLine(std::int64_t, const char* text, void*) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.emplace_back(text);
}

// Fake workers never connect, so the endpoint only has to survive Prepare unchanged; the single
// source is a collection at path.
Task MakeTask(TaskKind kind, const std::string& path = "/dav/") {
    Task task;
    task.kind = kind;
    task.endpoint.url = "http://127.0.0.1:1/dav/";
    webdav::Resource source;
    source.SetPath(path);
    source.SetType(webdav::Resource::Collection);
    task.sources.push_back(source);
    return task;
}

class DispatcherTest : public ::testing::Test {
protected:
    // The log is emptied first, so every test sees only its own error lines.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logLines.clear();
        }
        Log::SetSink(&CollectLine, nullptr);
        dispatcher.SetNotifyTarget(&done);
        dispatcher.SetProgressWindowFactory(&windows);
    }
    // StopAll joins any worker a test left running before the log is torn down.
    void TearDown() override {
        dispatcher.StopAll();
        Log::Destroy();
    }

    // Every worker made gets a fresh control appended to workers, so workers[i] is the i-th worker
    // created. Each worker also takes one entry from failStarts, and an empty deque means the
    // start succeeds.
    TaskDispatcher::WorkerFactory Factory() {
        return [this](TaskDoneTarget* target) -> std::unique_ptr<TaskWorker> {
            auto control = std::make_shared<WorkerControl>();
            workers.push_back(control);
            bool fail = false;
            if (!failStarts.empty()) {
                fail = failStarts.front();
                failStarts.pop_front();
            }
            return std::make_unique<FakeWorker>(target, control, fail);
        };
    }

    // Lets worker `index` end, takes its notification and retires it, as the
    // remote pane does for WM_TASK_DONE.
    Task Finish(std::size_t index, bool* cancelled = nullptr) {
        workers.at(index)->Release();
        // The 10 s bound makes a worker that never posts fail the test instead of hanging it.
        std::optional<std::uint32_t> id = done.WaitPop(10s);
        EXPECT_TRUE(id.has_value());
        // A missing id becomes 0, which RetireTask ignores, as RetireTaskForAnUnknownId shows.
        EXPECT_EQ(id.value_or(0), workers.at(index)->id);
        Task task;
        bool wasCancelled = false;
        dispatcher.RetireTask(id.value_or(0), task, wasCancelled);
        if (cancelled != nullptr) {
            *cancelled = wasCancelled;
        }
        return task;
    }

    std::vector<std::string> QueueIds() const {
        std::vector<std::string> ids;
        for (const Task& task : dispatcher.GetQueue()) {
            ids.push_back(task.id);
        }
        return ids;
    }

    std::vector<std::string> LogLines() const {
        std::lock_guard<std::mutex> lock(g_logMutex);
        return g_logLines;
    }

    using Ids = std::vector<std::string>;

    // Declared before the dispatcher: its destructor stops workers that still
    // post to `done`.
    TaskDoneQueue done;
    FakeWindows windows;
    std::vector<std::shared_ptr<WorkerControl>> workers;
    std::deque<bool> failStarts;
    // Members are built in declaration order, so workers and failStarts already exist when the
    // factory first runs.
    TaskDispatcher dispatcher{Factory()};
};

// AddTask takes a copy, so the caller's task keeps an empty id. Ids are decimal strings counted
// from "0", and only the first download gets a worker.
TEST_F(DispatcherTest, IdsQueueOrderAndOneTransferAtATime) {
    Task caller = MakeTask(TaskKind::Download);
    dispatcher.AddTask(caller);
    dispatcher.AddTask(MakeTask(TaskKind::Download, "/dav/b/"));
    dispatcher.AddTask(MakeTask(TaskKind::Delete));
    EXPECT_TRUE(caller.id.empty());
    EXPECT_EQ(QueueIds(), (Ids{"0", "1", "2"}));
    // The task manager's count includes the running task.
    EXPECT_EQ(dispatcher.GetQueueCount(), 3u);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers[0]->prepared.id, "0");
    EXPECT_EQ(workers[0]->prepared.endpoint.url, "http://127.0.0.1:1/dav/");
    EXPECT_EQ(workers[0]->doneMessage, WM_TASK_DONE);
    EXPECT_TRUE(dispatcher.IsBusy());

    // Finished but not yet retired: the second download still waits.
    workers[0]->Release();
    std::optional<std::uint32_t> id = done.WaitPop(10s);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(workers.size(), 1u);
    Task retired;
    // Starts as true to prove that RetireTask writes false for a finished worker.
    bool cancelled = true;
    dispatcher.RetireTask(*id, retired, cancelled);
    EXPECT_EQ(retired.id, "0");
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(workers[0]->Destroyed());
    EXPECT_EQ(QueueIds(), (Ids{"1", "2"}));
    ASSERT_EQ(workers.size(), 2u);
    EXPECT_EQ(workers[1]->prepared.id, "1");
    EXPECT_EQ(workers[1]->prepared.sources.at(0).GetPath(), "/dav/b/");
    // Thread ids grow, so a later worker never shares an id with an earlier one.
    EXPECT_GT(workers[1]->id, workers[0]->id);

    EXPECT_EQ(Finish(1).id, "1");
    EXPECT_EQ(Finish(2).id, "2");
    EXPECT_TRUE(dispatcher.GetQueue().empty());
    EXPECT_FALSE(dispatcher.IsBusy());

    // Ids are never reused within a run.
    dispatcher.AddTask(MakeTask(TaskKind::MakeFolder));
    EXPECT_EQ(QueueIds(), (Ids{"3"}));
    EXPECT_EQ(Finish(3).id, "3");
    // Every transfer had its own window, and each is closed.
    EXPECT_EQ(windows.records.size(), 4u);
    EXPECT_EQ(windows.OpenCount(), 0);
}

// The listing gets its worker immediately but no window, and the download's window is owned by the
// done queue.
TEST_F(DispatcherTest, ListingRunsBesideADownloadAndOnlyTheDownloadHasAWindow) {
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder, "/dav/sub/"));
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_EQ(windows.records.size(), 1u);
    EXPECT_EQ(windows.records[0].workerId, workers[0]->id);
    EXPECT_EQ(windows.records[0].kind, TaskKind::Download);
    EXPECT_EQ(windows.records[0].owner, &done);

    // The listing ends first and brings its entries back.
    bool cancelled = true;
    Task listing = Finish(1, &cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(listing.kind, TaskKind::ChangeFolder);
    ASSERT_EQ(listing.destinations.size(), 1u);
    EXPECT_EQ(listing.destinations[0].GetPath(), "/dav/sub/found.txt");
    EXPECT_EQ(windows.OpenCount(), 1);
    EXPECT_TRUE(dispatcher.IsBusy());
    EXPECT_EQ(QueueIds(), (Ids{"0"}));

    Finish(0);
    EXPECT_EQ(windows.OpenCount(), 0);
    EXPECT_FALSE(dispatcher.IsBusy());
}

// A queued upload cannot start while a listing runs, and the listing itself opens no window.
TEST_F(DispatcherTest, UploadWaitsForARunningListing) {
    dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder));
    dispatcher.AddTask(MakeTask(TaskKind::Upload));
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_TRUE(windows.records.empty());

    Finish(0);
    ASSERT_EQ(workers.size(), 2u);
    EXPECT_EQ(workers[1]->prepared.kind, TaskKind::Upload);
    ASSERT_EQ(windows.records.size(), 1u);
    EXPECT_EQ(windows.records[0].workerId, workers[1]->id);
    // Another listing still starts at once beside the upload.
    dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder));
    EXPECT_EQ(workers.size(), 3u);
    Finish(2);
    Finish(1);
}

// The cancel goes through the pointer FindWorker returns, as a progress window's button would.
// RetireTask then reports cancelled, and the id no longer finds a worker.
TEST_F(DispatcherTest, CancelFromTheProgressWindowComesBackAsCancelled) {
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    TaskWorker* worker = dispatcher.FindWorker(workers.at(0)->id);
    ASSERT_NE(worker, nullptr);
    worker->RequestCancel();
    std::optional<std::uint32_t> id = done.WaitPop(10s);
    ASSERT_TRUE(id.has_value());
    Task task;
    bool cancelled = false;
    dispatcher.RetireTask(*id, task, cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(task.id, "0");
    EXPECT_EQ(dispatcher.FindWorker(*id), nullptr);
}

TEST_F(DispatcherTest, RetireTaskForAnUnknownIdChangesNothing) {
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    dispatcher.AddTask(MakeTask(TaskKind::Upload));
    Task task = MakeTask(TaskKind::Copy);
    task.id = "0";  // even an id that is queued must not be touched
    bool cancelled = true;
    // Neither an id far above the live worker's nor 0 matches a worker, so task, cancelled, the
    // queue and the open window all stay as they were.
    dispatcher.RetireTask(workers[0]->id + 1000, task, cancelled);
    dispatcher.RetireTask(0, task, cancelled);
    EXPECT_EQ(task.kind, TaskKind::Copy);
    EXPECT_EQ(task.id, "0");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(QueueIds(), (Ids{"0", "1"}));
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_EQ(windows.OpenCount(), 1);
    Finish(0);
    Finish(1);
}

// StopAll on an idle dispatcher leaves it able to start tasks afterwards.
TEST_F(DispatcherTest, StopAllWithoutWorkersDoesNothing) {
    dispatcher.StopAll();
    EXPECT_FALSE(dispatcher.IsBusy());
    EXPECT_TRUE(dispatcher.GetQueue().empty());
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    EXPECT_EQ(workers.size(), 1u);
    Finish(0);
}

// Only the download and the listing get workers; the upload waits in the queue behind the
// download.
TEST_F(DispatcherTest, StopAllCancelsAndJoinsRunningWorkers) {
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    dispatcher.AddTask(MakeTask(TaskKind::ChangeFolder));
    dispatcher.AddTask(MakeTask(TaskKind::Upload));
    ASSERT_EQ(workers.size(), 2u);
    // Every worker hears the cancel before the first is waited for, so they
    // wind down together.
    std::vector<bool> cancelledAtFirstJoin;
    for (const auto& worker : workers) {
        // Captures by reference; only the first join fills the vector, with one entry per worker.
        worker->onJoin = [&] {
            if (cancelledAtFirstJoin.empty()) {
                for (const auto& each : workers) {
                    cancelledAtFirstJoin.push_back(each->CancelRequested());
                }
            }
        };
    }

    dispatcher.StopAll();
    EXPECT_EQ(cancelledAtFirstJoin, (std::vector<bool>{true, true}));
    for (const auto& worker : workers) {
        EXPECT_TRUE(worker->CancelRequested());
        EXPECT_TRUE(worker->Destroyed());  // deleted, so joined first
    }
    EXPECT_FALSE(dispatcher.IsBusy());
    EXPECT_EQ(dispatcher.FindWorker(workers[0]->id), nullptr);
    // The queue is left alone; the download's progress window, which polls
    // the deleted worker, is closed.
    EXPECT_EQ(QueueIds(), (Ids{"0", "1", "2"}));
    EXPECT_EQ(windows.OpenCount(), 0);

    // The stopped workers' notifications still arrive; retiring them neither
    // returns a task nor starts the waiting upload.
    for (int i = 0; i < 2; ++i) {
        std::optional<std::uint32_t> id = done.WaitPop(10s);
        ASSERT_TRUE(id.has_value());
        Task task;
        bool cancelled = false;
        dispatcher.RetireTask(*id, task, cancelled);
        EXPECT_TRUE(task.id.empty());
        EXPECT_FALSE(cancelled);
    }
    EXPECT_EQ(workers.size(), 2u);
    EXPECT_EQ(QueueIds(), (Ids{"0", "1", "2"}));
}

// A failed start logs one error line, deletes the worker and drops the task, so the queue is empty
// and the dispatcher is idle.
TEST_F(DispatcherTest, AWorkerThatCannotStartIsRetiredWithAnErrorLine) {
    // Started from AddTask: the download fails, the next task is not blocked.
    failStarts = {true};
    dispatcher.AddTask(MakeTask(TaskKind::Download));
    EXPECT_FALSE(dispatcher.IsBusy());
    EXPECT_TRUE(dispatcher.GetQueue().empty());
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(workers[0]->Destroyed());
    EXPECT_EQ(windows.OpenCount(), 0);
    EXPECT_EQ(
        LogLines(),
        (std::vector<std::string>{"ERROR タスク[ダウンロード]のスレッドを作成できませんでした。"}));

    // Started from RetireTask: the failed one is skipped and the one after it
    // runs.
    failStarts = {false, true, false};
    dispatcher.AddTask(MakeTask(TaskKind::Upload));
    dispatcher.AddTask(MakeTask(TaskKind::Delete));
    dispatcher.AddTask(MakeTask(TaskKind::MakeFolder));
    EXPECT_EQ(QueueIds(), (Ids{"1", "2", "3"}));
    EXPECT_EQ(Finish(1).id, "1");
    ASSERT_EQ(workers.size(), 4u);
    EXPECT_TRUE(workers[2]->Destroyed());
    EXPECT_EQ(QueueIds(), (Ids{"3"}));
    EXPECT_EQ(workers[3]->prepared.id, "3");
    EXPECT_TRUE(dispatcher.IsBusy());
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "ERROR タスク[削除]のスレッドを作成できませんでした。");
    EXPECT_EQ(Finish(3).id, "3");
    EXPECT_EQ(windows.OpenCount(), 0);
}

// With no factory, every task takes the failed-start path and is dropped, logging one line per
// task in the order they were added.
TEST_F(DispatcherTest, NoWorkerFactoryRetiresEveryTask) {
    TaskDispatcher bare;
    bare.SetNotifyTarget(&done);
    bare.AddTask(MakeTask(TaskKind::ChangeFolder));
    bare.AddTask(MakeTask(TaskKind::Open));
    EXPECT_FALSE(bare.IsBusy());
    EXPECT_TRUE(bare.GetQueue().empty());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "ERROR タスク[フォルダ移動]のスレッドを作成できませんでした。",
                              "ERROR タスク[オープン]のスレッドを作成できませんでした。"}));
}

// The dispatcher's destructor cancels its running worker and deletes it; the shared control
// outlives both to show this.
TEST_F(DispatcherTest, DestroyingTheDispatcherStopsItsWorkers) {
    auto control = std::make_shared<WorkerControl>();
    {
        TaskDispatcher local([&](TaskDoneTarget* target) {
            return std::make_unique<FakeWorker>(target, control, false);
        });
        local.SetNotifyTarget(&done);
        local.AddTask(MakeTask(TaskKind::Download));
        EXPECT_TRUE(local.IsBusy());
    }
    EXPECT_TRUE(control->CancelRequested());
    EXPECT_TRUE(control->Destroyed());
}

// GetInstance returns the same object until DestroyInstance. After that it still returns a
// dispatcher with an empty queue, and the final DestroyInstance leaves no instance behind for
// other tests.
TEST(TaskDispatcherInstanceTest, OneInstanceUntilDestroyed) {
    TaskDispatcher& first = TaskDispatcher::GetInstance();
    EXPECT_EQ(&TaskDispatcher::GetInstance(), &first);
    EXPECT_FALSE(first.IsBusy());
    TaskDispatcher::DestroyInstance();
    TaskDispatcher::DestroyInstance();  // a second call is harmless
    EXPECT_TRUE(TaskDispatcher::GetInstance().GetQueue().empty());
    TaskDispatcher::DestroyInstance();
}

}  // namespace
