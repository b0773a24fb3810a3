#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's look-and-feel: one per process, JUCE's default while any
    application exists. */
class CorvexLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Built on the first call; lives until the process ends. */
    static CorvexLookAndFeel& getInstance();

    /** Makes the instance JUCE's default look-and-feel. */
    static void installAsDefault();

private:
    CorvexLookAndFeel();
};
