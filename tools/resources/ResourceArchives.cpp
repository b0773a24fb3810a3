// Writes the resource archives: for every archive of the list a zip file
// "<archive>.rsc" holding its pictures as PNG entries, and, with --logo, the
// logo compiled into the deliverables. The output depends only on the list
// and the painters (fixed seeds, the embedded faces, fixed entry times), so
// every run writes the same bytes.
#include "tools/resources/ResourceList.h"
#include "tools/resources/SkinPainters.h"

#include <algorithm>
#include <cstdio>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <map>
#include <string>
#include <vector>

using FerroxResourceList::Entry;

namespace
{
bool writePng (const juce::Image& image, juce::OutputStream& out)
{
    return juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Every frame one solid colour, for tests that read which frame shows. */
juce::Image frameCoded (const Entry& e)
{
    // The software image type keeps the pixels in plain memory, the same on every platform.
    juce::Image strip (juce::Image::ARGB, e.width, e.height * e.frames, true, juce::SoftwareImageType());
    {
        // The inner scope ends the drawing before the corner pixel is set directly below.
        juce::Graphics g (strip);
        for (int k = 0; k < e.frames; ++k)
        {
            g.setColour (juce::Colour (FerroxResourceList::frameCodedColour (k)));
            g.fillRect (0, k * e.height, e.width, e.height);
        }
    }
    // The index comes from the address, so e must be the element of entries itself, not a copy of
    // it.
    const auto index = static_cast<int> (&e - FerroxResourceList::entries);
    // Low byte of the index in red, high byte in green: index 300 gives (44, 1, 200). Read frame 0
    // away from this corner.
    strip.setPixelAt (0, 0,
        juce::Colour (static_cast<juce::uint8> (index & 0xff), static_cast<juce::uint8> ((index >> 8) & 0xff),
            static_cast<juce::uint8> (200)));
    return strip;
}

bool writeArchive (const juce::File& file, const std::vector<const Entry*>& archiveEntries, bool coded)
{
    // Months count from 0, so this is 1 January. It is local time because the zip fields are
    // written in local time, which keeps them equal in every time zone.
    const juce::Time entryTime (2020, 0, 1, 0, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    for (const auto* e : archiveEntries)
    {
        // The builder reads its streams only in writeToStream, when this buffer is gone, so the
        // input stream keeps its own copy of the data and the builder owns that stream.
        auto png = std::make_unique<juce::MemoryOutputStream>();
        if (!writePng (coded ? frameCoded (*e) : Skin::paint (*e), *png))
            return false;
        // PNG data is compressed already: stored as it is.
        builder.addEntry (new juce::MemoryInputStream (png->getMemoryBlock(), true), 0, e->entry, entryTime);
    }

    // An existing archive stays as it was until the new one is complete; on an early return the
    // temporary file is deleted.
    juce::TemporaryFile temporary (file);
    {
        // The scope closes the stream before the file is moved, since Windows refuses to move an
        // open one.
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk() || !builder.writeToStream (out, nullptr))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeLogo (const juce::File& file)
{
    juce::MemoryOutputStream png;
    if (!writePng (Skin::paintEmbeddedLogo(), png))
        return false;
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (png.getData(), png.getDataSize());
}

// An absolute path is taken as it is, a relative one from the working directory.
juce::File argumentFile (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 3 && juce::String (argv[1]) == "--logo")
        return writeLogo (argumentFile (argv[2])) ? 0 : 1;
    const bool coded = argc >= 3 && juce::String (argv[1]) == "--frame-coded";
    // With "--frame-coded out Commons" the folder is argv[2] and the archive names start at
    // argv[3].
    const int folderArgument = coded ? 2 : 1;
    if (argc <= folderArgument)
    {
        std::fprintf (stderr,
            "usage: %s [--frame-coded] <resources folder> [archive...] | --logo <file>\n"
            "  writes every archive, or only the ones named\n",
            argv[0]);
        return 2;
    }

    const auto folder = argumentFile (argv[folderArgument]);
    // Left empty, it selects every archive.
    std::vector<std::string> only;
    for (int i = folderArgument + 1; i < argc; ++i)
        only.emplace_back (argv[i]);
    if (!folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The map sorts the archives by name; within one, the entries keep the order of the list.
    std::map<std::string, std::vector<const Entry*>> archives;
    for (const auto& e : FerroxResourceList::entries)
        if (only.empty() || std::find (only.begin(), only.end(), e.archive) != only.end())
            archives[e.archive].push_back (&e);

    for (const auto& [name, archiveEntries] : archives)
    {
        const auto file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()) + ".rsc");
        if (!writeArchive (file, archiveEntries, coded))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
