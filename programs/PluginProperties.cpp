/*
 * Fills in the product's identity in the constructor and works out where its folders and files
 * lie. The path getters append the shared product folder to a special location through one helper.
 * Each getter keeps its result in a function-local static, so the path is computed on the first
 * call and stays the same until the process ends. Banks, MIDI bindings and one copy of the manual
 * go below the documents folder; the installed manual, resources and cabinets go below the common
 * application data folder.
 */
#include "programs/PluginProperties.h"

using Ferrox::File;
using Ferrox::String;

namespace
{
constexpr std::int32_t packCode (const char (&c)[5])
{
    // The cast to unsigned char keeps a character above 127 from being sign extended over the
    // other bytes. The first character lands in the top byte: "Qvrp" gives 0x51767270.
    return (std::int32_t) (((std::uint32_t) (unsigned char) c[0] << 24) | ((std::uint32_t) (unsigned char) c[1] << 16)
        | ((std::uint32_t) (unsigned char) c[2] << 8) | (std::uint32_t) (unsigned char) c[3]);
}

const char* const productFolder = "/Varro/Mirelle/Oskel Varden";

/** A folder below a special location. Without that location (it can't be
    found) the path falls back to the temporary folder, so that nothing is
    written relative to the working directory. */
File below (std::int32_t location, const String& relative)
{
    File base = File::getSpecialLocation (location);
    if (base.getFullPathName().isNullOrEmpty())
        base = File::getSpecialLocation (File::tempDirectory);
    // Plain concatenation, so the relative part must begin with its own separator, as
    // productFolder does.
    return File (base.getFullPathName() + relative);
}
} // namespace

PluginProperties::PluginProperties()
{
    setCode (packCode ("Qvrp"));
    setName (String ("Varro Mirelle - Oskel Varden"));
    setDescription (String ("Varro Mirelle - Oskel Varden"));
    setMaker (String ("Quillon"));
    setVersionText (String ("1.2.2"));
    setServiceProductId (String ("5"));
    setReleaseVersion (String ("1.2.2"));
    setIntegerSetting1 (2);
    setIntegerSetting2 (2);
    setIntegerSetting3 (0);
    setNumParameters (193);
}

PluginProperties::~PluginProperties() = default;

String PluginProperties::getBanksFolder() const
{
    static const File folder = below (File::documentsDirectory, String (productFolder) + "/Banks");
    return folder.getFullPathName();
}

File PluginProperties::getUserManualFile() const
{
    static const File file = below (
        File::documentsDirectory, String (productFolder) + "/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    return file;
}

File PluginProperties::getInstalledUserManualFile() const
{
    static const File file = below (File::commonApplicationDataDirectory,
        String (productFolder) + "/Manual/Varro Mirelle - Oskel Varden - User Manual.pdf");
    return file;
}

File PluginProperties::getGlobalMidiBindingsFile() const
{
    // The extension getter returns no dot, so the literal ends with one: the file is
    // GlobalMidiBindings.zvmb.
    static const File file = below (
        File::documentsDirectory, String (productFolder) + "/GlobalMidiBindings." + getMidiBindingsFileExtension());
    return file;
}

File PluginProperties::getResourcesFolder() const
{
    static const File folder = below (File::commonApplicationDataDirectory, String (productFolder) + "/Resources");
    return folder;
}

File PluginProperties::getCabinetFolder() const
{
    static const File folder
        = below (File::commonApplicationDataDirectory, String (productFolder) + "/Resources/Cabinet");
    return folder;
}
