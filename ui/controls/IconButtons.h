#pragma once

#include "ui/controls/ConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button with a picture over the look-and-feel's button; optionally
    drawn as a tinted shape, optionally with a round badge cut into it. It
    does not toggle by itself. */
class IconButton : public juce::TextButton, public MidiConfigurableControl
{
public:
    /** No icon, scale 1; the owner sizes it. */
    explicit IconButton (const juce::String& name);
    /** Sized to the icon. */
    IconButton (const juce::Image& icon, float iconScale, const juce::String& name);
    ~IconButton() override;

    /** Replaces the icon; a scale >= 0 is stored and repaints, a negative
        scale keeps the old one and requests no repaint. */
    void setIcon (const juce::Image& newIcon, float scale);
    /** Stores a scale >= 0 and repaints; a negative one does nothing. */
    void setIconScale (float scale);
    const juce::Image& getIcon() const noexcept { return icon; }
    float getIconScale() const noexcept { return iconScale; }

    /** The area the icon is fitted into (aspect ratio kept, centred). */
    juce::Rectangle<float> getIconArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool showBadge = false;
    bool tintIcon = false;
    juce::Colour badgeColour = juce::Colours::red;
    juce::Colour tintColour = juce::Colours::transparentBlack;
    /** The badge centre as fractions of the width and height. */
    float badgeCentreX = 0.75f;
    float badgeCentreY = 0.25f;

private:
    juce::Image icon;
    float iconScale = 1.0f;
};

/** A button that shows one of several icons over a plain background. */
class MultiIconButton : public juce::TextButton, public MidiConfigurableControl
{
public:
    MultiIconButton (float iconScale, const juce::String& name);
    ~MultiIconButton() override;

    /** The first icon added sizes the button and is shown. */
    void addIcon (const juce::Image& newIcon);
    /** -1 shows none; other values outside the icons are ignored. */
    void setCurrentIcon (int index);
    int getCurrentIcon() const noexcept { return currentIcon; }
    int getNumIcons() const noexcept { return icons.size(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Background when the mouse is not over the button and when it is. */
    juce::Colour backgroundColours[2] = { juce::Colours::transparentBlack, juce::Colours::transparentBlack };
    float cornerSize = 0.0f;

private:
    juce::Array<juce::Image> icons;
    int currentIcon = -1;
    float iconScale;
};
