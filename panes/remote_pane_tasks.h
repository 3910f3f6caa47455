#pragma once

#include <string>
#include <vector>

#include "transfer/task.h"
#include "webdav/resource.h"

// The tasks the remote pane hands to the dispatcher, and what the pane does
// once each has come back. Host and proxy are not filled in here: the pane
// adds its own when it submits.

// List the remote `folder`; the worker puts the listing into destinations.
Task MakeListingTask(const std::string& folder);
// The remote `entries` (as listed) into the local folder `localFolder`.
Task MakeDownloadTask(const std::vector<webdav::Resource>& entries, const std::string& localFolder);
// The local `entries` (full paths, folders of type 1) into `remoteFolder`.
Task MakeUploadTask(const std::vector<webdav::Resource>& entries, const std::string& remoteFolder);
// A server-side move or copy of one entry to its new path.
Task MakeMoveTask(const std::string& source, const std::string& target);
Task MakeCopyTask(const std::string& source, const std::string& target);
// A move of `path` to `newName` in the same folder. The name goes to the
// server as typed, a "/" in it included: the server decides.
Task MakeRenameTask(const std::string& path, const std::string& newName);
Task MakeDeleteTask(const std::vector<webdav::Resource>& entries);
// The folder `name` (as typed) inside `currentFolder`.
Task MakeFolderTask(const std::string& currentFolder, const std::string& name);

// Where an opened remote file is fetched to: `tempFolder` and the file's base
// name. Empty when that name cannot be a local file name ("", ".", "..", a "/"
// or a NUL after unescaping): the copy would land outside the folder or on
// the folder itself.
std::string OpenCopyPath(const std::string& tempFolder, const std::string& remotePath);
// Fetch `remotePath` into `localCopy` to open it; with the tool when
// `withTool`.
Task MakeOpenTask(const std::string& remotePath, const std::string& localCopy, bool withTool);

// What the pane does when a task of some kind has been retired.
enum class FinishedAction {
    None,
    RefreshLocal,  // a download: the main window lists its local folder again
    ListAgain,     // the server changed: list the current folder again
    ShowListing,   // show the task's listing as the pane's rows
    OpenCopy,      // start the fetched copy and record it as opened
};
FinishedAction ActionAfterTask(TaskKind kind, bool cancelled);

// What the window tells the user when a listing they asked for (a connect is
// one) failed: the wrong user name or password, a server out of reach, a
// refused certificate, or a folder the server would not list; each ends with
// the cause the log line gives. Empty when there is nothing to tell: the
// listing worked, was cancelled, or the task is of another kind.
std::string ListingFailureText(const Task& task, bool cancelled);
