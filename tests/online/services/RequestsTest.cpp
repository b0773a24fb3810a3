/*
 * Runs a SharelaneClient against a TestServer and checks both directions: the exact requests that
 * go out (method, query, part order, body bytes) and what the answers become in the response
 * structs. The fixture signs in, hands the login token to both sessions and clears the request
 * log, so a test starts with an empty record. A test then calls the client, with the server either
 * answering from its own data or playing a scripted answer, and reads the recorded request back by
 * path. Tables of cases pin the conversion rules for odd input, and failing calls are checked for
 * which parts of the response they leave alone. One test needs no server and feeds parsed JSON
 * straight to readSharelanePreset.
 */
#include "online/services/account/AccountServiceClient.h"
#include "online/services/client/SharelaneClient.h"
#include "tests/online/services/OnlineTestSupport.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace
{
using namespace FerroxTest;
using json = nlohmann::json;

/** Both sessions signed in at the test server as "al". */
class SignedIn : public ::testing::Test
{
protected:
    // Each step feeds the next: the account must exist before authenticate, whose access token
    // client.login exchanges for the token both sessions receive. A failed ASSERT here makes
    // GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        server.addAccount ("al@example.com", "pw");
        server.addSharingUser ("al@example.com", "al");
        HttpAccountServiceClient accounts (server.getAccountServiceAddress());
        AccountServiceClient::AuthenticateResponse account;
        ASSERT_TRUE (accounts.authenticate ({ "al@example.com", "pw", false }, account).wasOk());
        SharelaneClient::LoginResponse login;
        ASSERT_TRUE (client.login (account.accessToken, login).wasOk());
        interactiveSession.setFromToken (login.token, "al@example.com", login.username);
        autoLoginSession.setFromToken (login.token, "al@example.com", login.username);
        // Drops what signing in recorded, so that only() and the request counts see nothing but
        // the test's own calls.
        server.clearRequests();
    }

    void TearDown() override
    {
        // The sessions are not members of the fixture, so without this the sign-in would carry
        // over into the next test.
        interactiveSession.clear();
        autoLoginSession.clear();
    }

    // Returns the one request recorded for the path. It uses EXPECT because ASSERT cannot be used
    // in a function that returns a value. With no request it hands back a default Request, so the
    // caller's comparisons fail instead of front() being called on an empty vector. Use it before
    // a test sends a second request to the same path.
    TestServer::Request only (const std::string& path)
    {
        auto requests = server.getRequests (path);
        EXPECT_EQ (requests.size(), 1u) << path;
        return requests.empty() ? TestServer::Request() : requests.front();
    }

    // Must stay declared before client: members are built in this order, and the client's settings
    // ask the server for its address. Destruction runs the other way, so the client goes first.
    TestServer server;
    SharelaneClient client { makeTestSettings (
        server.getBaseAddress(), juce::File (juce::String (OnlineEnvironment::getSpecialFolder ("TEMP").string()))) };
};

//==============================================================================
using UsageReports = SignedIn;

