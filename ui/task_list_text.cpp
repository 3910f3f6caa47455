/*
 * Supplies the texts of the task manager's list. Headings and widths come from one table indexed
 * by column, cell texts come from a task, and the status comes from a progress snapshot. A column
 * number outside 0 to 3 gives an empty text or a width of 0.
 */
#include "ui/task_list_text.h"

#include <cstdint>

namespace {

struct Column {
    const char* heading;
    int width;
};

// The rows are in column order, matching the cases of TaskListCellText.
constexpr Column kColumns[kTaskListColumnCount] = {
    {"タスク", 70},
    {"転送元", 300},
    {"転送先", 300},
    {"状況", 100},
};

bool InRange(int column) {
    return column >= 0 && column < kTaskListColumnCount;
}

}  // namespace

const char* TaskListWidestText(int column) {
    switch (column) {
        case 0:
            return "フォルダ移動";
        case 3:
            return "100%  999 MB/s  残り 99:59:59";
        default:
            return "";
    }
}

// There are three outcomes: waiting, running without totals, and the formatted progress line.
std::string TaskStatusText(bool running, const TaskProgress* progress, double bytesPerSecond) {
    if (!running) {
        return "待機中";
    }
    if (progress == nullptr) {
        return "実行中";
    }
    const ProgressSnapshot snapshot = ReadProgress(*progress);
    // A snapshot with no file total is shown the same way as a task without progress.
    if (snapshot.filesTotal == 0) {
        return "実行中";
    }
    return FormatTaskStatus(snapshot, bytesPerSecond);
}

const char* TaskListHeading(int column) {
    return InRange(column) ? kColumns[column].heading : "";
}

int TaskListColumnWidth(int column) {
    return InRange(column) ? kColumns[column].width : 0;
}

std::string TaskListCellText(const Task& task, int column) {
    switch (column) {
        case 0: {
            // The kind is compared as an integer against Unknown and MakeFolder, so TaskKindLabel
            // is only asked for a value in that range.
            const auto kind = static_cast<std::int32_t>(task.kind);
            if (kind < static_cast<std::int32_t>(TaskKind::Unknown) ||
                kind > static_cast<std::int32_t>(TaskKind::MakeFolder)) {
                return {};
            }
            return TaskKindLabel(task.kind);
        }
        case 1:
            // Only the first source is shown; a task without sources leaves the cell empty.
            return task.sources.empty() ? std::string() : task.sources.front().GetPath();
        case 2:
            return task.destinations.empty() ? std::string() : task.destinations.front().GetPath();
        default:
            return {};
    }
}
