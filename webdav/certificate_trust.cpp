/*
 * Turns the certificate a server presented into the facts and question shown to the user, and
 * keeps the process-wide record of which certificates the user trusts. DecideServerCertificate
 * drives it: ReadServerCertificate runs the full check of certificate_check.h and, only when that
 * fails, checks the name, the dates and the chain apart so as to collect every reason; then the
 * CertificateTrust singleton is consulted (pins, this run's acceptances, accept-any) before the
 * asker is called. Fingerprints are compared as text, so each stored or typed one passes through
 * NormalizeFingerprint to reach the exact form CertificateSha256 produces.
 */
#include "webdav/certificate_trust.h"

#include <arpa/inet.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "webdav/certificate_check.h"

namespace {

// True for dotted IPv4 text or IPv6 text without brackets; 16 bytes hold either address, and only
// the return codes are used.
bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Strips one enclosing pair of brackets and lower-cases ASCII letters only, e.g. "[FE80::1]"
// becomes "fe80::1" and "DAV.Example.org" becomes "dav.example.org"; other bytes pass unchanged.
std::string BareHost(const std::string& host) {
    std::string bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    for (char& c : bare) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return bare;
}

std::string NameText(const X509_NAME* name) {
    // The unique_ptr frees the BIO on every return path.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (bio == nullptr || name == nullptr) {
        return std::string();
    }
    // RFC 2253 escapes control characters, so the name stays one line; UTF-8
    // is kept as it is for the dialog.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so it is copied into the returned string before
    // the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// "?" when the time is absent or does not parse. ASN1_TIME_to_tm yields UTC fields, hence the
// fixed suffix; the 23 characters fit in 32.
std::string TimeText(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return "?";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

bool NameMatches(const std::string& host, X509* cert) {
    // An embedded NUL is refused because c_str() would cut the name short for the IP parser; an
    // empty name matches nothing.
    if (host.empty() || host.find('\0') != std::string::npos) {
        return false;
    }
    if (IsIpLiteral(host)) {
        return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
    }
    // A wildcard counts only as a whole left-most label: "*.example.org" matches
    // "dav.example.org", while "w*.example.org" matches nothing.
    return X509_check_host(cert, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                           nullptr) == 1;
}

// The fault of the chain alone, the name and the dates set aside (they are
// judged on their own, so that every reason that holds is shown).
unsigned ChainProblem(const std::string& host, X509* cert, STACK_OF(X509) * chain,
                      std::string* otherFault) {
    // Reruns the check with the name and date faults relaxed, so what remains is a fault of the
    // chain or of another kind.
    const std::uint32_t status =
        VerifyServerCertificate(host, cert, chain, kCertIgnoreWrongName | kCertIgnoreDateInvalid);
    if (status == 0) {
        return 0;
    }
    // kCertWrongPrincipal carries no OpenSSL code and is folded into X509_V_ERR_UNSPECIFIED, which
    // lands in default; any other status has its high bit cleared, e.g. kCertVerifyFailed |
    // X509_V_ERR_CERT_UNTRUSTED gives back X509_V_ERR_CERT_UNTRUSTED.
    const int error = status == kCertWrongPrincipal ? X509_V_ERR_UNSPECIFIED
                                                    : static_cast<int>(status & ~kCertVerifyFailed);
    // A leaf that is its own issuer is self-signed; the issuer cases below all mean no path to a
    // trusted root; anything else keeps OpenSSL's own description.
    switch (error) {
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return kCertSelfSigned;
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return kCertUnknownAuthority;
        default:
            *otherFault = X509_verify_cert_error_string(error);
            return kCertOtherFault;
    }
}

}  // namespace

// SHA-256 over the DER encoding: 32 bytes give 64 upper-case hex digits joined by 31 colons, 95
// characters. Empty for a null certificate or a failed digest.
std::string CertificateSha256(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (cert == nullptr || X509_digest(cert, EVP_sha256(), digest, &length) != 1) {
        return std::string();
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) {
            text += ':';
        }
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// Drops colons and spaces anywhere, upper-cases a-f and refuses any other character; exactly 64
// digits are then regrouped in pairs, e.g. "ab cd ..." becomes "AB:CD:...". Empty for anything
// else, so callers read empty as no fingerprint.
std::string NormalizeFingerprint(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ') {
            continue;
        }
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return std::string();
        }
        hex += c;
    }
    if (hex.size() != 64) {
        return std::string();
    }
    std::string result;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i > 0) {
            result += ':';
        }
        result += hex.substr(i, 2);
    }
    return result;
}

