/*
 * Checks how programs, banks and aggregators are turned into JSON and read back, first in memory
 * and then through bank files on disk. Objects are written into a Variant that JSON::toString
 * makes into text; reading parses the text and applies it to an object built from a template,
 * whose parameter names and metadata keys decide what is accepted. Expected texts and error
 * messages are compared literally, so member order, spacing and wording count. The file tests run
 * in temporary folders and cover file names, failed saves, unusual file types, size and nesting
 * limits.
 */
#include "core/JSON.h"
#include "programs/PluginProperties.h"
#include "programs/Program.h"
#include "programs/ProgramBank.h"
#include "programs/ProgramBankAggregator.h"
#include "programs/ProgramBankPersistenceManager.h"
#include "tests/support/FileContent.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/SmallStackThread.h"
#include "tests/support/TemporaryFolder.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Ferrox;

namespace
{
// Parses JSON for a test. A parse error is recorded as a failure but does not end the test, and
// the value is returned either way.
Variant parse (const char* text)
{
    Variant v (Variant::Type::Object);
    const Result r = JSON::parse (String (text), v);
    EXPECT_TRUE (r.wasOk()) << r.getMessage().toStdString();
    return v;
}

// Gives the exact text a program is stored as, without touching a file.
std::string write (const Program& p)
{
    Variant v (Variant::Type::Object);
    p.writeToVariant (v);
    return JSON::toString (v).toStdString();
}

// Builds the program that most tests read into. Files are matched against its parameter names and
// its single metadata key, "Routing". Parameter 2 is flagged notStored, so it must not show up in
// written text.
Program makeTemplate()
{
    Program p (String ("Default"), 3);
    p.addParameter (0, String ("Noise Gate Threshold"), 0.327688f, ParameterRange());
    p.addParameter (1, String ("Gain"), 0.5f, ParameterRange());
    p.addParameter (2, String ("Internal"), 0.0f, ParameterRange());
    p.addParameterFlags (2, ParameterFlags::notStored);
    p.addMetadata (String ("Routing"), Variant ("Mono"));
    return p;
}

const AudioApplicationDescriptor* product()
{
    // Banks write this descriptor's name into their files and compare it when reading.
    return &PluginProperties::getInstance();
}
} // namespace

TEST (ProgramFiles, ProgramWriterOutput)
{
    Program p = makeTemplate();
    p.setName (String ("01 Driftwood Unschuldig"));
    p.setBank (String ("Default"), 1210);
    // "Internal" is missing because of its notStored flag. Model and author were not given and
    // appear as null, while name, bank and version come from the calls above.
    EXPECT_EQ (write (p),
        "{ \"Model\" : null, \"Name\" : \"01 Driftwood Unschuldig\", \"Author\" : null, "
        "\"Attributes\" : { \"Read Only\" : false, \"Copyable\" : true, \"Bank\" : \"Default\", "
        "\"Version\" : 1210 }, \"Parameters\" : [ { \"Noise Gate Threshold\" : 0.327688 }, "
        "{ \"Gain\" : 0.500000 } ], \"Metadata\" : { \"Routing\" : \"Mono\" } }");

    // No metadata: no member; every entry hidden: an empty object.
    Program bare (String ("B"), 0, String ("Amp"), String ("Me"));
    // An empty parameter list is still written, as an empty array.
    EXPECT_EQ (write (bare),
        "{ \"Model\" : \"Amp\", \"Name\" : \"B\", \"Author\" : \"Me\", \"Attributes\" : { \"Read "
        "Only\" : false, \"Copyable\" : true, \"Bank\" : null, \"Version\" : 0 }, \"Parameters\" : "
        "[  ] }");
    bare.addMetadata (String ("Hidden"), Variant (1));
    bare.addMetadataFlags (String ("Hidden"), ParameterFlags::notStored);
    EXPECT_NE (write (bare).find ("\"Metadata\" : {  }"), std::string::npos);
}

