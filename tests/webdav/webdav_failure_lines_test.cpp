// The lines written for each call, and the cause each failure gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "webdav/canned_http_server.h"
#include "webdav/operation_line.h"
#include "webdav/utils.h"
#include "webdav/webdav_fixture.h"

namespace webdavtest {
namespace {

// --- The wrapper's counters and lines ----------------------------------------

TEST(MyWebDav, BytesDoneCarriesPastFourGiB) {
    MyWebDAV dav;
    EXPECT_EQ(dav.bytesDone, 0);
    EXPECT_EQ(dav.bytesTotal, 0);
    dav.OnTransferSize(0, 10'000'000'000);
    EXPECT_EQ(dav.OnBytesDone(nullptr, 0xFFFFFFFFu), 0);
    EXPECT_EQ(dav.OnBytesMore(nullptr, 0xFFFFFFFFu), 1);
    EXPECT_EQ(dav.OnBytesDone(nullptr, 2), 0);
    EXPECT_EQ(dav.bytesDone, 0x200000000);
    EXPECT_EQ(dav.bytesTotal, 10'000'000'000);

    // An aborted session stops every block from then on.
    dav.Abort();
    EXPECT_EQ(dav.OnBytesMore(nullptr, 1), -1);
    EXPECT_EQ(dav.OnBytesMore(nullptr, 1), -1) << "a cancel stays";
    EXPECT_EQ(dav.OnBytesDone(nullptr, 1), -1);
    EXPECT_EQ(dav.bytesDone, 0x200000003);
}

TEST(OperationLine, OneAndTwoPathForms) {
    const webdav::Failure forbidden{webdav::FailureKind::Status, 403, "Go away"};
    EXPECT_EQ(FormatOperationLine(true, "DELETE", "/a/100% b.txt", forbidden),
              "SUCCESS DELETE \"/a/100% b.txt\"");
    EXPECT_EQ(FormatOperationLine(false, "PROPFIND", "/フォルダ/", forbidden),
              "ERROR PROPFIND \"/フォルダ/\" (403 Forbidden)");
    EXPECT_EQ(FormatOperationLine(true, "MOVE", "/a %s", "/b", webdav::Failure()),
              "SUCCESS MOVE \"/a %s\" -> \"/b\"");
    EXPECT_EQ(FormatOperationLine(false, "MOVE", "/a", "/b", LocalFailure("理由")),
              "ERROR MOVE \"/a\" -> \"/b\" (理由)");
    // A status without a standard phrase keeps the server's, made printable
    // and short; one without any is the number alone.
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, "Odd\x01 thing"}),
              "599 Odd? thing");
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, ""}), "599");
    EXPECT_EQ(webdav::FailureCause({webdav::FailureKind::Status, 599, std::string(100, 'x')}),
              "599 " + std::string(40, 'x'));
}

// --- Every failure says why ----------------------------------------------------

// One failing call and the end of the line the worker writes for it.
struct FailureCase {
    const char* name;
    // Makes the call on a fresh client; returns its line.
    std::function<std::string(MyWebDAV& dav)> call;
    std::string lineEnd;
    webdav::FailureGroup group;
};

// A canned server that answers OPTIONS and gives `reply` to everything else.
std::string CannedLine(const std::string& reply, const char* word, const std::string& path) {
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        return method == "OPTIONS" ? CannedReply(200, "OK", "", "") : reply;
    });
    MyWebDAV dav;
    if (!dav.Connect(server.Url("/"))) {
        return "connect failed";
    }
    TempFolder local;
    bool ok = false;
    if (std::string(word) == "GET") {
        ok = dav.Get(path, local.Path("t"));
    } else {
        List(dav, path, &ok);
    }
    return FormatOperationLine(ok, word, path, dav.GetLastFailure());
}

