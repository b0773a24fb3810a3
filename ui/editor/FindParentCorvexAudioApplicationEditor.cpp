/*
 * Climbs from a component, itself included, through its parents and returns the first editor met,
 * or null if there is none.
 */
#include "ui/controls/AlertManager.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

CorvexAudioApplicationEditor* findParentCorvexAudioApplicationEditor (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<CorvexAudioApplicationEditor*> (c))
            return editor;
    return nullptr;
}
