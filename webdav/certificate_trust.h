#pragma once

#include <openssl/x509.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Deciding, during the TLS handshake and before any request goes out, whether
// a session may talk to the server that presented a certificate. A
// certificate that verifies (system trust store, host name) is taken; one
// that does not is taken only when the user trusts that very certificate:
// pinned for good ("always"), accepted for this run, or accepted when asked.

// Why a certificate does not verify; several may hold at once.
enum CertificateProblem : unsigned {
    kCertSelfSigned = 1u << 0,        // its own issuer, and not a trusted root
    kCertUnknownAuthority = 1u << 1,  // no path to a trusted root
    kCertExpired = 1u << 2,
    kCertNotYetValid = 1u << 3,
    kCertNameMismatch = 1u << 4,  // issued to another host name or address
    kCertOtherFault = 1u << 5,    // anything else OpenSSL refuses (purpose, signature...)
};

// What the user is shown about a certificate that does not verify.
struct ServerCertificateFacts {
    std::string key;         // "host:port", an IPv6 host in brackets
    unsigned problems = 0;   // CertificateProblem bits; 0 when it verifies
    std::string otherFault;  // OpenSSL's words for kCertOtherFault
    std::string subject;     // one line, RFC 2253 order
    std::string issuer;
    std::string notBefore;  // "YYYY-MM-DD HH:MM:SS UTC"
    std::string notAfter;
    std::string sha256;  // FormatFingerprint of the DER certificate
    // The fingerprint pinned for `key` when it is not this certificate's:
    // the server now presents another certificate than the one trusted.
    std::string pinnedSha256;
};

// Fills `facts` for the certificate `cert` that `host`:`port` presented with
// `chain` (the intermediates it sent; may be null). False only for a null
// certificate.
bool ReadServerCertificate(const std::string& host, int port, X509* cert, STACK_OF(X509) * chain,
                           ServerCertificateFacts* facts);

// "AB:CD:..." (upper case, colons), as `openssl x509 -fingerprint -sha256`
// prints it. Empty for a null certificate.
std::string CertificateSha256(X509* cert);

// A fingerprint as typed or stored, colons and case ignored, in the form of
// CertificateSha256; empty when it is not 32 bytes of hex.
std::string NormalizeFingerprint(const std::string& text);

// The reasons of `facts.problems` in words, joined by "、".
std::string CertificateProblemText(const ServerCertificateFacts& facts);

// The text of the question put to the user.
std::string CertificateQuestionText(const ServerCertificateFacts& facts);

// The answers of the certificate question. Cancel is what a cancel request,
// closing the dialog and a program without a window give.
enum class CertificateAnswer : int {
    Cancel = 0,       // send nothing
    ConnectOnce = 1,  // this certificate, for this host, until the program ends
    AlwaysTrust = 2,  // pin this certificate for this host in the settings file
};

// The certificates the user trusts, shared by every worker of the process.
// Any thread; every member takes the object's lock.
class CertificateTrust {
public:
    static CertificateTrust& Instance();

    // Fingerprints pinned for good, by "host:port". Set from the settings file
    // at start and read back before it is saved.
    void SetPins(const std::map<std::string, std::string>& pins);
    std::map<std::string, std::string> Pins() const;
    // The pinned fingerprint of `key`, normalized (or as stored when it is
    // no fingerprint), or nothing.
    std::optional<std::string> PinnedFor(const std::string& key) const;
    void Pin(const std::string& key, const std::string& fingerprint);

    // Accepted until the program ends, not saved.
    void AcceptForThisRun(const std::string& key, const std::string& fingerprint);
    bool IsAcceptedForThisRun(const std::string& key, const std::string& fingerprint) const;

    // Every certificate is taken (the command line's --insecure).
    void SetAcceptAny(bool acceptAny);
    bool AcceptsAny() const;

    // For the tests: forgets everything.
    void Reset();

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_pins;     // guarded by m_lock
    std::map<std::string, std::string> m_thisRun;  // guarded by m_lock
    bool m_acceptAny = false;                      // guarded by m_lock
};

// Puts the certificate question to the user and waits for the answer (or a
// cancel); returns a CertificateAnswer. Runs on the thread of the handshake.
using CertificateAsker = std::function<CertificateAnswer(const ServerCertificateFacts& facts)>;

// The decision for the certificate `host`:`port` presented, made during the
// handshake. True to go on. A certificate that does not verify and is not
// trusted already is put to `ask` (when empty: refused). Accepting one that
// does not verify writes the certificate warning line to the log (once per
// host:port, again after a certificate of that host:port verified); a pinned
// certificate is the user's own trust and is taken silently.
bool DecideServerCertificate(const std::string& host, int port, X509* cert, STACK_OF(X509) * chain,
                             const CertificateAsker& ask);