// Checks the raw text of the body as well as its parsed value, since member order, spacing and the
// form of escapes are lost once the JSON is parsed.
TEST_F (UsageReports, UploadIsOneArrayOfOrderedObjects)
{
    juce::Array<SharelaneClient::UsageReportEntry> entries;
    entries.add ({ "Plain", 11'609, 1'700'000'000'123, 1'700'000'099'999 });
    entries.add ({ juce::String::fromUTF8 ("Caf\xc3\xa9 \"Q\" \\ \x01"), 1, 2, 3 });
    entries.add ({ "Third", 0, 0, 0 });
    int status = 0;
    ASSERT_TRUE (client.postUsageReport (entries, &status).wasOk());
    EXPECT_EQ (status, 201);

    const auto request = only ("/v1/usage_reports");
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.header ("content-type"), "application/json");
    const auto& body = request.body;
    const auto parsed = json::parse (body);
    ASSERT_EQ (parsed.size(), 3u);
    EXPECT_EQ (parsed[1]["pack_name"], "Caf\xc3\xa9 \"Q\" \\ \x01");
    // Members in order, plain integers, raw UTF-8, escapes where JSON needs them.
    const auto first = body.find ("\"product_type\": \"mirelle_oskel_varden\"");
    // find returns the first match, so these positions lie in the first entry's object. The
    // searched texts include the space after the colon, so a switch to compact output would fail
    // here too.
    EXPECT_LT (first, body.find ("\"pack_name\": \"Plain\""));
    EXPECT_LT (body.find ("\"pack_name\": \"Plain\""), body.find ("\"total_usec\": 11609"));
    EXPECT_LT (body.find ("\"total_usec\": 11609"), body.find ("\"initial_tstamp\": 1700000000123"));
    EXPECT_LT (body.find ("\"initial_tstamp\": 1700000000123"), body.find ("\"last_call_tstamp\": 1700000099999"));
    EXPECT_NE (body.find ("Caf\xc3\xa9 \\\"Q\\\" \\\\ \\u0001"), std::string::npos);
    // A parser reads the escaped and the raw letter as the same string, so only the body text can
    // show that the letter was not escaped.
    EXPECT_EQ (body.find ("\\u00e9"), std::string::npos);
}

// Covers three outcomes: JSON is passed through whatever its elements are, a 200 that is not JSON
// still succeeds but leaves packs null, and an error status leaves packs as they were.
TEST_F (UsageReports, PopularPacksAreHandedOnAsTheyCome)
{
    server.setPopularPacks (R"([{"name":"A","rank":1},"B"])");
    SharelaneClient::PopularPacksResponse response;
    ASSERT_TRUE (client.getPopularPacks (response).wasOk());
    EXPECT_EQ (response.packs, json::parse (R"([{"name":"A","rank":1},"B"])"));
    const auto request = only ("/v1/usage_reports/popular");
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.query, "product_type=mirelle_oskel_varden");

    // The last argument is the number of requests the script serves, here one, so a scripted
    // answer does not leak into later calls.
    server.script ("GET", "/v1/usage_reports/popular", answer (200, "not json"), 1);
    ASSERT_TRUE (client.getPopularPacks (response).wasOk());
    EXPECT_TRUE (response.packs.is_null());

    // A marker value: if the failing call below reset or overwrote packs, it would be gone.
    response.packs = "kept";
    server.script ("GET", "/v1/usage_reports/popular", answer (404, R"({"detail":"No packs"})"), 1);
    // The error message is the "detail" member of the answer's body.
    EXPECT_EQ (client.getPopularPacks (response).getErrorMessage(), "No packs");
    EXPECT_EQ (response.statusCode, 404);
    EXPECT_EQ (response.packs, "kept");
}

//==============================================================================
using PresetUploads = SignedIn;

// One upload and the form it must produce. The optional fields tell unset from empty, because the
// two can give different parts.
struct PresetFormCase
{
    // Unset and false both send the text "false"; the part is not left out.
    std::optional<bool> hidden;
    // Unset leaves the part out, while an empty string sends it with empty content.
    std::optional<std::string> impersonate;
    // Empty leaves the preset_folder_id part out.
    const char* folderId;
    const char* hiddenText;
    // The expected part names in sending order, with the file last.
    std::vector<std::string> parts;
};

