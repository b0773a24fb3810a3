#include "online/services/account/AccountServiceClient.h"

#include "online/services/client/ServiceJson.h"
#include "online/services/client/SharelaneClient.h"

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

/** The common failures: no answer, an answer too large, a server error. */
bool exchangeFailed (const ServiceAnswer& answer, juce::Result& failure)
{
    if (answer.tooLarge || answer.malformed)
        failure = juce::Result::fail (SharelaneClient::unexpectedResponseMessage);
    else if (!answer.received)
        failure = juce::Result::fail (SharelaneClient::connectionFailureMessage);
    else if (answer.status >= 500)
        failure = juce::Result::fail (SharelaneClient::serverErrorMessage);
    else
        return false;
    return true;
}

/** A refusal: a 4xx answer whose object names an error. */
bool readRefusal (const ServiceAnswer& answer, const juce::var& json, juce::String& error, juce::String& message)
{
    if (answer.status < 400 || answer.status > 499 || !json.isObject() || !json["error"].isString()
        || json["error"].toString().isEmpty())
        return false;
    error = json["error"].toString();
    message = json["error_message"].toString();
    return true;
}
} // namespace

const char* const AccountServiceClient::notAvailableMessage = "Signing in is not available in this build.";

HttpAccountServiceClient::HttpAccountServiceClient (const juce::String& address, int timeout)
    : baseAddress (address), timeoutMs (timeout)
{
}

ServiceAnswer HttpAccountServiceClient::post (
    const juce::String& path, const juce::var& body, const juce::String& token) const
{
    auto headers = juce::String ("Content-Type: application/json");
    if (token.isNotEmpty() && isPermittedHeaderValue (token))
        headers << "\nauthorization: Bearer " << token;
    return sendServiceRequest ({ juce::URL (baseAddress + path).withPOSTData (ServiceJson::write (body, true)), false,
        {}, headers, timeoutMs, cancellation });
}

juce::Result HttpAccountServiceClient::authenticate (const AuthenticateRequest& request, AuthenticateResponse& response)
{
    const auto answer = post ("/v1/authenticate",
        object ({ { "email", request.email }, { "password", request.password }, { "remember", request.remember } }),
        {});
    juce::Result failure = juce::Result::ok();
    if (exchangeFailed (answer, failure))
        return failure;

    juce::var json;
    ServiceJson::parseBody (answer.body, json);
    if (readRefusal (answer, json, response.error, response.errorMessage))
        return juce::Result::ok();
    const auto token = json["access_token"];
    const auto verified = json["verified"];
    // The token goes into request headers: a control character in it would
    // start a header line of its own.
    if (answer.status != 200 || !token.isString() || token.toString().isEmpty()
        || !isPermittedHeaderValue (token.toString()) || !verified.isBool())
        return juce::Result::fail (SharelaneClient::unexpectedResponseMessage);
    response.accessToken = token.toString();
    response.verified = (bool) verified;
    response.verificationId = json["verification_id"].isString() ? json["verification_id"].toString() : juce::String();
    return juce::Result::ok();
}

juce::Result HttpAccountServiceClient::submitVerificationCode (const VerifyRequest& request, VerifyResponse& response)
{
    const auto answer = post ("/v1/verify",
        object ({ { "verification_id", request.verificationId }, { "code", request.code } }), request.accessToken);
    juce::Result failure = juce::Result::ok();
    if (exchangeFailed (answer, failure))
        return failure;

    juce::var json;
    ServiceJson::parseBody (answer.body, json);
    if (readRefusal (answer, json, response.error, response.errorMessage))
    {
        response.pending = (bool) json["pending"];
        return juce::Result::ok();
    }
    if (answer.status != 200 || !json["verified"].isBool())
        return juce::Result::fail (SharelaneClient::unexpectedResponseMessage);
    response.verified = (bool) json["verified"];
    return juce::Result::ok();
}
