#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** Runs dismiss once no mouse button is held any more (looked at every
    10 ms), unless the component is gone first. A modal component that a
    press beside it dismisses calls it from inputAttemptWhenModal and stays
    modal until then, so that the press, its drags and its release reach
    nothing under it: dismissed at once, JUCE would deliver the press. */
void dismissOnceMouseButtonsAreUp (juce::Component& modal, std::function<void()> dismiss);