TEST_F (PresetUploads, FieldsThenTheFilePartInOrder)
{
    const std::vector<PresetFormCase> cases {
        { std::nullopt, std::nullopt, "", "false",
            { "product_type", "entity_type", "name", "hidden", "entity_metadata", "preset_file" } },
        { false, std::string(), "", "false",
            { "product_type", "entity_type", "name", "hidden", "entity_metadata", "impersonate_user_id",
                "preset_file" } },
        { true, std::string ("u-9"), "f-1", "true",
            { "product_type", "entity_type", "name", "hidden", "entity_metadata", "impersonate_user_id",
                "preset_folder_id", "preset_file" } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SharelaneClient::PostPresetRequest request;
        request.entity_type = "full_signal_chain";
        // Gives the names "Lead 1" to "Lead 3". A repeated name would be answered with 409, as the
        // next test shows.
        request.name = "Lead " + juce::String (++n);
        request.entity_metadata = juce::var (new juce::DynamicObject());
        // The length is given as 7, the characters of {"x":1}, so the literal's terminating zero
        // is not uploaded.
        request.file_data = juce::MemoryBlock ("{\"x\":1}", 7);
        request.file_name = request.name + ".ph";
        request.preset_folder_id = c.folderId;
        request.hidden = c.hidden;
        request.impersonate_user_id = c.impersonate;
        int status = 0;
        ASSERT_TRUE (client.uploadPreset (request, &status).wasOk());
        EXPECT_EQ (status, 201);

        // Requests to this path pile up over the loop, so the newest is taken; only() would fail
        // from the second case on.
        const auto sent = server.getRequests ("/v1/presets").back();
        EXPECT_EQ (sent.method, "POST");
        EXPECT_EQ (sent.partNames(), c.parts);
        EXPECT_EQ (sent.part ("hidden")->content, c.hiddenText);
        EXPECT_EQ (sent.part ("product_type")->content, "mirelle_oskel_varden");
        EXPECT_EQ (sent.part ("entity_metadata")->content, "{}");
        EXPECT_EQ (sent.part ("preset_file")->fileName, toStd (request.file_name));
        EXPECT_EQ (sent.part ("preset_file")->contentType, "application/octet-stream");
        EXPECT_EQ (sent.part ("preset_file")->content, "{\"x\":1}");
        if (c.impersonate.has_value())
        {
            EXPECT_EQ (sent.part ("impersonate_user_id")->content, *c.impersonate);
        }
    }
}

// Three requests go to one path: a POST that stores, an identical POST that is refused, and a PUT
// that replaces. The PUT must carry the same part names in the same order as the first POST.
TEST_F (PresetUploads, AClashOffersTheOverwriteWhichSendsTheSameFormAsPut)
{
    SharelaneClient::PostPresetRequest request;
    request.entity_type = "full_signal_chain";
    request.name = "Crunch";
    request.entity_metadata = juce::var (new juce::DynamicObject());
    request.file_data = juce::MemoryBlock ("v1", 2);
    request.file_name = "Crunch.ph";
    int status = 0;
    ASSERT_TRUE (client.uploadPreset (request, &status).wasOk());
    // The same request again. The call fails, yet status is still filled in, which lets a caller
    // tell a clash from other errors.
    const auto clash = client.uploadPreset (request, &status);
    EXPECT_EQ (status, 409);
    EXPECT_TRUE (clash.getErrorMessage().contains ("already exists for your user"));

    request.file_data = juce::MemoryBlock ("v2", 2);
    ASSERT_TRUE (client.overwritePreset (request, &status).wasOk());
    const auto sent = server.getRequests ("/v1/presets");
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[2].method, "PUT");
    EXPECT_EQ (sent[2].partNames(), sent[0].partNames());
    // Still one preset, now holding "v2": the PUT replaced the stored file and did not add a
    // second one.
    ASSERT_EQ (server.getPresets().size(), 1u);
    EXPECT_EQ (server.getPresets()[0].fileData, "v2");
}

// The "presets" part is a JSON list whose file_parameter_name values name the file parts that
// follow it. Preset 3, for example, is listed with "fpn_3", and its bytes travel in the part of
// that name.
TEST_F (PresetUploads, AFolderSendsItsPresetsListBeforeTheirFileParts)
{
    SharelaneClient::PostPresetFolderRequest folder;
    folder.name = "Bank";
    // The var takes shared ownership of this reference-counted object, so it must not be deleted
    // by hand.
    auto* notes = new juce::DynamicObject();
    notes->setProperty ("Notes", "Twelve of them");
    folder.entity_metadata = juce::var (notes);
    // Twelve entries reach two-digit numbers, where order by text and order by number differ:
    // "fpn_10" sorts before "fpn_2" as text.
    for (int i = 0; i < 12; ++i)
    {
        auto* meta = new juce::DynamicObject();
        meta->setProperty ("index", i);
        // The file content is the index in digits, so entry 11 holds the two bytes "11". length()
        // counts characters, which equals the byte count for digits. The temporary strings live
        // until the end of the statement, long enough for the block to copy them.
        folder.presets.add ({ "full_signal_chain", "P" + juce::String (i), juce::var (meta),
            juce::MemoryBlock (juce::String (i).toRawUTF8(), (size_t) juce::String (i).length()),
            "P" + juce::String (i) + ".ph" });
    }
    int status = 0;
    ASSERT_TRUE (client.uploadPresetFolder (folder, &status).wasOk());

    // Has to come before the second upload below, which goes to the same path and would break the
    // count of one.
    const auto sent = only ("/v1/presets/folders_one_shot");
    std::vector<std::string> expected { "product_type", "name", "hidden", "entity_metadata", "presets" };
    for (int i = 0; i < 12; ++i)
        expected.push_back ("fpn_" + std::to_string (i));
    EXPECT_EQ (sent.partNames(), expected);
    const auto presets = json::parse (sent.part ("presets")->content);
    ASSERT_EQ (presets.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (presets[i]["file_parameter_name"], "fpn_" + std::to_string (i));
        EXPECT_EQ (presets[i]["entity_metadata"]["index"], i);
        EXPECT_EQ (sent.part ("fpn_" + std::to_string (i))->content, std::to_string (i));
    }
    EXPECT_EQ (json::parse (sent.part ("entity_metadata")->content)["Notes"], "Twelve of them");
    ASSERT_EQ (server.getFolders().size(), 1u);
    EXPECT_EQ (server.getFolders()[0].presets.size(), 12u);

    // Without file parts the form goes URL-encoded.
    SharelaneClient::PostPresetFolderRequest empty;
    empty.name = "Empty";
    empty.entity_metadata = juce::var (new juce::DynamicObject());
    ASSERT_TRUE (client.uploadPresetFolder (empty, &status).wasOk());
    const auto plain = server.getRequests ("/v1/presets/folders_one_shot").back();
    EXPECT_EQ (plain.header ("content-type"), "application/x-www-form-urlencoded");
    // An empty list is still sent as "[]" and not left out. part() looks up URL-encoded fields as
    // well as multipart ones.
    EXPECT_EQ (plain.part ("presets")->content, "[]");
}

