// Set-up shared by the WebDAV client's tests: a scratch folder, file
// helpers, listings, canned multi-status replies and the Apache fixture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/apache_server.h"
#include "support/files.h"
#include "support/shared_apache.h"
#include "support/temp_dir.h"
#include "webdav/my_webdav.h"
#include "webdav/resource.h"
#include "webdav/webdav.h"

namespace webdavtest {

namespace fs = std::filesystem;
using testsupport::ApacheServer;

using TempFolder = testsupport::TempDir;

using testsupport::ReadFile;
using testsupport::WriteFile;

// Bytes that differ from block to block, so a misplaced block shows.
std::string Pattern(std::size_t size);

std::vector<webdav::Resource> List(webdav::WebDAV& dav, const std::string& path, bool* ok);

// Plain paths of a listing made through MyWebDAV, in the program's form.
std::vector<std::string> PlainPaths(MyWebDAV& dav, const std::string& folder);

// A port nobody listens on.
int ClosedPort();

// A multi-status reply body holding `responses`, each made by Response.
std::string MultiStatus(const std::string& responses);
std::string Response(const std::string& href, bool collection, const std::string& extraProps);

class ApacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        m_server->Clear();
        ASSERT_FALSE(m_local.Path("").empty());
    }

    bool ConnectDav(MyWebDAV& dav) { return dav.Connect(m_server->HttpUrl("/dav/")); }

    ApacheServer* m_server = nullptr;
    TempFolder m_local;
};

}  // namespace webdavtest
