#pragma once

#include "framework/transport/ServiceTransport.h"

#include <juce_core/juce_core.h>
#include <memory>

/** The account service's client: signs a user in with e-mail and password,
    and confirms a new device with the code the service e-mailed. */
class AccountServiceClient
{
public:
    struct AuthenticateRequest
    {
        juce::String email;
        juce::String password;
        /** True when stored credentials are tried again. */
        bool remember = false;
    };

    struct AuthenticateResponse
    {
        /** Not empty when the service refused the sign-in. */
        juce::String error;
        juce::String errorMessage;
        juce::String accessToken;
        bool verified = false;
        /** The pending verification a sign-in of an unverified account opens. */
        juce::String verificationId;
    };

    struct VerifyRequest
    {
        juce::String verificationId;
        juce::String code;
        juce::String accessToken;
    };

    struct VerifyResponse
    {
        juce::String error;
        juce::String errorMessage;
        bool verified = false;
        /** After a refusal: whether the verification may still be answered. */
        bool pending = false;
    };

    /** What a sign-in answers when the build names no account service. */
    static const char* const notAvailableMessage;

    virtual ~AccountServiceClient() = default;

    /** False when there is no service to send to (no address): the account
        then sends nothing. */
    virtual bool isConfigured() const { return true; }

    /** Failure (with a message to show) when the exchange itself failed; the
        service's verdict otherwise, in the response. */
    virtual juce::Result authenticate (const AuthenticateRequest& request, AuthenticateResponse& response) = 0;
    virtual juce::Result submitVerificationCode (const VerifyRequest& request, VerifyResponse& response) = 0;

    /** Ends running requests and fails later ones (for shutdown). */
    virtual void cancelRequests() { }
};

/** Our account service protocol over HTTPS (docs/account-service.md). */
class HttpAccountServiceClient : public AccountServiceClient
{
public:
    explicit HttpAccountServiceClient (const juce::String& baseAddress, int timeoutMs = 10000);

    /** An address of white space only counts as none. */
    bool isConfigured() const override { return baseAddress.trim().isNotEmpty(); }
    juce::Result authenticate (const AuthenticateRequest& request, AuthenticateResponse& response) override;
    juce::Result submitVerificationCode (const VerifyRequest& request, VerifyResponse& response) override;
    void cancelRequests() override { cancellation->cancelAll(); }

private:
    ServiceAnswer post (const juce::String& path, const juce::var& body, const juce::String& token) const;

    juce::String baseAddress;
    int timeoutMs;
    std::shared_ptr<RequestCancellation> cancellation = std::make_shared<RequestCancellation>();
};
