#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "webdav/endpoint.h"
#include "webdav/failure.h"
#include "webdav/resource.h"

// What a task does. The values are stable: the task manager and the remote
// pane switch on them.
enum class TaskKind : std::int32_t {
    Unknown = 0,
    Download = 1,      // remote entries into one local folder
    Upload = 2,        // local entries into one remote folder
    Move = 3,          // one remote entry to its new path
    Copy = 4,          // one remote entry to the copy's path
    ChangeFolder = 5,  // list one remote folder; the listing replaces destinations
    Open = 6,          // one remote file into one local file in the temporary folder
    Delete = 7,        // remote entries
    MakeFolder = 8,    // the new folder's remote path, as the first source
};

// The text the task manager shows for a kind, e.g. "ダウンロード". Values
// outside the enumeration read as "不明" like Unknown.
const char* TaskKindLabel(TaskKind kind);

// One self-contained unit of server work: what to do, on which entries,
// towards which target, on which server (and through which proxy). Remote paths are absolute
// and unescaped, local paths absolute.
class Task {
public:
    Task() = default;
    Task(const Task&) = default;
    Task& operator=(const Task&) = default;
    Task(Task&&) = default;
    Task& operator=(Task&&) = default;
    virtual ~Task() = default;

    std::string id;  // decimal text given by the dispatcher; empty until queued
    webdav::Endpoint endpoint;
    TaskKind kind = TaskKind::Unknown;
    std::int32_t openWithTool = 0;  // Open only: 1 = open with the external tool
    std::vector<webdav::Resource> sources;
    std::vector<webdav::Resource> destinations;
    // Download only: each file takes the server's modification time.
    bool keepModifiedTime = true;
    // Set by the worker: why the connect failed, or, for a listing, why the
    // listing did; None when neither did. The window tells the user.
    webdav::Failure failure;
};
