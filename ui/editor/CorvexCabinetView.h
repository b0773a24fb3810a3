#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The editor window's cabinet view: a 1600 x 900 view that follows the
    processor on the window's ticks and rebuilds its lists whenever the
    window refreshes its module views. The window makes it through the
    factory that the product installs (the cabinet view lives in a library
    above the editor); without one it shows a stand-in. Message thread only. */
class CorvexCabinetView : public Ferrox::juce_ext::AudioApplicationEditor
{
public:
    using Factory = std::function<std::unique_ptr<CorvexCabinetView> (
        Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName)>;

    CorvexCabinetView (Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
    ~CorvexCabinetView() override;

    /** Called when the window refreshes its module views. */
    virtual void updateFromProcessor() = 0;

    /** The factory every window uses from now on; an empty one restores the
        stand-in. */
    static void setFactory (Factory factory);
    /** The installed factory's view, or the stand-in. */
    static std::unique_ptr<CorvexCabinetView> create (
        Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
};
