/*
 * Tests the transfer windows and the bridge that lets worker threads ask questions on the window
 * thread. CTransferDlg polls a FakeProgress whose figures the test sets. The progress window
 * factory is driven through a TaskDispatcher that builds FakeTaskWorker objects. COverwriteDlg is
 * checked for its answers, texts and layout. QtUserQuestions is called from an AskingWorker thread
 * that blocks on a PendingAnswer until something resolves it: a dialog button, a queued script
 * answer, a cancel, or the destruction of the questions object. FlushDeletes runs wherever a
 * window is expected to delete itself later.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/gui_wait.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_notify.h"
#include "transfer/transfer_progress.h"
#include "transfer/user_questions.h"
#include "ui/gui/certificate_dlg.h"
#include "ui/gui/overwrite_dlg.h"
#include "ui/gui/qt_progress_window.h"
#include "ui/gui/qt_user_questions.h"
#include "ui/gui/transfer_dlg.h"
#include "widgets/dialog_script.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

// A worker whose published state the test sets. A cancel also answers the
// question it waits on, as the transfer thread's does.
class FakeProgress : public TransferProgressSource {
public:
    // The strings are read through Get under the same mutex that Publish writes under, so each
    // getter returns a whole value even while another thread publishes.
    std::string GetTitle() const override { return Get(m_title); }
    std::string GetCurrentLocal() const override { return Get(m_local); }
    std::string GetCurrentRemote() const override { return Get(m_remote); }
    // The byte figures are atomics that the test assigns directly, without the lock.
    std::int64_t GetBytesDone() const override { return bytesDone.load(); }
    std::int64_t GetBytesTotal() const override { return bytesTotal.load(); }
    // The counters are handed out by address, so the dialog sees later SetTotals, AddBytes and
    // FinishFile calls without anything being published again.
    const TaskProgress* GetTaskProgress() const override { return &counters; }
    // The open question is copied under the lock and cancelled after it is released, so
    // PendingAnswer::Cancel never runs with m_mutex held. Cancelling ends the worker's Wait, which
    // the progress-window cancel test relies on.
    void RequestCancel() override {
        ++cancelRequests;
        std::shared_ptr<PendingAnswer> open;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            open = openQuestion;
        }
        if (open != nullptr) {
            open->Cancel();
        }
    }

    // Sets the title and both paths together, as a worker publishes them. Each getter still locks
    // on its own, so a reader can combine values from two calls.
    void Publish(const std::string& title, const std::string& local, const std::string& remote) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_title = title;
        m_local = local;
        m_remote = remote;
    }
    // Records the question the asking thread waits on, so that RequestCancel can cancel it; it is
    // called from that thread.
    void SetQuestion(std::shared_ptr<PendingAnswer> answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        openQuestion = std::move(answer);
    }

    // The figures are public so the test and the fake workers can set them directly.
    std::atomic<std::int64_t> bytesDone{0};
    TaskProgress counters;
    std::atomic<std::int64_t> bytesTotal{0};
    // Counts RequestCancel calls; FakeTaskWorker::WasCancelled reads it.
    std::atomic<int> cancelRequests{0};

private:
    // Returns a copy made while the lock is held.
    std::string Get(const std::string& value) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return value;
    }

    // mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::string m_title;
    std::string m_local;
    std::string m_remote;
    std::shared_ptr<PendingAnswer> openQuestion;
};

// The directory part alone is 300 characters, far wider than any path box, so a test can check
// that the end with the file name is what shows.
std::string LongPath(const std::string& name) {
    return "/home/user/" + std::string(300, 'd') + "/" + name;
}

// Returns the first visible top-level widget of type T, or null. It finds dialogs opened for
// another thread's question or without a parent.
template <typename T>
T* VisibleTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Whether the end of a long text shows: the caret, placed after the last
// character, is inside the box, at its right (the text is right-aligned).
bool CaretInView(QLineEdit* box) {
    box->repaint();  // the scroll offset is settled when the box paints
    const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret must be inside the box and on its right half; a left-aligned view of the start of
    // the text would put the caret far off to the right and fail.
    return box->rect().contains(caret.center()) && caret.center().x() > box->width() / 2;
}

// Runs pending deleteLater deletions now, so a QPointer to a window that deletes itself is null
// before the test checks it.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------- CTransferDlg

TEST(TransferDlgTest, TimersShowBarPathsAndCaptionFromTheWorker) {
    FakeProgress worker;
    // Allocated on the heap because DestroyWindow deletes the dialog later; the QPointer shows
    // that it did.
    auto* dialog = new CTransferDlg(worker);
    QPointer<CTransferDlg> guard(dialog);
    ASSERT_TRUE(dialog->Create(nullptr));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("転送"));
    EXPECT_EQ(dialog->CancelButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dialog->ProgressBar()->maximum(), 100);

    // Bytes before any size: the bar stays empty.
    worker.bytesDone = 4096;
    // The wait gives the poll timer time to run; with no total known, the 4096 bytes done must
    // leave the bar empty.
    QTest::qWait(50);
    EXPECT_EQ(dialog->ProgressBar()->value(), 0);

    // 4,750,000,000 of 5,000,000,000 is 95 on the 0..100 bar. Both counts exceed 32 bits, so the
    // percentage has to come from the 64-bit values.
    worker.bytesTotal = 5'000'000'000;
    worker.bytesDone = 4'750'000'000;
    MIRLE_WAIT_UNTIL((dialog->ProgressBar()->value()) == (95));

    const std::string local = LongPath("ローカル.txt");
    const std::string remote = LongPath("リモート.txt");
    worker.Publish("ダウンロード", local, remote);
    // The poll timer, not Publish, updates the boxes, so the test waits for the remote box; the
    // local box and the caption have then been updated too.
    MIRLE_WAIT_UNTIL((dialog->RemoteBox()->text()) == (ToQString(remote)));
    EXPECT_EQ(dialog->LocalBox()->text(), ToQString(local));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ダウンロード"));
    for (QLineEdit* box : {dialog->LocalBox(), dialog->RemoteBox()}) {
        EXPECT_TRUE(box->isReadOnly());
        // The caret is after the last character, which is the position CaretInView assumes.
        EXPECT_EQ(box->cursorPosition(), box->text().size());
        // The end of the long path, with the file name, is what shows.
        EXPECT_TRUE(CaretInView(box));
    }

    // DestroyWindow stops polling at once and deletes the dialog later, when deferred deletions
    // run.
    dialog->DestroyWindow();
    EXPECT_FALSE(dialog->IsPolling());
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(TransferDlgTest, WholeTaskBarAndFiguresFromTheCounters) {
    FakeProgress worker;
    auto* dialog = new CTransferDlg(worker);
    QPointer<CTransferDlg> guard(dialog);
    ASSERT_TRUE(dialog->Create(nullptr));
    // Before the tree is known the figures stay empty.
    dialog->UpdatePaths();
    // With no totals set, the files figure stays empty.
    EXPECT_EQ(dialog->FilesLabel()->text(), QString());

    // The task has 4 files and 4 MiB in all, and one file of 1 MiB is finished. The whole-task bar
    // therefore reads 25, the files figure reads 1 of 4, and the bytes read 1.00 MB of 4.00 MB,
    // with MB counted as 2^20 bytes.
    worker.counters.SetTotals(4, 4LL << 20);
    worker.counters.AddBytes(1LL << 20);
    worker.counters.FinishFile(1LL << 20, 1LL << 20);
    MIRLE_WAIT_UNTIL((dialog->TotalBar()->value()) == (25));
    MIRLE_WAIT_UNTIL((dialog->FilesLabel()->text()) == (QStringLiteral("1 / 4 ファイル")));
    EXPECT_EQ(dialog->BytesLabel()->text(), QStringLiteral("1.00 MB / 4.00 MB"));
    // Bytes flowing for a while give a speed and a time left.
    for (int i = 0; i < 8; ++i) {
        // Eight steps of 64 KiB, 100 ms apart, give the dialog a rate to measure. Only the form is
        // checked: a speed ending in "/s" and a time left that is not the unknown placeholder.
        worker.counters.AddBytes(64 * 1024);
        QTest::qWait(100);
    }
    MIRLE_WAIT_UNTIL((dialog->SpeedLabel()->text().endsWith(QStringLiteral("/s"))));
    EXPECT_TRUE(dialog->TimeLeftLabel()->text().startsWith(QStringLiteral("残り ")));
    EXPECT_NE(dialog->TimeLeftLabel()->text(), QStringLiteral("残り --:--"));

    dialog->DestroyWindow();
    FlushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(TransferDlgTest, CaptionChangesOnlyWithAPath) {
    FakeProgress worker;
    CTransferDlg dialog(worker);
    ASSERT_TRUE(dialog.Create(nullptr));
    // A title published with empty paths leaves the caption at the dialog's initial one.
    worker.Publish("削除中", "", "");
    dialog.UpdatePaths();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("転送"));

    // A title with paths replaces the caption.
    worker.Publish("アップロード", "/l/a", "/r/a");
    dialog.UpdatePaths();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("アップロード"));
    // A new title alone, with the same paths, leaves the window as it is.
    worker.Publish("ダウンロード", "/l/a", "/r/a");
    dialog.UpdatePaths();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("アップロード"));
    dialog.DestroyWindow();
}

TEST(TransferDlgTest, CancelAsksTheWorkerAndTheWindowStays) {
    FakeProgress worker;
    CTransferDlg dialog(worker);
    ASSERT_TRUE(dialog.Create(nullptr));
    // The window has no close button in its title bar.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    // Cancel only asks the worker; the window stays up and keeps polling until its owner destroys
    // it.
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(worker.cancelRequests.load(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsPolling());

    // Neither Escape nor a close request from the window manager ends it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // close() returns false because the close request is refused, and no second cancel is sent.
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(worker.cancelRequests.load(), 1);
    dialog.DestroyWindow();
}

// ------------------------------------------------------- progress window factory

class OwnerPane : public QWidget, public TaskDoneTarget {
public:
    // Stands in as the pane that owns the progress windows, recording the id of each worker it is
    // told has finished.
    void PostTaskDone(std::uint32_t workerId) override { done.push_back(workerId); }
    std::vector<std::uint32_t> done;  // touched after the worker is joined
};

// A TaskWorker whose Run does nothing, with progress figures from FakeProgress. The window the
// factory makes reads this object through its TransferProgressSource side.
class FakeTaskWorker : public TaskWorker, public FakeProgress {
public:
    explicit FakeTaskWorker(TaskDoneTarget* target) : TaskWorker(target) {}
    // Join runs in the destructor body, before any member or base is destroyed.
    ~FakeTaskWorker() override { Join(); }
    void Prepare(const Task& task, std::uint32_t) override { m_task = task; }
    // Routes RequestCancel to FakeProgress, which counts it and cancels any open question.
    void RequestCancel() override { FakeProgress::RequestCancel(); }
    // Counts as cancelled once any cancel has been requested.
    bool WasCancelled() const override { return cancelRequests.load() > 0; }
    const Task& GetTask() const override { return m_task; }

protected:
    // Run returns at once, so a worker's figures change only when the test sets them.
    void Run() override {}

private:
    Task m_task;
};

// Finds the factory's windows as visible CTransferDlg children of the pane; the test checks
// separately that each one is still its own window.
std::vector<CTransferDlg*> ProgressWindowsOf(QWidget& owner) {
    std::vector<CTransferDlg*> found;
    for (CTransferDlg* dialog : owner.findChildren<CTransferDlg*>()) {
        if (dialog->isVisible()) {
            found.push_back(dialog);
        }
    }
    return found;
}

TEST(QtProgressWindowFactoryTest, WindowOwnedByThePaneCentredAndClosedOnRetire) {
    OwnerPane pane;
    pane.setGeometry(100, 100, 800, 600);
    pane.show();
    QtProgressWindowFactory factory;
    std::vector<FakeTaskWorker*> workers;
    // Each worker's raw pointer is kept so the test can set its figures and read its id; the
    // unique_ptr itself goes to the dispatcher.
    TaskDispatcher dispatcher([&workers](TaskDoneTarget* target) {
        auto worker = std::make_unique<FakeTaskWorker>(target);
        workers.push_back(worker.get());
        return worker;
    });
    dispatcher.SetProgressWindowFactory(&factory);
    dispatcher.SetNotifyTarget(&pane);

    Task download;
    download.kind = TaskKind::Download;
    dispatcher.AddTask(download);
    ASSERT_EQ(ProgressWindowsOf(pane).size(), 1u);
    QPointer<CTransferDlg> window = ProgressWindowsOf(pane)[0];
    EXPECT_TRUE(window->isWindow());
    // The window's centre must lie within 4 pixels of the pane's, measured as Manhattan distance.
    const QPoint offset = window->frameGeometry().center() - pane.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);

    // A listing beside it starts at once, without a window of its own.
    Task listing;
    // A folder change runs as a second task but gets no window, so the pane still has exactly one.
    listing.kind = TaskKind::ChangeFolder;
    dispatcher.AddTask(listing);
    EXPECT_EQ(ProgressWindowsOf(pane).size(), 1u);

    // The window reads the worker it was made for.
    ASSERT_EQ(workers.size(), 2u);
    // 50 of 200 bytes done gives 25 on the window's bar, which proves the window reads workers[0].
    workers[0]->bytesTotal = 200;
    workers[0]->bytesDone = 50;
    MIRLE_WAIT_UNTIL((window->ProgressBar()->value()) == (25));
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(workers[0]->cancelRequests.load(), 1);

    Task retired;
    bool cancelled = false;
    // Retiring the download returns its task and reports the cancel, and it closes the window,
    // which is deleted once deferred deletions run.
    dispatcher.RetireTask(workers[0]->GetThreadId(), retired, cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(retired.kind, TaskKind::Download);
    FlushDeletes();
    EXPECT_TRUE(window.isNull());
    // The listing is retired as well, so no task is left active when the dispatcher is destroyed.
    dispatcher.RetireTask(workers[1]->GetThreadId(), retired, cancelled);
}

TEST(QtProgressWindowFactoryTest, HandleOutlivingOrPrecedingItsWindowIsSafe) {
    QtProgressWindowFactory factory;
    FakeTaskWorker worker(nullptr);
    {
        // The owner goes first and takes its window along.
        auto pane = std::make_unique<OwnerPane>();
        // The window is parented to the pane, so deleting the pane deletes the window.
        std::unique_ptr<ProgressWindow> handle = factory.Create(1, worker, pane.get());
        ASSERT_NE(handle, nullptr);
        pane.reset();
        // Destroy still returns normally after the window has gone with its owner.
        handle->Destroy();
    }
    {
        // The handle goes without Destroy (the dispatcher at exit): the window
        // stops reading the worker at once.
        std::unique_ptr<ProgressWindow> handle = factory.Create(2, worker, nullptr);
        // With no owner, the window is a parentless top-level, so it is found among the top-level
        // widgets.
        QPointer<CTransferDlg> window = VisibleTopLevel<CTransferDlg>();
        ASSERT_FALSE(window.isNull());
        // Dropping the handle stops polling at once and deletes the window later.
        handle.reset();
        EXPECT_FALSE(window->IsPolling());
        FlushDeletes();
        EXPECT_TRUE(window.isNull());
    }
}

// --------------------------------------------------------------- COverwriteDlg

TEST(OverwriteDlgTest, ButtonsKeysAndCloseBoxGiveTheirAnswers) {
    // Each case acts on a new dialog and expects exactly one finished signal, which carries the
    // answer's integer value.
    struct Case {
        const char* what;
        std::function<void(COverwriteDlg&)> act;
        OverwriteAnswer answer;
    };
    // Enter answers Overwrite, while Escape and the close box both answer Cancel.
    const Case cases[] = {
        {"はい",
         [](COverwriteDlg& d) {
             QTest::mouseClick(d.Button(OverwriteAnswer::Overwrite), Qt::LeftButton);
         },
         OverwriteAnswer::Overwrite},
        {"すべて上書き",
         [](COverwriteDlg& d) {
             QTest::mouseClick(d.Button(OverwriteAnswer::OverwriteAll), Qt::LeftButton);
         },
         OverwriteAnswer::OverwriteAll},
        {"いいえ",
         [](COverwriteDlg& d) {
             QTest::mouseClick(d.Button(OverwriteAnswer::Skip), Qt::LeftButton);
         },
         OverwriteAnswer::Skip},
        {"キャンセル",
         [](COverwriteDlg& d) {
             QTest::mouseClick(d.Button(OverwriteAnswer::Cancel), Qt::LeftButton);
         },
         OverwriteAnswer::Cancel},
        {"Enter", [](COverwriteDlg& d) { QTest::keyClick(&d, Qt::Key_Return); },
         OverwriteAnswer::Overwrite},
        {"Escape", [](COverwriteDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         OverwriteAnswer::Cancel},
        {"close box", [](COverwriteDlg& d) { d.close(); }, OverwriteAnswer::Cancel},
    };
    for (const Case& c : cases) {
        COverwriteDlg dialog;
        dialog.SetPath("/tmp/a.txt");
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        c.act(dialog);
        ASSERT_EQ(finished.count(), 1) << c.what;
        // The answer's integer is both the finished argument and result(), and the dialog is
        // hidden afterwards.
        EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(c.answer)) << c.what;
        EXPECT_EQ(dialog.result(), static_cast<int>(c.answer)) << c.what;
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }
}

TEST(OverwriteDlgTest, TextsOrderAndTheEndOfALongPath) {
    COverwriteDlg dialog;
    const std::string path = LongPath("上書きされる.txt");
    dialog.SetPath(path);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("上書き確認"));
    // The question text may be on any of the dialog's labels, so every label is searched.
    bool question = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        question = question || label->text() == QStringLiteral("上書きしてもよろしいですか？");
    }
    EXPECT_TRUE(question);
    // The four buttons must read these texts and be laid out left to right in this order.
    const OverwriteAnswer order[] = {OverwriteAnswer::Overwrite, OverwriteAnswer::OverwriteAll,
                                     OverwriteAnswer::Skip, OverwriteAnswer::Cancel};
    const char* texts[] = {"はい", "すべて上書き", "いいえ", "キャンセル"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.Button(order[i])->text(), QString::fromUtf8(texts[i]));
        if (i > 0) {
            EXPECT_LT(dialog.Button(order[i - 1])->x(), dialog.Button(order[i])->x());
        }
    }
    QLineEdit* box = dialog.PathBox();
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->text(), ToQString(path));
    EXPECT_TRUE(CaretInView(box));
    // reject closes the dialog before it is destroyed.
    dialog.reject();
}

TEST(OverwriteDlgTest, QueuedAnswerSkipsTheDialog) {
    // With an answer queued, RunModal returns it without showing the dialog, and LastPath still
    // records the path given to the dialog.
    DialogScript::QueueAnswer(OverwriteAnswer::Skip);
    COverwriteDlg dialog;
    dialog.SetPath("/l/x");
    EXPECT_EQ(dialog.RunModal(), OverwriteAnswer::Skip);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(COverwriteDlg::LastPath(), "/l/x");
}

// ------------------------------------------------------------- QtUserQuestions

// A worker thread that asks one question and waits for the answer.
class AskingWorker {
public:
    // The thread starts in the constructor. It passes the shared answer to ask, then blocks in
    // Wait and stores the result. cancelValue is the value Wait returns after a cancel.
    AskingWorker(std::function<void(std::shared_ptr<PendingAnswer>)> ask, int cancelValue)
        : answer(std::make_shared<PendingAnswer>(cancelValue)) {
        m_thread = std::thread([this, ask = std::move(ask)] {
            ask(answer);
            value = answer->Wait();
            finished = true;
        });
    }
    // Cancel comes before join, so a thread still waiting on an unanswered question can end; a
    // thread that already has its answer has stored its value by then.
    ~AskingWorker() {
        answer->Cancel();
        m_thread.join();
    }

    std::shared_ptr<PendingAnswer> answer;
    // Stays -1 until Wait returns; the test thread reads these flags, so they are atomic.
    std::atomic<int> value{-1};
    std::atomic<bool> finished{false};

private:
    std::thread m_thread;
};

TEST(QtUserQuestionsTest, OverwriteQuestionIsAnsweredOnTheWindowThread) {
    QtUserQuestions questions;
    const std::string path = "/home/user/dl/既存.txt";
    // The question is asked from the worker thread, but the dialog must be created on the window
    // thread.
    AskingWorker worker(
        [&](std::shared_ptr<PendingAnswer> a) { questions.AskOverwrite(1, nullptr, path, a); },
        static_cast<int>(OverwriteAnswer::Cancel));

    COverwriteDlg* dialog = nullptr;
    MIRLE_WAIT_UNTIL((dialog = VisibleTopLevel<COverwriteDlg>()) != nullptr);
    EXPECT_EQ(dialog->thread(), QApplication::instance()->thread());
    EXPECT_EQ(dialog->PathBox()->text(), ToQString(path));
    // The question is modeless, so other windows stay usable while the worker waits.
    EXPECT_FALSE(dialog->isModal());
    // The worker stays blocked until a button gives the answer.
    EXPECT_FALSE(worker.finished.load());

    QTest::mouseClick(dialog->Button(OverwriteAnswer::OverwriteAll), Qt::LeftButton);
    MIRLE_WAIT_UNTIL(worker.finished.load());
    EXPECT_EQ(worker.value.load(), static_cast<int>(OverwriteAnswer::OverwriteAll));
    // OpenCount drops to zero once the answered dialog is released.
    MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
    FlushDeletes();
    EXPECT_EQ(VisibleTopLevel<COverwriteDlg>(), nullptr);
}

// Without an owner the question belongs to the modal window of the moment
// (the main window runs modally), which would otherwise block it.
TEST(QtUserQuestionsTest, OwnerlessQuestionBelongsToTheModalWindowAndIsActive) {
    // A modal dialog shown as the main window; an ownerless question must be parented to it to
    // stay usable.
    QDialog main;
    main.setModal(true);
    main.show();
    QtUserQuestions questions;
    AskingWorker worker(
        [&](std::shared_ptr<PendingAnswer> a) { questions.AskOverwrite(1, nullptr, "/l/x", a); },
        static_cast<int>(OverwriteAnswer::Cancel));
    COverwriteDlg* dialog = nullptr;
    MIRLE_WAIT_UNTIL((dialog = VisibleTopLevel<COverwriteDlg>()) != nullptr);
    EXPECT_EQ(dialog->parentWidget(), &main);
    // The question becomes the active window with Overwrite focused, so Return on the focused
    // widget answers Overwrite.
    MIRLE_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->Button(OverwriteAnswer::Overwrite));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    MIRLE_WAIT_UNTIL(worker.finished.load());
    EXPECT_EQ(worker.value.load(), static_cast<int>(OverwriteAnswer::Overwrite));
    MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
}

TEST(QtUserQuestionsTest, TestHookAnswersTheWorkersQuestion) {
    QtUserQuestions questions;
    // The queued answer is used for the worker's overwrite question without showing a dialog, and
    // LastPath records the path that was asked about.
    DialogScript::QueueAnswer(OverwriteAnswer::Skip);
    AskingWorker worker(
        [&](std::shared_ptr<PendingAnswer> a) { questions.AskOverwrite(1, nullptr, "/r/f", a); },
        static_cast<int>(OverwriteAnswer::Cancel));
    MIRLE_WAIT_UNTIL(worker.finished.load());
    EXPECT_EQ(worker.value.load(), static_cast<int>(OverwriteAnswer::Skip));
    EXPECT_EQ(COverwriteDlg::LastPath(), "/r/f");

    // A QMessageBox answer serves AskYesNo: Yes becomes kAnswerYes, and the text of the skipped
    // box is still recorded.
    DialogScript::QueueAnswer(QMessageBox::Yes);
    AskingWorker yesNo(
        [&](std::shared_ptr<PendingAnswer> a) {
            questions.AskYesNo(1, OverwriteTargetQuestion("/r/g"), a);
        },
        kAnswerNo);
    MIRLE_WAIT_UNTIL(yesNo.finished.load());
    EXPECT_EQ(yesNo.value.load(), kAnswerYes);
    EXPECT_EQ(MessageBox::LastText(), QStringLiteral("上書きしますか？\n/r/g"));
}

// Certificate facts with two problems set. When changed is true, a pinned fingerprint is added,
// and that is what makes the dialog show its changed-certificate notice.
ServerCertificateFacts MadeFacts(bool changed) {
    ServerCertificateFacts facts;
    facts.key = "dav.example.test:8443";
    facts.problems = kCertSelfSigned | kCertNameMismatch;
    facts.subject = "CN=other.example.test,O=テスト";
    facts.issuer = "CN=other.example.test,O=テスト";
    facts.notBefore = "2026-01-01 00:00:00 UTC";
    facts.notAfter = "2027-01-01 00:00:00 UTC";
    facts.sha256 = "AB:" + std::string(93, '1');
    if (changed) {
        facts.pinnedSha256 = "CD:" + std::string(93, '2');
    }
    return facts;
}

TEST(QtUserQuestionsTest, CertificateQuestionShowsWhyAndWhatAndGivesEachAnswer) {
    QtUserQuestions questions;
    struct Case {
        bool changed;
        CertificateAnswer click;  // Cancel stands for Escape here
    };
    // Three runs: connect once and always trust, each by clicking its button, and Escape on a
    // changed certificate.
    for (const Case& c :
         {Case{false, CertificateAnswer::ConnectOnce}, Case{false, CertificateAnswer::AlwaysTrust},
          Case{true, CertificateAnswer::Cancel}}) {
        SCOPED_TRACE(static_cast<int>(c.click));
        const ServerCertificateFacts facts = MadeFacts(c.changed);
        AskingWorker worker(
            [&](std::shared_ptr<PendingAnswer> a) { questions.AskCertificate(1, facts, a); },
            static_cast<int>(CertificateAnswer::Cancel));
        CCertificateDlg* dialog = nullptr;
        MIRLE_WAIT_UNTIL((dialog = VisibleTopLevel<CCertificateDlg>()) != nullptr);
        EXPECT_FALSE(dialog->isModal());
        // The dialog is modeless, and Cancel is its default button.
        EXPECT_TRUE(dialog->Button(CertificateAnswer::Cancel)->isDefault());
        // The label must contain the host key, one line for each problem, the subject, the issuer,
        // the validity range and the fingerprint.
        const std::string text = FromQString(dialog->TextLabel()->text());
        for (const std::string& part :
             {std::string("ホスト: dav.example.test:8443"), std::string("自己署名の証明書です"),
              std::string("ホスト名が証明書と一致しません"),
              std::string("サブジェクト: CN=other.example.test,O=テスト"),
              std::string("発行者: CN=other.example.test"),
              std::string("2026-01-01 00:00:00 UTC から 2027-01-01 00:00:00 UTC まで"),
              facts.sha256}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        }
        // The changed notice appears exactly when a pinned fingerprint was given, and the earlier
        // fingerprint follows its heading.
        EXPECT_EQ(text.find("証明書が変わりました") != std::string::npos, c.changed) << text;
        if (c.changed) {
            EXPECT_NE(text.find("以前の SHA-256 フィンガープリント:\n" + facts.pinnedSha256),
                      std::string::npos)
                << text;
        }
        EXPECT_FALSE(worker.finished.load());

        if (c.click == CertificateAnswer::Cancel) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->Button(c.click), Qt::LeftButton);
        }
        MIRLE_WAIT_UNTIL(worker.finished.load());
        // The worker receives the integer of the answer given; Escape gives Cancel.
        EXPECT_EQ(worker.value.load(), static_cast<int>(c.click));
        MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
        FlushDeletes();
    }

    // A cancel of the worker closes the question it waits on.
    const ServerCertificateFacts facts = MadeFacts(false);
    auto worker = std::make_unique<AskingWorker>(
        [&](std::shared_ptr<PendingAnswer> a) { questions.AskCertificate(1, facts, a); },
        static_cast<int>(CertificateAnswer::Cancel));
    QPointer<CCertificateDlg> dialog;
    MIRLE_WAIT_UNTIL(!(dialog = VisibleTopLevel<CCertificateDlg>()).isNull());
    // Cancelling the PendingAnswer from the test thread ends the wait with the cancel value and
    // closes the dialog.
    worker->answer->Cancel();
    MIRLE_WAIT_UNTIL(worker->finished.load());
    EXPECT_EQ(worker->value.load(), static_cast<int>(CertificateAnswer::Cancel));
    // The dialog may be hidden or already deleted, and either counts as closed.
    MIRLE_WAIT_UNTIL(dialog.isNull() || !dialog->isVisible());
    MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
}

TEST(QtUserQuestionsTest, CancelFromTheProgressWindowEndsTheWaitAndClosesTheQuestion) {
    QtUserQuestions questions;
    FakeProgress progress;
    CTransferDlg window(progress);
    ASSERT_TRUE(window.Create(nullptr));
    AskingWorker worker(
        [&](std::shared_ptr<PendingAnswer> a) {
            // Registering the answer with the fake first lets the progress window's Cancel reach
            // it through RequestCancel.
            progress.SetQuestion(a);
            questions.AskOverwrite(1, nullptr, "/l/x", a);
        },
        static_cast<int>(OverwriteAnswer::Cancel));
    QPointer<COverwriteDlg> dialog;
    MIRLE_WAIT_UNTIL(!(dialog = VisibleTopLevel<COverwriteDlg>()).isNull());

    // The question is modeless, so the progress window's Cancel is reachable.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(window.CancelButton(), Qt::LeftButton);
    MIRLE_WAIT_UNTIL(worker.finished.load());
    // Finishing within a second shows that the wait ends on the cancel itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(worker.value.load(), static_cast<int>(OverwriteAnswer::Cancel));
    MIRLE_WAIT_UNTIL(dialog.isNull() || !dialog->isVisible());
    MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
    window.DestroyWindow();
}

TEST(QtUserQuestionsTest, CancelClosesAnOpenYesNoBox) {
    QtUserQuestions questions;
    const std::string text = OverwriteTargetQuestion("/r/h");
    AskingWorker worker([&](std::shared_ptr<PendingAnswer> a) { questions.AskYesNo(1, text, a); },
                        kAnswerNo);
    // The box runs its own loop inside the window thread; this timer stands for
    // a cancel that comes while it is on screen (StopAll, say).
    QString shownText;
    // The timer polls every 10 ms until the box is on screen.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        // The box is found as the active modal widget. Its text is recorded before the cancel, and
        // the timer stops so the cancel happens only once.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text();
            worker.answer->Cancel();
            canceller.stop();
        }
    });
    canceller.start(10);
    MIRLE_WAIT_UNTIL(worker.finished.load());
    // A cancel resolves to kAnswerNo, the cancel value the worker was built with.
    EXPECT_EQ(worker.value.load(), kAnswerNo);
    EXPECT_EQ(shownText, ToQString(text));
    // The box closes once its question is cancelled.
    MIRLE_WAIT_UNTIL(QApplication::activeModalWidget() == nullptr);
    MIRLE_WAIT_UNTIL((questions.OpenCount()) == (0u));
}

TEST(QtUserQuestionsTest, WindowSideGoneAnswersCancel) {
    // Queued but never shown: the object goes before the window thread
    // handles its wake-up.
    auto questions = std::make_unique<QtUserQuestions>();
    // Built with Cancel as its cancel value, which is what destroying the questions object must
    // resolve it to.
    auto queued = std::make_shared<PendingAnswer>(static_cast<int>(OverwriteAnswer::Cancel));
    // Called on the window thread itself, so the question is only queued, and nothing shows until
    // events are processed.
    questions->AskOverwrite(1, nullptr, "/l/q", queued);
    EXPECT_FALSE(queued->IsResolved());
    // Destroying the questions object resolves the queued answer at once.
    questions.reset();
    EXPECT_TRUE(queued->IsResolved());
    EXPECT_EQ(queued->Wait(), static_cast<int>(OverwriteAnswer::Cancel));
    // Delivers the leftover wake-up after the questions object is gone.
    QCoreApplication::processEvents();

    // On screen: the object goes while a worker waits on its dialog.
    questions = std::make_unique<QtUserQuestions>();
    AskingWorker worker(
        [&](std::shared_ptr<PendingAnswer> a) { questions->AskOverwrite(1, nullptr, "/l/r", a); },
        static_cast<int>(OverwriteAnswer::Cancel));
    QPointer<COverwriteDlg> dialog;
    MIRLE_WAIT_UNTIL(!(dialog = VisibleTopLevel<COverwriteDlg>()).isNull());
    // Destroying the object while its dialog is on screen also answers Cancel, and the dialog is
    // deleted once deferred deletions run.
    questions.reset();
    MIRLE_WAIT_UNTIL(worker.finished.load());
    EXPECT_EQ(worker.value.load(), static_cast<int>(OverwriteAnswer::Cancel));
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace
