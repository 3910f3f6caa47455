#pragma once

#include <QAbstractListModel>
#include <QListView>

#include "ui/site_list.h"

// Rows of the host list, asked cell by cell from the dialog's SiteList.
class SiteListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SiteListModel(const SiteList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list changed behind the model's back: announce it.
    void HostAppended();
    void AllChanged();
    void Reset();

private:
    const SiteList& m_list;
};

// The host names in one column without a heading, single selection, the
// auto-connect host marked "* ". A double click anywhere in it is a request
// to connect, posted to the dialog as if its "接続" button had been pressed.
class CSiteListCtrl : public QListView {
    Q_OBJECT
public:
    explicit CSiteListCtrl(SiteList& list, QWidget* parent = nullptr);

    // The row that last got the selection anchor; -1 when none did.
    int SelectionMark() const { return m_selectionMark; }
    // -1 without a selection.
    int FirstSelectedRow() const;

    // After SiteList::Append / Remove / a change of a row or the mark.
    void HostAppended();
    void HostsRemoved();
    void RedrawAll();

signals:
    void ConnectRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    SiteListModel m_model;
    int m_selectionMark = -1;
};