TEST (ProgramFiles, ProgramRoundTrip)
{
    Program p = makeTemplate();
    p.setParameterValue (1, 0.25f);
    p.setMetadataValue (String ("Routing"), Variant ("Stereo"));
    p.setBank (String ("User"), 1220);
    Variant v (Variant::Type::Object);
    p.writeToVariant (v);

    Program q = makeTemplate();
    // Marks the program as modified beforehand, so that the check below shows that a successful
    // read clears the mark.
    q.setModified();
    // The value passes through text on its way, so the formatting and parsing of numbers are part
    // of the round trip.
    const Result r = q.readFromVariant (parse (JSON::toString (v).toCString()));
    ASSERT_TRUE (r.wasOk());
    EXPECT_FALSE (q.isModified());
    EXPECT_EQ (q.getParameterValue (1), 0.25f);
    // Reading sets the saved value too, so the file's value is what a later restore would return
    // to.
    EXPECT_EQ (q.getParameter (1).getSavedValue(), 0.25f);
    EXPECT_STREQ (q.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");
    EXPECT_STREQ (q.getBankName().toCString(), "User");
    EXPECT_EQ (q.getVersion(), 1220);
}

TEST (ProgramFiles, ProgramReaderMessages)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // The rows fail in the order root, name, parameters, metadata. Metadata may be absent or null,
    // and an empty parameter array is accepted although the template has three parameters.
    const Case cases[] = {
        { "[ 1 ]", "JSON root is not an Object." },
        { "{ \"Name\" : 3, \"Parameters\" : [] }", "Program Name not valid." },
        { "{ \"Name\" : \"X\", \"Parameters\" : {} }", "Parameters array not valid." },
        { "{ \"Name\" : \"X\", \"Parameters\" : [], \"Metadata\" : [] }", "Metadata object not valid." },
        { "{ \"Name\" : \"X\", \"Parameters\" : [] }", "OK" },
        { "{ \"Name\" : \"X\", \"Parameters\" : [], \"Metadata\" : null }", "OK" },
    };
    for (const auto& c : cases)
    {
        Program p = makeTemplate();
        const Result r = p.readFromVariant (parse (c.json));
        EXPECT_STREQ (r.getMessage().toCString(), c.message) << c.json;
        EXPECT_EQ (r.wasOk(), std::string (c.message) == "OK") << c.json;
    }

    // A refused name changes nothing; a bad parameter list keeps the attributes read before it.
    Program p = makeTemplate();
    p.readFromVariant (parse ("{ \"Name\" : \"X\", \"Model\" : \"M\", \"Attributes\" : { \"Version\" : 7 }, "
                              "\"Parameters\" : 1 }"));
    // The name "X" is valid, yet a read that fails at the parameters leaves the old name in place,
    // while the model and the version have already been taken over.
    EXPECT_STREQ (p.getName().toCString(), "Default");
    EXPECT_STREQ (p.getModel().toCString(), "M");
    EXPECT_EQ (p.getVersion(), 7);

    // Metadata of the wrong kind fails after the parameters were applied.
    p.readFromVariant (parse ("{ \"Name\" : \"X\", \"Parameters\" : [ { \"Gain\" : 1 } ], \"Metadata\" : [] }"));
    // A failed read can leave changes behind: "Gain" went from 0.5 to 1 before the metadata was
    // refused.
    EXPECT_EQ (p.getParameterValue (1), 1.0f);
}

