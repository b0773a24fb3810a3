#pragma once

#include "ui/controls/CorvexLookAndFeel.h"

/** The sharing forms' fonts: the embedded bold face in its "Bold" style, and
    the medium face, at a height. */
inline juce::Font sharingBoldFont (float height)
{
    juce::Font font (getBoldTypeface());
    font.setTypefaceStyle ("Bold");
    font.setHeight (height);
    return font;
}

inline juce::Font sharingMediumFont (float height)
{
    juce::Font font (getMediumTypeface());
    font.setHeight (height);
    return font;
}
