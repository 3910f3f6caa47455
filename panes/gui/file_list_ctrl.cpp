/*
 * A Qt table view of one file pane: it shows webdav::Resource entries through m_model, sorts them
 * with the file-list rules and keeps the header arrow at the order the rows really have. Keys and
 * context-menu choices end in OnCommand, keys by way of PostCommand so the command runs after the
 * key event; mouse presses track the selection and a delayed click-to-rename. Cut and copy put
 * entry-list blocks on the clipboard, and every drag event over the list is passed on to
 * m_dropTarget. The model reaches back into the pane through two callbacks that the constructor
 * sets and the destructor clears.
 */
#include "panes/gui/file_list_ctrl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "panes/entry_list_block.h"
#include "panes/gui/file_ole_data_source.h"
#include "panes/gui/file_ole_drop_target.h"
#include "platform/desktop.h"
#include "webdav/operation_line.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

// Above and below the text or icon of a row, whichever is higher.
constexpr int kRowPadding = 4;

// The wait cursor for as long as a double-click opens its entries.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack: each object pushes one cursor and its destructor pops
    // it again, and copying is deleted so the pop happens exactly once per push.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// True when any UTF-16 unit is below 0x20 or is DEL. keyboardSearch drops such text, so the text
// of keys such as Backspace or Tab never becomes part of the type-ahead word.
bool IsControlText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

// The paths of the selected rows, in row order.
std::vector<std::string> SelectedPaths(const CFileListCtrl& list) {
    // Goes through GetSelectedRows, so the paths come in ascending row order with no duplicates.
    std::vector<std::string> paths;
    for (const webdav::Resource& entry : list.SelectedEntries()) {
        paths.push_back(entry.GetPath());
    }
    return paths;
}

}  // namespace

CFileListCtrl::CFileListCtrl(QWidget* parent)
    : QTableView(parent),
      m_dropTarget(std::make_unique<CFileOleDropTarget>(*this)),
      m_labelEditTimer(new QTimer(this)) {
    // Both callbacks capture this. The model asks the pane for display names and hands a finished
    // rename back to OnEndLabelEdit. They are set before the model is attached, so the view's
    // first request for a name already finds one.
    m_model.SetDisplayNameFunction(
        [this](const webdav::Resource& entry) { return GetDisplayName(entry); });
    m_model.SetRenameFunction(
        [this](int row, const std::string& text) { OnEndLabelEdit(row, text); });
    setModel(&m_model);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renaming starts only from a click on the selected row's name, the
    // rename command or StartLabelEdit (see mouseReleaseEvent).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setIconSize(QSize(16, 16));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);

    // The selection stays visible in both panes, but only the pane with the
    // focus, the one the keys act on, draws it in the highlight colour; the
    // other draws it grey (see initViewItemOption).
    QPalette colours = palette();
    // The Inactive group takes the active Mid and Text colours. Unfocused panes are drawn with
    // these because initViewItemOption clears State_Active for them.
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Mid));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::Text));
    setPalette(colours);

    verticalHeader()->hide();
    // Uniform row heights: the view never measures rows, so a folder of
    // 100,000 entries costs no more to show than one of ten.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's default row is far higher than a line of text and its
    // icon, which would show only half the entries a pane has room for.
    const int rowHeight = std::max(fontMetrics().height(), iconSize().height()) + kRowPadding;
    // The minimum is always the font height, because rowHeight is at least four pixels more. This
    // keeps a larger minimum from the style from holding rows above the default set next.
    verticalHeader()->setMinimumSectionSize(std::min(rowHeight, fontMetrics().height()));
    verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    for (int column = 0; column < kFileListColumnCount; ++column) {
        setColumnWidth(column, FileListColumnAt(column).width);
    }
    // Every header click goes to SortByColumn. The first indicator shows m_shownOrder.
    connect(header, &QHeaderView::sectionClicked, this, &CFileListCtrl::SortByColumn);
    ShowSortIndicator();

    // Single shot: a click on the name of the selected row waits one double-click interval before
    // the editor opens. A press, a double click or a context menu stops it in time. The path is
    // captured rather than the row, so a re-sort or a new listing in between edits the same entry
    // or none.
    m_labelEditTimer->setSingleShot(true);
    connect(m_labelEditTimer, &QTimer::timeout, this,
            [this] { StartLabelEditOf(m_clickRenamePath); });
}

