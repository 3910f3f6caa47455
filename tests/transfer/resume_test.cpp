// Transfers that meet a dropped connection: a download goes on from the byte
// it had (guarded by If-Range), starts over when the server sends the whole
// resource, a PUT starts over; three tries at most, each logged. And the
// modification time a downloaded file takes.

#include <utime.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/fault_relay.h"
#include "transfer/engine_fixture.h"

namespace enginetest {
namespace {

using testsupport::FaultRelay;
using Action = FaultRelay::Action;

std::string Pattern(std::size_t size, char salt) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>('a' + (i * 11 + static_cast<std::size_t>(salt)) % 26);
    }
    return data;
}

// The lines of the log that start with `prefix`.
std::vector<std::string> LinesStarting(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
        if (StartsWith(line, prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

// The byte a RETRY line resumes at; 0 when it starts over.
long long ResumedAt(const std::string& line) {
    const std::size_t at = line.find("from byte ");
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + 10));
}

constexpr std::int64_t kServerTime = 1600000000;  // 2020-09-13

class ResumeTest : public ApacheEngineTest {
protected:
    void SetUp() override {
        ApacheEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        webdav::WebDAV::SetRetryPause(20);
        m_relay = std::make_unique<FaultRelay>(m_server->HttpPort());
        ASSERT_TRUE(m_relay->IsRunning());
        RemoteFolder("/dav/f/");
        m_target = m_local.Path("dl");
        fs::create_directory(m_target);
    }
    void TearDown() override {
        ApacheEngineTest::TearDown();
        m_relay.reset();
        webdav::WebDAV::SetRetryPause(1000);
    }

    // A remote file whose time lies in the past: the server then calls its
    // ETag strong, so it can guard a range.
    void OldRemoteFile(const std::string& path, const std::string& data,
                       std::int64_t time = kServerTime) {
        RemoteFile(path, data);
        const struct utimbuf times { static_cast<time_t>(time), static_cast<time_t>(time) };
        ASSERT_EQ(::utime(m_remote->LocalPath(path).c_str(), &times), 0);
    }
    Finished Download(const std::string& remote, bool keepTime = true) {
        Task task = MakeTask(TaskKind::Download, m_relay->Url("/dav/"), {Entry(remote, false)},
                             {Entry(m_target, true)});
        task.keepModifiedTime = keepTime;
        return Run(task);
    }

    std::unique_ptr<FaultRelay> m_relay;
    std::string m_target;
};

TEST_F(ResumeTest, ADownloadCutMidBodyGoesOnFromItsLastByte) {
    const std::string data = Pattern(3 * 1024 * 1024 + 17, 'r');
    OldRemoteFile("/dav/f/big.bin", data);
    struct Case {
        const char* name;
        int cuts;  // -1: every try
    };
    for (const Case& c :
         {Case{"cut once", 1}, Case{"cut twice", 2}, Case{"cut on every try", -1}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_target);
        fs::create_directory(m_target);
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_logLines.clear();
        }
        m_relay->SetRule({.method = "GET", .action = Action::CutInReplyMiddle, .times = c.cuts});
        const Finished done = Download("/dav/f/big.bin");
        m_relay->SetRule({});
        EXPECT_FALSE(done.cancelled);
        const std::vector<std::string> retries = LinesStarting("RETRY GET \"/dav/f/big.bin\"");
        const int expectedRetries = c.cuts < 0 ? 2 : c.cuts;
        ASSERT_EQ(static_cast<int>(retries.size()), expectedRetries)
            << ::testing::PrintToString(LogLines());
        // Each try asks for the rest only: it is cut in the middle of that
        // rest, so every try starts further on.
        long long previous = 0;
        for (std::size_t i = 0; i < retries.size(); ++i) {
            EXPECT_NE(retries[i].find("(connection closed; " + std::to_string(i + 2) + "/3"),
                      std::string::npos)
                << retries[i];
            const long long at = ResumedAt(retries[i]);
            EXPECT_GT(at, previous) << retries[i];
            EXPECT_LT(at, static_cast<long long>(data.size()));
            previous = at;
        }
        if (c.cuts < 0) {
            const std::vector<std::string> errors = LinesStarting("ERROR GET \"/dav/f/big.bin\"");
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("(connection closed)"), std::string::npos);
            // Nothing partial, under any name.
            EXPECT_EQ(LocalEntries(m_target), std::set<std::string>{});
        } else {
            EXPECT_EQ(LinesStarting("SUCCESS GET \"/dav/f/big.bin\"").size(), 1u);
            EXPECT_EQ(LocalEntries(m_target), std::set<std::string>{"big.bin"});
            EXPECT_TRUE(ReadFile(m_target + "/big.bin") == data) << "the bytes differ";
        }
    }
}

