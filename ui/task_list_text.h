#pragma once

#include <string>

#include "transfer/task.h"
#include "transfer/task_progress.h"

// Columns of the task manager's list.
inline constexpr int kTaskListColumnCount = 4;

// The heading and initial width in pixels of a task manager column; empty and
// 0 for a column outside the list.
const char* TaskListHeading(int column);
int TaskListColumnWidth(int column);

// The text a column must have room for, so that no label or status is cut
// short; empty for the path columns, whose width is their own.
const char* TaskListWidestText(int column);

// The text of one cell: the kind's label (empty for a kind the program does
// not know), the first source's path, the first destination's path; the
// status column is TaskStatusText's.
std::string TaskListCellText(const Task& task, int column);

// The status of a queued task: "待機中" while it waits; for a running
// transfer whose totals are known, percent, speed and time left in one line;
// "実行中" for other running work.
std::string TaskStatusText(bool running, const TaskProgress* progress, double bytesPerSecond);