CFileListCtrl::~CFileListCtrl() {
    // The pane's part of the object is gone: the model must not ask it for
    // names any more.
    m_model.SetDisplayNameFunction({});
    m_model.SetRenameFunction({});
}

// Refuses every drag over this list, whatever the data, keys or position.
Qt::DropAction CFileListCtrl::OnDragEnter(const QMimeData*, Qt::KeyboardModifiers, const QPoint&) {
    return Qt::IgnoreAction;
}

Qt::DropAction CFileListCtrl::OnDragOver(const QMimeData*, Qt::KeyboardModifiers, const QPoint&) {
    return Qt::IgnoreAction;
}

// Takes no drop: false reports that nothing was done with the data.
bool CFileListCtrl::OnDrop(const QMimeData*, Qt::DropAction, const QPoint&) {
    return false;
}

void CFileListCtrl::OnDragLeave() {}

// Does nothing here. startDrag ends here, so a drag from this list starts nothing.
void CFileListCtrl::BeginDrag() {}

void CFileListCtrl::Paste() {}

// Each selected row is marked as cut and the viewport is repainted so the marks show at once. Then
// the block with the cut flag set goes on the clipboard, which takes ownership of the data object.
void CFileListCtrl::CutSelection() {
    auto* source = new CFileOleDataSource(this);
    for (const int row : GetSelectedRows()) {
        SetCutState(row, true);
    }
    viewport()->update();
    source->SetEntryList(SelectedPaths(*this), true);
    QGuiApplication::clipboard()->setMimeData(source);
}

// The same as a cut, but with the cut flag clear and no rows marked.
void CFileListCtrl::CopySelection() {
    auto* source = new CFileOleDataSource(this);
    source->SetEntryList(SelectedPaths(*this), false);
    QGuiApplication::clipboard()->setMimeData(source);
}

// The block for the selected paths: n * 780 + 8 bytes, so two selected entries give 1568 bytes.
std::string CFileListCtrl::BuildEntryList(bool cutFlag) const {
    return BuildEntryListBlock(SelectedPaths(*this), cutFlag);
}

// The new source is parented to the list and remembered in m_dragData.
CFileOleDataSource* CFileListCtrl::NewDragData() {
    auto* source = new CFileOleDataSource(this);
    m_dragData = source;
    return source;
}

// The keyboard modifiers the drop target recorded at the moment of the drop.
Qt::KeyboardModifiers CFileListCtrl::DropKeyState() const {
    return m_dropTarget->KeyStateAtDrop();
}

void CFileListCtrl::FocusFirstEntry() {
    if (GetEntryCount() == 0) {
        return;
    }
    // NoUpdate moves only the focus to the first row's name; the selection stays as it was. An
    // empty list is left alone.
    selectionModel()->setCurrentIndex(m_model.index(0, kColumnName), QItemSelectionModel::NoUpdate);
}

// True for every command ID of the table, false for any other ID. Refresh lists the current folder
// again through ShowFolder.
bool CFileListCtrl::OnCommand(int id) {
    switch (id) {
        case kCommandDelete:
            DeleteSelection();
            return true;
        case kCommandRefresh:
            ShowFolder(GetCurrentFolder());
            return true;
        case kCommandMakeFolder:
            NewFolder();
            return true;
        case kCommandOpenWithTool:
            OpenSelectedEntries(true);
            return true;
        case kCommandOpen:
            OpenSelectedEntries(false);
            return true;
        case kCommandDownload:
            DownloadSelection();
            return true;
        case kCommandUpload:
            UploadSelection();
            return true;
        case kCommandRename: {
            const std::vector<int> rows = GetSelectedRows();
            if (!rows.empty()) {
                // After the menu has closed, or the editor loses the focus to
                // it; by path, as a listing may come in between.
                const std::string path = GetEntry(rows.front()).GetPath();
                QMetaObject::invokeMethod(
                    this, [this, path] { StartLabelEditOf(path); }, Qt::QueuedConnection);
            }
            return true;
        }
        case kCommandCut:
            CutSelection();
            return true;
        case kCommandCopy:
            CopySelection();
            return true;
        case kCommandPaste:
            Paste();
            return true;
        default:
            return false;
    }
}

