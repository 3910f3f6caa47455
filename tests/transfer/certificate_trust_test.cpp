#include "webdav/certificate_trust.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/apache_server.h"
#include "support/captured_log.h"
#include "support/test_certificates.h"
#include "transfer/task_dispatcher.h"
#include "transfer/task_done_queue.h"
#include "transfer/transfer_thread.h"
#include "webdav/certificate_check.h"
#include "webdav/my_webdav.h"

namespace {

using testsupport::ApacheServer;
using testsupport::CapturedLog;
using testsupport::CertificateSpec;
using testsupport::MadeCertificate;
using testsupport::MakeCertificate;

// An Apache of its own, since these tests change the certificate it presents,
// and a root that the system store (SSL_CERT_FILE) trusts for the run.
class CertificateTrustTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The root is a CA with no issuer, so it signs itself; cases marked byRoot are issued by
        // it.
        s_root =
            new MadeCertificate(MakeCertificate({.commonName = "mirle root", .ca = true}, nullptr));
        // The process id in the name keeps concurrent runs from overwriting each other's root file
        // in the shared temp folder.
        s_rootFile = ::testing::TempDir() + "mirle_trust_root_" + std::to_string(getpid()) + ".pem";
        std::ofstream(s_rootFile) << s_root->CertificatePem();
        // A failed start leaves s_server null and the reason in s_startError; SetUp turns that
        // into a skip or a failure for each test instead of failing the suite setup.
        s_server = ApacheServer::Start(&s_startError).release();
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
        std::remove(s_rootFile.c_str());
        delete s_root;
    }

    void SetUp() override {
        if (s_server == nullptr) {
            // Only a start error mentioning "not installed" skips; any other reason fails every
            // test.
            if (s_startError.find("not installed") != std::string::npos) {
                GTEST_SKIP() << s_startError;
            }
            FAIL() << s_startError;
        }
        // The store is set per test and unset in TearDown, so other suites in the process keep
        // their own environment.
        setenv("SSL_CERT_FILE", s_rootFile.c_str(), 1);
        // Both the pins and the remembered verdicts are cleared, so an acceptance from an earlier
        // test cannot let a connection pass without a question.
        CertificateTrust::Instance().Reset();
        ResetCertificateVerdictsForTesting();
        m_key = "127.0.0.1:" + std::to_string(s_server->HttpsPort());
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        CertificateTrust::Instance().Reset();
        ResetCertificateVerdictsForTesting();
    }

    // Makes the server present `made`; the root is never sent along.
    void Present(const MadeCertificate& made) {
        ASSERT_NE(made.cert, nullptr);
        std::string error;
        // A failed ASSERT here returns only from Present; the calling test keeps running.
        ASSERT_TRUE(s_server->ReplaceCertificate(made.CertificatePem(), made.KeyPem(), &error))
            << error;
    }

    // Connects to the Basic location with the credentials. `answer` is what
    // the user says when asked (nothing: no one to ask); the facts put to the
    // user are added to `asked`.
    bool Connect(std::optional<CertificateAnswer> answer,
                 std::vector<ServerCertificateFacts>* asked = nullptr, bool* refused = nullptr) {
        MyWebDAV dav;
        dav.SetUserName(ApacheServer::kUser);
        dav.SetPassword(ApacheServer::kPassword);
        // With no answer no asker is installed, so an unverified certificate cannot be accepted
        // and only an earlier decision lets the connect pass.
        if (answer.has_value()) {
            // The lambda captures by reference; it is only called inside the Connect and GetList
            // calls below, while answer and asked are alive.
            dav.SetCertificateAsker([&](const ServerCertificateFacts& facts) {
                if (asked != nullptr) {
                    asked->push_back(facts);
                }
                return *answer;
            });
        }
        std::vector<webdav::Resource> members;
        // Success needs both the connect and a listing of /basic/, so a true result shows an
        // authenticated request got through.
        const bool ok =
            dav.Connect(s_server->HttpsUrl("/basic/")) && dav.GetList("/basic/", &members);
        if (refused != nullptr) {
            *refused = dav.WasCertificateRefused();
        }
        return ok;
    }

    static MadeCertificate* s_root;
    static std::string s_rootFile;
    static ApacheServer* s_server;
    static std::string s_startError;
    std::string m_key;
};
MadeCertificate* CertificateTrustTest::s_root = nullptr;
std::string CertificateTrustTest::s_rootFile;
ApacheServer* CertificateTrustTest::s_server = nullptr;
std::string CertificateTrustTest::s_startError;

