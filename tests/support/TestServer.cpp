#include "tests/support/TestServer.h"

#include "tests/support/TestCertificate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace FerroxTest
{
namespace
{
using json = nlohmann::json;

std::string lowerCase (std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would give as plain char.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// Encodes three bytes at a time into four characters of six bits each. The url form swaps the last
// two letters of the alphabet and leaves out the padding, as tokens need.
std::string base64 (const std::string& bytes, bool url)
{
    static const char* const standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char* const urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const char* alphabet = url ? urlSafe : standard;
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const auto n
            = ((unsigned char) bytes[i] << 16) | ((unsigned char) bytes[i + 1] << 8) | (unsigned char) bytes[i + 2];
        out += { alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63] };
    }
    // One byte is left over: its 8 bits fill two characters, the second padded with zero bits. "M"
    // (77) gives the indexes 19 and 16, so "TQ", then "==" in the standard form.
    if (i + 1 == bytes.size())
    {
        const auto n = (unsigned char) bytes[i] << 16;
        out += { alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63] };
        if (!url)
            out += "==";
    }
    else if (i + 2 == bytes.size())
    {
        // Two bytes are left over: 16 bits need three characters, so "Ma" becomes "TWE" and one
        // "=".
        const auto n = ((unsigned char) bytes[i] << 16) | ((unsigned char) bytes[i + 1] << 8);
        out += { alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63] };
        if (!url)
            out += "=";
    }
    return out;
}