bool ReadServerCertificate(const std::string& host, int port, X509* cert, STACK_OF(X509) * chain,
                           ServerCertificateFacts* facts) {
    if (cert == nullptr) {
        return false;
    }
    // Filled in a local and moved out only at the end, so `facts` is left untouched when the
    // certificate is null.
    ServerCertificateFacts result;
    const std::string bare = BareHost(host);
    // The key uses the bare host: "Example.ORG" on 443 gives "example.org:443", and "[::1]" on
    // 8443 gives "[::1]:8443", the brackets put back because the address holds colons.
    result.key = (bare.find(':') != std::string::npos ? "[" + bare + "]" : bare) + ":" +
                 std::to_string(port);
    result.subject = NameText(X509_get_subject_name(cert));
    result.issuer = NameText(X509_get_issuer_name(cert));
    result.notBefore = TimeText(X509_get0_notBefore(cert));
    result.notAfter = TimeText(X509_get0_notAfter(cert));
    result.sha256 = CertificateSha256(cert);

    // The full check with no flags decides; the separate checks below run only when it fails, each
    // on its own, so an expired certificate issued to another name gets both kCertExpired and
    // kCertNameMismatch.
    if (VerifyServerCertificate(bare, cert, chain) != 0) {
        if (!NameMatches(bare, cert)) {
            result.problems |= kCertNameMismatch;
        }
        // X509_cmp_current_time is positive for a time after now and negative for one before now.
        if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0) {
            result.problems |= kCertNotYetValid;
        }
        if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0) {
            result.problems |= kCertExpired;
        }
        result.problems |= ChainProblem(bare, cert, chain, &result.otherFault);
        if (result.problems == 0) {
            // Refused as a whole yet faultless in every part: never taken
            // for good.
            result.problems = kCertOtherFault;
            result.otherFault = "verification failed";
        }
    }
    *facts = std::move(result);
    return true;
}

// Reasons come in the fixed order of the table, whatever order the bits were set in, and OpenSSL's
// own text always comes last; e.g. kCertExpired | kCertNameMismatch gives the expiry reason, "、",
// then the name reason.
std::string CertificateProblemText(const ServerCertificateFacts& facts) {
    struct Reason {
        unsigned bit;
        const char* text;
    };
    static const Reason kReasons[] = {
        {kCertSelfSigned, "自己署名の証明書です"},
        {kCertUnknownAuthority, "発行元の認証局が信頼されていません"},
        {kCertExpired, "有効期限が切れています"},
        {kCertNotYetValid, "まだ有効期間になっていません"},
        {kCertNameMismatch, "ホスト名が証明書と一致しません"},
    };
    std::string text;
    for (const Reason& reason : kReasons) {
        if ((facts.problems & reason.bit) != 0) {
            text += (text.empty() ? "" : "、") + std::string(reason.text);
        }
    }
    if ((facts.problems & kCertOtherFault) != 0) {
        text +=
            (text.empty() ? "" : "、") + std::string("証明書が無効です (") + facts.otherFault + ")";
    }
    return text;
}

std::string CertificateQuestionText(const ServerCertificateFacts& facts) {
    std::string text;
    // A non-empty pinnedSha256 means the server's certificate differs from the one pinned, so the
    // heading speaks of a changed certificate instead of a failed check, and the old fingerprint
    // is listed too.
    if (!facts.pinnedSha256.empty()) {
        text +=
            "このホストの証明書が変わりました。以前に「常に信頼する」とした証明書とは別の"
            "証明書です。\n心当たりがなければ、第三者がなりすましている可能性があります。\n\n";
    } else {
        text += "サーバ証明書を検証できませんでした。\n\n";
    }
    text += "ホスト: " + facts.key + "\n";
    text += "理由: " + CertificateProblemText(facts) + "\n";
    text += "サブジェクト: " + facts.subject + "\n";
    text += "発行者: " + facts.issuer + "\n";
    text += "有効期間: " + facts.notBefore + " から " + facts.notAfter + " まで\n";
    text += "SHA-256 フィンガープリント:\n" + facts.sha256 + "\n";
    if (!facts.pinnedSha256.empty()) {
        text += "以前の SHA-256 フィンガープリント:\n" + facts.pinnedSha256 + "\n";
    }
    text += "\nこのサーバに接続しますか？";
    return text;
}