void CFileListCtrl::PostCommand(int id) {
    // Queued: OnCommand runs from the event loop after the current key event has returned, so a
    // question box, a new listing or a clipboard change never happens inside keyPressEvent.
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

std::unique_ptr<QMenu> CFileListCtrl::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    // Whether anything is selected decides which commands BuildContextMenu offers. The unique_ptr
    // deletes the menu once the caller is done with it.
    BuildContextMenu(*menu, selectionModel()->hasSelection());
    return menu;
}

// The command ID is stored in the action's data, where contextMenuEvent reads it back. The default
// action is also drawn in bold.
QAction* CFileListCtrl::AddMenuCommand(QMenu& menu, int id, bool isDefault, bool enabled) {
    QAction* action = menu.addAction(QString::fromUtf8(FileListCommandText(id)));
    action->setData(id);
    action->setEnabled(enabled);
    if (isDefault) {
        menu.setDefaultAction(action);
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
    }
    return action;
}

const webdav::Resource& CFileListCtrl::GetEntry(int row) const {
    // A row outside 0..count-1 gives this empty Resource, so callers need no range check. A
    // returned reference into the model is valid only until the model's entries change.
    static const webdav::Resource kNone;
    if (row < 0 || row >= GetEntryCount()) {
        return kNone;
    }
    return m_model.Entries()[static_cast<std::size_t>(row)];
}

