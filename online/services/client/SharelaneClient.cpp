#include "online/services/client/SharelaneClient.h"

#include "online/services/client/ServiceJson.h"

#include <juce_audio_processors/juce_audio_processors.h>

const char* const SharelaneClient::connectionFailureMessage
    = "An error has occurred while trying to connect to the Varro Exchange Server.\n"
      "Please check your internet connection and try again.";
const char* const SharelaneClient::serverErrorMessage = "Unexpected server error. Please try again later.";
const char* const SharelaneClient::unexpectedResponseMessage = "Unexpected response from server";
const char* const SharelaneClient::invalidResponseMessage = "Invalid response";

const std::array<const char*, SharelaneClient::numEndpoints>& SharelaneClient::getEndpointPaths()
{
    static const std::array<const char*, numEndpoints> paths { "/v1/register", "/v1/login", "/v1/login_v2",
        "/v1/presets", "/v1/presets/multiple", "/v1/presets/folders", "/v1/presets/folders_one_shot",
        "/v1/actions/download", "/v1/actions/like", "/v1/actions/bookmark", "/v1/user_actions/follow", "/v1/user_info",
        "/v1/user_following/followers", "/v1/user_following/followees", "/v1/lumivex_jobs", "/v1/usage_reports",
        "/v1/search_user", "/v1/user_announcements", "/v1/user_config_sync", "/v1/downloadable_packs", "/v1/magic_link",
        "/v1/product_data_broadcast" };
    return paths;
}

SharelaneClient::Settings::Settings (const juce::String& productTypeIdToUse, const juce::String& apiBaseAddress,
    const juce::String& productNameToUse, const juce::String& productVersionToUse,
    const juce::String& presetApiVersionToUse, const juce::File& sessionFile, const juce::File& databaseFile,
    const juce::File& imageCacheFolder)
    : productTypeId (productTypeIdToUse)
    , productName (productNameToUse)
    , productVersion (productVersionToUse)
    , presetApiVersion (presetApiVersionToUse)
    , sessionFilePath (sessionFile.getFullPathName())
    , databaseFilePath (databaseFile.getFullPathName())
    , imageCacheFolderPath (imageCacheFolder.getFullPathName())
{
    for (size_t i = 0; i < endpointUrls.size(); ++i)
        endpointUrls[i] = apiBaseAddress + getEndpointPaths()[i];

    const auto wrapper
        = juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::jucePlugInClientCurrentWrapperType);
    systemInformation = juce::String (wrapper) + "||" + juce::SystemStats::getOperatingSystemName() + "||"
        + juce::PluginHostType().getHostDescription();
}

SharelaneClient::SharelaneClient (const Settings& settingsToUse)
    : settings (settingsToUse)
    , productHeaders ("Varro-Product-Name: " + settings.productName + "\nVarro-Product-Version: "
          + settings.productVersion + "\nVarro-Preset-API-Version: " + settings.presetApiVersion
          + "\nVarro-System-Information: " + settings.systemInformation)
{
}

juce::String SharelaneClient::buildRequestHeaders (
    const juce::String& productHeaders, const juce::URL& url, const juce::String& token, bool withJsonContentType)
{
    const auto port = url.getPort();
    // A token that could end its header line is not sent.
    const auto bearer = isPermittedHeaderValue (token) ? token : juce::String();
    auto headers = productHeaders + "\nauthorization: Bearer " + bearer + "\norigin: " + url.getScheme() + "://"
        + url.getDomain() + (port != 0 ? ":" + juce::String (port) : juce::String());
    if (withJsonContentType)
        headers << "\nContent-Type: application/json";
    return headers;
}