TEST_F(CertificateTrustTest, EachReasonIsToldAndNothingIsSentUntilAccepted) {
    struct Case {
        const char* what;
        CertificateSpec spec;
        bool byRoot;
        unsigned problems;  // 0: verifies, nobody is asked
    };
    const Case cases[] = {
        {"self-signed", {}, false, kCertSelfSigned},
        {"self-signed, expired",
         {.notBeforeDays = -60, .notAfterDays = -1},
         false,
         kCertSelfSigned | kCertExpired},
        {"self-signed, for another host",
         {.commonName = "other.example.test", .subjectAltName = "DNS:other.example.test"},
         false,
         kCertSelfSigned | kCertNameMismatch},
        {"trusted root", {}, true, 0},
        {"trusted root, expired", {.notBeforeDays = -60, .notAfterDays = -1}, true, kCertExpired},
        {"trusted root, not yet valid",
         {.notBeforeDays = 2, .notAfterDays = 30},
         true,
         kCertNotYetValid},
        {"trusted root, for another host",
         {.commonName = "other.example.test", .subjectAltName = "DNS:other.example.test"},
         true,
         kCertNameMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CertificateTrust::Instance().Reset();
        // A null issuer makes the certificate self-signed; otherwise the suite root signs it.
        const MadeCertificate made = MakeCertificate(c.spec, c.byRoot ? s_root : nullptr);
        Present(made);

        // AccessLog returns the whole log text, so its length marks where this case's requests
        // begin.
        const std::size_t logBefore = s_server->AccessLog().size();
        std::vector<ServerCertificateFacts> asked;
        bool refused = false;
        // With Cancel, the connect succeeds only in the case without problems, where nobody is
        // asked.
        EXPECT_EQ(Connect(CertificateAnswer::Cancel, &asked, &refused), c.problems == 0);
        if (c.problems == 0) {
            EXPECT_TRUE(asked.empty());
            EXPECT_FALSE(refused);
            continue;
        }
        EXPECT_TRUE(refused);
        // Cancel sent nothing: not one request reached the server.
        EXPECT_EQ(s_server->AccessLog().size(), logBefore) << s_server->AccessLog();
        // Combined problems still make one question: self-signed and expired arrive as
        // kCertSelfSigned | kCertExpired in a single facts.problems.
        ASSERT_EQ(asked.size(), 1u);
        const ServerCertificateFacts& facts = asked[0];
        EXPECT_EQ(facts.problems, c.problems) << CertificateProblemText(facts);
        EXPECT_EQ(facts.key, m_key);
        EXPECT_EQ(facts.sha256, CertificateSha256(made.cert.get()));
        EXPECT_NE(facts.subject.find("CN=" + std::string(c.spec.commonName)), std::string::npos);
        // A self-signed certificate names itself as issuer, so its issuer equals its subject.
        EXPECT_EQ(facts.issuer, c.byRoot ? "CN=mirle root" : facts.subject);
        EXPECT_TRUE(facts.pinnedSha256.empty());

        // Accepted, the credentials go out: the listing is the user's.
        asked.clear();
        // The question comes again, so the Cancel above was not remembered.
        EXPECT_TRUE(Connect(CertificateAnswer::ConnectOnce, &asked));
        EXPECT_EQ(asked.size(), 1u);
        // The search starts at the old end of the log, so only this case's lines count; the user
        // name between spaces is Apache's authenticated-user field.
        EXPECT_NE(
            s_server->AccessLog().find(std::string(" ") + ApacheServer::kUser + " ", logBefore),
            std::string::npos);
    }
}

TEST_F(CertificateTrustTest, PinnedCertificateThatChangesIsRefusedUntilAccepted) {
    CapturedLog log;
    const MadeCertificate first = MakeCertificate({}, nullptr);
    Present(first);
    std::vector<ServerCertificateFacts> asked;
    // AlwaysTrust pins this certificate's SHA-256 under the host:port key, as the Pins check below
    // shows.
    ASSERT_TRUE(Connect(CertificateAnswer::AlwaysTrust, &asked));
    ASSERT_EQ(asked.size(), 1u);
    const std::string firstSha = CertificateSha256(first.cert.get());
    EXPECT_EQ(CertificateTrust::Instance().Pins(),
              (std::map<std::string, std::string>{{m_key, firstSha}}));
    // Pinned: taken without a question, and the user's own trust is no warning.
    EXPECT_TRUE(Connect(std::nullopt));
    EXPECT_TRUE(log.Lines().empty());

    // A second self-signed certificate made the same way; the check on its own SHA-256 below shows
    // it differs from the pinned one.
    const MadeCertificate second = MakeCertificate({}, nullptr);
    Present(second);
    const std::size_t logBefore = s_server->AccessLog().size();
    bool refused = false;
    // With no one to ask, a pinned key whose certificate changed is refused without a question.
    EXPECT_FALSE(Connect(std::nullopt, nullptr, &refused));
    EXPECT_TRUE(refused);
    asked.clear();
    EXPECT_FALSE(Connect(CertificateAnswer::Cancel, &asked));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pinnedSha256, firstSha);
    EXPECT_EQ(asked[0].sha256, CertificateSha256(second.cert.get()));
    // The question text says the certificate has changed, since a pin exists for the key.
    EXPECT_NE(CertificateQuestionText(asked[0]).find("証明書が変わりました"), std::string::npos);
    // Neither the refusal nor the Cancel sent a request.
    EXPECT_EQ(s_server->AccessLog().size(), logBefore);

    // Trusted anew, the new one replaces the old pin.
    EXPECT_TRUE(Connect(CertificateAnswer::AlwaysTrust));
    EXPECT_EQ(CertificateTrust::Instance().PinnedFor(m_key), CertificateSha256(second.cert.get()));
    EXPECT_TRUE(Connect(std::nullopt));

    // A value spoilt in the settings file matches nothing and is shown as it is.
    CertificateTrust::Instance().SetPins({{m_key, "not a fingerprint"}});
    asked.clear();
    EXPECT_FALSE(Connect(CertificateAnswer::Cancel, &asked));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pinnedSha256, "not a fingerprint");

    // Accepted this time only: the warning line, once.
    CertificateTrust::Instance().Reset();
    EXPECT_TRUE(Connect(CertificateAnswer::ConnectOnce));
    EXPECT_TRUE(Connect(std::nullopt));
    // Over the ConnectOnce connect and the unasked one after it, the log holds exactly one warning
    // line for this key.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{CertificateWarningLine(m_key)});
}

