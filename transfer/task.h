#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "webdav/endpoint.h"
#include "webdav/failure.h"
#include "webdav/resource.h"
#include "webdav/validators.h"

// How many connections one tree download or upload may use at once: the
// Options setting's range and its value when the settings file has none.
inline constexpr int kMinTransferConnections = 1;
inline constexpr int kMaxTransferConnections = 8;
inline constexpr int kDefaultTransferConnections = 4;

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

// How the upload of an opened copy back to its own file ended.
enum class SaveBackResult : std::int32_t {
    NotRun = 0,    // the worker never got to it (no connection, cancelled early)
    Uploaded = 1,  // written; Task::savedTo names where
    Failed = 2,    // the server or the local file refused it
    Declined = 3,  // the server's file had changed and the user chose not to write
};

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
    // Open: the server's ETag and Last-Modified of the fetched file, set by
    // the worker. A save-back upload: the version the copy was made from when
    // it starts, the version written when it ends.
    webdav::Validators remoteVersion;
    // Open: set by the worker after the fetch, whether the desktop knows a
    // program for the copy. Looked up there because the look-up runs other
    // programs and can take seconds.
    bool hasDefaultApplication = false;
    // Open: the copy as the fetch left it (size, time, SHA-256), hashed by the
    // worker; an empty hash when the fetch failed.
    FileSnapshot fetched;
    // An Upload that writes an opened copy (sources[0]) back over the file it
    // came from (destinations[0], a file, not a folder). It first makes sure
    // the server's file is still remoteVersion and asks the user when it is
    // not.
    bool saveBack = false;
    SaveBackResult saveBackResult = SaveBackResult::NotRun;
    std::string savedTo;  // the remote path a save-back wrote
    // Download only: each file takes the server's modification time.
    bool keepModifiedTime = true;
    // Download and Upload: the connections the files of a tree may move over
    // at once (1 moves them one after another in the walk's order).
    int connections = kDefaultTransferConnections;
    // Download and Upload: existing files are written over without a
    // question, as after the answer "overwrite all" to the first one. Nothing
    // then waits for an answer, and an upload needs no listing of its target
    // folders.
    bool overwriteAll = false;
    // Set by the worker: why the connect failed, or, for a listing, why the
    // listing did; None when neither did. The window tells the user.
    webdav::Failure failure;
};
