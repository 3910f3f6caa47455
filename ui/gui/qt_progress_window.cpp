#include "ui/gui/qt_progress_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <utility>

#include "transfer/task_notify.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_thread.h"
#include "ui/gui/transfer_dlg.h"

namespace {

// The dispatcher's handle on one window. The window may go first (with its
// owner); the handle then finds nothing to close.
class QtProgressWindow : public ProgressWindow {
public:
    QtProgressWindow(std::unique_ptr<TransferProgressSource> adapter, CTransferDlg* dialog)
        : m_adapter(std::move(adapter)), m_dialog(dialog) {}

    ~QtProgressWindow() override {
        // Deleted without Destroy (the dispatcher going away): the worker may
        // be gone already, so the window must stop reading it now.
        Destroy();
    }

    void Destroy() override {
        if (QCoreApplication::instance() != nullptr && !m_dialog.isNull()) {
            m_dialog->DestroyWindow();
        }
        m_dialog.clear();
    }

private:
    // What the window reads when the worker offers no source of its own;
    // Destroy detaches the window before this goes.
    std::unique_ptr<TransferProgressSource> m_adapter;
    QPointer<CTransferDlg> m_dialog;
};

}  // namespace

std::unique_ptr<ProgressWindow> QtProgressWindowFactory::Create(std::uint32_t /*workerId*/,
                                                                TaskWorker& worker,
                                                                TaskDoneTarget* owner) {
    std::unique_ptr<TransferProgressSource> adapter;
    auto* source = dynamic_cast<TransferProgressSource*>(&worker);
    if (source == nullptr) {
        if (auto* thread = dynamic_cast<CTransferThread*>(&worker)) {
            adapter = std::make_unique<TransferThreadProgress>(*thread);
        } else {
            adapter = std::make_unique<TaskWorkerProgress>(worker);
        }
        source = adapter.get();
    }
    QWidget* ownerWidget = dynamic_cast<QWidget*>(owner);
    auto* dialog = new CTransferDlg(*source);
    if (!dialog->Create(ownerWidget)) {
        delete dialog;
        return nullptr;
    }
    return std::make_unique<QtProgressWindow>(std::move(adapter), dialog);
}
