#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <string>

// Judging the TLS certificate an HTTPS server presented, against the system's
// trust store and the host name (the decision built on it is in
// certificate_trust.h), and the warning line for a certificate accepted
// without that trust.

// A null certificate or an empty host name.
inline constexpr std::uint32_t kCertWrongPrincipal = 0x80090322;
// Any other failure is kCertVerifyFailed | the OpenSSL verify error
// (X509_V_ERR_...), e.g. kCertVerifyFailed | X509_V_ERR_HOSTNAME_MISMATCH.
// OpenSSL's codes are small positive numbers, so the result is never 0 and
// never collides with kCertWrongPrincipal. Failures that OpenSSL reports
// without a code (allocation, a host name it refuses) carry
// X509_V_ERR_UNSPECIFIED.
inline constexpr std::uint32_t kCertVerifyFailed = 0x80000000;

// Check flags: each relaxes one part of the check.
inline constexpr unsigned long kCertIgnoreUnknownCa = 0x00000100;    // issuer not trusted
inline constexpr unsigned long kCertIgnoreWrongName = 0x00001000;    // host name not in cert
inline constexpr unsigned long kCertIgnoreDateInvalid = 0x00002000;  // outside validity

// 0 when `cert` verifies for `hostName` as a TLS server: a path to a trust
// anchor of the system's store (OpenSSL's default paths, so SSL_CERT_FILE and
// SSL_CERT_DIR apply, read afresh on every call), valid now, usable for
// server authentication, and issued to the host name or IP address (an IPv6
// literal may keep its brackets). `untrustedChain` (may be null) supplies the
// intermediates the server sent. Safe to call from several threads at once.
std::uint32_t VerifyServerCertificate(const std::string& hostName, X509* cert,
                                      STACK_OF(X509) * untrustedChain, unsigned long flags = 0);

// A host URL as the certificate check sees it. `host` is lower case and
// without the brackets of an IPv6 literal; `port` is the URL's port or the
// scheme's default (443 for https, 80 for http). `key` ("host:port", an IPv6
// host in brackets) names the server in the warning and in the verdicts.
struct HostUrlParts {
    std::string scheme;  // lower case
    std::string host;
    int port = 0;
    std::string key;
};

// False for anything that is not "scheme://[user@]host[:port][/...]" with a
// non-empty host and a port in 1..65535 (or a scheme with a known default
// port when the port is left out).
bool SplitHostUrl(const std::string& url, HostUrlParts* parts);

// Records whether the certificate `key` ("host:port") presented verified,
// and writes the warning line when one that did not verify was accepted: once
// per host:port, and again only after that host:port has verified in between.
// Any thread may call it; the verdicts are process-wide.
void NoteCertificateVerdict(const std::string& key, bool passed);

// The warning line for `key`, and whether a log line is one (a warning, not a
// failed operation).
std::string CertificateWarningLine(const std::string& key);
bool IsCertificateWarningLine(const std::string& line);

// For the tests: forgets every verdict, and reads one (1 passed, 0 failed, -1
// no verdict for that key).
void ResetCertificateVerdictsForTesting();
int GetCertificateVerdictForTesting(const std::string& key);
