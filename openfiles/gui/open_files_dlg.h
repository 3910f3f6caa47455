#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QTableView>
#include <string>

class COpenFilePool;
class COpenFileSync;
class QMenu;

// Rows of the open files window, one per entry of the pool in key order:
// "名前", "リモートパス", "状態", "最終変更". It listens to the pool and
// follows every change by itself.
class OpenFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kName = 0, kRemotePath = 1, kState = 2, kLastChange = 3, kColumnCount = 4 };

    explicit OpenFileListModel(COpenFilePool& pool, QObject* parent = nullptr);
    ~OpenFileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The local path of a row, "" outside the rows.
    std::string LocalPathAt(int row) const;

private:
    COpenFilePool& m_pool;
    int m_listener = 0;
};

// The list of the open files window, with its context menu: "アップロード",
// "開く", "フォルダを開く", "一覧から削除".
class OpenFileListCtrl : public QTableView {
    Q_OBJECT
public:
    OpenFileListCtrl(COpenFilePool& pool, COpenFileSync* sync, QWidget* parent = nullptr);

    // The menu for the selected row, as the right click shows it; empty
    // without a selection.
    void BuildContextMenu(QMenu& menu);
    // The commands of the menu, on the selected row.
    void UploadSelected();
    void OpenSelected();
    void OpenSelectedFolder();
    void RemoveSelected();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::string SelectedPath() const;

    COpenFilePool& m_pool;
    // Goes with the remote pane, which may close before this window.
    QPointer<COpenFileSync> m_sync;
    OpenFileListModel m_model;
};

// "開いているファイル": a modeless window over the open-file pool. Each
// opening makes a new window; Enter, Escape and the close box close it and
// the object deletes itself.
class COpenFilesDlg : public QDialog {
    Q_OBJECT
public:
    // `sync` writes copies back and forgets them; without it the window
    // only shows.
    explicit COpenFilesDlg(COpenFilePool& pool, COpenFileSync* sync = nullptr,
                           QWidget* parent = nullptr);

    OpenFileListCtrl* List() const { return m_list; }

    // Makes a window over the process's pool, owned by `owner` (the main
    // window, whose modal run would otherwise block it), shows it in front
    // with the focus and returns it.
    static COpenFilesDlg* Open(QWidget* owner = nullptr, COpenFileSync* sync = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    OpenFileListCtrl* m_list;
};
