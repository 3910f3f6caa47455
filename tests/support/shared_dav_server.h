#pragma once

// The test servers of every kind inside a GoogleTest test or fixture.
#include <gtest/gtest.h>

#include <string>

#include "support/dav_server.h"

// Points `server` at what `start` (a call that takes a std::string* for the
// reason) returns. A machine without that server skips the test (the test
// command installs them all); a server that is installed but does not come
// up fails it.
#define MIRLE_USE_DAV_SERVER(server, start)                                  \
    do {                                                                     \
        std::string davServerError;                                          \
        (server) = (start)(&davServerError);                                 \
        if ((server) == nullptr) {                                           \
            if (davServerError.find("not installed") != std::string::npos) { \
                GTEST_SKIP() << davServerError;                              \
            }                                                                \
            FAIL() << davServerError;                                        \
        }                                                                    \
    } while (false)

namespace testsupport {

// Every kind, for INSTANTIATE_TEST_SUITE_P, and the test names that go with it.
inline auto AllDavServerKinds() {
    return ::testing::Values(DavServerKind::Apache, DavServerKind::Nginx, DavServerKind::Lighttpd,
                             DavServerKind::Rclone);
}
struct DavServerTestName {
    std::string operator()(const ::testing::TestParamInfo<DavServerKind>& kind) const {
        return DavServerName(kind.param);
    }
};

}  // namespace testsupport
