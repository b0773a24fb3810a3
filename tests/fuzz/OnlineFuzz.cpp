// The online layer's readers of outside data: answers of the sharing and
// account services (status line, header lines and body, served by the test
// server to the real clients), and the private files and tokens it reads
// back (the first byte chooses). A failure is reported as a failure with a
// message, success only comes from a 2xx answer, a token taken from an answer
// can stand in a header, and nothing is written outside the product's
// folders.
#include "core/Logger.h"
#include "core/Utf8.h"
#include "framework/transport/ServiceTransport.h"
#include "online/services/account/AccountServiceClient.h"
#include "online/services/client/SharelaneClient.h"
#include "online/services/client/SharelaneSession.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/storage/ConfigNamespace.h"
#include "online/sharing/ProfileImageCache.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/PictureDecoding.h"
#include "tests/support/TestServer.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

using namespace FerroxFuzz;
using FerroxTest::TestServer;

namespace
{
/** Requests whose answer the input is. */
enum Kind
{
    // Inputs carry these values as their first byte and the seeds are written with them, so
    // inserting or reordering a kind changes what stored inputs mean.
    loginKind = 0,
    loginWithAccessTokenKind,
    registerKind,
    popularPacksKind,
    userInfoKind,
    announcementsKind,
    downloadablePacksKind,
    productDataKind,
    configSyncKind,
    usageReportKind,
    uploadPresetKind,
    authenticateKind,
    verifyKind,
    // This is 13, and fieldsFileKind takes the same value, so the numbering has no gap. The entry
    // point sends every kind below it to request(), so a new answer kind belongs above this line
    // and needs a case there.
    numAnswerKinds,
    // Private files and tokens.
    fieldsFileKind = numAnswerKinds,
    rawFileKind,
    tokenKind,
    configItemsKind,
    pictureKind,
    // The divisor for the first byte: with 18 kinds, a byte of 31 gives 13, which is
    // fieldsFileKind.
    numKinds
};

// Matched as whole folder names, with a slash on each side, against the path of each file found
// after an input.
const char* const productFolderPath = "Varro/Mirelle/Oskel Varden";

// Lives as long as the fuzzer and serves every input, so what one input changes in the server or
// the folder is there for the next unless it is set again or deleted.
struct Process
{
    Process()
    {
        // Made first, the console outlives what the process holds, whose
        // destructors may still log when the fuzzer exits.
        (void) Ferrox::ConsoleLogger::getInstance();
        (void) scratchFolder();
        ServiceRequestLimits::setTimeoutOverrideMs (5000);
        folder = getPrivateProductFolder();
        (void) preparePrivateFolder (folder);
        // readFile() writes the same ".sl" and readPicture() names files in the same "img_cache",
        // so these paths and theirs have to change together.
        client = std::make_unique<SharelaneClient> (SharelaneClient::Settings ("mirelle_oskel_varden",
            juce::String (server.getBaseAddress()), "Varro Mirelle - Oskel Varden", "1.2.2", "1.2.2",
            folder.getChildFile (".sl"), folder.getChildFile (".dbsl"), folder.getChildFile ("img_cache")));
        accounts = std::make_unique<HttpAccountServiceClient> (juce::String (server.getAccountServiceAddress()), 5000);
        token = juce::String (TestServer::makeToken ("user-1", 4'000'000'000));
    }

    // The constructor's body asks it for the addresses both clients are given. Declared first, it
    // is destroyed last, after those clients.
    TestServer server;
    juce::File folder;
    std::unique_ptr<SharelaneClient> client;
    std::unique_ptr<HttpAccountServiceClient> accounts;
    juce::String token;
};

Process& process()
{
    // Built on the first call, whether from the entry point or from writeSeeds(), and destroyed
    // when the program exits.
    static Process instance;
    return instance;
}

/** "STATUS\nName: value\n...\n\nbody": the status (100 ... 599, else 200),
    the header lines up to the first empty one, the body after it. */
TestServer::Answer answerOf (const std::string& text)
{
    TestServer::Answer answer;
    // Without a line break this is npos, and the whole text is taken as the status.
    const auto end = text.find ('\n');
    const std::string status = text.substr (0, end);
    int value = 0;
    // Only the first three characters count: "404" goes 4, 40, 404, and "2011" reads as 201. A
    // character that is no digit sets -1000, which later digits only push further down ("x99" ends
    // at -99901), so it can't come back into the valid range. A short "50" stays 50 and becomes
    // 200 as well.
    for (const char c : status.substr (0, 3))
        value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : -1000;
    answer.status = value >= 100 && value <= 599 ? value : 200;
    if (end == std::string::npos)
        return answer;
    // "at" is the start of the next unread line. In "201\nA: b\n\n{}" it goes from 4 to 9 past the
    // header, then to 10 past the empty line, where the body "{}" starts.
    std::size_t at = end + 1;
    while (at < text.size())
    {
        // A last line without a line break runs to the end of the text. It still counts as a
        // header, and the body is then empty.
        const auto next = text.find ('\n', at);
        const std::string line = text.substr (at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? text.size() : next + 1;
        if (line.empty())
            break;
        // The first ": " splits the line, so a value may hold further ones. "Name:value" has no
        // such separator and ": value" has no name; both are skipped, and reading goes on with the
        // next line.
        const auto colon = line.find (": ");
        if (colon == std::string::npos || colon == 0)
            continue;
        const std::string name = line.substr (0, colon), headerValue = line.substr (colon + 2);
        // The content type has its own field in the answer. Just these two spellings go there;
        // another one, such as "CONTENT-TYPE", is sent as an ordinary header.
        if (name == "Content-Type" || name == "content-type")
            answer.contentType = headerValue;
        else
            answer.headers.emplace_back (name, headerValue);
    }
    // substr() accepts a position equal to the size and gives an empty body, but throws beyond it.
    answer.body = text.substr (std::min (at, text.size()));
    return answer;
}

void checkFailure (const juce::Result& result)
{
    FUZZ_CHECK (result.wasOk() || result.getErrorMessage().isNotEmpty());
}

/** The request of the kind against the scripted answer: a 2xx answer alone
    makes it succeed. */
void request (Process& p, Kind kind, const TestServer::Answer& answer)
{
    // The sessions and the server's scripts outlive an input. Setting them anew keeps the outcome
    // from depending on the inputs before it, so that a failing input can be run again alone.
    interactiveSession.setFromToken (p.token, "al@example.com", "al");
    autoLoginSession.setFromToken (p.token, "al@example.com", "al");
    p.server.clearScripts();
    p.server.script ("", "*", answer);
    // A 2xx status is needed for success but does not ensure it: the client may still refuse the
    // headers or the body of a 200. The check at the end therefore goes one way only.
    const bool success = answer.status >= 200 && answer.status <= 299;
    auto& client = *p.client;
    juce::Result result = juce::Result::ok();
    switch (kind)
    {
    case loginKind:
    case loginWithAccessTokenKind:
    case registerKind:
    {
        SharelaneClient::LoginResponse response;
        result = kind == loginKind ? client.login ("access", response)
            : kind == registerKind ? client.registerUser ({ "access", "al" }, response)
                                   : client.loginWithAccessToken ("access", response);
        if (result.wasOk())
        {
            // Stricter than the check at the end: for these three requests a 200 or 204 must come
            // back as a failure too.
            FUZZ_CHECK (answer.status == 201);
            // The token goes into an authorization header of later requests, where a line break
            // inside it would end that header and start another.
            FUZZ_CHECK (isPermittedHeaderValue (response.token));
        }
        break;
    }
    case popularPacksKind:
    {
        SharelaneClient::PopularPacksResponse response;
        result = client.getPopularPacks (response);
        break;
    }
    case userInfoKind:
    {
        SharelaneClient::UserInfoResponse response;
        result = client.getUserInfo (response);
        break;
    }
    case announcementsKind:
    {
        SharelaneClient::UserAnnouncementsResponse response;
        result = client.getUserAnnouncements (response);
        break;
    }
    case downloadablePacksKind:
    {
        SharelaneClient::DownloadablePacksResponse response;
        result = client.getDownloadablePacks (response);
        break;
    }
    case productDataKind:
    {
        SharelaneClient::ProductDataResponse response;
        result = client.getAssistantBroadcastData (response);
        break;
    }
    case configSyncKind:
    {
        // One namespace with one item is sent; the answer is free to name the same item, others or
        // none.
        juce::Array<ConfigNamespace> namespaces;
        ConfigNamespace settings;
        settings.setNamespace ("settings");
        settings.setItem ("theme", "dark", 1'700'000'000'000);
        namespaces.add (settings);
        SharelaneClient::ConfigSyncResponse response;
        result = client.syncConfigNamespaces (namespaces, response);
        break;
    }
    case usageReportKind:
    {
        juce::Array<SharelaneClient::UsageReportEntry> entries;
        entries.add ({ "Pack", 1, 2, 3 });
        std::int32_t status = 0;
        result = client.postUsageReport (entries, &status);
        break;
    }
    case uploadPresetKind:
    {
        SharelaneClient::PostPresetRequest upload;
        upload.entity_type = "full_signal_chain";
        upload.name = "Lead";
        upload.file_name = "Lead.preset";
        // The length 2 leaves out the literal's terminating zero.
        upload.file_data = juce::MemoryBlock ("{}", 2);
        std::int32_t status = 0;
        result = client.uploadPreset (upload, &status);
        break;
    }
    case authenticateKind:
    {
        AccountServiceClient::AuthenticateResponse response;
        result = p.accounts->authenticate ({ "al@example.com", "pw", false }, response);
        // An ok result can still carry a refusal in response.error, so only one without an error
        // counts as a sign-in here.
        if (result.wasOk() && response.error.isEmpty())
        {
            FUZZ_CHECK (answer.status == 200);
            FUZZ_CHECK (response.accessToken.isNotEmpty() && isPermittedHeaderValue (response.accessToken));
        }
        checkFailure (result);
        // Returns before the last check, which would reject an ok result that carries the
        // service's error under a status outside 2xx. The failure message is checked above
        // instead.
        return;
    }
    case verifyKind:
    {
        AccountServiceClient::VerifyResponse response;
        result = p.accounts->submitVerificationCode ({ "v-1", "123456", "access" }, response);
        // As with authenticate(), an ok result counts as accepted only when response.error is
        // empty, and then the status has to be exactly 200.
        if (result.wasOk() && response.error.isEmpty())
            FUZZ_CHECK (answer.status == 200);
        checkFailure (result);
        return;
    }
    // Each kind below numAnswerKinds has its case above, and the entry point passes no others.
    default:
        return;
    }
    checkFailure (result);
    // Reads as "ok implies 2xx": a failure passes whatever the status, while an ok result from a
    // 404 or a 500 stops here.
    FUZZ_CHECK (!result.wasOk() || success);
}

/** The bytes as the plaintext of an encrypted file, or as its raw content,
    read back: the fields it reads write out and read back the same. */
void readFile (Process& p, Kind kind, const std::string& bytes)
{
    // The key depends on the file's path, so the key is fetched for, and the content written to,
    // the very file that is read back.
    const auto file = p.folder.getChildFile (".sl");
    auto& secret = OnlineSecret::getDefault();
    juce::MemoryBlock content (bytes.data(), bytes.size());
    // Encrypting the bytes first lets them reach the field parser as they are. For rawFileKind
    // they stay as given, so it is the decryption that meets arbitrary content.
    if (kind == fieldsFileKind)
    {
        Ferrox::AES128::Bytes key;
        FUZZ_CHECK (secret.getFileKey (file, true, key));
        Ferrox::AES128::Bytes plain ((std::int64_t) bytes.size()), cipher;
        // An empty buffer may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy (plain.getData(), bytes.data(), bytes.size());
        Ferrox::AES128::encryptECB (plain, cipher, key);
        // Takes the cipher's own length, which need not equal the input's, since AES works in
        // blocks of 16 bytes.
        content = juce::MemoryBlock (cipher.getData(), (size_t) cipher.getCapacity());
    }
    FUZZ_CHECK (file.replaceWithData (content.getData(), content.getSize()));
    const auto fields = readEncryptedFields (file, secret);
    // The files hold two fields or more; a single one is written without
    // the "|" that a file needs to be read.
    if (fields.has_value() && fields->size() >= 2)
    {
        // Compares the fields, not the file's bytes: the input may spell the same fields in
        // another way than the writer does.
        FUZZ_CHECK (writeEncryptedFields (file, *fields, secret).wasOk());
        const auto again = readEncryptedFields (file, secret);
        FUZZ_CHECK (again.has_value() && *again == *fields);
    }
    // The client was given this same path, so the file must not stay for a later input to find.
    file.deleteFile();
}

// Feeds one text to a session of its own, leaving the two shared sessions alone, and checks that
// it is taken whole or not at all. The validity call at the end only has to return; its answer
// depends on the clock, so it is not checked.
void readToken (const std::string& bytes)
{
    // Tokens reach the session as valid text only (answers and files are
    // checked before they become strings).
    juce::String text;
    if (!Ferrox::Utf8::toJuceString (bytes, text))
        return;
    SharelaneSession session;
    session.setFromToken (text, "al@example.com", "al");
    const auto fields = session.getFields();
    // Stored whole, or only the texts it does not come with.
    FUZZ_CHECK (fields.token.isEmpty() || fields.token == text);
    // A refused token must leave nothing behind that was read from it: neither a user id nor an
    // expiry time.
    FUZZ_CHECK (fields.token.isNotEmpty() || (fields.userId.isEmpty() && fields.expiryMs == 0));
    (void) isTokenValidForMinutes (text, 3);
}

/** The stored form of configuration items: refused by an exception (the
    store's reader turns it into a damaged row), or read to items that write
    out and read back the same. */
void readConfigItems (const std::string& bytes)
{
    ConfigNamespace items;
    // Only the first reading may throw. The second one, of text the class wrote itself, stands
    // outside the try, so an exception there ends the run as a failure.
    try
    {
        items.setItemsJson (bytes);
    }
    catch (const std::exception&)
    {
        return;
    }
    // The input's spacing or order may differ from the writer's, so the first written text, not
    // the input, is what the second has to equal.
    const auto once = items.getItemsJson();
    ConfigNamespace again;
    again.setItemsJson (once);
    FUZZ_CHECK (again.getItemsJson() == once);
}

/** "name\npicture bytes": the picture's file lies directly in the cache
    folder whatever the name, and a picture the header check lets through
    decodes, or fails to, to at most the largest side. */
void readPicture (Process& p, const std::string& bytes)
{
    // Without a line break the whole input is the name and the picture is empty.
    const auto end = std::min (bytes.find ('\n'), bytes.size());
    const auto folder = p.folder.getChildFile ("img_cache");
    const auto file = ProfileImageCache::getPictureFile (folder, bytes.substr (0, end));
    // A name with folder parts, such as the seed's "al/../profile.png", must not lead to another
    // folder.
    FUZZ_CHECK (file.getParentDirectory() == folder && file.getFileName().isNotEmpty());
    // Both would pass the check above as names directly in the folder, yet they mean the folder
    // itself and its parent.
    FUZZ_CHECK (file.getFileName() != "." && file.getFileName() != "..");

    // In "a.png\nXY" the break is at 5, so the picture starts at 6 and has 2 bytes. For "abc" the
    // end is 3 and one past it would be 4; the bound holds the start at 3 and keeps the size from
    // wrapping below zero.
    const auto* picture = bytes.data() + std::min (end + 1, bytes.size());
    const auto size = bytes.size() - std::min (end + 1, bytes.size());
    decodeWithinLimits (picture, size);
}

/** Every file below the special folders lies in a product folder. */
void checkNothingWrittenElsewhere()
{
    const auto root = scratchFolder() / "special";
    std::error_code ec;
    // A missing root sets the error code and the loop does not run; an error on the way ends it
    // without throwing.
    for (auto it = std::filesystem::recursive_directory_iterator (root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment (ec))
    {
        // Folders may be created anywhere on the way to a product folder; only files count.
        if (it->is_directory())
            continue;
        const auto relative = std::filesystem::relative (it->path(), root).string();
        // The leading slash asks for at least one folder above the product path:
        // "config/Varro/Mirelle/Oskel Varden/.sl" passes, while a folder named "Oskel Varden 2"
        // does not match. It relies on "/" as the path separator.
        const bool inProduct = relative.find (std::string ("/") + productFolderPath + "/") != std::string::npos;
        if (!inProduct)
            std::fprintf (stderr, "written outside the product's folders: %s\n", relative.c_str());
        FUZZ_CHECK (inProduct);
    }
}

// Every kind is below numKinds, so the entry point's modulo gives it back unchanged. loginKind
// makes a leading zero byte, which std::string keeps.
std::string withKind (int kind, const std::string& text)
{
    return std::string (1, static_cast<char> (kind)) + text;
}

/** An answer the test server gave, in the input's form. */
std::string answerText (const ServiceAnswer& answer)
{
    // The reverse of answerOf(): status line, header lines, an empty line, then the body.
    std::string text = std::to_string (answer.status) + "\n";
    const auto keys = answer.headers.getAllKeys();
    for (int i = 0; i < keys.size(); ++i)
    {
        const auto name = keys[i].toLowerCase();
        // These describe the connection and the length of the answer once received. Replayed with
        // a mutated body, an old length would no longer fit. The lower-case name serves the
        // comparison only; the header keeps its spelling.
        if (name == "content-length" || name == "keep-alive" || name == "connection")
            continue;
        text += keys[i].toStdString() + ": " + answer.headers[keys[i]].toStdString() + "\n";
    }
    // The body is copied by its size, so zero bytes in it stay.
    return text + "\n" + std::string (static_cast<const char*> (answer.body.getData()), answer.body.getSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // There is no first byte to choose a kind by.
    if (size == 0)
        return 0;
    auto& p = process();
    const auto kind = static_cast<Kind> (data[0] % numKinds);
    const std::string bytes (reinterpret_cast<const char*> (data) + 1, size - 1);
    if (kind < numAnswerKinds)
        request (p, kind, answerOf (bytes));
    else if (kind == tokenKind)
        readToken (bytes);
    else if (kind == configItemsKind)
        readConfigItems (bytes);
    else if (kind == pictureKind)
        readPicture (p, bytes);
    else
        readFile (p, kind, bytes);
    // Runs after every kind, also when the reader or the request returned early.
    checkNothingWrittenElsewhere();
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    auto& p = process();
    auto& server = p.server;
    // The accounts and data have to be in place before the requests below are sent. The account
    // added with false is the one the "authenticate-unverified" seed signs in to.
    server.addAccount ("al@example.com", "pw");
    server.addAccount ("new@example.com", "pw", false);
    server.addSharingUser ("al@example.com", "al");
    server.setAnnouncements (R"([{"id":"a1","title":"New pack","description":"Caf\u00e9","release_date":"2024-01-01",)"
                             R"("image":"p.png","image_url":"","notification_type":"lumivex_pack","seen":false}])");
    server.setDownloadablePacks (R"([{"id":"d1","title":"Pack","description":"","image":"","image_url":"",)"
                                 R"("release_date":"2024-01-01","version":3,"entity_metadata":{"k":1},)"
                                 R"("filename_in_bucket":"pack.zip"}])");
    server.setPopularPacks (R"([{"name":"Pack","count":3}])");
    server.setProductData (R"({"namespace":"assistant","last_modified":5,"expire_in_seconds":3600,"value":{"a":[1]}})");

    // The services' own answers to each request, as the clients send them.
    const auto& urls = p.client->getSettings().endpointUrls;
    const auto url = [&urls] (SharelaneClient::Endpoint e) { return urls[(std::size_t) e]; };
    // Goes around the client, which hands out parsed responses, because a seed needs the status,
    // headers and body as received. With an empty post text the address gets no POST data.
    const auto send = [] (const juce::String& url, const juce::String& post, const juce::String& headers)
    {
        juce::URL address (url);
        if (post.isNotEmpty())
            address = address.withPOSTData (post);
        return sendServiceRequest ({ address, false, {}, headers, 5000, nullptr });
    };
    const juce::String json ("Content-Type: application/json");
    AccountServiceClient::AuthenticateResponse account;
    (void) HttpAccountServiceClient (juce::String (server.getAccountServiceAddress()))
        .authenticate ({ "al@example.com", "pw", false }, account);
    // Needs the access token of the sign-in above, and its own token goes into the session header
    // of the requests below, so the three steps keep this order.
    SharelaneClient::LoginResponse login;
    (void) p.client->login (account.accessToken, login);
    const juce::String session = "authorization: Bearer " + login.token;
    // Builds a sign-in answer by hand. The token travels in the authorization header, not in the
    // body; an empty one leaves the header out, as for the refused registration.
    const auto signInAnswer = [] (int status, const juce::String& token, const char* body)
    {
        ServiceAnswer answer;
        answer.status = status;
        answer.headers.set ("Content-Type", "application/json");
        if (token.isNotEmpty())
            answer.headers.set ("authorization", "Bearer " + token);
        answer.body = juce::MemoryBlock (body, std::strlen (body));
        return answer;
    };

    struct Seed
    {
        Kind kind;
        ServiceAnswer answer;
        const char* name;
    };
    // The requests are sent in this order while the array is being filled.
    const Seed answers[] = {
        { loginKind, signInAnswer (201, login.token, R"({"username":"al"})"), "login" },
        { loginWithAccessTokenKind, signInAnswer (201, login.token, R"({"username":"al","anon":false})"), "login-v2" },
        { registerKind, signInAnswer (409, {}, R"({"detail":"Username taken"})"), "register-refused" },
        { popularPacksKind,
            send (url (SharelaneClient::usageReportsEndpoint) + "/popular?product_type=mirelle_oskel_varden", "",
                session),
            "popular-packs" },
        { userInfoKind, send (url (SharelaneClient::userInfoEndpoint), "", session), "user-info" },
        { announcementsKind,
            send (url (SharelaneClient::userAnnouncementsEndpoint) + "?product_type=mirelle_oskel_varden", "", session),
            "announcements" },
        { downloadablePacksKind,
            send (url (SharelaneClient::downloadablePacksEndpoint) + "?product_type=mirelle_oskel_varden", "", session),
            "downloadable-packs" },
        { productDataKind,
            send (url (SharelaneClient::productDataBroadcastEndpoint)
                    + "?product_type=mirelle_oskel_varden&namespace=assistant",
                "", session),
            "product-data" },
        { configSyncKind,
            send (url (SharelaneClient::userConfigSyncEndpoint),
                R"([{"namespace":"settings","items":{"theme":{"value":"dark","timestamp":1}},"last_modified":1}])",
                session + "\n" + json),
            "config-sync" },
        { usageReportKind,
            send (url (SharelaneClient::usageReportsEndpoint), R"([{"pack_name":"P","total_usec":1}])",
                session + "\n" + json),
            "usage-report" },
        { authenticateKind,
            send (juce::String (server.getAccountServiceAddress()) + "/v1/authenticate",
                R"({"email":"al@example.com","password":"pw","remember":false})", json),
            "authenticate" },
        { authenticateKind,
            send (juce::String (server.getAccountServiceAddress()) + "/v1/authenticate",
                R"({"email":"new@example.com","password":"pw","remember":false})", json),
            "authenticate-unverified" },
        { authenticateKind,
            send (juce::String (server.getAccountServiceAddress()) + "/v1/authenticate",
                R"({"email":"al@example.com","password":"wrong","remember":false})", json),
            "authenticate-refused" },
        { verifyKind,
            send (juce::String (server.getAccountServiceAddress()) + "/v1/verify",
                R"({"verification_id":"none","code":"1"})", json),
            "verify-refused" },
    };
    for (const auto& seed : answers)
        seeds.add (std::string (seed.name) + ".answer", withKind (seed.kind, answerText (seed.answer)));
    // The first line break ends the status and the second is the empty line, so this answer has no
    // headers.
    seeds.add ("upload.answer", withKind (uploadPresetKind, "201\n\n{\"id\":\"p1\"}"));
    seeds.add ("server-error.answer", withKind (popularPacksKind, "500\n\n{\"detail\":\"down\"}"));
    seeds.add ("refused.answer", withKind (userInfoKind, "403\n\n{\"detail\":\"Not allowed\"}"));

    // Private files in both forms, and the tokens and items they hold.
    const auto token = TestServer::makeToken ("user-1", 4'000'000'000);
    seeds.add ("session.fields", withKind (fieldsFileKind, token + "|al@example.com|al|1.2.2"));
    // %7C and %25 are the percent codes of "|" and "%", the two characters that could be taken for
    // a separator or an escape.
    seeds.add ("escaped.fields", withKind (fieldsFileKind, "~2|a%7Cb|c%25d"));
    {
        const auto file = p.folder.getChildFile (".seed");
        (void) writeEncryptedFields (file, { "al@example.com", "pass|word" }, OnlineSecret::getDefault());
        juce::MemoryBlock written;
        file.loadFileAsData (written);
        file.deleteFile();
        // A file encrypted under another path's key does not decrypt here.
        seeds.add ("credentials.raw",
            withKind (rawFileKind, std::string (static_cast<const char*> (written.getData()), written.getSize())));
    }
    seeds.add ("session.token", withKind (tokenKind, token));
    {
        juce::Image image (juce::Image::RGB, 3, 2, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        for (const bool png : { true, false })
        {
            juce::MemoryOutputStream out;
            juce::PNGImageFormat pngFormat;
            juce::JPEGImageFormat jpegFormat;
            // The two formats are siblings, so one branch is cast to their base class to give the
            // conditional a common type.
            juce::ImageFileFormat& format = png ? static_cast<juce::ImageFileFormat&> (pngFormat) : jpegFormat;
            format.writeImageToStream (image, out);
            const auto block = out.getMemoryBlock();
            // The name and its line break come first, as readPicture() splits them, and the
            // picture is added by its size since it may hold zero bytes.
            seeds.add (png ? "profile.png" : "profile.jpg",
                withKind (pictureKind,
                    std::string (png ? "al/../profile.png\n" : "photo.jpg\n")
                        + std::string (static_cast<const char*> (block.getData()), block.getSize())));
        }
    }
    seeds.add ("items.json", withKind (configItemsKind, R"({"a":{"value":[1,"x"],"timestamp":3},"b":{"value":null}})"));
}
