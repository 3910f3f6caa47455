#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace testsupport {

// A certificate with its key, made in memory for the tests.
struct MadeCertificate {
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, &X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};

    std::string CertificatePem() const;
    std::string KeyPem() const;
};

struct CertificateSpec {
    const char* commonName = "127.0.0.1";
    bool ca = false;
    long notBeforeDays = -1;
    long notAfterDays = 30;
    const char* extendedKeyUsage = "serverAuth";
    const char* subjectAltName = "IP:127.0.0.1,DNS:localhost";
};

// Signed by `issuer`, or by itself when that is null. Null members when
// OpenSSL refuses a part of it.
MadeCertificate MakeCertificate(const CertificateSpec& spec, const MadeCertificate* issuer);

}  // namespace testsupport
