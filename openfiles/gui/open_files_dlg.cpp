/*
 * Shows the open-file pool as a table and lets the user act on its rows. OpenFileListModel reads
 * each row straight from the pool by index and resets itself on every pool notification, so the
 * view never keeps a row the pool has dropped. OpenFileListCtrl owns that model, keeps at most one
 * row selected and sends the commands of its context menu for the selected local path either to
 * COpenFileSync (write back, forget) or to the desktop (open the file or its folder).
 * COpenFilesDlg puts the list in a modeless window that deletes itself once closed.
 */
#include "openfiles/gui/open_files_dlg.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "log/log.h"
#include "openfiles/gui/open_file_sync.h"
#include "openfiles/open_file_pool.h"
#include "platform/desktop.h"
#include "webdav/operation_line.h"
#include "webdav/remote_path.h"
#include "widgets/auto_resize.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"
#include "widgets/window_front.h"

OpenFileListModel::OpenFileListModel(COpenFilePool& pool, QObject* parent)
    : QAbstractTableModel(parent), m_pool(pool) {
    // Any change may add, drop or reorder rows: the view is told to read
    // everything again, which for a handful of opened files is nothing.
    m_listener = m_pool.AddListener([this] {
        beginResetModel();
        endResetModel();
    });
}

// The listener captures this model, so it must leave the pool before the model is gone, or the
// next pool change would call into a destroyed object.
OpenFileListModel::~OpenFileListModel() {
    m_pool.RemoveListener(m_listener);
}

int OpenFileListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, one per pool key, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(m_pool.GetCount());
}

int OpenFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

std::string OpenFileListModel::LocalPathAt(int row) const {
    // GetKeyAt uses at() and would throw outside the rows, so out-of-range rows, including -1,
    // yield "" here instead.
    if (row < 0 || static_cast<std::size_t>(row) >= m_pool.GetCount()) {
        return {};
    }
    return m_pool.GetKeyAt(static_cast<std::size_t>(row));
}

QVariant OpenFileListModel::data(const QModelIndex& index, int role) const {
    // Only the display and tooltip roles carry text; alignment, colour and the other roles fall
    // back to the view's defaults.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const std::string localPath = LocalPathAt(index.row());
    const COpenFile* file = localPath.empty() ? nullptr : m_pool.Lookup(localPath);
    if (file == nullptr) {
        return {};
    }
    // The tooltip is the local path in every column, so the copy's location can be seen without
    // its own column.
    if (role == Qt::ToolTipRole) {
        return ToQString(file->localPath);
    }
    switch (index.column()) {
        case kName:
            return ToQString(RemoteBaseName(file->remotePath));
        case kRemotePath:
            return ToQString(file->remotePath);
        case kState:
            return QString::fromUtf8(OpenFileStateLabel(file->state));
        case kLastChange:
            // A zero lastChange means no edit has been seen yet, so the cell stays blank;
            // otherwise the seconds are shown in local time, e.g. "2024/05/01 09:30:00" in this
            // format.
            return file->lastChange == 0 ? QString()
                                         : QDateTime::fromSecsSinceEpoch(file->lastChange)
                                               .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        default:
            return {};
    }
}

QVariant OpenFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column titles are given; the vertical header is hidden by the control anyway.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case kName:
            return QStringLiteral("名前");
        case kRemotePath:
            return QStringLiteral("リモートパス");
        case kState:
            return QStringLiteral("状態");
        case kLastChange:
            return QStringLiteral("最終変更");
        default:
            return {};
    }
}

