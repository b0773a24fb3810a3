#include "online/services/files/FileHelpers.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/reports/PluginProcReport.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace FerroxTest;

// One for the program (the account and session tests share it).
const auto* const environment = ::testing::AddGlobalTestEnvironment (new AccountEnvironment());

class Files : public ::testing::Test
{
protected:
    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
};

TEST_F (Files, BlocksReplaceOrAppendAndNewFilesArePrivate)
{
    const auto file = folder.getChildFile ("f");
    ASSERT_TRUE (writeMemoryBlockToFile (file, juce::MemoryBlock (100, true), true).wasOk());
    EXPECT_EQ (modeOf (file), 0600);
    ASSERT_TRUE (writeMemoryBlockToFile (file, juce::MemoryBlock ("12345", 5), true).wasOk());
    EXPECT_EQ (file.getSize(), 5);
    ASSERT_TRUE (writeMemoryBlockToFile (file, juce::MemoryBlock (100, true), false).wasOk());
    EXPECT_EQ (file.getSize(), 105);

    const auto missing = writeMemoryBlockToFile (folder.getChildFile ("no/such/f"), juce::MemoryBlock ("x", 1), true);
    EXPECT_EQ (missing.getErrorMessage(), "No such file or directory");

    juce::MemoryBlock read ("stale", 5);
    readFileToMemoryBlock (folder.getChildFile ("absent"), read);
    EXPECT_EQ (read.getSize(), 0u);
    ASSERT_TRUE (writeMemoryBlockToFile (folder.getChildFile ("empty"), {}, true).wasOk());
    readFileToMemoryBlock (folder.getChildFile ("empty"), read);
    EXPECT_EQ (read.getSize(), 0u);
    readFileToMemoryBlock (file, read);
    EXPECT_EQ (read.getSize(), 105u);
    readFileToMemoryBlock (file, read, 100);
    EXPECT_EQ (read.getSize(), 0u);
}