TEST (ProgramFiles, ProgramReaderTolerance)
{
    Program p = makeTemplate();
    // Entries are matched by name, so their order may differ from the template's. Entries without
    // a usable name or number are passed over without failing the read: here the boolean, the
    // empty object, the bare 5 and the unknown name.
    const Result r = p.readFromVariant (parse (
        "{ \"Parameters\" : [ { \"Gain\" : 1 }, { \"Noise Gate Threshold\" : true }, {}, 5, { \"Unknown\" : 0.1 } ], "
        "\"Name\" : \"Lead\", \"Attributes\" : { \"Version\" : 1220.0, \"Read Only\" : "
        "\"yes\" }, \"Metadata\" : { \"Routing\" : \"Stereo\", \"Other\" : 1 } }"));
    ASSERT_TRUE (r.wasOk());
    EXPECT_STREQ (p.getName().toCString(), "Lead");
    EXPECT_EQ (p.getParameterValue (1), 1.0f);
    EXPECT_EQ (p.getParameterValue (0), 0.327688f);
    // 1220.0 is written as a floating-point number and is not accepted as a version, which stays
    // 0. In the same way the text "yes" does not count as a boolean, and the absent "Copyable"
    // leaves the program copyable.
    EXPECT_EQ (p.getVersion(), 0);
    EXPECT_FALSE (p.isReadOnly());
    EXPECT_TRUE (p.isCopyable());
    EXPECT_STREQ (p.getMetadataValue (String ("Routing")).getString().toCString(), "Stereo");
    // Metadata keys that the template lacks are dropped. A program made by fromVariant has no
    // template and keeps the keys it finds, such as "K" below.
    EXPECT_FALSE (p.hasMetadata (String ("Other")));

    // Without a template the array itself decides the parameters, one for each entry by position.
    // The value of "B" is no number, so that entry keeps its placeholder name "Parameter 1".
    const Program free = Program::fromVariant (parse (
        "{ \"Name\" : \"Free\", \"Parameters\" : [ { \"A\" : 0.2 }, { \"B\" : \"x\" } ], \"Metadata\" : { \"K\" : "
        "1 } }"));
    EXPECT_STREQ (free.getName().toCString(), "Free");
    ASSERT_EQ (free.getNumParameters(), 2);
    EXPECT_STREQ (free.getParameter (0).name.toCString(), "A");
    EXPECT_EQ (free.getParameterValue (0), 0.2f);
    EXPECT_STREQ (free.getParameter (1).name.toCString(), "Parameter 1");
    EXPECT_TRUE (free.hasMetadata (String ("K")));

    // fromVariant returns a program and no Result, so a failure shows up as a program called
    // "Error" without parameters.
    const Program error = Program::fromVariant (parse ("{ \"Name\" : \"X\" }"));
    EXPECT_STREQ (error.getName().toCString(), "Error");
    EXPECT_EQ (error.getNumParameters(), 0);
}

TEST (ProgramFiles, ReadValuesStayNormalised)
{
    // Values are kept in [0, 1]; one that is not finite as a float leaves
    // the parameter as it was.
    struct Case
    {
        const char* value;
        float expected;
    };
    // Finite values are clamped: -7.5 becomes 0, 1.5 and 2 become 1. A float ends near 3.4e38, so
    // 1e39 is a valid double but infinite as a float; it is ignored instead of being clamped to 1,
    // and the parameter keeps its 0.5.
    const Case cases[] = {
        { "0.25", 0.25f },
        { "-7.5", 0.0f },
        { "1.5", 1.0f },
        { "2", 1.0f },
        { "1e39", 0.5f },
        { "-1e39", 0.5f },
        { "1e308", 0.5f },
    };
    for (const auto& c : cases)
    {
        // The value is pasted in as raw JSON text, so the number parser sees it exactly as listed.
        const std::string text
            = std::string ("{ \"Name\" : \"X\", \"Parameters\" : [ { \"Gain\" : ") + c.value + " } ] }";
        Program p = makeTemplate();
        ASSERT_TRUE (p.readFromVariant (parse (text.c_str())).wasOk()) << c.value;
        EXPECT_EQ (p.getParameterValue (1), c.expected) << c.value;
        EXPECT_EQ (p.getParameter (1).getSavedValue(), c.expected) << c.value;

        // The expected 0.5 holds here as well, because a parameter made without a template also
        // starts at 0.5.
        const Program free = Program::fromVariant (parse (text.c_str()));
        EXPECT_EQ (free.getParameterValue (0), c.expected) << c.value;
    }
}