TEST_F(ApacheTest, EveryFailedCallEndsItsLineWithTheCause) {
    using Group = webdav::FailureGroup;
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/dav/";
    const std::string xml = MultiStatus(Response("/f/", true, "") + Response("/f/a", false, ""));
    const auto connectLine = [](MyWebDAV& dav, const std::string& url) {
        const bool ok = dav.Connect(url);
        return FormatOperationLine(ok, "CONNECT", url, dav.GetLastFailure());
    };
    const std::vector<FailureCase> cases = {
        {"wrong password",
         [&](MyWebDAV& dav) {
             dav.SetUserName(ApacheServer::kUser);
             dav.SetPassword(ApacheServer::kWrongPassword);
             return connectLine(dav, m_server->HttpUrl("/basic/"));
         },
         "\" (401 Unauthorized)", Group::Login},
        {"no password at all for a Digest location",
         [&](MyWebDAV& dav) { return connectLine(dav, m_server->HttpUrl("/digest/")); },
         "\" (401 Unauthorized)", Group::Login},
        {"a listing refused",
         [&](MyWebDAV& dav) {
             bool ok = dav.Connect(m_server->HttpUrl("/noprops/"));
             List(dav, "/noprops/", &ok);
             return FormatOperationLine(ok, "PROPFIND", "/noprops/", dav.GetLastFailure());
         },
         "\" (403 Forbidden)", Group::Other},
        {"a missing file",
         [&](MyWebDAV& dav) {
             EXPECT_TRUE(ConnectDav(dav));
             const bool ok = dav.Get("/dav/missing.txt", m_local.Path("m"));
             return FormatOperationLine(ok, "GET", "/dav/missing.txt", m_local.Path("m"),
                                        dav.GetLastFailure());
         },
         "\" (404 Not Found)", Group::Other},
        {"a folder inside a missing one",
         [&](MyWebDAV& dav) {
             EXPECT_TRUE(ConnectDav(dav));
             const bool ok = dav.MakeCollection("/dav/none/sub/");
             return FormatOperationLine(ok, "MKDIR", "/dav/none/sub/", dav.GetLastFailure());
         },
         "\" (409 Conflict)", Group::Other},
        {"a 200 where a 207 belongs",
         [&](MyWebDAV&) {
             return CannedLine(CannedReply(200, "OK", "text/html", "<html/>"), "PROPFIND", "/f/");
         },
         "\" (200 OK, not 207)", Group::Other},
        {"malformed XML",
         [&](MyWebDAV&) {
             return CannedLine(
                 CannedReply(207, "Multi-Status", "application/xml", xml.substr(0, xml.size() / 2)),
                 "PROPFIND", "/f/");
         },
         "\" (malformed XML)", Group::Other},
        {"a server's own reason phrase gives way to the standard one",
         [&](MyWebDAV&) {
             return CannedLine(CannedReply(507, "Disk is full, sorry", "text/plain", "full"), "GET",
                               "/f/a");
         },
         "\" (507 Insufficient Storage)", Group::Other},
        {"connection closed mid-reply",
         [&](MyWebDAV&) {
             return CannedLine(
                 "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\nabc", "GET",
                 "/f/a");
         },
         "\" (connection closed)", Group::Unreachable},
        {"no HTTP at all",
         [&](MyWebDAV&) { return CannedLine("SSH-2.0-OpenSSH\r\n\r\n", "GET", "/f/a"); },
         "\" (not an HTTP reply)", Group::Unreachable},
        {"connection refused on a closed port",
         [&](MyWebDAV& dav) { return connectLine(dav, closed); }, "\" (connection refused)",
         Group::Unreachable},
        {"an unknown host name",
         [&](MyWebDAV& dav) { return connectLine(dav, "http://no-such-host.invalid/"); },
         "\" (name not found)", Group::Unreachable},
        {"not an http URL", [&](MyWebDAV& dav) { return connectLine(dav, "ftp://127.0.0.1/"); },
         "\" (invalid URL)", Group::Unreachable},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        MyWebDAV dav;
        const std::string line = c.call(dav);
        EXPECT_TRUE(line.rfind("ERROR ", 0) == 0) << line;
        EXPECT_GE(line.size(), c.lineEnd.size());
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.lineEnd.size())), c.lineEnd)
            << line;
        if (line.find("CONNECT") != std::string::npos) {
            EXPECT_EQ(webdav::GroupOf(dav.GetLastFailure()), c.group);
        }
    }
}

}  // namespace
}  // namespace webdavtest
