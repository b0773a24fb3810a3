/*
 * Checks how an application descriptor derives its texts from a few stored values: version texts
 * from one number, and the identifier and full name from maker and name. The audio variant adds
 * its own settings and a banks folder that falls back to a default. That default is shared by all
 * descriptors in the process, so its checks depend on which descriptor asks first.
 */
#include "core/ApplicationDescriptor.h"

#include "core/File.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

using Ferrox::ApplicationDescriptor;
using Ferrox::AudioApplicationDescriptor;
using Ferrox::String;

TEST (ApplicationDescriptor, StartsWithItsDefaults)
{
    const ApplicationDescriptor d;
    // Each decimal digit is one part of the version: 100 reads as 0, 1, 0, 0, and the short text
    // leaves out the last.
    EXPECT_EQ (d.getVersionNumber(), 100);
    EXPECT_EQ (d.getVersionText (false).toStdString(), "0.1.0");
    EXPECT_EQ (d.getVersionText (true).toStdString(), "0.1.0.0");
    // The untouched full name has no processor suffix. It gains " x86_64" once a setter has
    // rebuilt it, as the later tests show.
    EXPECT_EQ (d.getFullName().toStdString(), "My Application v0.1.0");
    EXPECT_EQ (d.getName().toStdString(), "My Application");
    EXPECT_EQ (d.getDescription().toStdString(), "My Application Description");
    EXPECT_EQ (d.getServiceProductId().toStdString(), "0");
    EXPECT_EQ (d.getReleaseVersion().toStdString(), "0.0.0");
    EXPECT_EQ (d.getCode(), 0);
    EXPECT_EQ (d.getNumParameters(), 0);

    const AudioApplicationDescriptor audio;
    EXPECT_EQ (audio.getIntegerSetting1(), 2);
    EXPECT_EQ (audio.getIntegerSetting2(), 2);
    EXPECT_EQ (audio.getIntegerSetting3(), 0);
    EXPECT_EQ (audio.getFileExtension().toStdString(), "json");
}

TEST (ApplicationDescriptor, ReadsVersionTexts)
{
    // The number is 1000, 100, 10 and 1 times the four parts, and a part above 9 carries over:
    // "1.12.0" gives 1000 + 1200 = 2200, which reads back as 2.2.0. Missing parts and text that is
    // no number count as 0, and a fifth part is ignored.
    const struct
    {
        const char* text;
        int number;
        const char* three;
        const char* four;
    } cases[] = {
        { "1.2.2", 1220, "1.2.2", "1.2.2.0" },
        { "1.12.0", 2200, "2.2.0", "2.2.0.0" },
        { "1.2.3.4", 1234, "1.2.3", "1.2.3.4" },
        { "1.2.3.4.5", 1234, "1.2.3", "1.2.3.4" },
        { "3", 3000, "3.0.0", "3.0.0.0" },
        { "2.x.1", 2010, "2.0.1", "2.0.1.0" },
    };
    for (const auto& c : cases)
    {
        ApplicationDescriptor d;
        d.setVersionText (String (c.text));
        EXPECT_EQ (d.getVersionNumber(), c.number) << c.text;
        EXPECT_EQ (d.getVersionText (false).toStdString(), c.three) << c.text;
        EXPECT_EQ (d.getVersionText (true).toStdString(), c.four) << c.text;
    }

    ApplicationDescriptor d;
    d.setVersionText (String ("1.2.2"));
    EXPECT_EQ (d.getFullName().toStdString(), "My Application v1.2.2 x86_64");
    d.setVersionNumber (1234);
    EXPECT_EQ (d.getVersionText (false).toStdString(), "1.2.3");
    EXPECT_EQ (d.getVersionText (true).toStdString(), "1.2.3.4");
}

TEST (ApplicationDescriptor, RebuildsIdentifierAndFullNameFromTheCurrentValues)
{
    ApplicationDescriptor d;
    d.setMaker (String ("North Wind"));
    d.setName (String ("Tone Box"));
    // The identifier is in lower case without spaces, while the full name keeps the name as given.
    EXPECT_EQ (d.getIdentifier().toStdString(), "com.northwind.tonebox");
    EXPECT_EQ (d.getFullName().toStdString(), "Tone Box v0.1.0 x86_64");

    // Until they are set, both names follow the application name.
    EXPECT_EQ (d.getFileApplicationName().toStdString(), "Tone Box");
    EXPECT_EQ (d.getAlternativeName().toStdString(), "Tone Box");
    d.setFileApplicationName (String ("ToneBoxFiles"));
    d.setAlternativeName (String ("TB"));
    EXPECT_EQ (d.getFileApplicationName().toStdString(), "ToneBoxFiles");
    EXPECT_EQ (d.getAlternativeName().toStdString(), "TB");

    ApplicationDescriptor same;
    same.setName (String ("Tone Box"));
    // Maker, file application name and alternative name differ here, so equality does not depend
    // on them. A different code is enough to break it.
    EXPECT_TRUE (d == same);
    same.setCode (0x51767270);
    EXPECT_FALSE (d == same);
}

TEST (AudioApplicationDescriptor, UsesTheBanksOverrideOnlyWhenItExists)
{
    FerroxTest::TemporaryFolder temp;
    AudioApplicationDescriptor d;
    d.setMaker (String ("North Wind"));
    d.setName (String ("Tone Box"));

    // This folder does not exist, so the getter returns the default, with its ${documents} part
    // left unexpanded.
    d.setBanksFolder (String ((temp.getPath() / "missing").string()));
    EXPECT_EQ (d.getBanksFolder().toStdString(), "${documents}/North Wind/Tone Box/Banks");

    d.setBanksFolder (String (temp.getPath().string()));
    EXPECT_EQ (d.getBanksFolder().toStdString(), temp.getPath().string());

    // The default is built once, from the first descriptor that needed it.
    AudioApplicationDescriptor other;
    // This descriptor has neither that maker nor that name, yet gets the same folder. The check
    // holds only if no earlier code in the process has asked for the default under other names.
    EXPECT_EQ (other.getBanksFolder().toStdString(), "${documents}/North Wind/Tone Box/Banks");
}