//==============================================================================
using UserInfo = SignedIn;

// Odd property types are converted or fall back to a default, while an answer that is not a JSON
// object is refused. Runs through conversions, failures, range limits and finally the server's own
// answer.
TEST_F (UserInfo, PropertiesAreConvertedNotRefused)
{
    struct Case
    {
        const char* body;
        // Set only by a real JSON true or false. Null, "yes" and 1 leave it unset, so "unknown"
        // stays distinct from "not following".
        std::optional<bool> following;
        // Numeric text and booleans convert, so "12" gives 12 and true gives 1; a missing member
        // gives 0.
        int followers;
        // A number becomes its text, so 5 gives "5"; null or a missing member gives an empty name.
        const char* name;
    };
    const Case cases[] = {
        { R"({"name":"al","num_followers":12})", std::nullopt, 12, "al" },
        { R"({"name":null,"num_followers":"12","is_following":false})", false, 12, "" },
        { R"({"name":5,"is_following":null})", std::nullopt, 0, "5" },
        { R"({"is_following":"yes"})", std::nullopt, 0, "" },
        { R"({"is_following":1,"num_followers":true})", std::nullopt, 1, "" },
        { R"({"is_following":true})", true, 0, "" },
    };
    for (const auto& c : cases)
    {
        server.script ("GET", "/v1/user_info", answer (200, c.body), 1);
        SharelaneClient::UserInfoResponse response;
        ASSERT_TRUE (client.getUserInfo (response).wasOk()) << c.body;
        EXPECT_EQ (response.userInfo.is_following, c.following) << c.body;
        EXPECT_EQ (response.userInfo.num_followers, c.followers) << c.body;
        EXPECT_EQ (response.userInfo.name, c.name) << c.body;
    }

    SharelaneClient::UserInfoResponse failed;
    // Marks the struct so that the 403 below can be seen to set statusCode but leave userInfo
    // untouched.
    failed.userInfo.bio = "kept";
    server.script ("GET", "/v1/user_info", answer (403, R"({"detail":"Forbidden"})"), 1);
    EXPECT_EQ (client.getUserInfo (failed).getErrorMessage(), "Forbidden");
    EXPECT_EQ (failed.statusCode, 403);
    EXPECT_EQ (failed.userInfo.bio, "kept");
    // Valid JSON with status 200, but an array where an object is needed, so the call fails.
    server.script ("GET", "/v1/user_info", answer (200, "[1]"), 1);
    EXPECT_EQ (client.getUserInfo (failed).getErrorMessage(), "Invalid response");
    // 50 KB of brackets, far below the answer cap: JUCE's reader recurses
    // once per level.
    server.script ("GET", "/v1/user_info", answer (200, std::string (50000, '[')), 1);
    EXPECT_EQ (client.getUserInfo (failed).getErrorMessage(), "Invalid response");

    // Numbers beyond a field's range end at its range.
    SharelaneClient::UserInfoResponse big;
    // 1e30 ends at the largest int and -1e30 at the smallest. 1e400 does not even fit a double and
    // must still end at the largest int.
    server.script ("GET", "/v1/user_info",
        answer (200, R"({"num_followers":1e30,"num_followees":-1e30,"user_checkmark":1e400})"), 1);
    ASSERT_TRUE (client.getUserInfo (big).wasOk());
    EXPECT_EQ (big.userInfo.num_followers, std::numeric_limits<int>::max());
    EXPECT_EQ (big.userInfo.num_followees, std::numeric_limits<int>::min());
    EXPECT_EQ (big.userInfo.user_checkmark, std::numeric_limits<int>::max());

    // The scripted answers are used up by now, so this one comes from the account added in SetUp.
    SharelaneClient::UserInfoResponse real;
    ASSERT_TRUE (client.getUserInfo (real).wasOk());
    EXPECT_EQ (real.userInfo.name, "al");
    EXPECT_EQ (server.getRequests ("/v1/user_info").back().header ("content-type"), "application/json");
}