// The first call creates the instance; a function-local static is initialised once even when
// threads race to it.
CertificateTrust& CertificateTrust::Instance() {
    // Never destroyed: a worker still finishing at exit finds it intact.
    static CertificateTrust* const trust = new CertificateTrust;
    return *trust;
}

// Replaces every pin at once and keeps the values as given; they are normalized only when read
// through PinnedFor.
void CertificateTrust::SetPins(const std::map<std::string, std::string>& pins) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pins = pins;
}

// Returns a copy taken under the lock, so the caller may use it while other threads change the
// pins.
std::map<std::string, std::string> CertificateTrust::Pins() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pins;
}

std::optional<std::string> CertificateTrust::PinnedFor(const std::string& key) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_pins.find(key);
    if (found == m_pins.end()) {
        return std::nullopt;
    }
    // A value spoilt in the file matches no certificate: the user is asked
    // again, is shown what the file holds, and the answer "always" replaces
    // it.
    const std::string normalized = NormalizeFingerprint(found->second);
    return normalized.empty() ? found->second : normalized;
}

void CertificateTrust::Pin(const std::string& key, const std::string& fingerprint) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Stored normalized; a value that is no fingerprint is stored as an empty string.
    m_pins[key] = NormalizeFingerprint(fingerprint);
}

void CertificateTrust::AcceptForThisRun(const std::string& key, const std::string& fingerprint) {
    std::lock_guard<std::mutex> guard(m_lock);
    // One fingerprint per key: accepting another certificate for the same host:port replaces the
    // earlier one.
    m_thisRun[key] = NormalizeFingerprint(fingerprint);
}

bool CertificateTrust::IsAcceptedForThisRun(const std::string& key,
                                            const std::string& fingerprint) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_thisRun.find(key);
    // An empty stored value never matches, so two fingerprints that both fail to normalize are not
    // taken as equal.
    return found != m_thisRun.end() && !found->second.empty() &&
           found->second == NormalizeFingerprint(fingerprint);
}

void CertificateTrust::SetAcceptAny(bool acceptAny) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_acceptAny = acceptAny;
}

bool CertificateTrust::AcceptsAny() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_acceptAny;
}

void CertificateTrust::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pins.clear();
    m_thisRun.clear();
    m_acceptAny = false;
}

bool DecideServerCertificate(const std::string& host, int port, X509* cert, STACK_OF(X509) * chain,
                             const CertificateAsker& ask) {
    ServerCertificateFacts facts;
    if (!ReadServerCertificate(host, port, cert, chain, &facts)) {
        return false;
    }
    // A verified certificate is noted as passed, which lets the warning be written again the next
    // time this host:port is accepted without verifying.
    if (facts.problems == 0) {
        NoteCertificateVerdict(facts.key, true);
        return true;
    }
    CertificateTrust& trust = CertificateTrust::Instance();
    const std::optional<std::string> pinned = trust.PinnedFor(facts.key);
    // A matching pin is taken without noting a verdict, so the user's own trust writes no warning
    // line.
    if (pinned.has_value() && *pinned == facts.sha256) {
        return true;
    }
    // Accept-any and this run's acceptance both note a failed verdict, so the log carries the
    // warning.
    if (trust.AcceptsAny() || trust.IsAcceptedForThisRun(facts.key, facts.sha256)) {
        NoteCertificateVerdict(facts.key, false);
        return true;
    }
    if (pinned.has_value()) {
        // Any pin reaching here differs from this certificate; an empty stored value is shown as a
        // visible placeholder so the question still takes its changed-certificate form.
        facts.pinnedSha256 = pinned->empty() ? std::string("(空)") : *pinned;
    }
    // Without an asker the certificate is refused.
    const CertificateAnswer answer = ask ? ask(facts) : CertificateAnswer::Cancel;
    switch (answer) {
        case CertificateAnswer::ConnectOnce:
            trust.AcceptForThisRun(facts.key, facts.sha256);
            NoteCertificateVerdict(facts.key, false);
            return true;
        // Like a matching pin, pinning now notes no verdict.
        case CertificateAnswer::AlwaysTrust:
            trust.Pin(facts.key, facts.sha256);
            return true;
        case CertificateAnswer::Cancel:
        // default also catches values outside the enumeration, which are refused.
        default:
            return false;
    }
}
