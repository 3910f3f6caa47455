#pragma once

// The shared Apache fixture inside a GoogleTest test or fixture.
#include <gtest/gtest.h>

#include <string>

#include "support/apache_server.h"

// Points `server` at the test program's shared Apache. A machine without
// Apache skips the test (the test command installs it); an Apache that is
// installed but does not come up fails it.
#define MIRLE_USE_SHARED_APACHE(server)                                   \
    do {                                                                  \
        std::string apacheError;                                          \
        (server) = ::testsupport::SharedApacheServer(&apacheError);       \
        if ((server) == nullptr) {                                        \
            if (apacheError.find("not installed") != std::string::npos) { \
                GTEST_SKIP() << apacheError;                              \
            }                                                             \
            FAIL() << apacheError;                                        \
        }                                                                 \
    } while (false)
