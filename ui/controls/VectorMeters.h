#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tuner's indicator: a ball moving along a bar from 0 (left) to 1
    (right) over a target circle at the centre, in the in-tune colour when it
    sits close to it. Values are quantised to the step count, so changes
    smaller than a step repaint nothing. */
class VectorSimpleTunerMeterV2 : public juce::Component
{
public:
    VectorSimpleTunerMeterV2 (const juce::Colour& ballColour, int stepCount, const juce::String& name);
    ~VectorSimpleTunerMeterV2() override;

    /** Quantises the value and repaints when the shown value changes. */
    void setValue (float value);
    float getDisplayedValue() const noexcept { return displayedValue; }

    /** No repaint is requested. */
    void setOutlineColour (const juce::Colour& colour) { outlineColour = colour; }
    void setBackgroundColour (const juce::Colour& colour) { backgroundColour = colour; }

    /** The ball's square for the shown value and the current size. */
    juce::Rectangle<float> getBallArea() const;
    /** The ball shows the in-tune colour. */
    bool isInTune() const;

    void paint (juce::Graphics&) override;

private:
    float displayedValue = 0.0f;
    juce::Colour ballColour;
    juce::Colour inTuneColour = juce::Colours::limegreen;
    juce::Colour outlineColour = juce::Colours::white;
    juce::Colour backgroundColour = juce::Colours::black;
    juce::NormalisableRange<float> range;
};

/** A vertical level bar filling from the bottom, quantised to its step
    count; a change repaints only the band between the old and the new level. */
class VectorVerticalMeter : public juce::Component
{
public:
    VectorVerticalMeter (
        const juce::Colour& fillColour, const juce::Colour& backgroundColour, int stepCount, const juce::String& name);
    ~VectorVerticalMeter() override;

    /** A level already mapped to 0..1. */
    virtual void setValue (float level);
    double getDisplayedValue() const noexcept { return displayedValue; }

    /** The area a change of the shown level from old to new repaints. */
    juce::Rectangle<int> getRepaintArea (double oldLevel, double newLevel) const;

    void paint (juce::Graphics&) override;

    /** The last level given, before quantising. */
    double getLastValue() const noexcept { return lastValue; }

    /** The filled part grows from the top edge. */
    bool fillsFromTop = false;
    /** Kept for owners that mark levels above 1; the bar itself shows such a
        level full in the fill colour. */
    juce::Colour overRangeColour = juce::Colours::red;

private:
    double lastValue = 0.0;
    double displayedValue = 0.0;
    juce::Colour fillColour;
    juce::Colour backgroundColour;
    juce::NormalisableRange<double> range;
};