juce::Result SharelaneClient::performRequest (const juce::URL& url, const juce::URL::InputStreamOptions& options,
    juce::var* jsonOut, SharelaneSession& session) const
{
    int localStatus = 0;
    int* status = options.getStatusCode() != nullptr ? options.getStatusCode() : &localStatus;
    juce::var localJson;
    juce::var& json = jsonOut != nullptr ? *jsonOut : localJson;

    const bool inBody = options.getParameterHandling() == juce::URL::ParameterHandling::inPostData;
    const ServiceRequest request { url, inBody, options.getHttpRequestCmd(),
        buildRequestHeaders (productHeaders, url, session.getToken(), !inBody), settings.connectionTimeoutMs,
        cancellation };

    const auto answer = sendServiceRequest (request);
    *status = answer.status;
    if (answer.tooLarge || answer.malformed)
        return juce::Result::fail (unexpectedResponseMessage);
    if (!answer.received)
        return juce::Result::fail (connectionFailureMessage);

    const bool parsed = ServiceJson::parseBody (answer.body, json);
    if (answer.status >= 200 && answer.status <= 299)
        return juce::Result::ok();
    if (answer.status == 500)
        return juce::Result::fail (serverErrorMessage);
    if (answer.status == 401)
        session.clear();
    if (parsed && json.isObject())
        if (const auto detail = json.getProperty ("detail", {}).toString(); detail.isNotEmpty())
            return juce::Result::fail (detail);
    return juce::Result::fail (unexpectedResponseMessage);
}

//==============================================================================
namespace
{
const char* const loginFailedMessage = "Login failed";
const char* const unexpectedErrorMessage = "Unexpected error occurred.";
const char* const badAuthorizationMessage = "Couldn't parse authorization header.";

/** Takes the session token from a 201 answer; false when its header is
    missing or does not begin with "Bearer ". */
bool takeSessionToken (const ServiceAnswer& answer, SharelaneClient::LoginResponse& response)
{
    if (!answer.headers.getAllKeys().contains ("authorization", true))
        return false;
    const auto value = answer.headers["authorization"];
    if (!value.startsWith ("Bearer ") || !isPermittedHeaderValue (value))
        return false;
    response.token = value.substring (7);
    return true;
}

/** The server's message of a refused registration. */
juce::Result serverMessage (bool parsed, const juce::var& json)
{
    if (parsed && json.isObject())
        if (const auto detail = json.getProperty ("detail", {}).toString(); detail.isNotEmpty())
            return juce::Result::fail (detail);
    return juce::Result::fail (SharelaneClient::unexpectedResponseMessage);
}
} // namespace

juce::Result SharelaneClient::signIn (
    SignInKind kind, const juce::URL& url, const juce::String& token, LoginResponse& response) const
{
    // Without POST data the sign-ins still go out as POST, with an empty body.
    const auto answer = sendServiceRequest ({ url, url.getPostDataAsMemoryBlock().isEmpty(), {},
        buildRequestHeaders (productHeaders, url, token, false), settings.connectionTimeoutMs, cancellation });

    response.statusCode = answer.status;
    if (answer.tooLarge || answer.malformed)
        return juce::Result::fail (unexpectedResponseMessage);
    if (!answer.received)
        return juce::Result::fail (connectionFailureMessage);

    juce::var json;
    const bool parsed = ServiceJson::parseBody (answer.body, json);
    if (answer.status == 201)
    {
        if (!takeSessionToken (answer, response))
            return juce::Result::fail (badAuthorizationMessage);
        if (const auto* object = json.getDynamicObject())
        {
            response.username = object->getProperty ("username").toString();
            if (kind == SignInKind::withAccessToken)
                response.anon = object->hasProperty ("anon") ? (bool) object->getProperty ("anon") : true;
        }
        return juce::Result::ok();
    }
    if (kind == SignInKind::registration)
        return answer.status == 500 ? juce::Result::fail (serverErrorMessage) : serverMessage (parsed, json);
    if (answer.status == 401)
        return juce::Result::fail (loginFailedMessage);
    if (answer.status == 404 && kind == SignInKind::interactive)
        return juce::Result::fail ("Please register user");
    return juce::Result::fail (unexpectedErrorMessage);
}

juce::Result SharelaneClient::login (const juce::String& accessToken, LoginResponse& response) const
{
    return signIn (SignInKind::interactive, endpoint (loginEndpoint), accessToken, response);
}

juce::Result SharelaneClient::loginWithAccessToken (const juce::String& accessToken, LoginResponse& response) const
{
    return signIn (SignInKind::withAccessToken, endpoint (loginV2Endpoint), accessToken, response);
}

juce::Result SharelaneClient::registerUser (const RegisterRequest& request, LoginResponse& response) const
{
    auto body = juce::var (new juce::DynamicObject());
    body.getDynamicObject()->setProperty ("username", request.username);
    const auto url = endpoint (registerEndpoint).withPOSTData (ServiceJson::write (body));
    return signIn (SignInKind::registration, url, request.accessToken, response);
}
