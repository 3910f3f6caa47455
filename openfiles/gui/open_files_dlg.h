#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTableView>

class COpenFilePool;

// Rows of the open files window: row i is the pool's local path i, read
// afresh at every paint. The row count is the one the list was given.
class OpenFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OpenFileListModel(const COpenFilePool& pool, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRowCount(int count);

private:
    const COpenFilePool& m_pool;
    int m_rowCount = 0;
};

// The list of the open files window: "ページ" (the remote path) and
// "ローカル" (the local copy). It takes the pool's count once, when it is set
// up; files opened later show when the window is opened again.
class OpenFileListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit OpenFileListCtrl(const COpenFilePool& pool, QWidget* parent = nullptr);

    // Splits the list's width 7:3 between the columns and takes the pool's
    // current count as the row count. The window calls it once the list has
    // its size.
    void SetUp();

private:
    const COpenFilePool& m_pool;
    OpenFileListModel m_model;
};

// "開いているファイル": a modeless, read-only window over the open-file
// pool. Each opening makes a new window; Enter, Escape and the close box close
// it and the object deletes itself.
class COpenFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit COpenFilesDlg(const COpenFilePool& pool, QWidget* parent = nullptr);

    OpenFileListCtrl* List() const { return m_list; }

    // Makes a window over the process's pool, owned by `owner` (the main
    // window, whose modal run would otherwise block it), shows it in front
    // with the focus and returns it.
    static COpenFilesDlg* Open(QWidget* owner = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    OpenFileListCtrl* m_list;
};
