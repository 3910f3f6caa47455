#include "log/gui/log_list_ctrl.h"

#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "log/log_line_rules.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

constexpr int kRefreshMilliseconds = 200;
constexpr int kTimeColumnWidth = 150;
constexpr int kMessageColumnWidth = 400;
// Above and below the text of a row.
constexpr int kRowPadding = 4;

QColor FromRgb(std::uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

}  // namespace

LogListModel::LogListModel(const LogStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int LogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ForegroundRole)) {
        return {};
    }
    const auto entry = m_store.EntryAt(static_cast<std::size_t>(index.row()));
    if (!entry) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        switch (ClassifyLogLine(entry->message)) {
            case LogLineColour::Error:
                return QBrush(FromRgb(kLogErrorRgb));
            case LogLineColour::Link:
                return QBrush(FromRgb(kLogLinkRgb));
            case LogLineColour::Default:
                return {};
        }
        return {};
    }
    if (index.column() == 0) {
        return ToQString(FormatLogTime(entry->time));
    }
    return ToQString(entry->message);
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("日時") : QStringLiteral("メッセージ");
}

void LogListModel::SetRowCount(int count) {
    if (count == m_rowCount) {
        // The store is full and rolls over: the same rows now show other
        // lines, so every visible cell must be asked again.
        if (count > 0) {
            emit dataChanged(index(0, 0), index(count - 1, 1));
        }
        return;
    }
    if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), count, m_rowCount - 1);
        m_rowCount = count;
        endRemoveRows();
    }
}

CLogListCtrl::CLogListCtrl(QWidget* parent) : QTableView(parent), m_model(m_store) {
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    // Uniform row heights keep the view from measuring every row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's default row is far higher than a line of text; the pane
    // is short, and should show as many lines as it can.
    verticalHeader()->setMinimumSectionSize(fontMetrics().height());
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    horizontalHeader()->setStretchLastSection(false);
    // The message column takes the width the time column leaves, so a
    // horizontal scroll bar would only cover the last line.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColumnWidth(0, kTimeColumnWidth);
    setColumnWidth(1, kMessageColumnWidth);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CLogListCtrl::Refresh);
    timer->start(kRefreshMilliseconds);
}

int CLogListCtrl::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

int CLogListCtrl::ChromeHeight() const {
    return horizontalHeader()->sizeHint().height() + 2 * frameWidth();
}

void CLogListCtrl::AddEntry(std::int64_t time, const char* text) {
    m_store.AddEntry(time, text);
}

void CLogListCtrl::Refresh() {
    const auto count = m_store.TakeRefresh();
    if (!count) {
        return;
    }
    m_model.SetRowCount(static_cast<int>(*count));
    if (*count > 0) {
        // The scroll range takes in new rows only at the next layout pass;
        // without this the scroll would stop at the end of the old rows.
        updateGeometries();
        scrollTo(m_model.index(static_cast<int>(*count) - 1, 0), QAbstractItemView::EnsureVisible);
    }
}

void CLogListCtrl::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The time column keeps the width the user gave it; the message takes the rest.
    setColumnWidth(1, std::max(0, viewport()->width() - columnWidth(0)));
}

void CLogListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        OfferAddress(index.row());
    }
    QTableView::mouseDoubleClickEvent(event);
}

void CLogListCtrl::OfferAddress(int row) {
    const auto entry = m_store.EntryAt(static_cast<std::size_t>(row));
    if (!entry || row >= m_model.rowCount()) {
        return;
    }
    const auto address = LogLineAddress(entry->message);
    if (!address) {
        return;
    }
    const QString question = ToQString(LogOpenAddressQuestion(*address));
    if (MessageBox::Ask(this, question, QMessageBox::Ok | QMessageBox::Cancel,
                        QMessageBox::Information) == QMessageBox::Ok) {
        QDesktopServices::openUrl(QUrl(ToQString(*address)));
    }
}

void LogPaneSink(std::int64_t time, const char* text, void* context) {
    static_cast<CLogListCtrl*>(context)->AddEntry(time, text);
}
