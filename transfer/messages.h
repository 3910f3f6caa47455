#pragma once

#include <cstdint>

// Message numbers between the transfer engine and the windows. They keep the
// numbering of the program's window messages so that logs and traces read the
// same on every platform; the Qt side maps them onto its own event types.
inline constexpr std::uint32_t WM_APP = 0x8000;

// Worker -> its notify target, as the worker's last act: the task is done
// (also after a failed connect or a cancel). Carries the worker's id.
inline constexpr std::uint32_t WM_TASK_DONE = WM_APP + 3;

// To the application: open the task manager unless it is open.
inline constexpr std::uint32_t WM_SHOW_TASK_MANAGER = WM_APP + 1;

// Task manager -> application, after its window is gone: forget the window.
inline constexpr std::uint32_t WM_TASK_MANAGER_CLOSED = WM_APP + 2;
