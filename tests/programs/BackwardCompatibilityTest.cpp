/*
 * Checks how old programs and banks are brought to version 1220 and which constants the plugin
 * reports about itself. rigProgram builds a program with old model names, an untidy cabinet name
 * and two empty slots, and the tests run it through the handler alone or inside a bank. They then
 * compare names, version, flags and parameter value with what must change and what must survive.
 * The dummy handler is the counter-check that upgrades no names.
 */
#include "core/JSON.h"
#include "programs/CorvexBackwardCompatibilityHandler.h"
#include "programs/PluginProperties.h"
#include "programs/ProgramBank.h"

#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
Variant modulePrograms (const char* model)
{
    Variant v (Variant::Type::Object);
    setMember (v, String ("Model"), Variant (model));
    setMember (v, String ("Name"), Variant ("Default"));
    return v;
}

// The two null entries stand for empty slots, which an upgrade has to leave null instead of giving
// them a model. The spaces in Cab1Model are deliberate: an upgrade trims the ends and shrinks the
// three spaces before "Dyn" to one.
Program rigProgram (int version)
{
    Program p (String ("Rig"), 1);
    p.addMetadata (String ("Stompbox 1"), modulePrograms ("Boss GE7"));
    p.addMetadata (String ("Stompbox 4"), Variant());
    p.addMetadata (String ("Amplifier"), modulePrograms ("Voro Dazevov"));
    p.addMetadata (String ("Effect 1"), modulePrograms ("Some Delay"));
    p.addMetadata (String ("Cab1Model"), Variant ("  4x12 Cali Rect V30 TL  -   Dyn 57 "));
    p.addMetadata (String ("Cab2Model"), Variant());
    p.setBank (String ("Factory"), version);
    p.setParameterValue (0, 0.9f);
    return p;
}

// Returns a std::string so that EXPECT_EQ against a const char* compares the text and not two
// pointers.
std::string model (Program& p, const char* slot)
{
    return getMember (p.getMetadataValue (String (slot)), String ("Model")).getString().toStdString();
}
} // namespace

TEST (BackwardCompatibility, UpgradesProgramsByVersion)
{
    CorvexBackwardCompatibilityHandler handler;
    EXPECT_EQ (handler.getVersion(), 1220);

    struct Case
    {
        int version;
        const char* stompbox;
        const char* amplifier;
        const char* cabinet;
    };
    // Versions 0 and 499 get the new names, while 1210 keeps even the untidy spaces. All three
    // still end at version 1220, so the version is stamped even where no name changes.
    const Case cases[] = {
        { 0, "Dadi Da R7", "Zara Zoraver", "4x12 Cali Rect V30 TL - Dyn 57" },
        { 499, "Dadi Da R7", "Zara Zoraver", "4x12 Cali Rect V30 TL - Dyn 57" },
        { 1210, "Boss GE7", "Voro Dazevov", "  4x12 Cali Rect V30 TL  -   Dyn 57 " },
    };
    for (const auto& c : cases)
    {
        Program p = rigProgram (c.version);
        // The upgrade has to write to a read-only program and leave the flag set, which is checked
        // below.
        p.setReadOnly (true);
        ASSERT_TRUE (handler.upgradeProgram (p).wasOk());
        EXPECT_EQ (model (p, "Stompbox 1"), c.stompbox) << c.version;
        EXPECT_EQ (model (p, "Amplifier"), c.amplifier) << c.version;
        EXPECT_EQ (model (p, "Effect 1"), "Some Delay");
        EXPECT_EQ (p.getMetadataValue (String ("Cab1Model")).getString().toStdString(), c.cabinet) << c.version;
        EXPECT_TRUE (p.getMetadataValue (String ("Stompbox 4")).isNull());
        EXPECT_TRUE (p.getMetadataValue (String ("Cab2Model")).isNull());
        EXPECT_EQ (p.getVersion(), 1220);
        EXPECT_STREQ (p.getBankName().toCString(), "Factory");
        EXPECT_TRUE (p.isReadOnly());
        EXPECT_EQ (p.getParameter (0).getSavedValue(), 0.9f);
        EXPECT_FALSE (p.isModified());
    }

    // Tidy text comes back unchanged. Text without a dash keeps its trailing space, so trimming
    // depends on the dash, and a value that is not a string passes through as it is.
    const Variant unchanged = handler.normaliseCabinetName (Variant ("4x12 Cali Rect V30 TL - Dyn 57"));
    EXPECT_STREQ (unchanged.getString().toCString(), "4x12 Cali Rect V30 TL - Dyn 57");
    EXPECT_STREQ (handler.normaliseCabinetName (Variant ("No dash here ")).getString().toCString(), "No dash here ");
    EXPECT_EQ (handler.normaliseCabinetName (Variant (3)).getInt(), 3);
}

