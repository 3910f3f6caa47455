#include "openfiles/gui/open_files_dlg.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "openfiles/open_file_pool.h"
#include "widgets/auto_resize.h"
#include "widgets/qt_text.h"
#include "widgets/window_front.h"

OpenFileListModel::OpenFileListModel(const COpenFilePool& pool, QObject* parent)
    : QAbstractTableModel(parent), m_pool(pool) {}

int OpenFileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int OpenFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant OpenFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= m_pool.GetCount()) {
        return {};
    }
    const std::string& localPath = m_pool.GetKeyAt(row);
    if (index.column() == 1) {
        return ToQString(localPath);
    }
    const COpenFile* file = m_pool.Lookup(localPath);
    return file != nullptr ? ToQString(file->remotePath) : QVariant();
}

QVariant OpenFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("ページ") : QStringLiteral("ローカル");
}

void OpenFileListModel::SetRowCount(int count) {
    beginResetModel();
    m_rowCount = count;
    endResetModel();
}

OpenFileListCtrl::OpenFileListCtrl(const COpenFilePool& pool, QWidget* parent)
    : QTableView(parent), m_pool(pool), m_model(pool) {
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void OpenFileListCtrl::SetUp() {
    // The frame's inside: the viewport itself is sized only once the window shows.
    const int width = contentsRect().width();
    setColumnWidth(0, static_cast<int>(width * 0.7));
    setColumnWidth(1, static_cast<int>(width * 0.3));
    m_model.SetRowCount(static_cast<int>(m_pool.GetCount()));
}

COpenFilesDlg::COpenFilesDlg(const COpenFilePool& pool, QWidget* parent)
    : QDialog(parent), m_list(new OpenFileListCtrl(pool, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("開いているファイル"));
    setModal(false);
    setSizeGripEnabled(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(DialogUnitRect(this, 0, 0, 320, 160).size());
    m_list->setGeometry(rect());
    m_list->SetUp();
}

COpenFilesDlg* COpenFilesDlg::Open(QWidget* owner) {
    auto* dialog = new COpenFilesDlg(COpenFilePool::Instance(), owner);
    ShowInFront(dialog);
    return dialog;
}

void COpenFilesDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
