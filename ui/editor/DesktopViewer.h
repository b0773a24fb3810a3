#pragma once

#include <functional>
#include <juce_events/juce_events.h>
#include <vector>

/** Hands existing files to the desktop's viewer: xdg-open with the path as
    its one argument, no shell, left to run on its own. Whether the viewer
    took a file is told once, on the message thread: false at once for a
    file that does not exist, false later when xdg-open could not be started
    or ends with a failure (no program for the file) within the grace time,
    true when it ends well or still runs then (it may wait for the viewer it
    started). Nothing is told once the object is gone. Message thread only. */
class DesktopViewer : private juce::Timer
{
public:
    using Outcome = std::function<void (bool opened)>;

    explicit DesktopViewer (int graceMilliseconds = 10000);
    ~DesktopViewer() override;

    void open (const juce::File& file, Outcome outcome);

private:
    struct Launch
    {
        /** Where xdg-open's waiter writes one byte: 1 when it ended well. */
        int statusPipe;
        juce::uint32 deadline;
        Outcome outcome;
    };

    void timerCallback() override;

    const int grace;
    std::vector<Launch> launches;

    JUCE_DECLARE_NON_COPYABLE (DesktopViewer)
};
