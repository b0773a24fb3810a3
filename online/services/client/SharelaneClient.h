#pragma once

#include "online/services/storage/ConfigNamespace.h"
#include "framework/transport/ServiceTransport.h"
#include "online/services/client/SharelanePreset.h"
#include "online/services/client/SharelaneSession.h"

#include <array>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** One user's profile on the sharing service. */
struct SharelaneUserInfo
{
    std::string name;
    std::string user_type;
    std::int32_t user_checkmark = 0;
    std::int32_t num_followers = 0;
    std::int32_t num_followees = 0;
    std::string image;
    std::string bio;
    std::string image_url;
    std::optional<bool> is_following;
};

/** One announcement of the sharing service. */
struct UserAnnouncement
{
    std::string id;
    std::string title;
    std::string description;
    std::string release_date;
    std::string image;
    std::string image_url;
    std::int32_t notification_type = 0;
    bool seen = false;
    std::optional<SharelanePreset> preset;
    std::optional<std::int32_t> version;
    std::optional<nlohmann::json> entity_metadata;
    std::optional<std::string> filename_in_bucket;
};

/** The wire names of the announcement types and their codes
    ("lumivex_pack" 0, "downloadable_pack" 1), matched byte for byte. */
const std::unordered_map<std::string, std::int32_t>& notificationTypeByName();

/** One downloadable pack of this product. */
struct DownloadablePack
{
    std::string id;
    std::string title;
    std::string description;
    std::string image;
    std::string image_url;
    std::string release_date;
    std::int32_t version = 0;
    nlohmann::json entity_metadata;
    std::string filename_in_bucket;
};

/** One namespace of the product data broadcast. */
struct ProductDataNamespace
{
    std::string namespace_name;
    nlohmann::json value;
    std::int64_t last_modified = 0;
    std::int32_t expire_in_seconds = 0;
};

/** The client of the sharing service's web API. It holds only values fixed
    at construction, so several threads may run requests on one client at
    once. Every request blocks its thread until the answer has been read or
    the exchange has failed, and may not run on the message thread or an
    audio thread. */
class SharelaneClient
{
public:
    static constexpr int numEndpoints = 22;

    /** Positions in Settings::endpointUrls. */
    enum Endpoint
    {
        registerEndpoint = 0,
        loginEndpoint,
        loginV2Endpoint,
        presetsEndpoint,
        presetsMultipleEndpoint,
        presetFoldersEndpoint,
        presetFoldersOneShotEndpoint,
        downloadActionEndpoint,
        likeActionEndpoint,
        bookmarkActionEndpoint,
        followActionEndpoint,
        userInfoEndpoint,
        followersEndpoint,
        followeesEndpoint,
        lumivexJobsEndpoint,
        usageReportsEndpoint,
        searchUserEndpoint,
        userAnnouncementsEndpoint,
        userConfigSyncEndpoint,
        downloadablePacksEndpoint,
        magicLinkEndpoint,
        productDataBroadcastEndpoint
    };

    /** The endpoint paths, in endpoint order. */
    static const std::array<const char*, numEndpoints>& getEndpointPaths();

    /** The client's configuration: a plain value, never changed after
        construction. */
    struct Settings
    {
        Settings (const juce::String& productTypeId, const juce::String& apiBaseAddress,
            const juce::String& productName, const juce::String& productVersion, const juce::String& presetApiVersion,
            const juce::File& sessionFile, const juce::File& databaseFile, const juce::File& imageCacheFolder);

        juce::String productTypeId;
        /** The base address followed by each endpoint path, without a
            separator added or removed. */
        std::array<juce::String, numEndpoints> endpointUrls;
        juce::String productName;
        juce::String productVersion;
        juce::String presetApiVersion;
        /** Plug-in format, "||", operating system, "||", host. */
        juce::String systemInformation;
        juce::String sessionFilePath;
        juce::String databaseFilePath;
        juce::String imageCacheFolderPath;
        std::int32_t connectionTimeoutMs = 10000;
    };

    //==========================================================================
    struct LoginResponse
    {
        std::int32_t statusCode = 0;
        juce::String token;
        juce::String username;
        bool anon = false;
    };

    struct RegisterRequest
    {
        juce::String accessToken;
        juce::String username;
    };

    struct UsageReportEntry
    {
        juce::String pack_name;
        std::int32_t total_usec = 0;
        std::int64_t initial_tstamp = 0;
        std::int64_t last_call_tstamp = 0;
    };

    struct PopularPacksResponse
    {
        std::int32_t statusCode = 0;
        nlohmann::json packs;
    };

    struct PostPresetRequest
    {
        juce::String entity_type;
        juce::String name;
        juce::var entity_metadata;
        juce::MemoryBlock file_data;
        juce::String file_name;
        juce::String preset_folder_id;
        std::optional<bool> hidden;
        std::optional<std::string> impersonate_user_id;
    };