TEST (BackwardCompatibility, UpgradesBanksOfOtherVersions)
{
    CorvexBackwardCompatibilityHandler handler;
    ProgramBank current (String ("Current"), rigProgram (0), &PluginProperties::getInstance());
    // Gives the program another version than its bank. The upgrade goes by the bank, so the
    // program stays at 3 with its old amplifier name, although a program of version 0 or 499 is
    // renamed when upgraded by itself.
    current.getProgram (0).setBank (String ("Current"), 3);
    handler.upgradeBank (current);
    EXPECT_EQ (current.getProgram (0).getVersion(), 3);
    EXPECT_EQ (model (current.getProgram (0), "Amplifier"), "Voro Dazevov");

    ProgramBank old (String ("Old"), rigProgram (0), &PluginProperties::getInstance());
    // Stamping the bank with 100 makes it differ from 1220, so this time its program is upgraded
    // too, in spite of the read-only flag.
    old.stampVersion (100);
    old.setReadOnly (true);
    handler.upgradeBank (old);
    EXPECT_EQ (old.getVersion(), 1220);
    EXPECT_TRUE (old.isReadOnly());
    EXPECT_EQ (old.getProgram (0).getVersion(), 1220);
    EXPECT_EQ (model (old.getProgram (0), "Amplifier"), "Zara Zoraver");

    DummyProgramBackwardCompatibilityHandler dummy;
    ProgramBank any (String ("Any"), rigProgram (0), &PluginProperties::getInstance());
    dummy.upgradeBank (any);
    EXPECT_EQ (any.getVersion(), 0);
    EXPECT_EQ (any.getProgram (0).getVersion(), 0);
    EXPECT_EQ (model (any.getProgram (0), "Amplifier"), "Voro Dazevov");
}

TEST (PluginProperties, IdentityAndFiles)
{
    const auto& p = PluginProperties::getInstance();
    EXPECT_EQ (&p, &PluginProperties::getInstance());
    // The four characters are packed with the first in the highest byte: 0x51, 0x76, 0x72 and 0x70
    // give 0x51767270.
    EXPECT_EQ (p.getCode(), ('Q' << 24) | ('v' << 16) | ('r' << 8) | 'p');
    EXPECT_EQ (p.getVersionNumber(), 1220);
    // Version number 1220 reads "1.2.2" here: the last digit, 0, is not shown.
    EXPECT_STREQ (p.getVersionText (false).toCString(), "1.2.2");
    EXPECT_STREQ (p.getFileApplicationName().toCString(), "Varro Mirelle - Oskel Varden");
    EXPECT_STREQ (p.getMaker().toCString(), "Quillon");
    EXPECT_EQ (p.getNumParameters(), 193);
    EXPECT_STREQ (p.getGlobalMidiBindingsFile().getFileName (true).toCString(), "GlobalMidiBindings.zvmb");
    EXPECT_STREQ (File (p.getBanksFolder()).getParentDirectory().getFileName (true).toCString(), "Oskel Varden");
    EXPECT_STREQ (p.getCabinetFolder().getFileName (true).toCString(), "Cabinet");
    EXPECT_STREQ (p.getMidiBindingsFileExtension().toCString(), "zvmb");
}
