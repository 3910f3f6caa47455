/*
 * Builds P-256 keys and X509 v3 certificates in memory for tests, either self-signed or signed by
 * a given issuer, and writes them out as PEM text. MakeCertificate fills in the validity period,
 * subject, issuer name and extensions from a CertificateSpec, then signs with SHA-256.
 * AddExtension and FromBio are helpers shared by it and by the PEM writers.
 */
#include "support/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>

namespace testsupport {
namespace {

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // The issuer set in the context lets the extensions refer to the signer; for a self-signed
    // certificate the issuer and the subject are the same X509.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    // The certificate keeps its own copy of the extension, so the local one is freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    return true;
}

std::string FromBio(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // A BIO that is empty or failed yields an empty string; the BIO is freed here, so callers hand
    // over ownership of it.
    std::string text = length > 0 ? std::string(data, static_cast<std::size_t>(length)) : "";
    BIO_free(bio);
    return text;
}

}  // namespace

std::string MadeCertificate::CertificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert.get());
    return FromBio(bio);
}

std::string MadeCertificate::KeyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return FromBio(bio);
}

MadeCertificate MakeCertificate(const CertificateSpec& spec, const MadeCertificate* issuer) {
    // Static and atomic, so every certificate made in the process gets its own serial number, even
    // when several threads make them; the first is 1.
    static std::atomic<long> serial{1};
    MadeCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.cert.reset(X509_new());
    X509* cert = made.cert.get();
    if (made.key == nullptr || cert == nullptr) {
        return MadeCertificate{};
    }
    // The version value 2 means X509 v3, the version that carries extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Days are converted to seconds relative to now: the defaults -1 and 30 give a window from one
    // day ago to thirty days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), spec.notBeforeDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), spec.notAfterDays * 86400);
    X509_set_pubkey(cert, made.key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(spec.commonName), -1, -1, 0);
    // With no issuer, the certificate is its own issuer: it names its own subject as issuer and is
    // signed with its own key further down.
    X509* issuerCert = issuer != nullptr ? issuer->cert.get() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    bool ok;
    if (spec.ca) {
        ok = AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = AddExtension(cert, issuerCert, NID_basic_constraints, "CA:FALSE") &&
             AddExtension(cert, issuerCert, NID_ext_key_usage, spec.extendedKeyUsage) &&
             AddExtension(cert, issuerCert, NID_subject_alt_name, spec.subjectAltName);
    }
    EVP_PKEY* signer = issuer != nullptr ? issuer->key.get() : made.key.get();
    // If any extension or the signature fails, the result is an empty pair instead of a half-made
    // certificate.
    if (!ok || X509_sign(cert, signer, EVP_sha256()) <= 0) {
        return MadeCertificate{};
    }
    return made;
}

}  // namespace testsupport
