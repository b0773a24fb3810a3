#include "ui/controls/CorvexLookAndFeel.h"

CorvexLookAndFeel::CorvexLookAndFeel()
{
    setColourScheme (getDarkColourScheme());
}

CorvexLookAndFeel& CorvexLookAndFeel::getInstance()
{
    // Never destroyed: JUCE's desktop may still refer to its default
    // look-and-feel while the process shuts down.
    static CorvexLookAndFeel* const instance = new CorvexLookAndFeel();
    return *instance;
}

void CorvexLookAndFeel::installAsDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&getInstance());
}
