#include "webdav/certificate_check.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>

#include "log/log.h"
#include "platform/ascii.h"
#include "webdav/server_url.h"

namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextDeleter {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

std::uint32_t FromX509Error(int error) {
    if (error == X509_V_OK) {
        error = X509_V_ERR_UNSPECIFIED;
    }
    return kCertVerifyFailed | static_cast<std::uint32_t>(error);
}

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// With kCertIgnoreUnknownCa: a chain that ends at an issuer nobody trusts is
// accepted, every other fault still counts.
int AcceptUnknownCa(int ok, X509_STORE_CTX* context) {
    if (ok != 0) {
        return ok;
    }
    switch (X509_STORE_CTX_get_error(context)) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return 1;
        default:
            return 0;
    }
}

std::uint32_t Verify(const std::string& hostName, X509* cert, STACK_OF(X509) * untrustedChain,
                     unsigned long flags) {
    // A name with a NUL in it would be read only up to the NUL further on.
    if (cert == nullptr || hostName.empty() || hostName.find('\0') != std::string::npos) {
        return kCertWrongPrincipal;
    }
    std::string host = hostName;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }

    // A fresh store each time: the default paths follow SSL_CERT_FILE and
    // SSL_CERT_DIR as they are now, and a CA installed while the program
    // runs counts at the next check. The cost is one read of the bundle per
    // task, not per file.
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
    if (store == nullptr || context == nullptr || X509_STORE_set_default_paths(store.get()) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), cert, untrustedChain) != 1 ||
        // The purpose, trust and depth settings of a TLS client checking its server.
        X509_STORE_CTX_set_default(context.get(), "ssl_server") != 1) {
        return FromX509Error(X509_V_ERR_UNSPECIFIED);
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    if ((flags & kCertIgnoreWrongName) == 0) {
        bool hostSet;
        if (IsIpLiteral(host)) {
            hostSet = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            hostSet = X509_VERIFY_PARAM_set1_host(param, host.data(), host.size()) == 1;
        }
        if (!hostSet) {
            return kCertWrongPrincipal;
        }
    }
    if ((flags & kCertIgnoreDateInvalid) != 0) {
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME);
    }
    if ((flags & kCertIgnoreUnknownCa) != 0) {
        X509_STORE_CTX_set_verify_cb(context.get(), &AcceptUnknownCa);
    }

    if (X509_verify_cert(context.get()) == 1) {
        return 0;
    }
    return FromX509Error(X509_STORE_CTX_get_error(context.get()));
}

bool IsDigits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

int DefaultPort(const std::string& scheme) {
    if (scheme == "https") {
        return 443;
    }
    if (scheme == "http") {
        return 80;
    }
    return 0;
}

// Verdicts by host:port: 1 when the last check passed, 0 when it failed.
// Never destroyed, so that a worker still finishing at exit finds it intact.
struct Verdicts {
    std::mutex lock;
    std::map<std::string, unsigned char> state;
};

Verdicts& GetVerdicts() {
    static Verdicts* const verdicts = new Verdicts;
    return *verdicts;
}

}  // namespace

std::uint32_t VerifyServerCertificate(const std::string& hostName, X509* cert,
                                      STACK_OF(X509) * untrustedChain, unsigned long flags) {
    std::uint32_t status = Verify(hostName, cert, untrustedChain, flags);
    // OpenSSL leaves its reasons on this thread's error queue; they must not
    // be mistaken for the cause of the session's next failure.
    ERR_clear_error();
    return status;
}

bool SplitHostUrl(const std::string& url, HostUrlParts* parts) {
    webdav::UrlParts split;
    if (!webdav::SplitUrl(url, &split) || split.scheme.empty()) {
        return false;
    }
    HostUrlParts result;
    result.scheme = AsciiLowercase(split.scheme);
    std::string afterHost;
    if (!webdav::SplitHostPort(split.hostPort, &result.host, &afterHost)) {
        return false;
    }
    std::string portText;
    bool hasPort = false;
    if (!afterHost.empty()) {
        if (afterHost.front() != ':') {
            return false;
        }
        hasPort = true;
        portText = afterHost.substr(1);
    }
    if (result.host.empty()) {
        return false;
    }
    result.host = AsciiLowercase(result.host);

    // "host:" with nothing after the colon means the default port.
    if (hasPort && !portText.empty()) {
        if (!IsDigits(portText) || portText.size() > 5) {
            return false;
        }
        result.port = std::stoi(portText);
        if (result.port < 1 || result.port > 65535) {
            return false;
        }
    } else {
        result.port = DefaultPort(result.scheme);
        if (result.port == 0) {
            return false;
        }
    }

    bool bracketed = result.host.find(':') != std::string::npos;
    result.key =
        (bracketed ? "[" + result.host + "]" : result.host) + ":" + std::to_string(result.port);
    *parts = std::move(result);
    return true;
}

void NoteCertificateVerdict(const std::string& key, bool passed) {
    bool warn = false;
    {
        Verdicts& verdicts = GetVerdicts();
        std::lock_guard<std::mutex> guard(verdicts.lock);
        auto found = verdicts.state.find(key);
        if (passed) {
            verdicts.state[key] = 1;
        } else {
            // Deciding and recording under one lock: of several workers that
            // accept the same server at once, exactly one warns.
            warn = found == verdicts.state.end() || found->second == 1;
            verdicts.state[key] = 0;
        }
    }
    if (warn) {
        Log::Write(CertificateWarningLine(key));
    }
}

std::string CertificateWarningLine(const std::string& key) {
    return "ERROR ホスト[" + key +
           "]のSSLサーバ証明書の検証に失敗または有効な証明書ではありません。";
}

bool IsCertificateWarningLine(const std::string& line) {
    static const std::string kStart = "ERROR ホスト[";
    static const std::string kEnd =
        "]のSSLサーバ証明書の検証に失敗または有効な証明書ではありません。";
    return line.size() > kStart.size() + kEnd.size() &&
           line.compare(0, kStart.size(), kStart) == 0 &&
           line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

void ResetCertificateVerdictsForTesting() {
    Verdicts& verdicts = GetVerdicts();
    std::lock_guard<std::mutex> guard(verdicts.lock);
    verdicts.state.clear();
}

int GetCertificateVerdictForTesting(const std::string& key) {
    Verdicts& verdicts = GetVerdicts();
    std::lock_guard<std::mutex> guard(verdicts.lock);
    auto found = verdicts.state.find(key);
    return found == verdicts.state.end() ? -1 : found->second;
}