// While the user decides, the server drops the connection (here: it restarts
// with the same certificate); once accepted, the connect still succeeds.
TEST_F(CertificateTrustTest, ConnectSurvivesAServerThatGaveUpDuringTheQuestion) {
    const MadeCertificate made = MakeCertificate({}, nullptr);
    Present(made);
    MyWebDAV dav;
    dav.SetUserName(ApacheServer::kUser);
    dav.SetPassword(ApacheServer::kPassword);
    dav.SetCertificateAsker([&](const ServerCertificateFacts&) {
        std::string error;
        EXPECT_TRUE(s_server->ReplaceCertificate(made.CertificatePem(), made.KeyPem(), &error))
            << error;
        // The sleep keeps the question open past the server restart before the answer is given.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        return CertificateAnswer::ConnectOnce;
    });
    // The connect must still succeed after the answer, though the server restarted while the
    // question was open; GetLastError shows why when it does not.
    EXPECT_TRUE(dav.Connect(s_server->HttpsUrl("/basic/"))) << dav.GetLastError();
}

// The window side that keeps the certificate question open until the test
// decides.
class HeldQuestions : public UserQuestions {
public:
    // Every other kind of question is cancelled at once; only the certificate question is held
    // open.
    void AskOverwrite(std::uint32_t, TaskDoneTarget*, const std::string&,
                      std::shared_ptr<PendingAnswer> answer) override {
        answer->Cancel();
    }
    void AskYesNo(std::uint32_t, const std::string&,
                  std::shared_ptr<PendingAnswer> answer) override {
        answer->Cancel();
    }
    void AskCertificate(std::uint32_t, const ServerCertificateFacts& facts,
                        std::shared_ptr<PendingAnswer> answer) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_facts = facts;
        // The held answer is what WaitOpen returns; notify_all wakes a waiting test.
        m_open = std::move(answer);
        m_changed.notify_all();
    }
    std::shared_ptr<PendingAnswer> WaitOpen() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits at most 30 seconds; on timeout it returns null, which the test's ASSERT_NE
        // catches.
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open != nullptr; });
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ServerCertificateFacts m_facts;
    std::shared_ptr<PendingAnswer> m_open;
};

