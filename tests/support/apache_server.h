#pragma once

#include <memory>
#include <string>

#include "support/dav_server.h"

namespace testsupport {

// A real WebDAV server for the tests: Apache httpd with mod_dav, started on
// free 127.0.0.1 ports with its own configuration in a temporary folder, and
// stopped (and the folder removed) when the object goes.
//
// Served locations, each a DAV folder of its own that starts empty:
//   /dav/     no authentication
//   /basic/   Basic authentication:  kUser / kPassword
//   /digest/  Digest authentication: kUser / kPassword (realm kDigestRealm)
//   /noprops/ no authentication; PROPFIND is refused (403), every other
//             method works: a server that will not say what exists
// Every location is reachable over plain HTTP (HttpUrl) and over HTTPS with a
// self-signed certificate made when the server starts (HttpsUrl).
class ApacheServer : public DavServer {
public:
    static constexpr const char* kUser = "mirle";
    static constexpr const char* kPassword = "s3cret-パス";
    static constexpr const char* kWrongPassword = "wrong";
    static constexpr const char* kDigestRealm = "mirle-test";

    // Nothing (and a reason in `error`) when Apache is not installed or does
    // not come up; callers GTEST_SKIP then only if the reason says it is missing.
    static std::unique_ptr<ApacheServer> Start(std::string* error);
    struct Options {
        // Requests one connection carries before Apache closes it; 0 for no
        // limit (the tests' and benchmarks' default). A stock Apache says 100.
        int maxKeepAliveRequests = 0;
    };
    static std::unique_ptr<ApacheServer> Start(std::string* error, const Options& options);
    ~ApacheServer() override;

    ApacheServer(const ApacheServer&) = delete;
    ApacheServer& operator=(const ApacheServer&) = delete;

    // "http://127.0.0.1:<port>" + path, path starting with "/".
    std::string HttpUrl(const std::string& path = "/") const override;
    std::string HttpsUrl(const std::string& path = "/") const;
    int HttpPort() const;
    int HttpsPort() const;

    // The local file behind a served path (unescaped, e.g. "/dav/a b.txt"),
    // for checking what a request did. When the tests run as root, Apache's
    // workers run as www-data: a folder made here directly is not writable
    // for them unless it is chowned or made world-writable.
    std::string LocalPath(const std::string& servedPath) const override;
    // Removes everything inside the served folders (between tests).
    void Clear() override;

    // Stops the server; further requests fail to connect. Idempotent.
    void Stop();
    bool IsRunning() const;

    // The access log so far, one line per answered request:
    // 127.0.0.1 <user> [<time>] "<METHOD> <target> HTTP/1.1" <status> <bytes>
    // Apache writes a line just after the answer has gone out.
    std::string AccessLog() const;

    // The PEM certificate the HTTPS port presents.
    std::string CertificatePath() const;
    // Makes the HTTPS port present another certificate (PEM texts of the
    // certificate and its key): Apache is stopped and started again on the
    // same ports. False, with the reason in `error`, when it does not come up.
    bool ReplaceCertificate(const std::string& certificatePem, const std::string& keyPem,
                            std::string* error);

private:
    ApacheServer();
    struct State;
    std::unique_ptr<State> m_state;
};

// One server shared by all tests of a test program (started on first use,
// stopped at exit). Nothing when it cannot start; the reason goes to `error`.
ApacheServer* SharedApacheServer(std::string* error);

}  // namespace testsupport