OpenFileListCtrl::OpenFileListCtrl(COpenFilePool& pool, COpenFileSync* sync, QWidget* parent)
    : QTableView(parent), m_pool(pool), m_sync(sync), m_model(pool) {
    // The model is a member, so it lives exactly as long as the view; the single selection lets
    // SelectedPath read one row.
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    // The remote path column takes the spare width, while the last change column fits its
    // timestamps.
    horizontalHeader()->setSectionResizeMode(OpenFileListModel::kRemotePath, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(OpenFileListModel::kLastChange,
                                             QHeaderView::ResizeToContents);
}

std::string OpenFileListCtrl::SelectedPath() const {
    const QModelIndexList rows =
        selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    // With no selection or no selection model the result is "", which every command treats as "do
    // nothing".
    return rows.isEmpty() ? std::string() : m_model.LocalPathAt(rows.front().row());
}

void OpenFileListCtrl::BuildContextMenu(QMenu& menu) {
    const std::string path = SelectedPath();
    // Returning before any action leaves the menu empty, which contextMenuEvent takes as "show no
    // menu".
    if (path.empty()) {
        return;
    }
    QAction* upload =
        menu.addAction(QStringLiteral("アップロード"), this, &OpenFileListCtrl::UploadSelected);
    // Disabled while a save-back of this copy is queued or running, so a second upload of the same
    // copy is not started from here; also disabled once the sync object is gone, since m_sync is a
    // QPointer that then reads null.
    upload->setEnabled(m_sync != nullptr && !m_sync->IsUploading(path));
    menu.addAction(QStringLiteral("開く"), this, &OpenFileListCtrl::OpenSelected);
    menu.addAction(QStringLiteral("フォルダを開く"), this, &OpenFileListCtrl::OpenSelectedFolder);
    menu.addSeparator();
    QAction* remove =
        menu.addAction(QStringLiteral("一覧から削除"), this, &OpenFileListCtrl::RemoveSelected);
    // Forgetting goes through the sync object so the watcher stops too; without it the window only
    // shows.
    remove->setEnabled(m_sync != nullptr);
}

void OpenFileListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // A right click first selects the row under the pointer so the menu acts on that row; a click
    // on empty space keeps the previous selection.
    const QModelIndex row = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (row.isValid()) {
        selectRow(row.row());
    }
    QMenu menu(this);
    BuildContextMenu(menu);
    if (!menu.isEmpty()) {
        menu.exec(event->globalPos());
    }
}

void OpenFileListCtrl::UploadSelected() {
    const std::string path = SelectedPath();
    if (!path.empty() && m_sync != nullptr) {
        m_sync->Upload(path);
    }
}

namespace {

// Opens a file or folder with the desktop; says so when that cannot start.
void OpenWithDesktop(QWidget* parent, const std::string& path) {
    // On failure the attempt is written to the operation log as a local failure and the user is
    // shown a warning naming the path.
    if (Desktop::Open(path)) {
        return;
    }
    WriteOperationLine(false, "OPEN", path, LocalFailure("xdg-open を起動できません"));
    MessageBox::Notify(
        parent, ToQString(path) + QStringLiteral(" を開けません。\nxdg-open を起動できません。"),
        QMessageBox::Warning);
}

}  // namespace

void OpenFileListCtrl::OpenSelected() {
    const std::string path = SelectedPath();
    if (!path.empty()) {
        OpenWithDesktop(this, path);
    }
}

void OpenFileListCtrl::OpenSelectedFolder() {
    const std::string path = SelectedPath();
    // The folder is everything before the last slash: "/home/u/a.txt" gives "/home/u", "/a.txt"
    // gives "/", and a path without a slash (including "") opens nothing.
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        OpenWithDesktop(this, slash == 0 ? std::string("/") : path.substr(0, slash));
    }
}

void OpenFileListCtrl::RemoveSelected() {
    const std::string path = SelectedPath();
    if (path.empty() || m_sync == nullptr) {
        return;
    }
    const COpenFile* file = m_pool.Lookup(path);
    // The question is asked only for a copy holding an edit the server lacks; any answer but Yes
    // keeps the entry, and a copy without such an edit is forgotten at once.
    if (file != nullptr && file->HasUnsavedEdit() &&
        MessageBox::Ask(this,
                        ToQString(RemoteBaseName(path)) +
                            QStringLiteral(" の変更はまだサーバーにありません。\n"
                                           "一覧から削除すると、変更は見張られず、終了時にも"
                                           "尋ねません（ファイルは ") +
                            ToQString(path) + QStringLiteral(" に残ります）。削除しますか？"),
                        QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::Warning) != QMessageBox::Yes) {
        return;
    }
    m_sync->Forget(path);
}

COpenFilesDlg::COpenFilesDlg(COpenFilePool& pool, COpenFileSync* sync, QWidget* parent)
    : QDialog(parent), m_list(new OpenFileListCtrl(pool, sync, this)) {
    // Each window frees itself when closed, so Open can hand out new windows without anyone
    // deleting them.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("開いているファイル"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    resize(DialogUnitRect(this, 0, 0, 420, 160).size());
}

COpenFilesDlg* COpenFilesDlg::Open(QWidget* owner, COpenFileSync* sync) {
    // A new window over the process-wide pool on every call; several may be open at once, all
    // following the same pool.
    auto* dialog = new COpenFilesDlg(COpenFilePool::Instance(), sync, owner);
    ShowInFront(dialog);
    return dialog;
}

void COpenFilesDlg::keyPressEvent(QKeyEvent* event) {
    // Return and Enter end the window with accept; every other key, Escape included, gets the
    // QDialog handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
