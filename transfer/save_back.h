#pragma once

#include <ctime>
#include <string>

#include "webdav/validators.h"

// Writing an opened copy back to the server: the texts and names the worker
// and the window share.

// The answers when the server's file changed after it was opened, in the
// order of the buttons.
enum class ConflictAnswer : int {
    Overwrite = 0,  // write the edited copy over the server's newer file
    SaveAs = 1,     // write it beside, under ConflictCopyPath
    Cancel = 2,     // write nothing
};

// Whether the server's file is still the version `before` describes, by what
// it says of itself `now`: the ETags compared weakly (a server may mark a
// fresh tag weak and later send the same tag strong), or, without ETags, the
// Last-Modified dates as text. Nothing to compare counts as the same.
bool SameRemoteVersion(const webdav::Validators& before, const webdav::Validators& now);

// True for an ETag the server guarantees nothing byte-exact for ("W/...") and
// for none at all: If-Match cannot be used with it.
bool IsWeakOrMissingTag(const std::string& etag);

// The question for that case, about the remote file `remotePath`.
std::string ConflictQuestionText(const std::string& remotePath);

// Where "別名で保存" writes: the same folder, the name with the local time of
// `when` before its extension, "report (編集 20261213-064500).txt"; `attempt`
// above 1 adds "-2", "-3", ... for a name that is taken already.
std::string ConflictCopyPath(const std::string& remotePath, std::time_t when, int attempt = 1);