// selectedRows lists only rows whose every column is selected. Rows past the entry count are
// dropped, and the rest are sorted and made unique, so {5, 2, 5} gives {2, 5}.
// mouseDoubleClickEvent relies on this order for its binary_search.
std::vector<int> CFileListCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    const int count = GetEntryCount();
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (index.row() >= 0 && index.row() < count) {
            rows.push_back(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<webdav::Resource> CFileListCtrl::SelectedEntries() const {
    // Copies, so they outlive a new listing that replaces the model's entries while they are used.
    std::vector<webdav::Resource> entries;
    for (const int row : GetSelectedRows()) {
        entries.push_back(GetEntry(row));
    }
    return entries;
}

// The listing order is the ascending name order, so the arrow goes back to name ascending.
// m_sortState is not reset here: the next click is decided from it.
void CFileListCtrl::SetEntries(std::vector<webdav::Resource> entries) {
    SortInListingOrder(entries);
    KeepLabelEditAcross([&] { m_model.SetEntries(std::move(entries)); });
    m_shownOrder = FileListSortState{};
    ShowSortIndicator();
}

// SortFileList returns false for the type column and for out-of-range columns. The rows and the
// shown order change only when it has sorted.
void CFileListCtrl::SortByColumn(int column) {
    KeepLabelEditAcross([&] {
        if (SortFileList(m_model.MutableEntries(), m_sortState, column)) {
            m_model.RowsReordered();
            m_shownOrder = m_sortState;
        }
    });
    // The header moves its arrow on every click by itself; put it back where
    // the rows are, also after a click that sorts nothing.
    ShowSortIndicator();
}

void CFileListCtrl::ShowSortIndicator() {
    horizontalHeader()->setSortIndicator(
        m_shownOrder.column, m_shownOrder.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Searches by the display names the rows show, not by server paths.
int CFileListCtrl::FindEntryByPrefix(const std::string& prefix, int start) const {
    return ::FindEntryByPrefix(
        m_model.Entries().size(),
        [this](std::size_t row) { return GetDisplayName(m_model.Entries()[row]); }, prefix, start);
}

// False, and nothing is started, when no tool is configured.
bool CFileListCtrl::LaunchTool(const std::string& path) {
    if (m_toolPath.empty()) {
        return false;
    }
    // The file is the tool's one argument, handed over without a shell or a
    // command line to split, so quotes and blanks in its name do no harm.
    return Desktop::StartProgram(m_toolPath, path);
}

// The tool is used when it is asked for or when the file has no default application; otherwise the
// desktop opener is used. For example, no default application and no tool gives the message about
// both missing. Any failure is logged and shown with the last path level, so "/home/a/b.txt" is
// named "b.txt".
bool CFileListCtrl::StartFile(const std::string& path, bool withTool, bool hasDefaultApplication) {
    std::string failure;
    if (withTool || !hasDefaultApplication) {
        if (m_toolPath.empty()) {
            failure = withTool ? "ツールが設定されていません"
                               : "関連付けられたプログラムがなく、ツールも設定されていません";
        } else if (!LaunchTool(path)) {
            failure = "ツール " + m_toolPath + " を起動できません";
        }
    } else if (!Desktop::Open(path)) {
        failure = "xdg-open を起動できません";
    }
    if (failure.empty()) {
        return true;
    }
    WriteOperationLine(false, "OPEN", path, LocalFailure(failure));
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    MessageBox::Notify(
        this,
        ToQString(name) + QStringLiteral(" を開けません。\n") + ToQString(failure) +
            QStringLiteral("。\n（ツールは「ツール」→「オプション」で設定できます）"),
        QMessageBox::Warning);
    return false;
}

void CFileListCtrl::OpenSelectedEntries(bool withTool) {
    // Copies: opening a local folder replaces the entries.
    for (const webdav::Resource& entry : SelectedEntries()) {
        OpenEntry(entry, withTool);
    }
}

void CFileListCtrl::DeleteSelection() {
    // Both checks are needed: a selection may hold only partial rows or rows past the entry count,
    // and then GetSelectedRows is empty.
    if (!selectionModel()->hasSelection() || GetSelectedRows().empty()) {
        return;
    }
    // The entries are copied before the question, so the ones deleted are the ones named even if
    // the model changes while the box is open.
    const std::vector<webdav::Resource> entries = SelectedEntries();
    std::vector<std::string> names;
    for (const webdav::Resource& entry : entries) {
        names.push_back(GetDisplayName(entry));
    }
    // Only an explicit Yes deletes. No, or closing the box, leaves everything as it was.
    if (MessageBox::Ask(this, ToQString(DeleteQuestionText(SideName(), names)),
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    DeleteEntries(entries);
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // While a name is being edited every key except Enter goes to the view and its editor, so
    // Delete, F2 or the clipboard keys act on the text rather than on the entries.
    if (m_labelEditing || state() == QAbstractItemView::EditingState) {
        // Enter ends the edit in the editor and arrives here afterwards; it
        // must not open the entry.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        PostCommand(kCommandCopy);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        PostCommand(kCommandCut);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PostCommand(kCommandPaste);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Home || key == Qt::Key_End) && event->modifiers() == Qt::NoModifier &&
        GetEntryCount() > 0) {
        // Also when the focus already stands on that row: the row is selected,
        // as in a file manager, even if nothing was.
        const QModelIndex target = moveCursor(key == Qt::Key_Home ? MoveHome : MoveEnd, {});
        selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
        event->accept();
        return;
    }
    // Alt+Up and Backspace go up at once, while the other shortcuts are queued as commands.
    if (key == Qt::Key_Up && event->modifiers() == Qt::AltModifier) {
        GoUp();
        event->accept();
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PostCommand(kCommandOpen);
            event->accept();
            return;
        case Qt::Key_Delete:
            PostCommand(kCommandDelete);
            event->accept();
            return;
        case Qt::Key_F5:
            PostCommand(kCommandRefresh);
            event->accept();
            return;
        case Qt::Key_Backspace:
            GoUp();
            event->accept();
            return;
        case Qt::Key_F2:
            PostCommand(kCommandRename);
            event->accept();
            return;
        default:
            QTableView::keyPressEvent(event);
    }
}

void CFileListCtrl::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    // Rows are drawn in the inactive colours while another control of the
    // window has the focus, not only while another window is active.
    if (!hasFocus() && !viewport()->hasFocus()) {
        option->state &= ~QStyle::State_Active;
    }
}

void CFileListCtrl::focusInEvent(QFocusEvent* event) {
    // Repaints so the switch between highlight and grey selection shows at once when the focus
    // comes or goes.
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CFileListCtrl::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

QModelIndex CFileListCtrl::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // A file list is read by rows: Home and End go to the first and the last
    // entry, as in a file manager, not to the first and last column.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && GetEntryCount() > 0) {
        // Keeps the focused column, or the name column when nothing has the focus.
        const int column = currentIndex().isValid() ? currentIndex().column() : kColumnName;
        return m_model.index(cursorAction == MoveHome ? 0 : GetEntryCount() - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event) {
    m_labelEditTimer->stop();
    m_pressedSelectedRow = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // A second press on the same row within the double-click interval keeps the selection recorded
    // at the first press. A press with modifiers records none, so it never brings back a multi-row
    // selection.
    const bool secondClick = m_lastPressTimer.isValid() && row == m_lastPressRow &&
                             m_lastPressTimer.elapsed() <= QApplication::doubleClickInterval();
    if (!secondClick) {
        m_selectionAtPress =
            event->modifiers() == Qt::NoModifier ? GetSelectedRows() : std::vector<int>();
        m_lastPressRow = row;
        m_lastPressTimer.restart();
    }
    // Only a plain left press on the name of the current, already selected row may lead to a
    // rename; any other press clears the candidate first.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        index.isValid() && index.column() == kColumnName && index == currentIndex() &&
        selectionModel()->isRowSelected(index.row(), QModelIndex())) {
        m_pressedSelectedRow = index.row();
    }
    QTableView::mousePressEvent(event);
}

void CFileListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The row under the pointer is read before the base class handles the release.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    // The rename starts only if the button comes up on the same row's name and no drag has begun.
    if (event->button() == Qt::LeftButton && m_pressedSelectedRow >= 0 && index.isValid() &&
        index.row() == m_pressedSelectedRow && index.column() == kColumnName &&
        state() != QAbstractItemView::DraggingState) {
        m_clickRenamePath = GetEntry(m_pressedSelectedRow).GetPath();
        m_labelEditTimer->start(QApplication::doubleClickInterval());
    }
    m_pressedSelectedRow = -1;
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    m_labelEditTimer->stop();
    m_pressedSelectedRow = -1;
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    // The first press of a double click narrows a multi-row selection to one row. If the
    // double-clicked row was in the earlier selection, that selection comes back: with {2, 4, 7}
    // selected, a double click on 4 opens all three, while one on 5 opens only 5.
    if (index.isValid() && m_selectionAtPress.size() > 1 &&
        std::binary_search(m_selectionAtPress.begin(), m_selectionAtPress.end(), index.row())) {
        RestoreSelection(m_selectionAtPress);
    }
    m_selectionAtPress.clear();
    // Invalidating the timer makes the next press a first press again.
    m_lastPressTimer.invalidate();
    WaitCursor wait;
    OpenSelectedEntries(false);
}

void CFileListCtrl::RestoreSelection(const std::vector<int>& rows) {
    QItemSelection selection;
    for (const int row : rows) {
        // Rows past the entry count are skipped. Each kept row is selected across all its columns,
        // and the whole selection is replaced.
        if (row >= 0 && row < GetEntryCount()) {
            selection.select(m_model.index(row, 0), m_model.index(row, kFileListColumnCount - 1));
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CFileListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    m_labelEditTimer->stop();
    const std::unique_ptr<QMenu> menu = CreateContextMenu();
    // exec blocks until the menu closes. The chosen command then runs directly, since the menu has
    // already gone.
    QAction* chosen = menu->exec(event->globalPos());
    if (chosen != nullptr) {
        OnCommand(chosen->data().toInt());
    }
    event->accept();
}

void CFileListCtrl::keyboardSearch(const QString& search) {
    if (search.isEmpty() || IsControlText(search)) {
        return;
    }
    const QModelIndex current = currentIndex();
    // FileListTypeAhead chooses the prefix and the first row to try. The row it finds becomes the
    // current row and the only row selected.
    const FileListTypeAhead::Search where =
        m_typeAhead.Type(FromQString(search), std::chrono::steady_clock::now(),
                         std::chrono::milliseconds(QApplication::keyboardInputInterval()),
                         current.isValid() ? current.row() : -1);
    const int row = FindEntryByPrefix(where.prefix, where.start);
    if (row < 0) {
        return;
    }
    const QModelIndex found = m_model.index(row, kColumnName);
    selectionModel()->setCurrentIndex(
        found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(found);
}

void CFileListCtrl::startDrag(Qt::DropActions) {
    // The drop actions Qt offers are ignored; BeginDrag decides what is dragged.
    BeginDrag();
}

void CFileListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // The list's own handling only for scrolling near the edges while
    // dragging; what is accepted is the pane's answer.
    setState(DraggingState);
    m_dropTarget->DragEnter(event);
}

void CFileListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    // The base class handles the scrolling near the edges first. The drop target is called after
    // it, so the target's accept or ignore is what the event carries.
    QTableView::dragMoveEvent(event);
    m_dropTarget->DragMove(event);
}

void CFileListCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    // Automatic scrolling stops and the view leaves DraggingState before the drop target handles
    // the leave or the drop.
    stopAutoScroll();
    setState(NoState);
    m_dropTarget->DragLeave(event);
}

void CFileListCtrl::dropEvent(QDropEvent* event) {
    stopAutoScroll();
    setState(NoState);
    m_dropTarget->Drop(event);
}