TEST (ProgramFiles, BankWriterOutput)
{
    Program t (String ("Default"), 1);
    t.addParameter (0, String ("Gain"), 0.0f, ParameterRange());
    // The constructor copies the template and stamps the copy, which is why the program below
    // carries the bank "Factory" and version 1220 although neither was set on it.
    ProgramBank bank (String ("Factory"), t, product());
    EXPECT_EQ (JSON::toString ((
                                   [&]
                                   {
                                       Variant v (Variant::Type::Object);
                                       bank.writeToVariant (v);
                                       return v;
                                   })())
                   .toStdString(),
        "{ \"Name\" : \"Factory\", \"Application\" : { \"Name\" : \"Varro Mirelle - Oskel Varden\", \"Vendor\" "
        ": \"Quillon\", \"Version\" : \"1.2.2\" }, \"Attributes\" : { \"Read Only\" : false, \"Version\" : 1220 "
        "}, \"Programs\" : [ { \"Model\" : null, \"Name\" : \"Default\", \"Author\" : null, \"Attributes\" : { "
        "\"Read Only\" : false, \"Copyable\" : true, \"Bank\" : \"Factory\", \"Version\" : 1220 }, "
        "\"Parameters\" : [ { \"Gain\" : 0 } ] } ], \"Default Program\" : 0 }");
}

TEST (ProgramFiles, BankReaderMessages)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // The rows follow the order of the checks: root, name, application, metadata, programs. The
    // application name is compared with regard to case, so the lower-case spelling is refused.
    // Rows that match it get past this check without a vendor or a version.
    const Case cases[] = {
        { "[]", "JSON root is not an Object." },
        { "{ \"Name\" : null }", "Program Bank Name not valid." },
        { "{ \"Name\" : \"B\" }", "Application object not present." },
        { "{ \"Name\" : \"B\", \"Application\" : { \"Name\" : 1 } }", "Application name not valid." },
        { "{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"varro mirelle - oskel varden\" } }",
            "Application name doesn't match." },
        { "{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Varro Mirelle - Oskel Varden\" }, \"Metadata\" : 1 }",
            "Metadata object not valid." },
        { "{ \"Name\" : \"B\", \"Application\" : { \"Name\" : \"Varro Mirelle - Oskel Varden\" }, \"Programs\" : 3 }",
            "Error parsing programs array." },
    };
    for (const auto& c : cases)
    {
        ProgramBank bank (String ("Default"), makeTemplate(), product());
        const Result r = bank.readFromVariant (parse (c.json));
        EXPECT_FALSE (r.wasOk()) << c.json;
        EXPECT_STREQ (r.getMessage().toCString(), c.message) << c.json;
    }

    ProgramBankAggregator aggregator (product());
    EXPECT_STREQ (aggregator.readFromVariant (parse ("[]")).getMessage().toCString(), "JSON root is not an Object.");
    // An empty object has the right root kind, so the read gets one step further and fails at the
    // missing list of banks.
    EXPECT_STREQ (aggregator.readFromVariant (parse ("{}")).getMessage().toCString(), "Program Banks not found.");
}

TEST (ProgramFiles, BankReaderProgramsAndIndices)
{
    // The text leaves the root object open, and each tail below closes it. The vendor "x" differs
    // from the descriptor's and the reads still succeed, so it is not compared.
    const char* head = "{ \"Name\" : \"User\", \"Application\" : { \"Name\" : \"Varro Mirelle - Oskel Varden\", "
                       "\"Vendor\" : \"x\" }, \"Attributes\" : { \"Version\" : 1210, \"Read Only\" : true }";
    struct Case
    {
        const char* tail;
        int programs;
        int current;
    };
    // A default index that is missing or out of range, such as 5 or -3 with one program, becomes
    // 0, and a bank without programs has -1. In the third row the four entries include two names
    // that differ only in case, one entry without a name and one without parameters; they give two
    // programs, and the read as a whole still succeeds.
    const Case cases[] = {
        { " }", 0, -1 },
        { ", \"Programs\" : null }", 0, -1 },
        { ", \"Programs\" : [ { \"Name\" : \"a\", \"Parameters\" : [] }, { \"Name\" : \"A\", \"Parameters\" : [] }, "
          "{ \"Parameters\" : [] }, { \"Name\" : \"bad\" } ], \"Default Program\" : 1 }",
            2, 1 },
        { ", \"Programs\" : [ { \"Name\" : \"a\", \"Parameters\" : [] } ], \"Default Program\" : 5 }", 1, 0 },
        { ", \"Programs\" : [ { \"Name\" : \"a\", \"Parameters\" : [] } ], \"Default Program\" : -3 }", 1, 0 },
        { ", \"Programs\" : [ { \"Name\" : \"a\", \"Parameters\" : [] } ] }", 1, 0 },
    };
    for (const auto& c : cases)
    {
        ProgramBank bank (String ("Default"), makeTemplate(), product());
        const Result r = bank.readFromVariant (parse ((std::string (head) + c.tail).c_str()));
        ASSERT_TRUE (r.wasOk()) << c.tail;
        EXPECT_STREQ (bank.getName().toCString(), "User");
        // The bank ends up read-only, yet its programs carry the name and version from the file.
        // Since a read-only bank ignores renaming and stamping, the flag must not get in the way
        // of these steps during the read. The version is the file's 1210, not the descriptor's
        // 1220.
        EXPECT_TRUE (bank.isReadOnly());
        EXPECT_EQ (bank.getVersion(), 1210);
        EXPECT_EQ (bank.getNumPrograms(), c.programs) << c.tail;
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.current) << c.tail;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
        {
            EXPECT_STREQ (bank.getProgram (i).getBankName().toCString(), "User");
            EXPECT_EQ (bank.getProgram (i).getVersion(), 1210);
        }
    }
}

