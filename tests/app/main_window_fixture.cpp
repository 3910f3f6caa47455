/*
 * Helpers shared by the main window's tests. ReadFile and WriteFile move a whole file in binary.
 * MainWindowOf, LogLines and HasLogLine read the window's state, and LogLines gathers each stored
 * log message in store order. ExpectHostList queues a handler for the next dialog through
 * DialogScript. SelectRow and RowOf work on the list views, and the suite's scratch runtime folder
 * lives in s_runtimeDir.
 */
#include "app/main_window_fixture.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "log/gui/log_list_ctrl.h"
#include "ui/gui/site_list_dlg.h"

namespace mainwindowtest {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the range is empty and an empty
    // string comes back.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

CguiDlg* MainWindowOf(QDialog& dialog) {
    return dynamic_cast<CguiDlg*>(&dialog);
}

std::vector<std::string> LogLines(const CguiDlg& window) {
    std::vector<std::string> lines;
    const LogStore& store = window.LogPane()->Store();
    for (std::size_t i = 0; i < store.Count(); ++i) {
        // Entries that EntryAt returns as empty are skipped, so the result can hold fewer lines
        // than Count().
        if (const auto entry = store.EntryAt(i)) {
            lines.push_back(entry->message);
        }
    }
    return lines;
}

bool HasLogLine(const CguiDlg& window, const std::string& line) {
    const std::vector<std::string> lines = LogLines(window);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Records the next dialog the program shows, as `shown`, and closes it.
void ExpectHostList(bool* shown) {
    DialogScript::SetNext(
        [shown](QDialog& dialog) { *shown = dynamic_cast<CSiteListDlg*>(&dialog) != nullptr; });
}

void SelectRow(QAbstractItemView* view, int row) {
    view->clearSelection();
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current index to the row without touching the selection made just above.
    view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                            QItemSelectionModel::NoUpdate);
}

int RowOf(const CFileListCtrl& pane, const std::string& name) {
    for (int row = 0; row < pane.GetEntryCount(); ++row) {
        if (pane.GetDisplayName(pane.GetEntry(row)) == name) {
            return row;
        }
    }
    // -1 means no entry shows that name.
    return -1;
}

// SetUpTestSuite fills this once per suite run, and TearDownTestSuite removes the folder it names.
std::string MainWindowTest::s_runtimeDir;

}  // namespace mainwindowtest