TEST_F (Files, TextsAndBlocksAreUtf8)
{
    EXPECT_EQ (memoryBlockToString (juce::MemoryBlock ("ab\0cd", 5)), "ab");
    EXPECT_EQ (memoryBlockToString ({}), "");
    EXPECT_EQ (memoryBlockToString (juce::MemoryBlock ("x\xC0\x80yyyyyyyy", 11)), "");
    juce::MemoryBlock bytes;
    stringToMemoryBlock (juce::String::fromUTF8 ("\xc3\xa4"
                                                 "b"),
        bytes);
    EXPECT_EQ (bytes,
        juce::MemoryBlock ("\xc3\xa4"
                           "b",
            3));
    EXPECT_EQ (memoryBlockToString (bytes),
        juce::String::fromUTF8 ("\xc3\xa4"
                                "b"));
    stringToMemoryBlock ({}, bytes);
    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST_F (Files, TheSecretIsMadeOnceInAPrivateFolderAndKeysFollowThePath)
{
    const auto keyFile = folder.getChildFile ("Varro/Mirelle/Oskel Varden/.key");
    OnlineSecret first (keyFile), second (keyFile);
    Ferrox::AES128::Bytes a, b, none;
    EXPECT_FALSE (first.getFileKey (folder.getChildFile ("x"), false, none));
    EXPECT_FALSE (keyFile.exists());

    ASSERT_TRUE (first.getFileKey (folder.getChildFile ("x"), true, a));
    EXPECT_EQ (modeOf (keyFile), 0600);
    EXPECT_EQ (modeOf (keyFile.getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (folder.getChildFile ("Varro")), 0700);
    EXPECT_EQ (keyFile.getSize(), (juce::int64) OnlineSecret::secretSize);
    EXPECT_EQ (a.getCapacity(), 16);

    // Another reader of the same key file derives the same keys.
    ASSERT_TRUE (second.getFileKey (folder.getChildFile ("x"), false, b));
    EXPECT_EQ (std::memcmp (a.getData(), b.getData(), 16), 0);
    ASSERT_TRUE (second.getFileKey (folder.getChildFile ("y"), false, b));
    EXPECT_NE (std::memcmp (a.getData(), b.getData(), 16), 0);

    std::string passphrase;
    ASSERT_TRUE (first.getDatabasePassphrase (folder.getChildFile (".dbsl"), false, passphrase));
    EXPECT_EQ (passphrase.size(), 64u);
    EXPECT_EQ (passphrase.find_first_not_of ("0123456789abcdef"), std::string::npos);

    // A folder of other bits is made private.
    const auto loose = folder.getChildFile ("loose");
    loose.createDirectory();
    ::chmod (loose.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (preparePrivateFolder (loose).wasOk());
    EXPECT_EQ (modeOf (loose), 0700);
}

TEST_F (Files, TwoProcessesAgreeOnOneSecret)
{
    const auto keyFile = folder.getChildFile ("race/.key");
    std::vector<std::unique_ptr<OnlineSecret>> secrets;
    for (int i = 0; i < 8; ++i)
        secrets.push_back (std::make_unique<OnlineSecret> (keyFile));
    std::vector<Ferrox::AES128::Bytes> keys (secrets.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < secrets.size(); ++i)
        threads.emplace_back ([&, i] { secrets[i]->getFileKey (folder.getChildFile ("f"), true, keys[i]); });
    for (auto& t : threads)
        t.join();
    for (auto& key : keys)
    {
        ASSERT_EQ (key.getCapacity(), 16);
        EXPECT_EQ (std::memcmp (key.getData(), keys[0].getData(), 16), 0);
    }
    EXPECT_EQ (filesBelow (temp.getPath() / "race").size(), 1u);
}

TEST_F (Files, EncryptedFieldsKeepBarsAndRefuseWhatDoesNotDecrypt)
{
    OnlineSecret secret (folder.getChildFile ("keys/.key"));
    const auto file = folder.getChildFile ("fields");
    const juce::StringArray plain { "a@b.c", "pw", "true" };
    ASSERT_TRUE (writeEncryptedFields (file, plain, secret).wasOk());
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (readEncryptedFields (file, secret), plain);

    // Bars, and a first field that the plain form would turn into the
    // escaped form's marker.
    for (const juce::StringArray& escaped :
        { juce::StringArray { "a|b", "100%|%7C", "", "x" }, juce::StringArray { "~2", "7C", "a" } })
    {
        ASSERT_TRUE (writeEncryptedFields (file, escaped, secret).wasOk());
        EXPECT_EQ (readEncryptedFields (file, secret), escaped);
    }

    // Moved, the file no longer decrypts.
    const auto moved = folder.getChildFile ("moved");
    ASSERT_TRUE (file.moveFileTo (moved));
    EXPECT_FALSE (readEncryptedFields (moved, secret).has_value());

    // Bytes that are not a whole padded block, and random blocks, read as absent.
    for (const auto& junk : { juce::MemoryBlock ("short", 5), juce::MemoryBlock (32, true) })
    {
        ASSERT_TRUE (writeMemoryBlockToFile (file, junk, true).wasOk());
        EXPECT_FALSE (readEncryptedFields (file, secret).has_value());
    }
    EXPECT_FALSE (readEncryptedFields (folder.getChildFile ("none"), secret).has_value());
    EXPECT_FALSE (readEncryptedFields (folder, secret).has_value());

    // Text that decrypts but is not valid UTF-8 (an overlong NUL, which a
    // sign-in answer's token could carry into the session file), and a file
    // that decrypts to nothing, read as absent.
    Ferrox::AES128::Bytes key;
    ASSERT_TRUE (secret.getFileKey (file, true, key));
    for (const std::string& text :
        { "~2|a\xC0\x80" + std::string (100, 'z') + "|b", std::string ("a@b.c|\xE0\x80\x80pw|true"), std::string() })
    {
        Ferrox::AES128::Bytes plainBytes ((std::int64_t) text.size()), cipher;
        if (!text.empty())
            std::memcpy (plainBytes.getData(), text.data(), text.size());
        Ferrox::AES128::encryptECB (plainBytes, cipher, key);
        ASSERT_TRUE (
            writeMemoryBlockToFile (file, juce::MemoryBlock (cipher.getData(), (size_t) cipher.getCapacity()), true)
                .wasOk());
        EXPECT_FALSE (readEncryptedFields (file, secret).has_value());
    }
    // One empty field is an empty text: written, and read as absent.
    ASSERT_TRUE (writeEncryptedFields (file, { "" }, secret).wasOk());
    EXPECT_FALSE (readEncryptedFields (file, secret).has_value());
}

//==============================================================================
class Account : public ::testing::Test
{
protected:
    std::unique_ptr<AccountManager> make (const juce::File& file)
    {
        auto fake = std::make_unique<FakeAccountService>();
        service = fake.get();
        return std::make_unique<AccountManager> (file, std::move (fake), secret);
    }

    /** The decrypted text of a credentials file. */
    juce::String plainText (const juce::File& file)
    {
        const auto fields = readEncryptedFields (file, secret);
        return fields.has_value() ? fields->joinIntoString ("|") : juce::String ("<absent>");
    }

    TemporaryFolder temp;
    juce::File folder = toJuceFile (temp.getPath());
    juce::File file = folder.getChildFile (".account");
    OnlineSecret secret { folder.getChildFile (".key") };
    FakeAccountService* service = nullptr;
};

TEST_F (Account, SignInStoresAndSavesTheAccount)
{
    auto account = make (file);
    EventLog events;
    account->addListener (&events);
    bool verified = false;
    ASSERT_TRUE (account->sendAuthenticateRequest ("me@ab.cd", "pw", false, verified).wasOk());
    EXPECT_TRUE (verified);
    EXPECT_EQ (plainText (file), "me@ab.cd|pw|true");
    EXPECT_EQ (file.getSize(), 32); // 16 bytes of text: a whole block of padding
    EXPECT_EQ (account->getAccessToken(), "access");
    EXPECT_EQ (events.get(), std::vector<std::int32_t> { AccountEvent::credentialsSaved });

    service->next.verified = false;
    ASSERT_TRUE (account->sendAuthenticateRequest ("a@b.c", "pw", false, verified).wasOk());
    EXPECT_EQ (plainText (file), "a@b.c|pw|false");
    EXPECT_EQ (file.getSize(), 16); // 14 bytes of text

    // A refusal stores nothing and raises nothing.
    service->next = { "invalid", "Wrong password", "other", true, {} };
    verified = true;
    EXPECT_EQ (account->sendAuthenticateRequest ("x@y.z", "bad", false, verified).getErrorMessage(), "Wrong password");
    EXPECT_TRUE (verified);
    service->next.errorMessage = "";
    EXPECT_EQ (account->sendAuthenticateRequest ("x@y.z", "bad", false, verified).getErrorMessage(), "Unknown Error");
    service->failure = juce::Result::fail ("No connection");
    EXPECT_EQ (account->sendAuthenticateRequest ("x@y.z", "bad", false, verified).getErrorMessage(), "No connection");
    EXPECT_EQ (account->getEmail(), "a@b.c");
    EXPECT_EQ (account->getAccessToken(), "access");
    EXPECT_EQ (events.get().size(), 2u);
    account->removeListener (&events);
}

TEST_F (Account, TheFileIsReadOnceWhenTheAccountIsMade)
{
    struct Case
    {
        juce::StringArray fields;
        const char* email;
        const char* password;
        bool verified;
    };
    const Case cases[] = {
        { { "e@x.y", "pw" }, "e@x.y", "pw", false },
        { { "e@x.y", "pw", "TRUE" }, "e@x.y", "pw", false },
        { { "e@x.y", "p|w", "true", "more" }, "e@x.y", "p|w", true },
        { { "e@x.y", "", "true" }, "e@x.y", "", true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (writeEncryptedFields (file, c.fields, secret).wasOk());
        const auto values = make (file)->getCredentials();
        EXPECT_EQ (values.email, c.email);
        EXPECT_EQ (values.password, c.password);
        EXPECT_EQ (values.verified, c.verified);
        EXPECT_TRUE (values.accessToken.isEmpty());
    }
    ASSERT_TRUE (writeEncryptedFields (file, { "no bar at all" }, secret).wasOk());
    EXPECT_TRUE (make (file)->getEmail().isEmpty());
}

TEST_F (Account, StoredCredentialsAreCheckedAgain)
{
    auto account = make (file);
    EventLog events;
    account->addListener (&events);
    EXPECT_EQ (account->checkStoredCredentials (true).getErrorMessage(), "Current credentials not valid");
    ASSERT_TRUE (account->setCredentials ({ "e@x.y", "", false, {} }).wasOk());
    EXPECT_EQ (account->checkStoredCredentials (true).getErrorMessage(), "Current credentials not valid");
    EXPECT_EQ (service->authentications.load(), 0);

    ASSERT_TRUE (account->setCredentials ({ "e@x.y", "pw", true, {} }).wasOk());
    service->next.verified = false;
    EXPECT_EQ (account->checkStoredCredentials (true).getErrorMessage(), "Account not verified");
    EXPECT_TRUE (service->lastRequest.remember);
    EXPECT_EQ (plainText (file), "e@x.y|pw|false");
    EXPECT_TRUE (account->checkStoredCredentials (false).wasOk());

    using E = AccountEvent;
    EXPECT_EQ (events.get(),
        (std::vector<std::int32_t> { E::credentialsRemoved, E::credentialsSaved, E::credentialsRemoved,
            E::credentialsSaved, E::credentialsSaved, E::credentialsSaved }));
    account->removeListener (&events);
}

TEST_F (Account, SigningOutForgetsTheAccountAndItsFile)
{
    auto account = make (file);
    EventLog events;
    EXPECT_TRUE (account->addListener (&events));
    EXPECT_FALSE (account->addListener (&events));
    EXPECT_TRUE (account->signOut().wasOk());
    EXPECT_EQ (events.get(), std::vector<std::int32_t> { AccountEvent::credentialsRemoved });

    bool verified = false;
    ASSERT_TRUE (account->sendAuthenticateRequest ("e@x.y", "pw", false, verified).wasOk());
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (account->signOut().wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (account->getCredentials().email.isEmpty());
    EXPECT_TRUE (account->getAccessToken().isEmpty());

    // The same account under another path gives another file.
    const auto other = folder.getChildFile ("other/.account");
    other.getParentDirectory().createDirectory();
    auto second = make (other);
    ASSERT_TRUE (account->setCredentials ({ "e@x.y", "pw", true, {} }).wasOk());
    ASSERT_TRUE (second->setCredentials ({ "e@x.y", "pw", true, {} }).wasOk());
    juce::MemoryBlock a, b;
    readFileToMemoryBlock (file, a);
    readFileToMemoryBlock (other, b);
    EXPECT_EQ (a.getSize(), b.getSize());
    EXPECT_NE (a, b);

    EXPECT_EQ (account->setCredentials ({ "e", "p", true, {} }).wasOk(), true);
    const auto unwritable = make (folder.getChildFile ("missing/.account"));
    EXPECT_EQ (
        unwritable->setCredentials ({ "e", "p", true, {} }).getErrorMessage(), "Error updating credentials file");
    EXPECT_EQ (unwritable->getEmail(), "e");
    EXPECT_TRUE (account->removeListener (&events));
    EXPECT_FALSE (account->removeListener (&events));
}

TEST_F (Account, AVerificationIsPendingUntilAnsweredOrEnded)
{
    auto account = make (file);
    service->next = { {}, {}, "access", false, "v-1" };
    bool verified = true;
    ASSERT_TRUE (account->sendAuthenticateRequest ("e@x.y", "pw", false, verified).wasOk());
    EXPECT_FALSE (verified);
    EXPECT_TRUE (account->isVerificationPending());

    service->nextVerification = { "invalid_code", "Wrong code", false, true };
    EXPECT_EQ (account->submitVerificationCode ("111111").getErrorMessage(), "Wrong code");
    EXPECT_EQ (service->lastVerification.verificationId, "v-1");
    EXPECT_EQ (service->lastVerification.code, "111111");
    EXPECT_TRUE (account->isVerificationPending());

    service->nextVerification = { {}, {}, true, false };
    ASSERT_TRUE (account->submitVerificationCode ("123456").wasOk());
    EXPECT_FALSE (account->isVerificationPending());
    EXPECT_TRUE (account->getCredentials().verified);
    EXPECT_EQ (plainText (file), "e@x.y|pw|true");

    service->next = { {}, {}, "access", false, "v-2" };
    ASSERT_TRUE (account->sendAuthenticateRequest ("e@x.y", "pw", false, verified).wasOk());
    service->nextVerification = { "expired", "Expired", false, false };
    EXPECT_EQ (account->submitVerificationCode ("1").getErrorMessage(), "Expired");
    EXPECT_FALSE (account->isVerificationPending());
    EXPECT_FALSE (account->submitVerificationCode ("1").wasOk());
    EXPECT_EQ (service->verifications, 3);
}

TEST_F (Account, TheServiceProtocolAtTheTestServer)
{
    TestServer server;
    server.addAccount ("v@x.y", "pw", true);
    server.addAccount ("u@x.y", "pw", false, "654321");
    AccountManager account (
        file, std::make_unique<HttpAccountServiceClient> (server.getAccountServiceAddress()), secret);
    bool verified = false;

    EXPECT_EQ (
        onWorker ([&] { return account.sendAuthenticateRequest ("v@x.y", "bad", false, verified); }).getErrorMessage(),
        "The e-mail address or the password is not correct.");
    ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest ("v@x.y", "pw", false, verified); }).wasOk());
    EXPECT_TRUE (verified);
    EXPECT_TRUE (isTokenValidForMinutes (account.getAccessToken(), 30));

    ASSERT_TRUE (onWorker ([&] { return account.sendAuthenticateRequest ("u@x.y", "pw", false, verified); }).wasOk());
    EXPECT_FALSE (verified);
    EXPECT_TRUE (account.isVerificationPending());
    EXPECT_EQ (onWorker ([&] { return account.submitVerificationCode ("000000"); }).getErrorMessage(),
        "The verification code is not correct.");
    EXPECT_TRUE (account.isVerificationPending());
    ASSERT_TRUE (onWorker ([&] { return account.submitVerificationCode ("654321"); }).wasOk());
    EXPECT_TRUE (server.isAccountVerified ("u@x.y"));

    const auto sent = server.getRequests ("/account/v1/authenticate").back();
    EXPECT_EQ (sent.header ("content-type"), "application/json");
    EXPECT_EQ (juce::JSON::parse (juce::String (sent.body))["remember"], juce::var (false));

    // Without an address nothing is sent and the build is named as the
    // cause; a service that does not answer is a failed connection.
    AccountManager none (folder.getChildFile ("n/.account"), std::make_unique<HttpAccountServiceClient> (""), secret);
    EXPECT_EQ (
        onWorker ([&] { return none.sendAuthenticateRequest ("v@x.y", "pw", false, verified); }).getErrorMessage(),
        juce::String (AccountServiceClient::notAvailableMessage));
    AccountManager nowhere (
        folder.getChildFile ("w/.account"), std::make_unique<HttpAccountServiceClient> ("https://127.0.0.1:1"), secret);
    EXPECT_EQ (
        onWorker ([&] { return nowhere.sendAuthenticateRequest ("v@x.y", "pw", false, verified); }).getErrorMessage(),
        juce::String (SharelaneClient::connectionFailureMessage));
}

TEST_F (Account, ThePublishedEmailIsReadWithoutAllocating)
{
    auto account = make (file);
    bool verified = false;
    ASSERT_TRUE (account->sendAuthenticateRequest ("me@ab.cd", "pw", false, verified).wasOk());
    const auto version = account->getPublishedEmailVersion();
    AccountManager::PublishedEmail::Copy copy;
    {
        const ScopedAllocationCounter counter;
        account->readPublishedEmail (copy);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }
    EXPECT_EQ (copy.view(), "me@ab.cd");
    EXPECT_EQ (copy.version, version);
    account->signOut();
    account->readPublishedEmail (copy);
    EXPECT_EQ (copy.view(), "");
    EXPECT_GT (copy.version, version);
}

TEST (PublishedText, TextsLongerThanTheCapacityAreHeldEmpty)
{
    PublishedText<256> text;
    text.publish ("a@b.c");
    text.publish (std::string (300, 'a'));
    PublishedText<256>::Copy copy;
    text.read (copy);
    EXPECT_EQ (copy.view(), "");

    ReportText<256> report { std::string_view() };
    EXPECT_TRUE (report.empty());
    report.assign (std::string (300, 'a'));
    EXPECT_TRUE (report.empty());
}

TEST (PublishedTextStress, ReadersSeeWholeTextsWhileOneWriterReplacesThem)
{
    PublishedText<64> text;
    const std::string values[] = { "", "a@b.c", std::string (64, 'x'), "someone.else@example.com" };
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back (
            [&]
            {
                PublishedText<64>::Copy copy;
                while (!stop.load())
                {
                    text.read (copy);
                    if (std::find (std::begin (values), std::end (values), std::string (copy.view()))
                        == std::end (values))
                        ++torn;
                }
            });
    for (int i = 0; i < 20000; ++i)
        text.publish (values[i % 4]);
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ (torn.load(), 0);
}
} // namespace
