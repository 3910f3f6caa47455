#pragma once

#include <cstdint>
#include <memory>

#include "transfer/progress_window.h"

// Opens a CTransferDlg for each task the dispatcher starts (listings get
// none), owned by the task's notify target when that is a widget (the remote
// pane) and centred over it. The worker is read through TransferProgressSource
// when it offers one, else as a CTransferThread; any other worker gets a
// window whose Cancel still reaches it.
class QtProgressWindowFactory : public ProgressWindowFactory {
public:
    std::unique_ptr<ProgressWindow> Create(std::uint32_t workerId, TaskWorker& worker,
                                           TaskDoneTarget* owner) override;
};
