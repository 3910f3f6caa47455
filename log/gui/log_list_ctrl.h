#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>

#include "log/log_store.h"

// Rows of the log pane: the store's entries, answered cell by cell. The row
// count changes only when the pane's timer publishes it, so a view never
// asks for a row the model has not announced.
class LogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogListModel(const LogStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Publishes the store's new count.
    void SetRowCount(int count);

private:
    const LogStore& m_store;
    int m_rowCount = 0;
};

// The operation log pane: the last 1000 lines, newest at the bottom. Any
// thread may add lines through AddEntry (or Log::Write once LogPaneSink is
// registered); the pane picks them up on its 200 ms timer, so a writer never
// waits for the window thread.
class CLogListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CLogListCtrl(QWidget* parent = nullptr);

    // Any thread.
    void AddEntry(std::int64_t time, const char* text);

    // The refresh the timer runs; public so tests need not wait for it.
    void Refresh();

    const LogStore& Store() const { return m_store; }

    // The height of one line, and the pane's height other than its lines
    // (header and frame): a pane of ChromeHeight() + n * RowHeight() shows n
    // whole lines.
    int RowHeight() const;
    int ChromeHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OfferAddress(int row);

    LogStore m_store;
    LogListModel m_model;
};

// The sink the main window registers with Log::SetSink; `context` is the pane.
void LogPaneSink(std::int64_t time, const char* text, void* context);