TEST (ProgramFiles, AggregatorRoundTrip)
{
    ProgramBankAggregator source (product());
    source.addBank (ProgramBank (String ("One"), product()), false);
    // Passing true makes "Two" current, so the written default index is 1 and has to survive the
    // round trip.
    source.addBank (ProgramBank (String ("Two"), product()), true);
    Variant v (Variant::Type::Object);
    source.writeToVariant (v);

    ProgramBankAggregator target (product());
    ASSERT_TRUE (target.readFromVariant (parse (JSON::toString (v).toCString())).wasOk());
    ASSERT_EQ (target.getNumBanks(), 2);
    EXPECT_STREQ (target.getBank (1).getName().toCString(), "Two");
    EXPECT_EQ (target.getCurrentBankIndex(), 1);
    EXPECT_EQ (target.getBank (0).getProgram (0).getNumParameters(), 193);

    // Equal names (ignoring case) are refused; an index out of range gives 0.
    ASSERT_TRUE (
        target
            .readFromVariant (parse ((std::string ("{ \"Program Banks\" : [ ")
                + JSON::toString (getMember (v, String ("Program Banks")).getArrayPayload()[0]).toStdString() + ", "
                + JSON::toString (getMember (v, String ("Program Banks")).getArrayPayload()[0]).toStdString()
                + " ], \"Default Program Bank\" : 9 }")
                                         .c_str()))
            .wasOk());
    // The text holds bank "One" twice, so one copy remains, and index 9 is out of range for it.
    // The two banks read before are gone: reading replaces the content instead of adding to it.
    EXPECT_EQ (target.getNumBanks(), 1);
    EXPECT_EQ (target.getCurrentBankIndex(), 0);
}