// Even a change with nothing set goes out as a multipart form, because the placeholder file part
// is sent regardless. A bio goes before it and a picture after it.
TEST_F (UserInfo, ProfileChangesAreAlwaysMultipartWithThePlaceholderSecond)
{
    struct Case
    {
        // Unset leaves the bio part out, so the stored text is not touched; an empty string sends
        // the part and clears it.
        std::optional<juce::String> bio;
        std::optional<juce::MemoryBlock> picture;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        { juce::String ("Hello"), std::nullopt, { "bio", "placeholder" } },
        { std::nullopt, std::nullopt, { "placeholder" } },
        { juce::String(), juce::MemoryBlock ("\xff\xd8jpeg", 6), { "bio", "placeholder", "profile_pic" } },
    };
    for (const auto& c : cases)
    {
        int status = 0;
        ASSERT_TRUE (client.uploadProfilePicture ({ c.bio, c.picture }, &status).wasOk());
        const auto sent = server.getRequests ("/v1/user_info").back();
        EXPECT_EQ (sent.method, "POST");
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix and ignores the boundary that follows it.
        EXPECT_EQ (sent.header ("content-type").rfind ("multipart/form-data", 0), 0u);
        EXPECT_EQ (sent.partNames(), c.parts);
        EXPECT_EQ (sent.part ("placeholder")->fileName, "placeholder");
        EXPECT_EQ (sent.part ("placeholder")->contentType, "application/octet-stream");
        EXPECT_TRUE (sent.part ("placeholder")->content.empty());
    }
    // The first case stored "Hello" and the last sent an empty bio, which must have replaced it.
    EXPECT_EQ (server.getBio ("al"), "");
    EXPECT_EQ (server.getProfilePicture ("al"), std::string ("\xff\xd8jpeg", 6));
}

//==============================================================================
using Announcements = SignedIn;

// The reader adds records until an element fails, then returns the error with the earlier records
// still in the response. Callers that see an error may therefore hold a partial list.
TEST_F (Announcements, ElementsAreReadInOrderUntilTheFirstBadOne)
{
    const auto lumivex
        = R"({"id":"1","notification_type":"lumivex_pack","seen":true,"version":4,"preset":{"id":42,"name":"P"}})";
    const auto pack = R"({"id":"2","notification_type":"downloadable_pack","title":"T"})";
    struct Case
    {
        std::string body;
        const char* message;
        // Records read before the first bad element: two good ones followed by type "other" give
        // an error and 2.
        size_t records;
    };
    const Case cases[] = {
        { "[]", "", 0 },
        { "{}", "Invalid response", 0 },
        { "", "Invalid response", 0 },
        { std::string ("[") + lumivex + "," + pack + R"(,{"notification_type":"other"}])",
            "Invalid notification type in response", 2 },
        { R"([{"notification_type":"Downloadable_Pack"}])", "Invalid notification type in response", 0 },
        { std::string ("[") + pack + ",3]", "Invalid response", 1 },
        { R"([{"notification_type":"lumivex_pack","preset":null}])", "Invalid response", 0 },
        { std::string ("[") + lumivex + "," + pack + "]", "", 2 },
    };
    for (const auto& c : cases)
    {
        server.script ("GET", "/v1/user_announcements", answer (200, c.body), 1);
        SharelaneClient::UserAnnouncementsResponse response;
        // Type names match by exact case, so "Downloadable_Pack" is refused like an unknown one. A
        // lumivex_pack whose preset is null is refused as well.
        EXPECT_EQ (client.getUserAnnouncements (response).getErrorMessage(), c.message) << c.body;
        EXPECT_EQ (response.announcements.size(), c.records) << c.body;
    }

    server.script ("GET", "/v1/user_announcements",
        answer (200,
            std::string ("[") + lumivex + "," + pack
                + R"(,{"notification_type":"downloadable_pack","_filename_in_bucket":"x"}])"),
        1);
    SharelaneClient::UserAnnouncementsResponse response;
    ASSERT_TRUE (client.getUserAnnouncements (response).wasOk());
    const auto& a = response.announcements;
    ASSERT_EQ (a.size(), 3u);
    EXPECT_EQ (a[0].notification_type, 0);
    EXPECT_TRUE (a[0].seen);
    // The sample carries "version":4, but the field is left unset for a lumivex_pack. For a
    // downloadable_pack without a version it is set to 0, as checked below.
    EXPECT_FALSE (a[0].version.has_value());
    ASSERT_TRUE (a[0].preset.has_value());
    EXPECT_EQ (a[0].preset->id, "42");
    EXPECT_EQ (a[1].notification_type, 1);
    EXPECT_FALSE (a[1].seen);
    EXPECT_EQ (a[1].version, 0);
    EXPECT_EQ (a[1].entity_metadata, json());
    EXPECT_EQ (a[1].filename_in_bucket, "");
    EXPECT_FALSE (a[1].preset.has_value());
    // The underscored member is not read for announcements, whereas getDownloadablePacks reads
    // exactly that spelling.
    EXPECT_EQ (a[2].filename_in_bucket, "");
    EXPECT_EQ (server.getRequests ("/v1/user_announcements").back().query, "product_type=mirelle_oskel_varden");
}

