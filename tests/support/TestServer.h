#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FerroxTest
{

/** A stand-in for the maker's web services on 127.0.0.1, on a free port,
    for tests in-process (this class) and for process tests (the program
    ferrox_test_server, which runs one and takes its orders over HTTP under
    "/_test/", see TestServerMain.cpp).

    It serves every endpoint of the sharing service below getBaseAddress()
    (sign-in, registration, presets and folders, user info, usage reports,
    popular packs, announcements, configuration sync, downloadable packs,
    product data; the other endpoints answer 404) and the account service
    below getAccountServiceAddress() (the protocol of docs/account-service.md).
    Tokens are unsigned JSON Web Tokens with a string "sub" and an integer
    "exp". Every request is recorded, with its headers, raw body and form
    parts in order; answers can be scripted per path (status, body, delay,
    malformed, oversized, dropped); uploads are kept. Thread-safe. */
class TestServer
{
public:
    struct Options
    {
        /** Serves https with a self-signed certificate, which clients must
            refuse. */
        bool tls = false;
    };

    TestServer();
    explicit TestServer (Options options);
    ~TestServer();

    TestServer (const TestServer&) = delete;
    TestServer& operator= (const TestServer&) = delete;

    int getPort() const noexcept { return port; }
    /** false: the port refuses connections, as a server that is down;
        true: serves again on the same port, with everything it held. */
    void setListening (bool listening);

    /** "http://127.0.0.1:<port>" ("https" with tls): the sharing service. */
    std::string getBaseAddress() const;
    /** getBaseAddress() + "/account": the account service. */
    std::string getAccountServiceAddress() const;

    //==========================================================================
    /** An account of the account service. Signing in to an unverified one
        opens a verification answered by the code; three wrong codes end it. */
    void addAccount (const std::string& email, const std::string& password, bool verified = true,
        const std::string& code = "123456");
    bool isAccountVerified (const std::string& email) const;
    /** The sharing service's user of an account. Without one, /v1/login
        answers 404 and /v1/login_v2 signs in anonymously; /v1/register makes
        one. */
    void addSharingUser (const std::string& email, const std::string& userName);

    /** Lifetimes of the tokens issued from now on (default one hour each). */
    void setAccessTokenLifetime (std::chrono::seconds lifetime);
    void setSessionTokenLifetime (std::chrono::seconds lifetime);
    /** The clock tokens are stamped with, in ms since 1970 (default: the
        system clock). */
    void setClock (std::function<std::int64_t()> nowMs);
    /** Every session token issued so far is refused from now on (401). */
    void revokeSessionTokens();

    /** An unsigned JSON Web Token: header, the payload {"exp", "sub"} and a
        signature, each base64url without padding. */
    static std::string makeToken (const std::string& sub, std::int64_t expSeconds);

    //==========================================================================
    struct Answer
    {
        enum class Kind
        {
            normal,
            /** The body is cut-off JSON. */
            malformed,
            /** A body of oversizedBytes, streamed. */
            oversized,
            /** Status and headers, then the connection closes mid-body. */
            dropped
        };

        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers {};
        std::string contentType = "application/json";
        int delayMs = 0;
        Kind kind = Kind::normal;
        std::size_t oversizedBytes = 16 * 1024 * 1024;
    };

    /** The next requests (times of them; negative: until cleared) with the
        method ("" for any) to the path ("*" for any) get this answer instead
        of the service's. The latest script of a path wins. */
    void script (const std::string& method, const std::string& path, Answer answer, int times = -1);
    void clearScripts();

    //==========================================================================
    struct Part
    {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
        /** A file part of a multipart form (not a plain field). */
        bool isFile = false;
    };

    struct Request
    {
        std::string method;
        std::string path;
        /** Raw, without "?". */
        std::string query;
        /** Decoded, in order. */
        std::vector<std::pair<std::string, std::string>> queryParameters;
        /** Names in lower case, in the order httplib keeps them. */
        std::vector<std::pair<std::string, std::string>> headers;
        /** Raw; empty for a multipart form, whose parts are below. */
        std::string body;
        /** A multipart form's parts, or a URL-encoded form's fields, in order. */
        std::vector<Part> parts;

        /** The header's first value; empty when absent. */
        std::string header (const std::string& name) const;
        bool hasHeader (const std::string& name) const;
        /** The first part of that name, or null. */
        const Part* part (const std::string& name) const;
        std::vector<std::string> partNames() const;
        std::string queryParameter (const std::string& name) const;
    };

    std::vector<Request> getRequests() const;
    /** Those to one path (method "" for any). */
    std::vector<Request> getRequests (const std::string& path, const std::string& method = "") const;
    std::size_t countRequests (const std::string& path, const std::string& method = "") const;
    bool waitForRequests (const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const;
    void clearRequests();

    //==========================================================================
    struct StoredPreset
    {
        std::string id;
        std::string userId;
        std::string name;
        std::string entityType;
        std::string metadata;
        std::string fileName;
        std::string fileData;
        std::string folderId;
        bool hidden = false;
    };

    struct StoredFolder
    {
        std::string id;
        std::string userId;
        std::string name;
        std::string metadata;
        std::string presetsJson;
        std::vector<StoredPreset> presets;
    };

    std::vector<StoredPreset> getPresets() const;
    std::vector<StoredFolder> getFolders() const;
    /** The body of every usage report upload, in order. */
    std::vector<std::string> getUsageReports() const;
    /** A user's bio and picture as last posted to /v1/user_info. */
    std::string getBio (const std::string& userName) const;
    std::string getProfilePicture (const std::string& userName) const;

    /** JSON texts of the feeds (defaults: "[]" for the lists, and for the
        product data {"namespace", "last_modified": 0, "expire_in_seconds":
        3600, "value": null}). */
    void setPopularPacks (const std::string& json);
    void setAnnouncements (const std::string& json);
    void setDownloadablePacks (const std::string& json);
    void setProductData (const std::string& json);

private:
    void startListening();

    struct State;
    std::unique_ptr<State> state;
    int port = 0;
    bool tls = false;
};

} // namespace FerroxTest