TEST (ProgramFiles, BankFileRoundTripInTheBanksFolder)
{
    FerroxTest::TemporaryFolder temp;
    // Must come before the banks folder is asked for. That folder lies below the documents folder,
    // and without the override the test would write into the user's own documents.
    temp.overrideSpecialFolders();
    const File banks (PluginProperties::getInstance().getBanksFolder());
    EXPECT_EQ (std::string (banks.getFullPathName().toCString()),
        std::string (File::getSpecialLocation (File::documentsDirectory).getFullPathName().toCString())
            + "/Varro/Mirelle/Oskel Varden/Banks");
    // The folder is created here because saving does not create missing parent folders.
    ASSERT_TRUE (banks.createDirectory().wasOk());

    ProgramBank bank (String ("Clean Tones"), makeTemplate(), product());
    bank.getProgram (0).setParameterValue (1, 0.75f);
    JSONProgramBankPersistenceManager manager;
    ASSERT_TRUE (manager.saveInFolder (banks, bank).wasOk());
    // saveInFolder derives the file name from the name of the bank and adds the extension.
    const File file = banks.getChildFile (String ("Clean Tones.bank"));
    ASSERT_TRUE (file.existsAsFile());

    // The loading bank starts with another name and with "Gain" at 0.5, so the checks below can
    // only pass if the file's content was applied.
    ProgramBank loaded (String ("Default"), makeTemplate(), product());
    ASSERT_TRUE (manager.canLoad (file, makeTemplate(), nullptr).wasOk());
    ASSERT_TRUE (manager.load (file, loaded, nullptr).wasOk());
    EXPECT_STREQ (loaded.getName().toCString(), "Clean Tones");
    EXPECT_EQ (loaded.getProgram (0).getParameterValue (1), 0.75f);

    // Saving over a longer file leaves exactly the new text.
    ProgramBank shorter (String ("Clean Tones"), Program (String ("x"), 0), product());
    ASSERT_TRUE (manager.save (file, shorter).wasOk());
    Variant expected (Variant::Type::Object);
    shorter.writeToVariant (expected);
    EXPECT_EQ (FerroxTest::readFile (file.getFullPathName().toStdString()), JSON::toString (expected).toStdString());

    ProgramBank missing (String ("Default"), makeTemplate(), product());
    // A missing file is reported like text whose root is no object, not with a message about the
    // file itself.
    EXPECT_STREQ (manager.load (banks.getChildFile (String ("none.bank")), missing, nullptr).getMessage().toCString(),
        "JSON root is not an Object.");
}

TEST (ProgramFiles, BankNamesStayInsideTheFolder)
{
    FerroxTest::TemporaryFolder temp;
    const File folder (String (temp.getPath().string().c_str()) + "/Banks");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    struct Case
    {
        const char* name;
        const char* fileName;
    };
    // Separators and control characters become a percent sign and two hexadecimal digits: "/" is
    // 0x2F and gives "%2F", a tab is 0x09 and gives "%09". Spaces, brackets and "%" stay as they
    // are. The name ".." needs no escaping, since with the extension added it is an ordinary file
    // name.
    const Case cases[] = {
        { "Lead", "Lead.bank" },
        { "My Bank (2) 50%", "My Bank (2) 50%.bank" },
        { "..", "...bank" },
        { "../x", "..%2Fx.bank" },
        { "a\\b", "a%5Cb.bank" },
        { "tab\there", "tab%09here.bank" },
        { "/etc/passwd", "%2Fetc%2Fpasswd.bank" },
    };
    for (const auto& c : cases)
    {
        const File file = JSONProgramBankPersistenceManager::getBankFile (folder, String (c.name));
        // Whatever the name contains, the file has to lie directly in the given folder.
        EXPECT_TRUE (file.getParentDirectory() == folder) << c.name;
        EXPECT_STREQ (file.getFileName (true).toCString(), c.fileName) << c.name;
    }

    JSONProgramBankPersistenceManager manager;
    ProgramBank escaping (String ("../x"), makeTemplate(), product());
    ASSERT_TRUE (manager.saveInFolder (folder, escaping).wasOk());
    // This is where an unescaped "../x" would have ended up, one level above the banks folder.
    EXPECT_FALSE (std::filesystem::exists (temp.getPath() / "x.bank"));
    EXPECT_TRUE (std::filesystem::exists (temp.getPath() / "Banks" / "..%2Fx.bank"));

    // Names are unique without regard to case: an existing file of another case is reused.
    {
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // written and closed before the lookup below.
        std::ofstream (temp.getPath() / "Banks" / "lead.bank") << "old";
    }
    const File reused = JSONProgramBankPersistenceManager::getBankFile (folder, String ("LEAD"));
    // The spelling found on disk wins, so saving "LEAD" would overwrite this file instead of
    // putting a second one next to it.
    EXPECT_STREQ (reused.getFileName (true).toCString(), "lead.bank");
}

