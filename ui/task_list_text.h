#pragma once

#include <string>

#include "transfer/task.h"

// Columns of the task manager's list.
inline constexpr int kTaskListColumnCount = 4;

// The heading and initial width in pixels of a task manager column; empty and
// 0 for a column outside the list.
const char* TaskListHeading(int column);
int TaskListColumnWidth(int column);

// The text of one cell: the kind's label (empty for a kind the program does
// not know), the first source's path, the first destination's path, and an
// always empty status column.
std::string TaskListCellText(const Task& task, int column);
