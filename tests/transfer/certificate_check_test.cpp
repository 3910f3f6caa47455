/*
 * Tests the server certificate checks in three parts. SplitHostUrl must turn URLs into a scheme, a
 * host, a port and a host key. VerifyServerCertificate is run against a root, an intermediate and
 * faulty leaf certificates made in memory, with the root file set as SSL_CERT_FILE.
 * DecideServerCertificate is run against the shared HTTPS Apache for its prompting, its remembered
 * verdicts and its single warning per host key. ScopedCertFile switches the trust store for each
 * test, and the Apache fixture resets verdicts and trust before and after every test, because both
 * outlive a single test in the process.
 */
#include "webdav/certificate_check.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "support/apache_server.h"
#include "support/captured_log.h"
#include "support/shared_apache.h"
#include "support/test_certificates.h"
#include "webdav/certificate_trust.h"
#include "webdav/webdav.h"

namespace {

using testsupport::ApacheServer;

// The log line expected once per host key when a certificate is accepted without verifying; the
// key has the host:port form that SplitHostUrl produces.
std::string Warning(const std::string& key) {
    return "ERROR ホスト[" + key +
           "]のSSLサーバ証明書の検証に失敗または有効な証明書ではありません。";
}

// A failure from OpenSSL's verifier is kCertVerifyFailed or-ed with the X509_V_ERR code, so a test
// can match the exact reason.
std::uint32_t X509Failure(int error) {
    return kCertVerifyFailed | static_cast<std::uint32_t>(error);
}

using testsupport::CapturedLog;

// Points SSL_CERT_FILE at one PEM file (or unsets it for an empty path) and
// puts the previous value back afterwards.
class ScopedCertFile {
public:
    explicit ScopedCertFile(const std::string& path) {
        // The next setenv may change what getenv returned, so the old value is copied into the
        // optional first.
        if (const char* old = std::getenv("SSL_CERT_FILE")) {
            m_old = old;
        }
        Set(path);
    }
    // An old value that was absent is restored as an empty path, which unsets the variable instead
    // of leaving it set to an empty string.
    ~ScopedCertFile() { Set(m_old.value_or("")); }
    void Set(const std::string& path) {
        if (path.empty()) {
            unsetenv("SSL_CERT_FILE");
        } else {
            setenv("SSL_CERT_FILE", path.c_str(), 1);
        }
    }

private:
    std::optional<std::string> m_old;
};

// ---------------------------------------------------------------------------
// Host URLs

TEST(SplitHostUrl, SchemeHostPortAndKey) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* key;
    };
    // Scheme and host are lowercased, and user info is dropped up to the last @. An empty port
    // falls back to the scheme's default. IPv6 hosts lose their brackets in host but keep them in
    // key: [FE80::1]:81 gives host fe80::1 and key [fe80::1]:81.
    const Case cases[] = {
        {"https://example.com/dav/", "https", "example.com", 443, "example.com:443"},
        {"https://example.com", "https", "example.com", 443, "example.com:443"},
        {"http://example.com/", "http", "example.com", 80, "example.com:80"},
        {"HTTPS://Example.COM:8443/x?y#z", "https", "example.com", 8443, "example.com:8443"},
        {"https://h:/x", "https", "h", 443, "h:443"},
        {"https://h?q=1", "https", "h", 443, "h:443"},
        {"https://h#f", "https", "h", 443, "h:443"},
        {"https://u@h/", "https", "h", 443, "h:443"},
        {"https://u:p@ss@h:444/", "https", "h", 444, "h:444"},
        {"https://u:p@h:8080", "https", "h", 8080, "h:8080"},
        {"https://127.0.0.1:8443/dav/", "https", "127.0.0.1", 8443, "127.0.0.1:8443"},
        {"https://[::1]:8443/x", "https", "::1", 8443, "[::1]:8443"},
        {"https://[::1]/x", "https", "::1", 443, "[::1]:443"},
        {"http://u@[FE80::1]:81", "http", "fe80::1", 81, "[fe80::1]:81"},
        {"ftp://h:21/", "ftp", "h", 21, "h:21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HostUrlParts parts;
        ASSERT_TRUE(SplitHostUrl(c.url, &parts));
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.key, c.key);
    }
}

