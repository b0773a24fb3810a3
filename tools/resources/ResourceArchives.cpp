// Writes the resource archives: for every archive of the list a zip file
// "<archive>.rsc" holding its pictures as PNG entries. The output depends
// only on the list and the painters (fixed entry times, no fonts).
#include "tools/resources/ResourceList.h"

#include <cstdio>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <map>
#include <string>
#include <vector>

using FerroxResourceList::Entry;
using FerroxResourceList::Painter;

namespace
{
/** A colour of the archive's own, from its name. */
juce::Colour colourFor (const char* name, float brightness)
{
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
        hash = (hash ^ static_cast<unsigned char> (*c)) * 16777619u;
    return juce::Colour::fromHSV (static_cast<float> (hash % 360) / 360.0f, 0.55f, brightness, 1.0f);
}

void knob (juce::Graphics& g, float x, float y, float radius, float position)
{
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    g.setColour (juce::Colour (0xffd8d8d8));
    g.drawEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius, 1.5f);
    const float angle = juce::MathConstants<float>::pi * (1.25f - 1.5f * position);
    g.drawLine (x, y, x + 0.8f * radius * std::cos (angle), y - 0.8f * radius * std::sin (angle), 2.0f);
}

void paintStompbox (juce::Graphics& g, juce::Rectangle<float> area, const Entry& e)
{
    const auto body = area.withSizeKeepingCentre (area.getHeight() * 0.6f, area.getHeight() * 0.9f);
    g.setColour (colourFor (e.archive, 0.8f));
    g.fillRoundedRectangle (body, 8.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (body, 8.0f, 2.0f);
    const float top = body.getY() + body.getHeight() * 0.22f;
    for (int k = 0; k < 3; ++k)
        knob (g, body.getX() + body.getWidth() * (0.22f + 0.28f * k), top, body.getWidth() * 0.1f, 0.3f + 0.2f * k);
    const auto footswitch = juce::Rectangle<float> (body.getWidth() * 0.22f, body.getWidth() * 0.22f)
                                .withCentre ({ body.getCentreX(), body.getY() + body.getHeight() * 0.78f });
    g.setColour (juce::Colour (0xffb0b0b0));
    g.fillEllipse (footswitch);
    g.setColour (juce::Colour (0xffff3030));
    g.fillEllipse (
        juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ body.getCentreX(), top + body.getHeight() * 0.2f }));
}

void paintAmplifier (juce::Graphics& g, juce::Rectangle<float> area, const Entry& e)
{
    const auto head = area.reduced (area.getWidth() * 0.06f, area.getHeight() * 0.22f);
    g.setColour (juce::Colour (0xff202020));
    g.fillRoundedRectangle (head, 6.0f);
    const auto panel = head.reduced (8.0f).removeFromBottom (head.getHeight() * 0.45f);
    g.setColour (colourFor (e.archive, 0.75f));
    g.fillRoundedRectangle (panel, 3.0f);
    const int knobs = 6;
    for (int k = 0; k < knobs; ++k)
        knob (g, panel.getX() + panel.getWidth() * (k + 0.5f) / knobs, panel.getCentreY(), panel.getHeight() * 0.3f,
            0.2f + 0.1f * k);
    auto grille = head.reduced (8.0f).removeFromTop (head.getHeight() * 0.4f);
    g.setColour (juce::Colour (0xff3a3a3a));
    for (float y = grille.getY(); y < grille.getBottom(); y += 4.0f)
        g.drawHorizontalLine (juce::roundToInt (y), grille.getX(), grille.getRight());
}

void paintEffect (juce::Graphics& g, juce::Rectangle<float> area, const Entry& e)
{
    const auto unit = area.reduced (area.getWidth() * 0.04f, area.getHeight() * 0.3f);
    g.setColour (colourFor (e.archive, 0.35f));
    g.fillRoundedRectangle (unit, 4.0f);
    g.setColour (juce::Colour (0xff909090));
    for (const float x : { unit.getX() + 6.0f, unit.getRight() - 6.0f })
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ x, unit.getCentreY() }));
    const int sliders = 8;
    for (int s = 0; s < sliders; ++s)
    {
        const float x = unit.getX() + unit.getWidth() * (0.15f + 0.7f * s / (sliders - 1));
        g.setColour (juce::Colour (0xff101010));
        g.drawLine (x, unit.getY() + 10.0f, x, unit.getBottom() - 10.0f, 2.0f);
        const float y = unit.getY() + 10.0f + (unit.getHeight() - 20.0f) * (0.2f + 0.6f * ((s * 37) % 10) / 10.0f);
        g.setColour (colourFor (e.archive, 0.95f));
        g.fillRect (juce::Rectangle<float> (10.0f, 5.0f).withCentre ({ x, y }));
    }
}

juce::Image render (const Entry& e)
{
    juce::Image image (juce::Image::ARGB, e.width, e.height * e.frames, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (int frame = 0; frame < e.frames; ++frame)
    {
        const auto area = juce::Rectangle<float> (
            0.0f, static_cast<float> (frame * e.height), static_cast<float> (e.width), static_cast<float> (e.height));
        switch (e.painter)
        {
        case Painter::stompboxSelector:
            paintStompbox (g, area, e);
            break;
        case Painter::amplifierSelector:
            paintAmplifier (g, area, e);
            break;
        case Painter::effectSelector:
            paintEffect (g, area, e);
            break;
        }
    }
    return image;
}

bool writeArchive (const juce::File& file, const std::vector<const Entry*>& archiveEntries)
{
    // A fixed time keeps the archive the same from build to build.
    const juce::Time entryTime (2020, 0, 1, 0, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    for (const auto* e : archiveEntries)
    {
        auto png = std::make_unique<juce::MemoryOutputStream>();
        juce::PNGImageFormat format;
        if (!format.writeImageToStream (render (*e), *png))
            return false;
        builder.addEntry (new juce::MemoryInputStream (png->getMemoryBlock(), true), 9, e->entry, entryTime);
    }

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk() || !builder.writeToStream (out, nullptr))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

bool writeLogo (const juce::File& file)
{
    juce::Image image (juce::Image::ARGB, 271, 270, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffe8dcc0));
        g.fillEllipse (4.0f, 4.0f, 263.0f, 262.0f);
    }
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream (image, png))
        return false;
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (png.getData(), png.getDataSize());
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--logo")
    {
        const juce::File file (
            juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
        return writeLogo (file) ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <resources folder> | --logo <file>\n", argv[0]);
        return 2;
    }

    // JUCE's shared objects (the typeface cache among them) are set up and torn down with it.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (!folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    std::map<std::string, std::vector<const Entry*>> archives;
    for (const auto& e : FerroxResourceList::entries)
        archives[e.archive].push_back (&e);

    for (const auto& [name, archiveEntries] : archives)
    {
        const auto file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()) + ".rsc");
        if (!writeArchive (file, archiveEntries))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