// The bodies are compared byte for byte, so spacing and member order count. Type 1 is written as
// "downloadable_pack" and 0 as "lumivex_pack"; 7 has no name, so that member is left out. An empty
// list still sends a request with "[]".
TEST_F (Announcements, MarkingSeenPostsACompactSortedArray)
{
    int status = 0;
    ASSERT_TRUE (client.markNotificationsSeen ({}, &status).wasOk());
    ASSERT_TRUE (client.markNotificationsSeen ({ { "a", 1 }, { "b", 7 }, { "c", 0 } }, &status).wasOk());
    const auto sent = server.getRequests ("/v1/user_announcements/seen");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].body, "[]");
    EXPECT_EQ (sent[1].body,
        R"([{"id":"a","notification_type":"downloadable_pack"},{"id":"b"},{"id":"c","notification_type":"lumivex_pack"}])");
}

// Unlike the list readers, this one does not fail on a bad child: in [3,{"name":"c"}] the 3 is
// skipped and one child remains. A children_presets that is not an array counts as no children.
TEST (SharelanePresetReader, EveryInputIsAcceptedAndConverted)
{
    struct Case
    {
        const char* text;
        size_t children;
    };
    for (const auto& c :
        { Case { "{}", 0 }, Case { R"({"children_presets":null})", 0 }, Case { R"({"children_presets":{}})", 0 },
            Case { R"({"children_presets":"x"})", 0 }, Case { R"({"children_presets":[3,{"name":"c"}]})", 1 } })
    {
        SharelanePreset preset;
        // The parsed value has to be kept in a variable, because getDynamicObject returns a
        // pointer to an object that it owns. The pointer is dereferenced unchecked, so each text
        // must be a JSON object.
        const auto v = juce::JSON::parse (c.text);
        ASSERT_TRUE (readSharelanePreset (*v.getDynamicObject(), preset).wasOk());
        EXPECT_EQ (preset.children_presets.size(), c.children) << c.text;
        EXPECT_TRUE (preset.entity_metadata.isVoid());
    }

    SharelanePreset preset;
    const auto v = juce::JSON::parse (
        R"({"id":42,"liked":true,"downloaded":1,"belongs":false,"like_count":"7","entity_metadata":{"a":{"b":[1]}},"children_presets":[3,{"name":"c"}]})");
    // The mixed types convert: 42 to "42", 1 to true and "7" to 7. The absent "bookmarked" ends as
    // false.
    ASSERT_TRUE (readSharelanePreset (*v.getDynamicObject(), preset).wasOk());
    EXPECT_EQ (preset.id, "42");
    EXPECT_TRUE (preset.liked);
    EXPECT_TRUE (preset.downloaded);
    EXPECT_FALSE (preset.belongs);
    EXPECT_FALSE (preset.bookmarked);
    EXPECT_EQ (preset.like_count, 7);
    // Compared as text because two juce::var objects are equal only if they point to the same
    // object, not if their members match.
    EXPECT_EQ (juce::JSON::toString (preset.entity_metadata, true), juce::JSON::toString (v["entity_metadata"], true));
    ASSERT_EQ (preset.children_presets.size(), 1u);
    EXPECT_EQ (preset.children_presets[0].name, "c");
    EXPECT_EQ (preset.children_presets[0].id, "");
}

