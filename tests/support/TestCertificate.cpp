/*
 * Builds a short-lived P-256 certificate for the loopback address, signed with its own key. The
 * struct owns both OpenSSL objects, and moving it hands them over.
 */
#include "tests/support/TestCertificate.h"

#include <openssl/x509v3.h>
#include <stdexcept>
#include <utility>

namespace FerroxTest
{

// The source keeps null pointers, which the free functions accept, so each object is freed once.
SelfSignedCertificate::SelfSignedCertificate (SelfSignedCertificate&& other) noexcept
    : certificate (std::exchange (other.certificate, nullptr)), key (std::exchange (other.key, nullptr))
{
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    X509_free (certificate);
    EVP_PKEY_free (key);
}

SelfSignedCertificate makeSelfSignedCertificate()
{
    SelfSignedCertificate made;
    made.key = EVP_EC_gen ("P-256");
    made.certificate = X509_new();
    if (made.key == nullptr || made.certificate == nullptr)
        throw std::runtime_error ("cannot make a test certificate");

    auto* x = made.certificate;
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version (x, 2);
    ASN1_INTEGER_set (X509_get_serialNumber (x), 1);
    // Valid from an hour ago until a day ahead.
    X509_gmtime_adj (X509_getm_notBefore (x), -3600);
    X509_gmtime_adj (X509_getm_notAfter (x), 86400);
    X509_set_pubkey (x, made.key);
    auto* name = X509_get_subject_name (x);
    X509_NAME_add_entry_by_txt (
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name (x, name);

    X509V3_CTX context;
    X509V3_set_ctx_nodb (&context);
    X509V3_set_ctx (&context, x, x, nullptr, nullptr, 0);
    if (auto* san = X509V3_EXT_conf_nid (nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"))
    {
        // X509_add_ext stores a copy, so san is still ours to free.
        X509_add_ext (x, san, -1);
        X509_EXTENSION_free (san);
    }
    // Signing comes last because the signature covers all the fields set above.
    if (X509_sign (x, made.key, EVP_sha256()) == 0)
        throw std::runtime_error ("cannot sign a test certificate");
    return made;
}

} // namespace FerroxTest