TEST(SplitHostUrl, RefusesWhatIsNoHostUrl) {
    // Refused here: a missing scheme or host, ports outside 1 to 65535 or not made only of digits,
    // brackets that are unbalanced or empty, text after the closing bracket, and ftp without a
    // port.
    for (const char* url :
         {"", "example.com", "://h/", "https://", "https:///x", "https://u@/", "https://:443/",
          "https://h:0/", "https://h:65536/", "https://h:99999999999/", "https://h:12a/",
          "https://h:-1/", "https://[::1/", "https://[::1]x/", "https://[]:443/", "ftp://h/"}) {
        SCOPED_TRACE(url);
        HostUrlParts parts;
        EXPECT_FALSE(SplitHostUrl(url, &parts));
    }
}

// ---------------------------------------------------------------------------
// Verification against certificates made here: a trusted root, an
// intermediate the server has to send, and leaves with one fault each.

using Made = testsupport::MadeCertificate;
using CertSpec = testsupport::CertificateSpec;

// EXPECT instead of ASSERT, because GoogleTest's ASSERT macros only work in functions that return
// void; a null certificate shows up as a failure carrying its common name.
Made MakeCert(const CertSpec& spec, const Made* issuer) {
    Made made = testsupport::MakeCertificate(spec, issuer);
    EXPECT_NE(made.cert, nullptr) << spec.commonName;
    return made;
}

class MadeChainTest : public ::testing::Test {
protected:
    // Built once for the whole suite. Only the root goes into the trust file, so the intermediate
    // can only come from the chain the server sends.
    static void SetUpTestSuite() {
        s_root = new Made(MakeCert({.commonName = "mirle test root", .ca = true}, nullptr));
        s_intermediate =
            new Made(MakeCert({.commonName = "mirle test intermediate", .ca = true}, s_root));
        // The process id keeps test programs that run in parallel from writing the same file.
        s_rootFile = ::testing::TempDir() + "mirle_cert_root_" + std::to_string(getpid()) + ".pem";
        FILE* file = std::fopen(s_rootFile.c_str(), "w");
        ASSERT_NE(file, nullptr);
        PEM_write_X509(file, s_root->cert.get());
        std::fclose(file);
    }
    static void TearDownTestSuite() {
        std::remove(s_rootFile.c_str());
        // Deleted in the reverse order of creation: the intermediate first, then the root that
        // signed it.
        delete s_intermediate;
        delete s_root;
    }

    // The chain a server sends: its own certificate, then the intermediate.
    static std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> ChainOf(X509* leaf,
                                                                               X509* next) {
        // sk_X509_free frees only the stack, not the certificates in it, which stay owned by their
        // Made objects.
        std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
            sk_X509_new_null(), [](STACK_OF(X509) * c) { sk_X509_free(c); });
        sk_X509_push(chain.get(), leaf);
        sk_X509_push(chain.get(), next);
        return chain;
    }

    static Made* s_root;
    static Made* s_intermediate;
    static std::string s_rootFile;
    // Constructed after SetUpTestSuite has run, so every test points SSL_CERT_FILE at the root
    // file and the earlier value comes back when the fixture is destroyed.
    ScopedCertFile m_trust{s_rootFile};
};
Made* MadeChainTest::s_root = nullptr;
Made* MadeChainTest::s_intermediate = nullptr;
std::string MadeChainTest::s_rootFile;

