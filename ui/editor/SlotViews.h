#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "ui/controls/IconButtons.h"
#include "ui/editor/ModelSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvexEditorServices;

/** The part the slot views share: the processor's module slots, and the
    re-attaching of the panels of the modules now in the view's slots. A
    view shows panels only as children; their module instances own them. */
class ModuleEditorContainer : public juce::ChangeListener, public juce::ComponentListener
{
public:
    explicit ModuleEditorContainer (CorvexEditorServices* services);
    ~ModuleEditorContainer() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { }
    /** Takes down the panels shown, puts up those of the view's slots (at
        their base size, behind every other child) and lays the view out. */
    virtual void refreshModuleEditors() { }

protected:
    /** The panel of the slot's module, or null. */
    Ferrox::juce_ext::AudioProcessorEditor* getPanelOfSlot (int slot) const;
    /** The display name of the slot's module; empty for an empty slot. */
    juce::String getModelNameOfSlot (int slot) const;

    CorvexEditorServices* services;
};

/** The amplifier view: the panel of the amplifier slot, the button above it
    that names the model (or reads "Select...") and opens the model selector. */
class AmplifierComponent : public Ferrox::juce_ext::AudioApplicationEditor, public ModuleEditorContainer
{
public:
    AmplifierComponent (juce::AudioProcessor& application, const juce::String& componentName);
    ~AmplifierComponent() override;

    Ferrox::juce_ext::AudioProcessorEditor* getShownPanel() const noexcept { return shownPanel.getComponent(); }
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    ModelSelectorComponent& getModelSelector() noexcept { return modelSelector; }

    void slowRefresh() override;
    void layout() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void refreshModuleEditors() override;

private:
    juce::TextButton selectButton;
    juce::Component::SafePointer<Ferrox::juce_ext::AudioProcessorEditor> shownPanel;
    ModelSelectorComponent modelSelector;
};

/** Three slots side by side over a faded background: the panels of the
    modules in the view's slots, and above each column a button that names
    the model and opens the model selector, a swap button (two clicks move a
    module from the first column to the second) and a remove button. The
    stompbox and effects views are this view on their slots. */
class ModuleColumnsComponent : public Ferrox::juce_ext::AudioApplicationEditor, public ModuleEditorContainer
{
public:
    static constexpr int numColumns = 3;

    ModuleColumnsComponent (juce::AudioProcessor& application, const juce::String& componentName, int firstSlot);
    ~ModuleColumnsComponent() override;

    /** The viewport that shows the view; its visibility changes disarm a swap. */
    void setViewport (juce::Viewport* viewportShowingTheView);
    juce::Viewport* getViewport() const noexcept { return viewport.getComponent(); }

    int getSlotOfColumn (int column) const noexcept { return firstSlot + column; }
    Ferrox::juce_ext::AudioProcessorEditor* getAttachedPanel (int column) const noexcept
    {
        return attachedPanels[column].getComponent();
    }
    int getArmedColumn() const noexcept { return armedColumn; }
    juce::TextButton& getSelectButton (int column) noexcept { return selectButtons[column]; }
    IconButton& getSwapButton (int column) noexcept { return swapButtons[column]; }
    IconButton& getRemoveButton (int column) noexcept { return removeButtons[column]; }
    ModelSelectorComponent& getModelSelector() noexcept { return modelSelector; }

    void paint (juce::Graphics& g) override;
    void slowRefresh() override;
    void layout() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void refreshModuleEditors() override;
    void componentVisibilityChanged (juce::Component& component) override;

private:
    void setSlotButtonsVisible (bool visible);
    void selectClicked (int column);
    void swapClicked (int column);
    void removeClicked (int column);
    void setViewportFrozen (bool frozen);

    juce::TextButton selectButtons[numColumns];
    IconButton removeButtons[numColumns] { IconButton (juce::String()), IconButton (juce::String()),
        IconButton (juce::String()) };
    IconButton swapButtons[numColumns] { IconButton (juce::String()), IconButton (juce::String()),
        IconButton (juce::String()) };
    juce::Component::SafePointer<Ferrox::juce_ext::AudioProcessorEditor> attachedPanels[numColumns];
    ModelSelectorComponent modelSelector;
    juce::Component::SafePointer<juce::Viewport> viewport;
    int firstSlot;
    int armedColumn = -1;
};

/** Stompbox slots 1 to 3. */
class StompboxesComponent : public ModuleColumnsComponent
{
public:
    StompboxesComponent (juce::AudioProcessor& application, const juce::String& componentName);
};

/** Effect slots 1 to 3. */
class EffectsComponent : public ModuleColumnsComponent
{
public:
    EffectsComponent (juce::AudioProcessor& application, const juce::String& componentName);
};