// Decodes form encoding, where a plus sign stands for a space. A percent sign without two hex
// digits after it is copied as it is, so "100%" stays unchanged while "%41" becomes "A".
std::string percentDecode (const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit ((unsigned char) text[i + 1])
            && std::isxdigit ((unsigned char) text[i + 2]))
        {
            unsigned value = 0;
            std::from_chars (text.data() + i + 1, text.data() + i + 3, value, 16);
            out += (char) value;
            // Skips the two digits; the loop itself steps over the percent sign.
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Keeps the order and any duplicates of the pairs. "a=1&&b&c=x=y" gives a with "1", b with an
// empty value and c with "x=y": empty items are dropped and only the first equals sign separates.
std::vector<std::pair<std::string, std::string>> parseUrlEncoded (const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('&', start);
        if (end == std::string::npos)
            end = text.size();
        // Splitting comes before decoding, so an encoded "%26" or "%3D" stays part of its name or
        // value.
        const auto item = text.substr (start, end - start);
        if (!item.empty())
        {
            const auto eq = item.find ('=');
            pairs.emplace_back (percentDecode (item.substr (0, eq)),
                eq == std::string::npos ? std::string() : percentDecode (item.substr (eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

// Malformed text gives the library's discarded value rather than an exception. That value is
// neither an object nor an array, so callers must test is_object or is_array before they read from
// it.
json parseOrNull (const std::string& text)
{
    return json::parse (text, nullptr, false);
}

void answerJson (httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content (body.dump(), "application/json");
}

void answerDetail (httplib::Response& res, int status, const std::string& detail)
{
    answerJson (res, status, { { "detail", detail } });
}

// A missing part and an empty one both give an empty string; callers that must tell them apart use
// part() directly.
std::string fieldOf (const TestServer::Request& request, const std::string& name)
{
    const auto* part = request.part (name);
    return part != nullptr ? part->content : std::string();
}
} // namespace

//==============================================================================
struct TestServer::State
{
    // One login of the account service, keyed by e-mail address in accounts. It is separate from
    // User: an account can exist without a sharing user, and the other way round.
    struct Account
    {
        std::string password;
        bool verified = true;
        std::string code;
        // The id of the open verification, empty when there is none.
        std::string pendingVerification;
        // Wrong codes since the open verification began.
        int wrongCodes = 0;
    };

    // A registered sharing user, keyed by e-mail address in users.
    struct User
    {
        std::string id;
        std::string name;
        std::string bio;
        std::string picture;
    };

    struct AccessToken
    {
        std::string email;
        // Seconds since the epoch; the token stops working once the clock reaches this value.
        std::int64_t exp = 0;
    };

    struct SessionToken
    {
        std::string email;
        // The id at the time of sign-in. An anonymous session has an id here that belongs to no
        // entry in users.
        std::string userId;
        std::int64_t exp = 0;
        bool revoked = false;
    };

    // An answer that takes the place of the built-in behaviour. An empty method matches any
    // method, and the path is either compared exactly or is "*" for any path.
    struct Script
    {
        std::string method;
        std::string path;
        Answer answer;
        // Uses left: a negative value means no limit, and 0 means used up, though the entry stays
        // in the list.
        int remaining = -1;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Guards the members below it. Both are mutable because const methods such as getRequests and
    // waitForRequests lock and wait too.
    mutable std::mutex lock;
    // Notified when a request has been recorded and when the server is being destroyed.
    mutable std::condition_variable changed;
    bool stopping = false;

    std::map<std::string, Account> accounts;
    std::map<std::string, User> users;
    std::map<std::string, AccessToken> accessTokens;
    std::map<std::string, SessionToken> sessionTokens;
    // User id, then namespace name, then a JSON object of items by key.
    std::map<std::string, std::map<std::string, json>> configNamespaces;
    // Shared by ids of all kinds and by session signatures, so numbers are unique but have gaps
    // within one prefix: "user-1" may be followed by "preset-2".
    int counter = 0;
    std::int64_t accessLifetime = 3600, sessionLifetime = 3600;
    // Gives milliseconds; the system clock is used while it is empty.
    std::function<std::int64_t()> clock;

    std::vector<Script> scripts;
    std::vector<Request> requests;
    std::vector<StoredPreset> presets;
    std::vector<StoredFolder> folders;
    std::vector<std::string> usageReports;
    // JSON texts sent to clients as they are, without being parsed. An empty productData selects a
    // default answer in serve.
    std::string popularPacks = "[]", announcements = "[]", downloadablePacks = "[]", productData;

    // Whole seconds, rounded down: 1999 ms is 1. The callers hold the lock, so the clock function
    // runs under it and must not call a TestServer method that locks.
    std::int64_t nowSeconds() const
    {
        const auto ms = clock ? clock()
                              : std::chrono::duration_cast<std::chrono::milliseconds> (
                                  std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        return ms / 1000;
    }

    std::string nextId (const char* prefix) { return prefix + std::to_string (++counter); }

    // A fresh id goes into the subject, so that two tokens issued to one address within the same
    // second still differ. The map entry, not the token's text, is what later decides whether the
    // token is accepted.
    std::string issueAccessToken (const std::string& email)
    {
        auto token = makeToken (nextId ("acct-"), nowSeconds() + accessLifetime);
        accessTokens[token] = { email, nowSeconds() + accessLifetime };
        return token;
    }

    std::string issueSessionToken (const std::string& email, const std::string& userId)
    {
        // Tokens of one user differ in their signature segment.
        auto token = makeToken (userId, nowSeconds() + sessionLifetime);
        // Keeps the text up to and including the last dot and puts a numbered signature after it.
        // Without the number, two sign-ins of one user in the same second would share one map
        // entry, along with its revoked flag.
        token = token.substr (0, token.rfind ('.') + 1) + base64 ("sig-" + std::to_string (++counter), true);
        sessionTokens[token] = { email, userId, nowSeconds() + sessionLifetime, false };
        return token;
    }

    // Anything other than the exact prefix "Bearer " gives an empty string, which is not a key in
    // either token map and so counts as not signed in.
    static std::string bearer (const Request& request)
    {
        const auto value = request.header ("authorization");
        return value.rfind ("Bearer ", 0) == 0 ? value.substr (7) : std::string();
    }

    // Null for an unknown or expired token. With exp 3600 the token works at second 3599 and fails
    // at 3600. Call with the lock held, since the result points into the map.
    const AccessToken* accessTokenOf (const Request& request) const
    {
        const auto found = accessTokens.find (bearer (request));
        return found != accessTokens.end() && found->second.exp > nowSeconds() ? &found->second : nullptr;
    }

    // Like accessTokenOf, but revoked sessions are refused too.
    const SessionToken* sessionOf (const Request& request) const
    {
        const auto found = sessionTokens.find (bearer (request));
        if (found == sessionTokens.end() || found->second.revoked || found->second.exp <= nowSeconds())
            return nullptr;
        return &found->second;
    }

    User* userOfEmail (const std::string& email)
    {
        const auto found = users.find (email);
        return found != users.end() ? &found->second : nullptr;
    }

    //==========================================================================
    void handle (const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    void applyAnswer (const Answer& answer, httplib::Response& res);
    void serve (const Request& request, httplib::Response& res);
    void control (const Request& request, httplib::Response& res);
    void signIn (const Request& request, httplib::Response& res, bool anonymousAllowed);
    void registerUser (const Request& request, httplib::Response& res);
    void authenticate (const Request& request, httplib::Response& res);
    void verify (const Request& request, httplib::Response& res);
    void postPreset (const Request& request, httplib::Response& res, const SessionToken& session, bool overwrite);
    void postFolder (const Request& request, httplib::Response& res, const SessionToken& session);
    void syncConfig (const Request& request, httplib::Response& res, const SessionToken& session);
};

// Turns httplib's request into our own Request, then lets control, a script or serve answer it.
// Runs on a server thread, possibly for several requests at once, so shared state is touched only
// under the lock.
void TestServer::State::handle (
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
{
    Request request;
    request.method = req.method;
    request.path = req.path;
    if (const auto q = req.target.find ('?'); q != std::string::npos)
        request.query = req.target.substr (q + 1);
    // The raw query is kept beside the decoded pairs, so tests can check the exact encoding as
    // well.
    request.queryParameters = parseUrlEncoded (request.query);
    // Names are stored in lower case because Request::header and hasHeader lower only the name
    // they are asked for.
    for (const auto& [name, value] : req.headers)
        // httplib files the peer's addresses among the headers.
        if (const auto key = lowerCase (name);
            key != "remote_addr" && key != "remote_port" && key != "local_addr" && key != "local_port")
            request.headers.emplace_back (key, value);

    // GET requests come without a reader and so have no body here.
    if (reader != nullptr)
    {
        // The first callback opens a part and the second appends data to the newest one, which may
        // take several calls for a large part. In this case request.body stays empty.
        if (req.is_multipart_form_data())
            (*reader) (
                [&] (const httplib::MultipartFormData& file)
                {
                    // A part counts as a file when it has a file name or a content type of its
                    // own; postPreset and postFolder insist on that for uploads.
                    request.parts.push_back ({ file.name, file.filename, file.content_type, {},
                        !file.filename.empty() || !file.content_type.empty() });
                    return true;
                },
                [&] (const char* data, std::size_t length)
                {
                    request.parts.back().content.append (data, length);
                    return true;
                });
        else
        {
            (*reader) (
                [&] (const char* data, std::size_t length)
                {
                    request.body.append (data, length);
                    return true;
                });
            // A form body is kept raw and also split into parts, so that fieldOf and part() work
            // the same for both encodings. The prefix test allows for a charset after the type.
            if (lowerCase (request.header ("content-type")).rfind ("application/x-www-form-urlencoded", 0) == 0)
                for (auto& [name, value] : parseUrlEncoded (request.body))
                    request.parts.push_back ({ name, {}, {}, value, false });
        }
    }

    // Control requests leave before the recording below, so they neither show up in getRequests
    // nor use up a script.
    if (request.path.rfind ("/_test/", 0) == 0)
    {
        control (request, res);
        return;
    }

    std::optional<Answer> scripted;
    {
        // Recording and choosing a script happen under one lock, so that concurrent requests
        // cannot both take the last use of a script.
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
        // Searches from the newest script, so a later one overrides an earlier one for the same
        // path. With an unlimited script added first and then one with times 2, the next two
        // matching requests get the second answer and the third gets the first again.
        for (auto s = scripts.rbegin(); s != scripts.rend(); ++s)
            if (s->remaining != 0 && (s->method.empty() || s->method == request.method)
                && (s->path == "*" || s->path == request.path))
            {
                // A copy, because the script list may change as soon as the lock is released.
                scripted = s->answer;
                // Only positive counts go down; -1 must stay as it is to remain unlimited.
                if (s->remaining > 0)
                    --s->remaining;
                break;
            }
    }
    // Waiters wake before the answer is produced, so waitForRequests can return while a delayed
    // answer is still pending.
    changed.notify_all();

    // The lock has been released by now, which both calls need as they may lock it themselves.
    if (scripted.has_value())
        applyAnswer (*scripted, res);
    else
        serve (request, res);
}

// Plays a scripted answer, including the faulty ones used to test how a client copes. The status
// and headers apply to all kinds, the body only to the normal one.
void TestServer::State::applyAnswer (const Answer& answer, httplib::Response& res)
{
    if (answer.delayMs > 0)
    {
        // Waiting on the condition releases the lock, so other requests go on meanwhile. The
        // predicate ignores wake-ups caused by recorded requests and ends the delay early only
        // when the destructor sets stopping.
        std::unique_lock<std::mutex> guard (lock);
        changed.wait_for (guard, std::chrono::milliseconds (answer.delayMs), [this] { return stopping; });
    }
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        res.set_header (name, value);

    switch (answer.kind)
    {
    case Answer::Kind::normal:
        res.set_content (answer.body, answer.contentType);
        break;
    case Answer::Kind::malformed:
        // The JSON text breaks off inside a string, but the transfer itself is complete, so it is
        // the client's parser that has to notice.
        res.set_content ("{\"detail\": \"cut off", answer.contentType);
        break;
    case Answer::Kind::oversized:
        // Produces the body piece by piece, so a huge size needs only one 64 KiB buffer. The
        // length passed in is what remains: 100000 bytes go out as 65536 and then 34464.
        res.set_content_provider (answer.oversizedBytes, answer.contentType,
            [] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
            {
                static const std::string chunk (65536, 'x');
                return sink.write (chunk.data(), std::min (length, chunk.size()));
            });
        break;
    case Answer::Kind::dropped:
        // Announces 1000 bytes and then fails before giving any, so the client sees the headers
        // and a body that ends too soon.
        res.set_content_provider (
            1000, answer.contentType, [] (std::size_t, std::size_t, httplib::DataSink&) { return false; });
        break;
    }
}

// The built-in behaviour. The first five routes work with a password, a code or an access token
// and take the lock themselves, so they must be handled before it is taken here. The routes after
// them need a session token.
void TestServer::State::serve (const Request& request, httplib::Response& res)
{
    const auto& path = request.path;
    const auto& method = request.method;

    if (path == "/account/v1/authenticate" && method == "POST")
        return authenticate (request, res);
    if (path == "/account/v1/verify" && method == "POST")
        return verify (request, res);
    if (path == "/v1/login" && method == "POST")
        return signIn (request, res, false);
    if (path == "/v1/login_v2" && method == "POST")
        return signIn (request, res, true);
    if (path == "/v1/register" && method == "POST")
        return registerUser (request, res);

    static const char* const known[] = { "/v1/presets", "/v1/presets/folders_one_shot", "/v1/user_info",
        "/v1/usage_reports", "/v1/usage_reports/popular", "/v1/user_announcements", "/v1/user_announcements/seen",
        "/v1/user_config_sync", "/v1/downloadable_packs", "/v1/product_data_broadcast" };
    // Checked before the session, so an unknown path gives 404 even without a token, while a known
    // one gives 401.
    if (std::find (std::begin (known), std::end (known), path) == std::end (known))
        return answerDetail (res, 404, "Not found");

    // Held until the function returns, also during postPreset, postFolder and syncConfig, which
    // therefore must not lock.
    std::unique_lock<std::mutex> guard (lock);
    const auto* session = sessionOf (request);
    if (session == nullptr)
        return answerDetail (res, 401, "Not authenticated");
    const auto current = *session;

    if (path == "/v1/presets" && (method == "POST" || method == "PUT"))
        return postPreset (request, res, current, method == "PUT");
    if (path == "/v1/presets/folders_one_shot" && method == "POST")
        return postFolder (request, res, current);
    if (path == "/v1/user_info")
    {
        auto* user = userOfEmail (current.email);
        // The id is compared too: a session begun anonymously, or before the user was replaced by
        // addSharingUser, has another id than the present user and gets 404.
        if (user == nullptr || user->id != current.userId)
            return answerDetail (res, 404, "User not found");
        if (method == "GET")
            return answerJson (res, 200,
                { { "name", user->name }, { "user_type", "regular" }, { "user_checkmark", 0 }, { "num_followers", 0 },
                    { "num_followees", 0 }, { "image", "" }, { "bio", user->bio }, { "image_url", "" } });
        // Any method but GET updates the user. Only the parts that were sent change, so a request
        // with just a bio keeps the picture.
        if (const auto* bio = request.part ("bio"))
            user->bio = bio->content;
        if (const auto* picture = request.part ("profile_pic"))
            user->picture = picture->content;
        return answerJson (res, 200, json::object());
    }
    if (path == "/v1/usage_reports" && method == "POST")
    {
        // The body is stored unparsed, for getUsageReports to hand to the test.
        usageReports.push_back (request.body);
        return answerJson (res, 201, json::object());
    }
    if (path == "/v1/user_config_sync" && method == "POST")
        return syncConfig (request, res, current);
    if (path == "/v1/user_announcements/seen" && method == "POST")
        return answerJson (res, 200, json::object());

    // Routes that accept other methods have returned by now.
    if (method != "GET")
        return answerDetail (res, 405, "Method not allowed");
    if (path == "/v1/usage_reports/popular")
        return res.set_content (popularPacks, "application/json");
    if (path == "/v1/user_announcements")
        return res.set_content (announcements, "application/json");
    if (path == "/v1/downloadable_packs")
        return res.set_content (downloadablePacks, "application/json");
    // Stands in until setProductData is given a text: a null value for whichever namespace was
    // asked for.
    if (productData.empty())
        return answerJson (res, 200,
            { { "namespace", request.queryParameter ("namespace") }, { "last_modified", 0 },
                { "expire_in_seconds", 3600 }, { "value", nullptr } });
    res.set_content (productData, "application/json");
}

// Checks e-mail address and password and issues an access token, which signIn or registerUser then
// exchanges for a session.
void TestServer::State::authenticate (const Request& request, httplib::Response& res)
{
    const auto body = parseOrNull (request.body);
    // A missing field falls back to a JSON null, which is not a string, so missing and wrongly
    // typed fields both give 400. The object test must come first because value() throws on other
    // types.
    if (!body.is_object() || !body.value ("email", json()).is_string() || !body.value ("password", json()).is_string())
        return answerJson (res, 400, { { "error", "bad_request" }, { "error_message", "The request is not valid." } });

    const std::lock_guard<std::mutex> guard (lock);
    const auto email = body["email"].get<std::string>();
    const auto found = accounts.find (email);
    // An unknown address and a wrong password get the same answer.
    if (found == accounts.end() || found->second.password != body["password"].get<std::string>())
        return answerJson (res, 401,
            { { "error", "invalid_credentials" },
                { "error_message", "The e-mail address or the password is not correct." } });

    auto& account = found->second;
    // The token is issued to an unverified account as well; the client learns of the open step
    // from "verified" and "verification_id".
    json answer { { "access_token", issueAccessToken (email) }, { "verified", account.verified } };
    if (!account.verified)
    {
        // Signing in again replaces the open verification, so an earlier id stops working and the
        // count of wrong codes starts afresh.
        account.pendingVerification = nextId ("verification-");
        account.wrongCodes = 0;
        answer["verification_id"] = account.pendingVerification;
    }
    answerJson (res, 200, answer);
}

// Finds the account by the id that authenticate handed out and compares the code. No token is
// needed.
void TestServer::State::verify (const Request& request, httplib::Response& res)
{
    const auto body = parseOrNull (request.body);
    const std::lock_guard<std::mutex> guard (lock);
    const auto id = body.is_object() ? body.value ("verification_id", std::string()) : std::string();
    const auto code = body.is_object() ? body.value ("code", std::string()) : std::string();
    for (auto& [email, account] : accounts)
    {
        // Without the empty test, a request lacking an id would match the first account that has
        // no open verification.
        if (id.empty() || account.pendingVerification != id)
            continue;
        if (code == account.code)
        {
            account.verified = true;
            // The id is used up on success; sending it again gives "no_verification".
            account.pendingVerification.clear();
            return answerJson (res, 200, { { "verified", true } });
        }
        // The third wrong code closes the verification. The first two answers say "pending" true,
        // the third says false, and a fourth try finds no account and gets "no_verification"
        // below.
        if (++account.wrongCodes >= 3)
            account.pendingVerification.clear();
        return answerJson (res, 400,
            { { "error", "invalid_code" }, { "error_message", "The verification code is not correct." },
                { "pending", !account.pendingVerification.empty() } });
    }
    answerJson (res, 400,
        { { "error", "no_verification" }, { "error_message", "The verification has expired." }, { "pending", false } });
}

// Exchanges an access token for a session token. An address without a sharing user is refused with
// 404, or gets an anonymous session if that is allowed.
void TestServer::State::signIn (const Request& request, httplib::Response& res, bool anonymousAllowed)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto* access = accessTokenOf (request);
    if (access == nullptr)
        return answerDetail (res, 401, "Invalid access token");
    const auto email = access->email;
    const auto* user = userOfEmail (email);
    if (user == nullptr && !anonymousAllowed)
        return answerDetail (res, 404, "User not registered");

    // Each anonymous sign-in draws a new id, so two of them by the same address count as different
    // users in postPreset and syncConfig.
    const auto userId = user != nullptr ? user->id : nextId ("anon-");
    // The session token travels in the response header, not in the JSON body.
    res.set_header ("authorization", "Bearer " + issueSessionToken (email, userId));
    json answer { { "username", user != nullptr ? user->name : "" } };
    // Only the route that allows anonymous sessions reports the flag.
    if (anonymousAllowed)
        answer["anon"] = user == nullptr;
    answerJson (res, 201, answer);
}

// Creates the sharing user for the address behind the access token and signs it in at once. An
// address can register only once, and the name must not be taken by another user.
void TestServer::State::registerUser (const Request& request, httplib::Response& res)
{
    const auto body = parseOrNull (request.body);
    const std::lock_guard<std::mutex> guard (lock);
    const auto* access = accessTokenOf (request);
    if (access == nullptr)
        return answerDetail (res, 401, "Invalid access token");
    const auto name = body.is_object() ? body.value ("username", std::string()) : std::string();
    if (name.empty())
        return answerDetail (res, 400, "Invalid username");
    if (userOfEmail (access->email) != nullptr)
        return answerDetail (res, 409, "User already registered");
    for (const auto& [email, user] : users)
        if (user.name == name)
            return answerDetail (res, 409, "Username already taken");

    const auto email = access->email;
    // Indexing creates the entry, so it has to come after the checks above; a refused request must
    // not leave an empty user behind.
    auto& user = users[email];
    user = { nextId ("user-"), name, {}, {} };
    res.set_header ("authorization", "Bearer " + issueSessionToken (email, user.id));
    answerJson (res, 201, { { "username", name } });
}

// Stores one uploaded preset; serve holds the lock. A preset is identified by user, name and
// entity type together, so the same name may be used again for another type or by another user.
void TestServer::State::postPreset (
    const Request& request, httplib::Response& res, const SessionToken& session, bool overwrite)
{
    StoredPreset preset;
    preset.userId = session.userId;
    preset.name = fieldOf (request, "name");
    preset.entityType = fieldOf (request, "entity_type");
    preset.metadata = fieldOf (request, "entity_metadata");
    // Only the exact text "true" hides the preset; a missing field leaves it visible.
    preset.hidden = fieldOf (request, "hidden") == "true";
    preset.folderId = fieldOf (request, "preset_folder_id");
    const auto* file = request.part ("preset_file");
    // A plain form field of this name is refused as well, because it would carry no file.
    if (file == nullptr || !file->isFile)
        return answerDetail (res, 400, "A preset file is required");
    preset.fileName = file->fileName;
    preset.fileData = file->content;

    // Presets uploaded with a folder are kept inside that folder and are not searched here.
    const auto existing = std::find_if (presets.begin(), presets.end(),
        [&] (const StoredPreset& p)
        { return p.userId == preset.userId && p.name == preset.name && p.entityType == preset.entityType; });
    if (overwrite)
    {
        if (existing == presets.end())
            return answerDetail (res, 404, "Preset not found");
        // The new data takes over the old id, so references to the preset stay valid after an
        // overwrite.
        preset.id = existing->id;
        *existing = preset;
        return answerJson (res, 200, { { "id", preset.id } });
    }
    if (existing != presets.end())
        return answerDetail (res, 409, "Preset with name '" + preset.name + "' already exists for your user");
    preset.id = nextId ("preset-");
    presets.push_back (preset);
    answerJson (res, 201, { { "id", preset.id } });
}

// Stores a folder and its presets from a single request; serve holds the lock. The "presets" field
// is a JSON array whose entries name the multipart part that carries each file.
void TestServer::State::postFolder (const Request& request, httplib::Response& res, const SessionToken& session)
{
    StoredFolder folder;
    folder.userId = session.userId;
    folder.name = fieldOf (request, "name");
    folder.metadata = fieldOf (request, "entity_metadata");
    folder.presetsJson = fieldOf (request, "presets");
    const auto entries = parseOrNull (folder.presetsJson);
    if (!entries.is_array())
        return answerDetail (res, 400, "Invalid presets");
    folder.id = nextId ("folder-");
    for (const auto& entry : entries)
    {
        const auto partName = entry.is_object() ? entry.value ("file_parameter_name", std::string()) : std::string();
        const auto* file = request.part (partName);
        // Returning here drops the local folder, so one bad entry means that nothing of the
        // request is stored.
        if (partName.empty() || file == nullptr || !file->isFile)
            return answerDetail (res, 400, "Missing file part " + partName);
        StoredPreset preset;
        preset.id = nextId ("preset-");
        preset.userId = session.userId;
        preset.name = entry.value ("name", std::string());
        preset.entityType = entry.value ("entity_type", std::string());
        // Kept as JSON text, so a string keeps its quotes; a missing entry reads like an explicit
        // null.
        preset.metadata = entry.contains ("entity_metadata") ? entry["entity_metadata"].dump() : "null";
        preset.fileName = file->fileName;
        preset.fileData = file->content;
        preset.folderId = folder.id;
        folder.presets.push_back (preset);
    }
    folders.push_back (folder);
    answerJson (res, 201, { { "id", folder.id } });
}

// Merges the client's settings into the stored ones, item by item, and sends the result back.
// serve holds the lock.
void TestServer::State::syncConfig (const Request& request, httplib::Response& res, const SessionToken& session)
{
    const auto body = parseOrNull (request.body);
    if (!body.is_array())
        return answerDetail (res, 400, "Invalid body");
    auto answer = json::array();
    auto& stored = configNamespaces[session.userId];
    for (const auto& ns : body)
    {
        if (!ns.is_object() || !ns.value ("name", json()).is_string() || !ns.value ("items", json()).is_object())
            return answerDetail (res, 400, "Invalid namespace");
        // A namespace seen for the first time starts as JSON null and has to become an object
        // before items can be looked up in it.
        auto& items = stored[ns["name"].get<std::string>()];
        if (!items.is_object())
            items = json::object();
        // The newer timestamp wins, and a tie keeps the stored item: with 5 stored, an incoming 5
        // is ignored and 6 replaces it. A missing timestamp counts as 0.
        for (const auto& [key, item] : ns["items"].items())
            if (!items.contains (key)
                || items[key].value ("timestamp", (std::int64_t) 0) < item.value ("timestamp", (std::int64_t) 0))
                items[key] = item;
        // Holds all stored items of the namespace, so the client also receives those it did not
        // send. Namespaces it did not mention are left out.
        answer.push_back ({ { "name", ns["name"] }, { "items", items } });
    }
    answerJson (res, 200, answer);
}

// Gives test programs that reach the server only over HTTP much of what the C++ methods offer. It
// is called without the lock, so each branch takes it. Routes that need a JSON object fall through
// to the 404 at the end when the body is something else.
void TestServer::State::control (const Request& request, httplib::Response& res)
{
    const auto body = parseOrNull (request.body);
    const auto text
        = [&] (const char* key) { return body.is_object() ? body.value (key, std::string()) : std::string(); };

    if (request.path == "/_test/requests")
    {
        auto list = json::array();
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& r : requests)
        {
            // Contents go out as Base64 because they may be binary, and the JSON library throws
            // when asked to write text that is not valid UTF-8.
            auto parts = json::array();
            for (const auto& p : r.parts)
                parts.push_back ({ { "name", p.name }, { "filename", p.fileName }, { "content_type", p.contentType },
                    { "content_base64", base64 (p.content, false) }, { "is_file", p.isFile } });
            list.push_back ({ { "method", r.method }, { "path", r.path }, { "query", r.query },
                { "headers", r.headers }, { "body_base64", base64 (r.body, false) }, { "parts", parts } });
        }
        return answerJson (res, 200, list);
    }
    if (request.path == "/_test/tokens")
    {
        auto access = json::array(), sessions = json::array();
        const std::lock_guard<std::mutex> guard (lock);
        // Lists all tokens issued so far, expired and revoked ones included.
        for (const auto& [token, issued] : accessTokens)
            access.push_back (token);
        for (const auto& [token, issued] : sessionTokens)
            sessions.push_back (token);
        return answerJson (res, 200, json { { "access", access }, { "session", sessions } });
    }
    if (request.path == "/_test/accounts" && body.is_object())
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto& account = accounts[text ("email")];
        // Replaces an existing account completely, which also closes its open verification.
        account
            = { text ("password"), body.value ("verified", true), body.value ("code", std::string ("123456")), {}, 0 };
        return answerJson (res, 200, json::object());
    }
    if (request.path == "/_test/users" && body.is_object())
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Putting in a user again gives it a new id, so sessions from before no longer match in
        // /v1/user_info.
        users[text ("email")] = { nextId ("user-"), text ("username"), {}, {} };
        return answerJson (res, 200, json::object());
    }
    if (request.path == "/_test/script" && body.is_object())
    {
        Answer answer;
        answer.status = body.value ("status", 200);
        answer.body = text ("body");
        answer.delayMs = body.value ("delay_ms", 0);
        const auto kind = text ("kind");
        // An unknown or missing kind means a normal answer.
        answer.kind = kind == "malformed" ? Answer::Kind::malformed
            : kind == "oversized"         ? Answer::Kind::oversized
            : kind == "dropped"           ? Answer::Kind::dropped
                                          : Answer::Kind::normal;
        const std::lock_guard<std::mutex> guard (lock);
        // Without "times" the script has no limit. A missing method gives an empty string and so
        // matches any method, but a missing path matches nothing useful: use "*" for any path.
        scripts.push_back ({ text ("method"), text ("path"), answer, body.value ("times", -1) });
        return answerJson (res, 200, json::object());
    }
    if (request.path == "/_test/reset")
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Clears scripts and recorded requests only; accounts, users, tokens and uploads remain.
        scripts.clear();
        requests.clear();
        return answerJson (res, 200, json::object());
    }
    if (request.path == "/_test/revoke")
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Affects sessions that exist now; signing in again gives one that works.
        for (auto& [token, session] : sessionTokens)
            session.revoked = true;
        return answerJson (res, 200, json::object());
    }
    answerDetail (res, 404, "Not found");
}

//==============================================================================
std::string TestServer::Request::header (const std::string& name) const
{
    // Only the name asked for needs lowering, as handle stored the others that way. The first
    // match wins, and an absent header looks like an empty one; hasHeader tells them apart.
    const auto key = lowerCase (name);
    for (const auto& [n, v] : headers)
        if (n == key)
            return v;
    return {};
}

bool TestServer::Request::hasHeader (const std::string& name) const
{
    const auto key = lowerCase (name);
    return std::any_of (headers.begin(), headers.end(), [&] (const auto& h) { return h.first == key; });
}

// Returns the first part of that exact name, or null. The pointer refers into this request, so the
// request must outlive it: do not call this on a temporary copy from getRequests.
const TestServer::Part* TestServer::Request::part (const std::string& name) const
{
    for (const auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// In the order received, with duplicates kept.
std::vector<std::string> TestServer::Request::partNames() const
{
    std::vector<std::string> names;
    for (const auto& p : parts)
        names.push_back (p.name);
    return names;
}

// The decoded value of the first match; an absent parameter looks like an empty one.
std::string TestServer::Request::queryParameter (const std::string& name) const
{
    for (const auto& [n, v] : queryParameters)
        if (n == name)
            return v;
    return {};
}

//==============================================================================
TestServer::TestServer() : TestServer (Options {}) { }

// Sets up the routes, binds a free port chosen by the system and returns once the server is
// listening, so a test can connect right away.
TestServer::TestServer (Options options) : state (std::make_unique<State>()), tls (options.tls)
{
    if (tls)
    {
        // May go at the end of this block, since OpenSSL takes its own references to the
        // certificate and the key.
        const auto certificate = makeSelfSignedCertificate();
        state->server = std::make_unique<httplib::SSLServer> (certificate.certificate, certificate.key);
    }
    else
        state->server = std::make_unique<httplib::Server>();

    auto& server = *state->server;
    // Closes each connection after one request, so an idle client does not keep a server thread
    // busy when the server is to stop.
    server.set_keep_alive_max_count (1);
    // The handlers hold a plain pointer to State. It stays valid because the destructor joins the
    // listening thread before State is destroyed.
    auto* s = state.get();
    server.Get (".*", [s] (const httplib::Request& req, httplib::Response& res) { s->handle (req, res, nullptr); });
    // Taking the content reader leaves the reading of the body to handle, which can then keep its
    // raw bytes and parts.
    const auto withBody = [s] (const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { s->handle (req, res, &reader); };
    server.Post (".*", withBody);
    server.Put (".*", withBody);
    server.Patch (".*", withBody);
    server.Delete (".*", withBody);

    port = server.bind_to_any_port ("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error ("the test server cannot bind a port on 127.0.0.1");
    startListening();
}

// The port must be bound already; this is shared by the constructor and setListening.
void TestServer::startListening()
{
    auto* s = state.get();
    state->thread = std::thread ([s] { s->server->listen_after_bind(); });
    // stop() only reaches a server that has started listening.
    while (!state->server->is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Simulates a server that goes away and comes back. Accounts, tokens, scripts and recorded
// requests survive the pause.
void TestServer::setListening (bool listening)
{
    // A joinable thread means that the server is listening, so asking for the present state does
    // nothing.
    if (listening == state->thread.joinable())
        return;
    if (!listening)
    {
        state->server->stop();
        state->thread.join();
        return;
    }
    // The same port again, so addresses handed out by getBaseAddress stay right. This fails if
    // another program has taken it meanwhile.
    if (!state->server->bind_to_port ("127.0.0.1", port))
        throw std::runtime_error ("the test server cannot bind its port again");
    startListening();
}

// The order matters: delayed answers are woken first, because otherwise stopping would have to
// wait until their delays run out.
TestServer::~TestServer()
{
    {
        // Setting the flag under the lock keeps applyAnswer from missing it between its check and
        // its wait.
        const std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
    }
    state->changed.notify_all();
    state->server->stop();
    // There is no thread left to join after setListening (false).
    if (state->thread.joinable())
        state->thread.join();
}

std::string TestServer::getBaseAddress() const
{
    return std::string (tls ? "https" : "http") + "://127.0.0.1:" + std::to_string (port);
}

// Matches the prefix of the account routes in serve.
std::string TestServer::getAccountServiceAddress() const
{
    return getBaseAddress() + "/account";
}

void TestServer::addAccount (
    const std::string& email, const std::string& password, bool verified, const std::string& code)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    // Replaces an account with the same address, including any open verification.
    state->accounts[email] = { password, verified, code, {}, 0 };
}

bool TestServer::isAccountVerified (const std::string& email) const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    const auto found = state->accounts.find (email);
    return found != state->accounts.end() && found->second.verified;
}

// Creates just the sharing user; signing in through authenticate also needs an account with the
// same address.
void TestServer::addSharingUser (const std::string& email, const std::string& userName)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->users[email] = { state->nextId ("user-"), userName, {}, {} };
}

// Applies to tokens issued from now on; existing ones keep their expiry. A lifetime of zero gives
// tokens that have already expired.
void TestServer::setAccessTokenLifetime (std::chrono::seconds lifetime)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->accessLifetime = lifetime.count();
}

void TestServer::setSessionTokenLifetime (std::chrono::seconds lifetime)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->sessionLifetime = lifetime.count();
}

// Lets a test move time to make tokens expire. The function is called from server threads with the
// lock held, so it must not call back into this object's locking methods.
void TestServer::setClock (std::function<std::int64_t()> nowMs)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->clock = std::move (nowMs);
}

void TestServer::revokeSessionTokens()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    for (auto& [token, session] : state->sessionTokens)
        session.revoked = true;
}

// Has the three dot-separated segments of a JWT, so clients can read the expiry and the subject.
// The signature is a fixed text: the server accepts tokens by looking them up, so one made here by
// a test is refused. Equal arguments give equal tokens.
std::string TestServer::makeToken (const std::string& sub, std::int64_t expSeconds)
{
    const json payload { { "exp", expSeconds }, { "sub", sub } };
    return base64 (R"({"alg":"none","typ":"JWT"})", true) + "." + base64 (payload.dump(), true) + "."
        + base64 ("test-signature", true);
}

// Later scripts take precedence over earlier ones, and a negative number of times means no limit.
void TestServer::script (const std::string& method, const std::string& path, Answer answer, int times)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->scripts.push_back ({ method, path, std::move (answer), times });
}

void TestServer::clearScripts()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->scripts.clear();
}