    struct FolderPresetEntry
    {
        juce::String entity_type;
        juce::String name;
        juce::var entity_metadata;
        juce::MemoryBlock file_data;
        juce::String file_name;
    };

    struct PostPresetFolderRequest
    {
        juce::String name;
        juce::var entity_metadata;
        juce::Array<FolderPresetEntry> presets;
        std::optional<bool> hidden;
        std::optional<std::string> impersonate_user_id;
    };

    struct UserInfoResponse
    {
        SharelaneUserInfo userInfo;
        std::int32_t statusCode = 0;
    };

    struct ProfileUpdateRequest
    {
        std::optional<juce::String> bio;
        std::optional<juce::MemoryBlock> profile_pic;
    };

    struct UserAnnouncementsResponse
    {
        std::int32_t statusCode = 0;
        std::vector<UserAnnouncement> announcements;
    };

    struct SeenNotification
    {
        std::string id;
        std::int32_t notification_type = 0;
    };

    struct DownloadablePacksResponse
    {
        std::int32_t statusCode = 0;
        std::vector<DownloadablePack> packs;
    };

    struct ProductDataResponse
    {
        std::int32_t statusCode = 0;
        ProductDataNamespace data;
    };

    struct ConfigSyncResponse
    {
        std::int32_t statusCode = 0;
        juce::Array<ConfigNamespace> namespaces;
    };

    //==========================================================================
    /** The message of a request that got no answer. */
    static const char* const connectionFailureMessage;
    static const char* const serverErrorMessage;
    static const char* const unexpectedResponseMessage;
    static const char* const invalidResponseMessage;

    explicit SharelaneClient (const Settings& settings);

    const Settings& getSettings() const noexcept { return settings; }
    const juce::String& getProductHeaders() const noexcept { return productHeaders; }

    /** Ends the requests running on this client and fails later ones at once
        with the connection message (for shutdown). */
    void cancelRequests() const { cancellation->cancelAll(); }

    static juce::String buildRequestHeaders (
        const juce::String& productHeaders, const juce::URL& url, const juce::String& token, bool withJsonContentType);

    /** Sends a prepared request with the session's token, reads and parses
        the answer and classifies its status: 2xx success, 500 the server
        error text, any other the answer's "detail" text or the unexpected
        response text (a 401 empties the session first); no answer gives the
        connection message, an answer over the size cap the unexpected
        response text. */
    juce::Result performRequest (const juce::URL& url, const juce::URL::InputStreamOptions& options, juce::var* jsonOut,
        SharelaneSession& session) const;

    juce::Result login (const juce::String& accessToken, LoginResponse& response) const;
    juce::Result loginWithAccessToken (const juce::String& accessToken, LoginResponse& response) const;
    juce::Result registerUser (const RegisterRequest& request, LoginResponse& response) const;

    juce::Result postUsageReport (const juce::Array<UsageReportEntry>& entries, std::int32_t* statusCode) const;
    juce::Result getPopularPacks (PopularPacksResponse& response) const;

    juce::Result uploadPreset (const PostPresetRequest& request, std::int32_t* statusCode) const;
    juce::Result overwritePreset (const PostPresetRequest& request, std::int32_t* statusCode) const;
    juce::Result uploadPresetFolder (const PostPresetFolderRequest& request, std::int32_t* statusCode) const;

    juce::Result getUserInfo (UserInfoResponse& response) const;
    juce::Result uploadProfilePicture (const ProfileUpdateRequest& request, std::int32_t* statusCode) const;

    juce::Result getUserAnnouncements (UserAnnouncementsResponse& response) const;
    juce::Result markNotificationsSeen (const std::vector<SeenNotification>& entries, std::int32_t* statusCode) const;

    juce::Result getDownloadablePacks (DownloadablePacksResponse& response) const;
    juce::Result getProductDataBroadcast (const std::string& namespaceName, ProductDataResponse& response) const;
    juce::Result getAssistantBroadcastData (ProductDataResponse& response) const;

    juce::Result syncConfigNamespaces (
        const juce::Array<ConfigNamespace>& namespaces, ConfigSyncResponse& response) const;

private:
    enum class SignInKind
    {
        interactive,
        withAccessToken,
        registration
    };

    /** A sign-in or a registration: the exchange and its statuses; no
        session is touched. */
    juce::Result signIn (
        SignInKind kind, const juce::URL& url, const juce::String& token, LoginResponse& response) const;
    /** performRequest for an answer that must be a JSON array. */
    juce::Result fetchArray (const juce::URL& url, const juce::URL::InputStreamOptions& options, juce::var& json) const;
    juce::Result sendPresetForm (const PostPresetRequest& request, const char* command, std::int32_t* statusCode) const;
    juce::URL endpoint (Endpoint e) const { return juce::URL (settings.endpointUrls[(size_t) e]); }

    Settings settings;
    juce::String productHeaders;
    std::shared_ptr<RequestCancellation> cancellation = std::make_shared<RequestCancellation>();
};