TEST_F(MadeChainTest, ChainTimePurposeAndName) {
    Made good = MakeCert({.commonName = "server"}, s_intermediate);
    Made expired =
        MakeCert({.commonName = "old", .notBeforeDays = -60, .notAfterDays = -1}, s_intermediate);
    Made future =
        MakeCert({.commonName = "new", .notBeforeDays = 2, .notAfterDays = 30}, s_intermediate);
    Made clientOnly =
        MakeCert({.commonName = "client", .extendedKeyUsage = "clientAuth"}, s_intermediate);
    // foreign is signed by a root that is not in the trust file, and its chain sends that root
    // along, so the verifier reports a self-signed certificate in the chain.
    Made otherRoot = MakeCert({.commonName = "someone else's root", .ca = true}, nullptr);
    Made foreign = MakeCert({.commonName = "foreign"}, &otherRoot);

    auto goodChain = ChainOf(good.cert.get(), s_intermediate->cert.get());
    auto expiredChain = ChainOf(expired.cert.get(), s_intermediate->cert.get());
    auto futureChain = ChainOf(future.cert.get(), s_intermediate->cert.get());
    auto clientChain = ChainOf(clientOnly.cert.get(), s_intermediate->cert.get());
    auto foreignChain = ChainOf(foreign.cert.get(), otherRoot.cert.get());

    struct Case {
        const char* what;
        std::string host;
        X509* cert;
        STACK_OF(X509) * chain;
        unsigned long flags;
        std::uint32_t expected;
    };
    // Each leaf carries one fault, and each kCertIgnore flag clears only its own fault, so the
    // untrusted root with a wrong name still fails on the name. The NUL case passes 15 bytes,
    // keeping the NUL and ".evil", and is refused outright as a wrong principal. A missing
    // certificate or an empty host gives the same result.
    const Case cases[] = {
        {"valid", "127.0.0.1", good.cert.get(), goodChain.get(), 0, 0},
        {"valid by DNS name", "localhost", good.cert.get(), goodChain.get(), 0, 0},
        {"intermediate not sent", "127.0.0.1", good.cert.get(), nullptr, 0,
         X509Failure(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)},
        {"other name", "example.invalid", good.cert.get(), goodChain.get(), 0,
         X509Failure(X509_V_ERR_HOSTNAME_MISMATCH)},
        {"other name, ignored", "example.invalid", good.cert.get(), goodChain.get(),
         kCertIgnoreWrongName, 0},
        {"other IPv4", "127.0.0.2", good.cert.get(), goodChain.get(), 0,
         X509Failure(X509_V_ERR_IP_ADDRESS_MISMATCH)},
        {"IPv6 in brackets", "[::1]", good.cert.get(), goodChain.get(), 0,
         X509Failure(X509_V_ERR_IP_ADDRESS_MISMATCH)},
        {"name cut by NUL", std::string("127.0.0.1\0.evil", 15), good.cert.get(), goodChain.get(),
         0, kCertWrongPrincipal},
        {"expired", "127.0.0.1", expired.cert.get(), expiredChain.get(), 0,
         X509Failure(X509_V_ERR_CERT_HAS_EXPIRED)},
        {"expired, ignored", "127.0.0.1", expired.cert.get(), expiredChain.get(),
         kCertIgnoreDateInvalid, 0},
        {"not yet valid", "127.0.0.1", future.cert.get(), futureChain.get(), 0,
         X509Failure(X509_V_ERR_CERT_NOT_YET_VALID)},
        {"client certificate", "127.0.0.1", clientOnly.cert.get(), clientChain.get(), 0,
         X509Failure(X509_V_ERR_INVALID_PURPOSE)},
        {"untrusted root", "127.0.0.1", foreign.cert.get(), foreignChain.get(), 0,
         X509Failure(X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN)},
        {"untrusted root, ignored", "127.0.0.1", foreign.cert.get(), foreignChain.get(),
         kCertIgnoreUnknownCa, 0},
        {"untrusted root, ignored, other name", "example.invalid", foreign.cert.get(),
         foreignChain.get(), kCertIgnoreUnknownCa, X509Failure(X509_V_ERR_HOSTNAME_MISMATCH)},
        {"no certificate", "127.0.0.1", nullptr, nullptr, 0, kCertWrongPrincipal},
        {"no host name", "", good.cert.get(), goodChain.get(), 0, kCertWrongPrincipal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VerifyServerCertificate(c.host, c.cert, c.chain, c.flags), c.expected);
    }
    // The constant's value is fixed here so that a change to it cannot pass unnoticed.
    EXPECT_EQ(kCertWrongPrincipal, 0x80090322u);
}

// ---------------------------------------------------------------------------
// Against the self-signed HTTPS Apache

