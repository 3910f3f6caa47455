#pragma once

#include "platform/posix_handles.h"

// A TCP socket listening on 127.0.0.1, on a free port the system picked.
struct LoopbackListener {
    // None when the socket could not be made, bound or listened on.
    UniqueFd fd;
    int port = 0;
};

// Opens a listener for a local server or relay; the socket is not inherited
// by programs started later.
LoopbackListener ListenOnLoopback(int backlog);