// Returns a copy, so the caller can go through it while the server records more requests.
std::vector<TestServer::Request> TestServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->requests;
}

std::vector<TestServer::Request> TestServer::getRequests (const std::string& path, const std::string& method) const
{
    std::vector<Request> matching;
    // The other overload takes and releases the lock; the requests moved from here belong to its
    // copy, not to the record.
    for (auto& r : getRequests())
        if (r.path == path && (method.empty() || r.method == method))
            matching.push_back (std::move (r));
    return matching;
}

std::size_t TestServer::countRequests (const std::string& path, const std::string& method) const
{
    return getRequests (path, method).size();
}

// Counts the requests recorded since the last clearing, whatever their method, so earlier ones
// count too and the call may return at once. False means that the time ran out first.
bool TestServer::waitForRequests (const std::string& path, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, timeout,
        [&]
        {
            return (std::size_t) std::count_if (state->requests.begin(), state->requests.end(),
                       [&] (const Request& r) { return r.path == path; })
                >= count;
        });
}

void TestServer::clearRequests()
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->requests.clear();
}

// Holds presets uploaded one at a time; those sent with a folder are found through getFolders.
std::vector<TestServer::StoredPreset> TestServer::getPresets() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->presets;
}

std::vector<TestServer::StoredFolder> TestServer::getFolders() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->folders;
}

std::vector<std::string> TestServer::getUsageReports() const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    return state->usageReports;
}

// An unknown user and an empty bio both give an empty string.
std::string TestServer::getBio (const std::string& userName) const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    for (const auto& [email, user] : state->users)
        if (user.name == userName)
            return user.bio;
    return {};
}

std::string TestServer::getProfilePicture (const std::string& userName) const
{
    const std::lock_guard<std::mutex> guard (state->lock);
    for (const auto& [email, user] : state->users)
        if (user.name == userName)
            return user.picture;
    return {};
}

// The text is sent unchecked, so it can also be used to serve broken JSON.
void TestServer::setPopularPacks (const std::string& text)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->popularPacks = text;
}

void TestServer::setAnnouncements (const std::string& text)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->announcements = text;
}

void TestServer::setDownloadablePacks (const std::string& text)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->downloadablePacks = text;
}

// An empty text brings back the default answer with a null value.
void TestServer::setProductData (const std::string& text)
{
    const std::lock_guard<std::mutex> guard (state->lock);
    state->productData = text;
}

} // namespace FerroxTest