class Environment : public ::testing::Environment {
public:
    void SetUp() override { webdav::WebDAV::Init(); }
    void TearDown() override { webdav::WebDAV::Exit(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class ApacheCertificateTest : public ::testing::Test {
protected:
    void SetUp() override {
        MIRLE_USE_SHARED_APACHE(m_server);
        // Verdicts and trust are kept for the whole process, so they are cleared before each test
        // and again after it.
        ResetCertificateVerdictsForTesting();
        CertificateTrust::Instance().Reset();
        m_url = m_server->HttpsUrl("/dav/");
        // The host key in the form the code under test writes it, used to check warnings and
        // verdicts.
        m_key = "127.0.0.1:" + std::to_string(m_server->HttpsPort());
        // Nothing trusts the fixture's certificate: the plain session refuses it,
        // yet keeps what it saw.
        ASSERT_FALSE(m_dav.Connect(m_url));
        ASSERT_TRUE(m_dav.WasCertificateRefused()) << m_dav.GetLastError();
        m_cert = m_dav.GetSslServerCert();
        m_chain = m_dav.GetSslServerChain();
        ASSERT_NE(m_cert, nullptr);
    }
    void TearDown() override {
        ResetCertificateVerdictsForTesting();
        CertificateTrust::Instance().Reset();
    }

    // Runs the decision for `host` on the captured certificate, with a prompt that always gives
    // `answer` and, when `asked` is given, counts how often it was called.
    bool Decide(const std::string& host, CertificateAnswer answer, int* asked = nullptr) {
        return DecideServerCertificate(host, m_server->HttpsPort(), m_cert, m_chain,
                                       [&](const ServerCertificateFacts&) {
                                           if (asked != nullptr) {
                                               ++*asked;
                                           }
                                           return answer;
                                       });
    }

    ApacheServer* m_server = nullptr;
    webdav::WebDAV m_dav;
    std::string m_url;
    std::string m_key;
    X509* m_cert = nullptr;
    STACK_OF(X509) * m_chain = nullptr;
    ScopedCertFile m_trust{""};
};

TEST_F(ApacheCertificateTest, WarnsOncePerHostAndAgainAfterAPass) {
    CapturedLog log;
    int asked = 0;
    EXPECT_TRUE(Decide("127.0.0.1", CertificateAnswer::ConnectOnce, &asked));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{Warning(m_key)});
    // After ConnectOnce the stored verdict is 0; it becomes 1 only once the certificate verifies
    // further down.
    EXPECT_EQ(GetCertificateVerdictForTesting(m_key), 0);

    // Accepted for this run: not asked again, no second warning.
    EXPECT_TRUE(Decide("127.0.0.1", CertificateAnswer::Cancel, &asked));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.Lines().size(), 1u);

    // Another name for the same server is another key, asked and warned anew.
    EXPECT_FALSE(Decide("localhost", CertificateAnswer::Cancel, &asked));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Decide("localhost", CertificateAnswer::ConnectOnce, &asked));
    EXPECT_EQ(log.Lines().size(), 2u);

    // With the server's own certificate trusted, verification passes: no prompt, no new warning,
    // and the verdict changes.
    m_trust.Set(m_server->CertificatePath());
    EXPECT_TRUE(Decide("127.0.0.1", CertificateAnswer::Cancel, &asked));
    EXPECT_EQ(asked, 3) << "a certificate that verifies is never put to the user";
    EXPECT_EQ(GetCertificateVerdictForTesting(m_key), 1);
    EXPECT_EQ(log.Lines().size(), 2u);

    // Untrusted again after a pass, the connection is still taken despite the Cancel answer, but
    // the warning is written again and the verdict falls back to 0.
    m_trust.Set("");
    EXPECT_TRUE(Decide("127.0.0.1", CertificateAnswer::Cancel, &asked));
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], Warning(m_key));
    EXPECT_EQ(GetCertificateVerdictForTesting(m_key), 0);
    EXPECT_TRUE(IsCertificateWarningLine(lines[2]));
    EXPECT_FALSE(IsCertificateWarningLine("ERROR GET \"/a\""));
}

TEST_F(ApacheCertificateTest, VerifiesTheServersCertificate) {
    // With no trust file, the Apache certificate fails as a self-signed certificate at depth zero.
    EXPECT_EQ(VerifyServerCertificate("127.0.0.1", m_cert, m_chain),
              X509Failure(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT));
    m_trust.Set(m_server->CertificatePath());
    EXPECT_EQ(VerifyServerCertificate("127.0.0.1", m_cert, m_chain), 0u);
    EXPECT_EQ(VerifyServerCertificate("example.invalid", m_cert, m_chain),
              X509Failure(X509_V_ERR_HOSTNAME_MISMATCH));
    EXPECT_EQ(VerifyServerCertificate("127.0.0.1", nullptr, m_chain), kCertWrongPrincipal);
    // Trusted now, the plain session takes it.
    webdav::WebDAV trusting;
    EXPECT_TRUE(trusting.Connect(m_url)) << trusting.GetLastError();
    EXPECT_FALSE(trusting.WasCertificateRefused());
}

TEST_F(ApacheCertificateTest, MissingCertificateIsRefused) {
    CapturedLog log;
    // With no certificate the decision refuses even though the prompt would accept, and nothing is
    // logged.
    EXPECT_FALSE(DecideServerCertificate(
        "127.0.0.1", m_server->HttpsPort(), nullptr, nullptr,
        [](const ServerCertificateFacts&) { return CertificateAnswer::ConnectOnce; }));
    EXPECT_TRUE(log.Lines().empty());
}

// Workers that accept the same server at once: one warning.
TEST_F(ApacheCertificateTest, SimultaneousAcceptsWarnOnce) {
    CapturedLog log;
    // With accept-any set, eight threads decide for the same host key at once, and exactly one
    // warning may come out of the race.
    CertificateTrust::Instance().SetAcceptAny(true);
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([this] { Decide("127.0.0.1", CertificateAnswer::Cancel); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{Warning(m_key)});
}

}  // namespace