//==============================================================================
using Packs = SignedIn;

// A bad element ends the reading but keeps what came before it: of {"id":1}, "x" and {"id":3} only
// the first is stored.
TEST_F (Packs, DownloadablePacksReadTheirFields)
{
    struct Case
    {
        const char* body;
        const char* message;
        size_t packs;
    };
    for (const auto& c : { Case { "[]", "", 0 }, Case { "{}", "Invalid response", 0 },
             Case { R"([{"id":1},"x",{"id":3}])", "Invalid response", 1 } })
    {
        server.setDownloadablePacks (c.body);
        SharelaneClient::DownloadablePacksResponse response;
        EXPECT_EQ (client.getDownloadablePacks (response).getErrorMessage(), c.message) << c.body;
        EXPECT_EQ (response.packs.size(), c.packs) << c.body;
    }

    server.setDownloadablePacks (
        R"([{"id":42,"version":2.9,"entity_metadata":{"k":[1,2]},"_filename_in_bucket":"a.zip"},{"filename_in_bucket":"b.zip"}])");
    SharelaneClient::DownloadablePacksResponse response;
    ASSERT_TRUE (client.getDownloadablePacks (response).wasOk());
    ASSERT_EQ (response.packs.size(), 2u);
    EXPECT_EQ (response.packs[0].id, "42");
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ (response.packs[0].version, 2);
    EXPECT_EQ (response.packs[0].entity_metadata, json::parse (R"({"k":[1,2]})"));
    EXPECT_EQ (response.packs[0].filename_in_bucket, "a.zip");
    EXPECT_EQ (response.packs[1].version, 0);
    EXPECT_TRUE (response.packs[1].entity_metadata.is_null());
    // Only "_filename_in_bucket" is read; the spelling without the underscore is ignored.
    EXPECT_EQ (response.packs[1].filename_in_bucket, "");
    EXPECT_EQ (server.getRequests ("/v1/downloadable_packs").back().query, "product_type=mirelle_oskel_varden");
}

// The answer is taken whole or not at all. A missing namespace or value is refused, but a value of
// null counts as present. A boolean is refused for last_modified, yet accepted for
// expire_in_seconds, where true gives 1; a fraction such as 1.9 is cut to 1.
TEST_F (Packs, ProductDataNeedsEveryMemberOfItsKind)
{
    struct Case
    {
        const char* body;
        const char* message;
        const char* name;
        int expiry;
    };
    const Case cases[] = {
        { R"({"namespace":"assistant","_namespace":"other","last_modified":5,"expire_in_seconds":60,"value":{"a":1}})",
            "", "assistant", 60 },
        { R"({"_namespace":"x","last_modified":5,"expire_in_seconds":60,"value":1})", "Invalid response", "", 0 },
        { R"({"namespace":"n","last_modified":5,"expire_in_seconds":true,"value":null})", "", "n", 1 },
        { R"({"namespace":"n","last_modified":true,"expire_in_seconds":1,"value":1})", "Invalid response", "", 0 },
        { R"({"namespace":"n","last_modified":5.7,"expire_in_seconds":1.9})", "Invalid response", "", 0 },
        { R"({"namespace":"n","last_modified":5.7,"expire_in_seconds":1.9,"value":[]})", "", "n", 1 },
        { R"([1])", "Invalid response", "", 0 },
        { "not json", "Invalid response", "", 0 },
    };
    for (const auto& c : cases)
    {
        server.setProductData (c.body);
        SharelaneClient::ProductDataResponse response;
        response.data.namespace_name = "kept";
        EXPECT_EQ (client.getAssistantBroadcastData (response).getErrorMessage(), c.message) << c.body;
        // With an expected error the marker must survive, which shows that a refused answer writes
        // no namespace. Otherwise the name must come from "namespace", not from "_namespace".
        EXPECT_EQ (response.data.namespace_name, std::string (*c.message ? "kept" : c.name)) << c.body;
        if (!*c.message)
        {
            EXPECT_EQ (response.data.expire_in_seconds, c.expiry) << c.body;
        }
    }
    const auto sent = server.getRequests ("/v1/product_data_broadcast").back();
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.query, "product_type=mirelle_oskel_varden&namespace=assistant");
}

