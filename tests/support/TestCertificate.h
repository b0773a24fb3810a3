#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace FerroxTest
{

/** A key and a self-signed certificate for 127.0.0.1, made in memory. */
struct SelfSignedCertificate
{
    SelfSignedCertificate() = default;
    SelfSignedCertificate (const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator= (const SelfSignedCertificate&) = delete;
    SelfSignedCertificate (SelfSignedCertificate&& other) noexcept;
    ~SelfSignedCertificate();

    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

SelfSignedCertificate makeSelfSignedCertificate();

} // namespace FerroxTest