namespace
{
/** Makes a folder read-only for as long as it lives: by its permissions, or
    for root (whom permissions don't stop) by the file system's immutable flag. */
class ReadOnlyFolder
{
public:
    // Does not throw when the immutable flag cannot be set; the object then stays inactive, so a
    // caller has to ask isActive() before relying on it.
    explicit ReadOnlyFolder (const std::filesystem::path& folder) : path (folder)
    {
        if (geteuid() != 0)
        {
            // Without write permission on the folder, entries in it can be neither created,
            // renamed nor removed, while existing files can still be found and opened.
            std::filesystem::permissions (
                path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            active = true;
            return;
        }
        // The flag is changed through an open descriptor of the folder. O_DIRECTORY makes the open
        // fail for a path that is something else.
        const int fd = open (path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            // The current flags are read first and one bit is added, so the others are kept. A
            // file system without such flags fails one of the two calls, and active stays false.
            flags |= FS_IMMUTABLE_FL;
            active = ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            immutable = active;
        }
        if (fd >= 0)
            close (fd);
    }

    // Makes the folder writable again in the way it was locked. This has to happen before the
    // temporary folder around it is deleted, because a locked folder would keep its files.
    ~ReadOnlyFolder()
    {
        if (!active)
            return;
        if (!immutable)
        {
            std::filesystem::permissions (path, std::filesystem::perms::owner_all);
            return;
        }
        const int fd = open (path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0)
        {
            // Clears just the one bit, again starting from the flags as they are now.
            flags &= ~FS_IMMUTABLE_FL;
            ioctl (fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            close (fd);
    }

    bool isActive() const noexcept { return active; }

private:
    std::filesystem::path path;
    // True once the folder has really been locked; otherwise the destructor has nothing to undo.
    bool active = false;
    // Tells the destructor which way was taken: true for the immutable flag, false for
    // permissions.
    bool immutable = false;
};
} // namespace

TEST (ProgramFiles, FailedSaveKeepsTheOldFile)
{
    FerroxTest::TemporaryFolder temp;
    const auto folderPath = temp.getPath() / "Banks";
    std::filesystem::create_directories (folderPath);
    {
        std::ofstream (folderPath / "Lead.bank") << "previous content";
    }

    JSONProgramBankPersistenceManager manager;
    ProgramBank bank (String ("Lead"), makeTemplate(), product());
    // Starts as a success, so the check further down passes only if the save itself reported the
    // error. It is declared out here because it has to outlive the inner scope.
    Result r (true, String ("OK"), 0);
    {
        // The inner scope ends the lock before the checks and before the temporary folder is
        // cleaned up, also when the test is skipped.
        ReadOnlyFolder readOnly (folderPath);
        if (!readOnly.isActive())
            GTEST_SKIP() << "this file system cannot make the folder read-only";
        // Only the folder is locked, and the existing file could still be written in place. A save
        // that wrote straight into it would succeed and destroy the old text, so the expected
        // failure requires a save that needs a change in the folder itself.
        r = manager.saveInFolder (File (String (folderPath.string().c_str())), bank);
    }
    EXPECT_FALSE (r.wasOk());
    EXPECT_STREQ (r.getMessage().toCString(), "Error writing file");
    EXPECT_EQ (FerroxTest::readFile (folderPath / "Lead.bank"), "previous content");
}

TEST (ProgramFiles, SaveThatCannotOpenItsFileSaysWhy)
{
    FerroxTest::TemporaryFolder temp;
    std::filesystem::create_directory (temp.getPath() / "Folder.bank");
    // Both messages are the system's own texts for the failed operation, passed on to the caller.
    const struct
    {
        const char* path;
        const char* message;
    } cases[] = {
        { "Folder.bank", "Is a directory" },
        { "Missing/Lead.bank", "No such file or directory" },
    };
    JSONProgramBankPersistenceManager manager;
    for (const auto& c : cases)
    {
        ProgramBank bank (String ("Lead"), makeTemplate(), product());
        // save takes the path as it is, unlike saveInFolder, which builds the file name from the
        // bank.
        const Result r = manager.save (File (String ((temp.getPath() / c.path).string())), bank);
        EXPECT_FALSE (r.wasOk()) << c.path;
        EXPECT_STREQ (r.getMessage().toCString(), c.message) << c.path;
    }
    // A failed save leaves the disk as it was: the folder in the way is still there, and the
    // missing parent was not created.
    EXPECT_TRUE (std::filesystem::is_directory (temp.getPath() / "Folder.bank"));
    EXPECT_FALSE (std::filesystem::exists (temp.getPath() / "Missing"));
}

TEST (ProgramFiles, BankLoadRefusesWhatIsNotARegularFileWithinTheLimit)
{
    FerroxTest::TemporaryFolder temp;
    // Opening a pipe for reading normally waits until a writer appears, so a plain open could hang
    // the load. The last check of the test expects that no reader had to be released.
    FerroxTest::ScopedFifo fifo (temp.getPath() / "Pipe.bank");
    ASSERT_TRUE (fifo.wasCreated());
    std::filesystem::create_directory (temp.getPath() / "Folder.bank");
    // Sparse: no disk space is used.
    FerroxTest::writeFile (temp.getPath() / "Huge.bank", "{");
    // One byte above the limit, so this is the smallest file that has to be refused.
    std::filesystem::resize_file (temp.getPath() / "Huge.bank", JSON::maximumFileSize + 1);

    struct Case
    {
        const char* name;
        const char* message;
    };
    // Each kind of file has its own message, so a refusal can be told apart from a parse error.
    // The missing file is the exception and gives the message for a wrong root.
    const Case cases[] = {
        { "Pipe.bank", "Not a regular file" },
        { "Folder.bank", "Is a directory" },
        { "Huge.bank", "File too large" },
        { "Missing.bank", "JSON root is not an Object." },
    };
    JSONProgramBankPersistenceManager manager;
    for (const auto& c : cases)
    {
        ProgramBank bank (String ("Default"), makeTemplate(), product());
        const Result r = manager.load (File (String ((temp.getPath() / c.name).string())), bank, nullptr);
        EXPECT_FALSE (r.wasOk()) << c.name;
        EXPECT_STREQ (r.getMessage().toCString(), c.message) << c.name;
    }
    EXPECT_FALSE (fifo.releasedAReader());
}

TEST (ProgramFiles, BankAtTheNestingLimitLoadsOnASmallStack)
{
    // Bank, program list, program and metadata take four levels; the
    // metadata value fills the rest.
    Variant deep (Variant::Type::Object);
    // The value starts with one level and each pass adds one, which makes the limit minus 4 in the
    // end. Together with the four outer levels that is exactly the limit: for a limit of 10, five
    // passes give 6 levels, and 6 + 4 = 10.
    for (int level = 5; level < JSON::maximumNestingDepth; ++level)
    {
        Variant outer (Variant::Type::Object);
        // The old value goes into the new object before it is replaced, so each pass wraps another
        // level around the outside.
        setMember (outer, String ("a"), deep);
        deep = outer;
    }
    Program program = makeTemplate();
    // "Routing" is the key that the template knows; under another key the reader would drop the
    // value.
    program.setMetadataValue (String ("Routing"), deep);
    ProgramBank bank (String ("Deep"), program, product());

    FerroxTest::TemporaryFolder temp;
    const File file (String ((temp.getPath() / "Deep.bank").string()));
    JSONProgramBankPersistenceManager manager;
    ASSERT_TRUE (manager.save (file, bank).wasOk());

    // Filled in by the function that runs on the small stack and checked after it has returned.
    Result loaded;
    bool same = false;
    // The stack has 256 * 1024 = 262144 bytes, so the work done for each nesting level has to stay
    // small enough for the deepest permitted bank.
    ASSERT_TRUE (FerroxTest::runWithStackSize (256 * 1024,
        [&]
        {
            // The bank lives inside the function, so destroying the nested value happens on the
            // small stack too, not just reading it.
            ProgramBank read (String ("Default"), makeTemplate(), product());
            loaded = manager.load (file, read, nullptr);
            // The conditions are evaluated from left to right, so program 0 is not asked for when
            // the load failed or gave no program. Comparing the texts covers the value at full
            // depth.
            same = loaded.wasOk() && read.getNumPrograms() == 1
                && JSON::toString (read.getProgram (0).getMetadataValue (String ("Routing"))) == JSON::toString (deep);
        }));
    EXPECT_TRUE (loaded.wasOk()) << loaded.getMessage().toStdString();
    EXPECT_TRUE (same);
}
