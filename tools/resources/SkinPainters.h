#pragma once

#include "tools/resources/ResourceList.h"

#include <juce_graphics/juce_graphics.h>

namespace Skin
{

/** The whole strip of an entry: frames stacked top to bottom, each of the
    entry's frame size. Depends on nothing but the entry (fixed seeds, the
    embedded faces), so every run draws the same pixels. */
juce::Image paint (const FerroxResourceList::Entry& entry);

/** The maker's logo compiled into the deliverables: 271 x 270 with alpha. */
juce::Image paintEmbeddedLogo();

} // namespace Skin