TEST_F(ResumeTest, AFileChangedBetweenTheTriesStartsOver) {
    const std::string before = Pattern(2 * 1024 * 1024, 'a');
    const std::string after = Pattern(2 * 1024 * 1024 + 5000, 'b');
    OldRemoteFile("/dav/f/big.bin", before);
    // The file is replaced right after the first try broke: the second asks
    // for the rest of the old one, and the server's answer is the whole new
    // one.
    class ChangingDav : public MyWebDAV {
    public:
        std::function<void()> change;
        void OnRetry(const char* method, int nextTry, const webdav::Failure& why,
                     std::int64_t resumeAt) override {
            resumedAt = resumeAt;
            if (change) {
                change();
                change = nullptr;
            }
            MyWebDAV::OnRetry(method, nextTry, why, resumeAt);
        }
        std::int64_t resumedAt = -1;
    } dav;
    dav.change = [&] { OldRemoteFile("/dav/f/big.bin", after, kServerTime + 3600); };
    ASSERT_TRUE(dav.Connect(m_relay->Url("/dav/")));
    m_relay->SetRule({.method = "GET", .action = Action::CutInReplyMiddle, .times = 1});
    const std::string local = m_target + "/big.bin";
    ASSERT_TRUE(dav.Get("/dav/f/big.bin", local)) << webdav::FailureCause(dav.GetLastFailure());
    EXPECT_GT(dav.resumedAt, 0) << "the second try asked for the rest";
    EXPECT_TRUE(ReadFile(local) == after) << "old and new bytes mixed";
    EXPECT_EQ(dav.GetLastModifiedOfGet(), kServerTime + 3600);

    // Unchanged, the same cut gives the rest: the bytes are the file's.
    dav.change = nullptr;
    dav.resumedAt = -1;
    m_relay->SetRule({.method = "GET", .action = Action::CutInReplyMiddle, .times = 1});
    ASSERT_TRUE(dav.Get("/dav/f/big.bin", local));
    EXPECT_GT(dav.resumedAt, 0);
    EXPECT_TRUE(ReadFile(local) == after);
    const std::string log = SettledAccessLog(*m_server);
    EXPECT_NE(log.find("\" 206 "), std::string::npos) << "no partial answer was sent";
}

TEST_F(ResumeTest, AnUploadCutMidBodyIsSentAgainWhole) {
    RemoteFolder("/dav/up/");
    const std::string data = Pattern(1024 * 1024, 'u');
    const std::string source = m_local.Path("up.bin");
    WriteFile(source, data);
    m_relay->SetRule({.method = "PUT", .action = Action::CutInRequestMiddle, .times = 1});
    const Finished done = Run(MakeTask(TaskKind::Upload, m_relay->Url("/dav/"),
                                       {Entry(source, false)}, {Entry("/dav/up/", true)}));
    m_relay->SetRule({});
    EXPECT_FALSE(done.cancelled);
    const std::vector<std::string> retries = LinesStarting("RETRY PUT \"" + source + "\"");
    ASSERT_EQ(retries.size(), 1u) << ::testing::PrintToString(LogLines());
    EXPECT_EQ(retries[0],
              "RETRY PUT \"" + source + "\" -> \"/dav/up/up.bin\" (connection closed; 2/3)");
    EXPECT_EQ(LinesStarting("SUCCESS PUT").size(), 1u);
    EXPECT_TRUE(RemoteData("/dav/up/up.bin") == data);
}

TEST_F(ResumeTest, DownloadsTakeTheServersTimeUnlessTurnedOff) {
    OldRemoteFile("/dav/f/a.txt", "contents\n");
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        fs::remove_all(m_target);
        fs::create_directory(m_target);
        Download("/dav/f/a.txt", keep);
        struct stat info {};
        ASSERT_EQ(::stat((m_target + "/a.txt").c_str(), &info), 0);
        if (keep) {
            EXPECT_EQ(info.st_mtime, kServerTime);
        } else {
            EXPECT_GT(info.st_mtime, kServerTime + 3600);
        }
    }
    // Without a listing the Last-Modified of the answer tells the time.
    MyWebDAV dav;
    ASSERT_TRUE(dav.Connect(m_url));
    ASSERT_TRUE(dav.Get("/dav/f/a.txt", m_target + "/b.txt"));
    EXPECT_EQ(dav.GetLastModifiedOfGet(), kServerTime);
}

// A server that ignores Range: the first answer breaks off after half the
// body, the second sends the whole body again with 200.
TEST(ResumeCannedTest, AServerThatIgnoresRangeMakesTheFileStartOver) {
    const std::string body = Pattern(200000, 'c');
    int gets = 0;
    CannedHttpServer server([&](const std::string& method, const std::string&) {
        if (method != "GET") {
            return CannedReply(200, "OK", "text/plain", "");
        }
        ++gets;
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
        return gets == 1 ? head + body.substr(0, body.size() / 2) : head + body;
    });
    ASSERT_TRUE(server.IsRunning());
    webdav::WebDAV::SetRetryPause(20);
    TempFolder local;
    MyWebDAV dav;
    std::vector<std::int64_t> resumes;
    dav.retryNotice = [&](const char*, int, const webdav::Failure&, std::int64_t at) {
        resumes.push_back(at);
    };
    ASSERT_TRUE(dav.Connect(server.Url("/")));
    ASSERT_TRUE(dav.Get("/file.bin", local.Path("file.bin")))
        << webdav::FailureCause(dav.GetLastFailure());
    webdav::WebDAV::SetRetryPause(1000);
    EXPECT_TRUE(ReadFile(local.Path("file.bin")) == body);
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(resumes[0], static_cast<std::int64_t>(body.size() / 2));
    // The second request asked for the rest, guarded by the tag.
    const std::vector<std::string> heads = server.Heads();
    ASSERT_GE(heads.size(), 2u);
    const std::string& second = heads.back();
    EXPECT_NE(second.find("Range: bytes=" + std::to_string(body.size() / 2) + "-"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("If-Range: \"v1\""), std::string::npos) << second;
    EXPECT_EQ(dav.bytesDone.load(), static_cast<std::int64_t>(body.size()));
}

}  // namespace
}  // namespace enginetest