TEST_F(CertificateTrustTest, WorkerAsksTheWindowAndACancelEndsTheWait) {
    Present(MakeCertificate({}, nullptr));
    // Init here is matched by Exit at the end of the test.
    webdav::WebDAV::Init();
    Task task;
    task.kind = TaskKind::ChangeFolder;
    task.endpoint.url = s_server->HttpsUrl("/basic/");
    task.endpoint.username = ApacheServer::kUser;
    task.endpoint.password = ApacheServer::kPassword;
    webdav::Resource folder;
    folder.SetPath("/basic/");
    folder.SetType(webdav::Resource::Collection);
    task.sources.push_back(folder);

    // Each round builds its own questions, queue and dispatcher, so the held question of the
    // cancelled round cannot reach the second.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "connect this time");
        HeldQuestions questions;
        TaskDoneQueue done;
        TaskDispatcher dispatcher;
        InstallTransferThreadFactory(dispatcher, &questions);
        dispatcher.SetNotifyTarget(&done);
        const std::size_t logBefore = s_server->AccessLog().size();
        dispatcher.AddTask(task);
        std::shared_ptr<PendingAnswer> open = questions.WaitOpen();
        ASSERT_NE(open, nullptr);
        if (cancel) {
            const auto start = std::chrono::steady_clock::now();
            // StopAll has to end the wait on the open question: it must return within a second and
            // no request may reach the server.
            dispatcher.StopAll();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_EQ(s_server->AccessLog().size(), logBefore) << s_server->AccessLog();
            continue;
        }
        // The answer is passed as its int value.
        open->Resolve(static_cast<int>(CertificateAnswer::ConnectOnce));
        const std::optional<std::uint32_t> id = done.WaitPop(std::chrono::seconds(30));
        ASSERT_TRUE(id.has_value());
        Task result;
        bool cancelled = false;
        // RetireTask hands back the finished task and whether it was cancelled.
        dispatcher.RetireTask(*id, result, cancelled);
        EXPECT_FALSE(cancelled);
        // The log grew, so after acceptance the worker's requests reached the server.
        EXPECT_GT(s_server->AccessLog().size(), logBefore);
    }
    webdav::WebDAV::Exit();
}

}  // namespace
