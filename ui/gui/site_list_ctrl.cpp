/*
 * Shows a SiteList in a list view without copying it. The model reads the row count and row texts
 * from the list on every query, so whoever changes the list must then call one of the control's
 * notify methods for the view to catch up. HostAppended announces one new last row, RedrawAll
 * repaints every row's text, and HostsRemoved resets the whole model. The control keeps the row of
 * the latest selection and turns a double click into ConnectRequested.
 */
#include "ui/gui/site_list_ctrl.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

#include "widgets/qt_text.h"

SiteListModel::SiteListModel(const SiteList& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list) {}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, and no item has children.
    return parent.isValid() ? 0 : m_list.Count();
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    // A row past the list's count, possible between a change to the list and its announcement,
    // gets an empty value.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_list.Count()) {
        return {};
    }
    return ToQString(m_list.RowText(index.row()));
}

void SiteListModel::HostAppended() {
    // The list already holds the new host; announce the last row.
    const int row = m_list.Count() - 1;
    beginInsertRows(QModelIndex(), row, row);
    endInsertRows();
}

void SiteListModel::AllChanged() {
    // An empty list has no index range to report, so nothing is emitted.
    if (m_list.Count() > 0) {
        emit dataChanged(index(0, 0), index(m_list.Count() - 1, 0), {Qt::DisplayRole});
    }
}

// A reset makes the view read everything again and drops its selection; the control's modelReset
// handler then sets the selection mark back to -1.
void SiteListModel::Reset() {
    beginResetModel();
    endResetModel();
}

CSiteListCtrl::CSiteListCtrl(SiteList& list, QWidget* parent)
    : QListView(parent), m_model(list, this) {
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // The selection stays visible when the focus moves to the buttons.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // Only a row that gains the selection moves the mark. A deselection leaves the
                // mark alone, so it can name a row that is no longer selected.
                if (!selected.indexes().isEmpty()) {
                    m_selectionMark = selected.indexes().first().row();
                }
            });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { m_selectionMark = -1; });
}

int CSiteListCtrl::FirstSelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    int first = -1;
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void CSiteListCtrl::HostAppended() {
    m_model.HostAppended();
}

void CSiteListCtrl::HostsRemoved() {
    m_model.Reset();
}

void CSiteListCtrl::RedrawAll() {
    m_model.AllChanged();
}

void CSiteListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, so the row under the pointer is selected before
    // ConnectRequested. A double click on empty space still emits the signal.
    QListView::mouseDoubleClickEvent(event);
    emit ConnectRequested();
}
