/*
 * Polls with one-shot timers: each check either runs the callback or schedules another check.
 */
#include "ui/controls/ModalDismissal.h"

#include <algorithm>

void dismissOnceMouseButtonsAreUp (juce::Component& modal, std::function<void()> dismiss)
{
    juce::Component::SafePointer<juce::Component> target (&modal);
    juce::Timer::callAfterDelay (10,
        [target, dismiss = std::move (dismiss)]() mutable
        {
            if (target == nullptr)
                return;
            const auto& sources = juce::Desktop::getInstance().getMouseSources();
            // The callback is moved into the next timer's lambda, which is why this lambda is
            // mutable.
            if (std::any_of (sources.begin(), sources.end(), [] (const auto& s) { return s.isDragging(); }))
                dismissOnceMouseButtonsAreUp (*target, std::move (dismiss));
            else
                dismiss();
        });
}