//==============================================================================
using ConfigSync = SignedIn;

// Compares the whole body as bytes, then checks what the server's answer becomes: the same items,
// the signed-in user's id, and both mDirty and mSyncEnabled false.
TEST_F (ConfigSync, NamespacesGoCompactWithMembersInByteOrder)
{
    ConfigNamespace favourites;
    favourites.mNamespace = "fav";
    // Filled in before "a" on purpose of order: the body below must list "a" first, whatever the
    // order of insertion.
    favourites.mItems["b"] = { json ("x\xc3\xa9"), 2 };
    // Braces around two numbers build the JSON array [1,2], while the parentheses above build a
    // plain string.
    favourites.mItems["a"] = { json { 1, 2 }, 1 };
    ConfigNamespace empty;
    empty.mNamespace = "none";
    juce::Array<ConfigNamespace> sent;
    sent.add (favourites);
    sent.add (empty);

    SharelaneClient::ConfigSyncResponse response;
    ASSERT_TRUE (client.syncConfigNamespaces (sent, response).wasOk());
    // Must run before the empty sync further down, which posts to the same path.
    const auto request = only ("/v1/user_config_sync");
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.body,
        "[{\"items\":{\"a\":{\"timestamp\":1,\"value\":[1,2]},\"b\":{\"timestamp\":2,\"value\":\"x\xc3\xa9\"}},"
        "\"name\":\"fav\"},{\"items\":{},\"name\":\"none\"}]");
    ASSERT_EQ (response.namespaces.size(), 2);
    EXPECT_EQ (response.namespaces[0].mUserId, toStd (autoLoginSession.getUserId()));
    EXPECT_EQ (response.namespaces[0].mItems.at ("b").value, json ("x\xc3\xa9"));
    EXPECT_FALSE (response.namespaces[0].mDirty);
    EXPECT_FALSE (response.namespaces[0].mSyncEnabled);

    SharelaneClient::ConfigSyncResponse none;
    ASSERT_TRUE (client.syncConfigNamespaces ({}, none).wasOk());
    EXPECT_EQ (server.getRequests ("/v1/user_config_sync").back().body, "[]");
}

// A namespace may lack its name but not its items, and an item needs both a value, which may be
// null, and a numeric timestamp. Unknown members are ignored. A namespace with a bad item is not
// added, while those read before a bad element stay.
TEST_F (ConfigSync, AnswersAreReadByTheItemRules)
{
    struct Case
    {
        const char* body;
        const char* message;
        int namespaces;
        // Fractions are cut toward zero, so 1.9 gives 1 and -1.9 gives -1. A timestamp given as
        // text, such as "5", is refused.
        std::int64_t firstStamp;
    };
    const Case cases[] = {
        { "[]", "", 0, 0 },
        { R"([{"items":{"k":{"value":null,"timestamp":1.9}}}])", "", 1, 1 },
        { R"([{"name":"n","items":{"k":{"value":{"o":[true]},"timestamp":-1.9,"extra":1}}}])", "", 1, -1 },
        { R"([{"name":"n","items":{"k":{"value":1,"timestamp":"5"}}}])", "Invalid response", 0, 0 },
        { R"([{"name":"n"}])", "Invalid response", 0, 0 },
        { R"([{"name":"n","items":{"k":{"timestamp":1}}}])", "Invalid response", 0, 0 },
        { R"([{"name":"n","items":{"k":{"value":1,"timestamp":3}}},7])", "Invalid response", 1, 3 },
        { R"({"name":"n"})", "Invalid response", 0, 0 },
    };
    for (const auto& c : cases)
    {
        server.script ("POST", "/v1/user_config_sync", answer (200, c.body), 1);
        SharelaneClient::ConfigSyncResponse response;
        EXPECT_EQ (client.syncConfigNamespaces ({}, response).getErrorMessage(), c.message) << c.body;
        ASSERT_EQ (response.namespaces.size(), c.namespaces) << c.body;
        // With no namespace read there is no first item to look at. The cases that do yield one
        // hold a single item, so begin() is that item.
        if (c.namespaces > 0)
        {
            EXPECT_EQ (response.namespaces[0].mItems.begin()->second.timestamp, c.firstStamp) << c.body;
        }
    }
}
} // namespace
