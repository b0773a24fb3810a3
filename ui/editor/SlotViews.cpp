/*
 * Attaches the panels of loaded modules to the editor's views, one view with a single centred slot
 * and one with a row of slot columns. The panels come from the module instances behind the editor
 * services; the views only add and remove them as children and never delete them. When the model
 * selector broadcasts a change, refreshModuleEditors() detaches the old panels, fetches the
 * current ones and lays them out. slowRefresh() brings button texts, states and panel values up to
 * date between such changes.
 */
#include "ui/editor/SlotViews.h"

#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexEditorServices.h"

namespace
{
// Positions in the layout() methods are in this unscaled space; the resize helper converts them to
// the actual size.
constexpr int baseWidth = 1600;
constexpr int baseHeight = 900;
constexpr float disabledAlpha = 0.4f;
} // namespace

//==============================================================================
ModuleEditorContainer::ModuleEditorContainer (CorvexEditorServices* servicesToUse) : services (servicesToUse) { }

ModuleEditorContainer::~ModuleEditorContainer() = default;

Ferrox::juce_ext::AudioProcessorEditor* ModuleEditorContainer::getPanelOfSlot (int slot) const
{
    // Null services, an empty slot and an instance without a panel all give null, which callers
    // treat as nothing to show.
    auto* instance = services != nullptr ? services->getModuleInstance (slot) : nullptr;
    return instance != nullptr ? instance->getPanel() : nullptr;
}

juce::String ModuleEditorContainer::getModelNameOfSlot (int slot) const
{
    auto* instance = services != nullptr ? services->getModuleInstance (slot) : nullptr;
    // An empty name means there is nothing to report, and the views then keep the button text they
    // have.
    if (instance == nullptr || instance->getProcessor1() == nullptr)
        return {};
    return instance->getProcessor1()->getName().toJuceString();
}

//==============================================================================
AmplifierComponent::AmplifierComponent (juce::AudioProcessor& application, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
    , ModuleEditorContainer (getEditorServices (application))
    , modelSelector (application, Corvex::Slot::Amplifier, 1)
{
    selectButton.setSize (260, 36);
    selectButton.setButtonText ("Select...");
    selectButton.onClick = [this]
    {
        modelSelector.setVisible (true);
        // Takes the keyboard focus, has no completion callback and is not deleted on dismissal,
        // because the selector is a member that is opened again later.
        modelSelector.enterModalState (true, nullptr, false);
    };
    modelSelector.addChangeListener (this);
    juce::Component::addAndMakeVisible (selectButton, -1);
    // Added last, so it lies above the button, and left invisible until the button opens it.
    juce::Component::addChildComponent (modelSelector, -1);
    setBaseSize (baseWidth, baseHeight);
}

AmplifierComponent::~AmplifierComponent()
{
    modelSelector.removeChangeListener (this);
}

void AmplifierComponent::layout()
{
    auto* helper = getResizeHelper();
    // Without a helper nothing can be scaled, so the children stay where they are.
    if (helper == nullptr)
        return;
    helper->setScaledCentredPosition (selectButton, baseWidth / 2, 236);
    helper->setScaledCentredPosition (modelSelector, baseWidth / 2, baseHeight / 2 + 100);
    if (auto* panel = shownPanel.getComponent())
        helper->setScaledCentredPosition (*panel, baseWidth / 2, baseHeight / 2);
}

void AmplifierComponent::slowRefresh()
{
    if (auto* panel = shownPanel.getComponent())
    {
        const juce::String name = getModelNameOfSlot (Corvex::Slot::Amplifier);
        if (name.isNotEmpty())
            selectButton.setButtonText (name);
        panel->pollProcessor (false);
    }
    else
    {
        selectButton.setButtonText ("Select...");
    }
    modelSelector.tick (false);
}

void AmplifierComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &modelSelector)
        refreshModuleEditors();
}

void AmplifierComponent::refreshModuleEditors()
{
    // The old panel must be detached before shownPanel is overwritten; afterwards nothing here
    // would refer to it and it would stay a child. It may also be gone already, hence the null
    // check.
    if (auto* panel = shownPanel.getComponent())
        removeChildComponent (panel);
    shownPanel = getPanelOfSlot (Corvex::Slot::Amplifier);
    if (auto* panel = shownPanel.getComponent())
    {
        panel->resetToBaseSize();
        // Its controls show the module's values from the first paint (a
        // drag before the next refresh would start from stale ones).
        panel->pollProcessor (false);
        // Index 0 puts the panel behind the select button and the selector, which would otherwise
        // be covered.
        juce::Component::addAndMakeVisible (panel, 0);
    }
    // Runs last so that the newly attached panel is placed too.
    layout();
}

//==============================================================================
ModuleColumnsComponent::ModuleColumnsComponent (juce::AudioProcessor& application, const juce::String& name, int first)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
    , ModuleEditorContainer (getEditorServices (application))
    , modelSelector (application, static_cast<Corvex::Slot::Value> (first), 1)
    , firstSlot (first)
{
    for (int k = 0; k < numColumns; ++k)
    {
        selectButtons[k].setSize (200, 36);
        selectButtons[k].setButtonText ("Select...");
        // The column is captured by value, so each button keeps its own k after the loop has
        // ended.
        selectButtons[k].onClick = [this, k] { selectClicked (k); };

        swapButtons[k].setIcon (getCommonsImage ("IconSwap.png"), 0.75f);
        swapButtons[k].setSize (36, 36);
        // Columns count from 0 but are named from 1: column 0 reads "Swap Slot 1 Model".
        swapButtons[k].setTitle ("Swap Slot " + juce::String (k + 1) + " Model");
        swapButtons[k].setTooltip ("Swap Slot " + juce::String (k + 1) + " Model");
        swapButtons[k].onClick = [this, k] { swapClicked (k); };

        removeButtons[k].setIcon (getCommonsImage ("IconClose.png"), 0.75f);
        removeButtons[k].setSize (36, 36);
        removeButtons[k].setTitle ("Remove Slot " + juce::String (k + 1) + " Model");
        removeButtons[k].setTooltip ("Remove Slot " + juce::String (k + 1) + " Model");
        removeButtons[k].onClick = [this, k] { removeClicked (k); };

        // Shown, so that the slots can be changed from the view.
        juce::Component::addAndMakeVisible (selectButtons[k]);
        juce::Component::addAndMakeVisible (swapButtons[k]);
        juce::Component::addAndMakeVisible (removeButtons[k]);
    }
    modelSelector.addChangeListener (this);
    juce::Component::addChildComponent (modelSelector, -1);
    setBaseSize (baseWidth, baseHeight);
}

ModuleColumnsComponent::~ModuleColumnsComponent()
{
    modelSelector.removeChangeListener (this);
    // The viewport is not owned here and may already have been destroyed, in which case there is
    // nothing to unregister from.
    if (auto* v = viewport.getComponent())
        v->removeComponentListener (this);
}

void ModuleColumnsComponent::setViewport (juce::Viewport* viewportShowingTheView)
{
    // Listening moves from the old viewport to the new one, so that only the current one can
    // disarm a swap. Null just ends the listening.
    if (auto* old = viewport.getComponent())
        old->removeComponentListener (this);
    viewport = viewportShowingTheView;
    if (viewportShowingTheView != nullptr)
        viewportShowingTheView->addComponentListener (this);
}

void ModuleColumnsComponent::paint (juce::Graphics& g)
{
    g.drawImage (getCommonsImage ("BackgroundFade.png"), getLocalBounds().toFloat(),
        juce::RectanglePlacement::stretchToFit, false);
}

void ModuleColumnsComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // Integer division gives 533 and 266, so the first three column centres are 266, 799 and 1332.
    // In the first column the swap button is centred at 140 and the remove button at 392. The
    // selector is not placed here but in selectClicked(), each time it opens.
    constexpr int third = baseWidth / 3;
    constexpr int sixth = baseWidth / 6;
    for (int k = 0; k < numColumns; ++k)
    {
        const int c = sixth + k * third;
        if (auto* panel = attachedPanels[k].getComponent())
            helper->setScaledCentredPosition (*panel, c, 420);
        helper->setScaledCentredPosition (swapButtons[k], c - 126, 140);
        helper->setScaledCentredPosition (selectButtons[k], c, 140);
        helper->setScaledCentredPosition (removeButtons[k], c + 126, 140);
    }
}

void ModuleColumnsComponent::slowRefresh()
{
    for (int k = 0; k < numColumns; ++k)
    {
        auto* panel = attachedPanels[k].getComponent();
        const bool hasPanel = panel != nullptr;

        // An empty column has nothing to move, so its swap button can't start a swap. Once another
        // column is armed it is enabled as a destination.
        const bool swapEnabled = hasPanel || armedColumn >= 0;
        swapButtons[k].setEnabled (swapEnabled);
        swapButtons[k].setAlpha (swapEnabled ? 1.0f : disabledAlpha);
        // Grey marks the armed column, the accent colour its possible destinations, and white
        // means that no swap is under way.
        const juce::Colour swapColour = armedColumn == k ? getGreyColour().withAlpha (0.4f)
            : armedColumn >= 0                           ? getAccentColour().withAlpha (0.4f)
                                                         : getWhiteColour();
        swapButtons[k].setColour (juce::TextButton::buttonColourId, swapColour);

        if (hasPanel)
        {
            const juce::String name = getModelNameOfSlot (getSlotOfColumn (k));
            if (name.isNotEmpty())
                selectButtons[k].setButtonText (name);
        }
        else
        {
            selectButtons[k].setButtonText ("Select...");
        }
        removeButtons[k].setEnabled (hasPanel);
        removeButtons[k].setAlpha (hasPanel ? 1.0f : disabledAlpha);

        if (panel != nullptr)
            panel->pollProcessor (false);
    }
    modelSelector.tick (false);
}

void ModuleColumnsComponent::refreshModuleEditors()
{
    // All panels are detached before any is attached, since a panel may have changed columns. In a
    // single loop after swapping columns 0 and 1, column 0 would attach the panel that column 1
    // still refers to, and column 1 would then detach it again.
    for (auto& attached : attachedPanels)
    {
        if (auto* panel = attached.getComponent())
            removeChildComponent (panel);
        attached = nullptr;
    }
    for (int k = 0; k < numColumns; ++k)
    {
        attachedPanels[k] = getPanelOfSlot (getSlotOfColumn (k));
        if (auto* panel = attachedPanels[k].getComponent())
        {
            panel->resetToBaseSize();
            panel->pollProcessor (false);
            juce::Component::addAndMakeVisible (panel, 0);
        }
    }
    layout();
}

void ModuleColumnsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // What follows undoes selectClicked(): the slot buttons return, the panels are fetched again
    // for the possibly changed module, and the viewport can scroll once more.
    if (source != &modelSelector)
        return;
    setSlotButtonsVisible (true);
    refreshModuleEditors();
    setViewportFrozen (false);
}

void ModuleColumnsComponent::setSlotButtonsVisible (bool visible)
{
    for (int k = 0; k < numColumns; ++k)
        for (juce::Component* button :
            std::initializer_list<juce::Component*> { &selectButtons[k], &swapButtons[k], &removeButtons[k] })
            button->setVisible (visible);
}

void ModuleColumnsComponent::componentVisibilityChanged (juce::Component& component)
{
    // Showing or hiding the viewport cancels a half-finished swap, so a later click can't complete
    // one begun before.
    if (&component == viewport.getComponent())
        armedColumn = -1;
}

void ModuleColumnsComponent::setViewportFrozen (bool frozen)
{
    auto* v = viewport.getComponent();
    if (v == nullptr)
        return;
    if (frozen)
    {
        // The last two arguments also forbid scrolling without a bar, so the mouse wheel has no
        // effect either.
        v->setScrollBarsShown (false, false, false, false);
        v->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    }
    else
    {
        // Only horizontal scrolling comes back; the view never scrolls vertically.
        v->setScrollBarsShown (false, true, false, true);
        v->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    }
}

void ModuleColumnsComponent::selectClicked (int column)
{
    auto* helper = getResizeHelper();
    if (auto* v = viewport.getComponent(); v != nullptr && helper != nullptr)
    {
        const auto area = v->getViewArea();
        // The view area is in scaled pixels while the helper expects base coordinates, so the
        // centre is divided by the scale. At scale 0.5, an area starting at 200 and 400 wide gives
        // (200 + 200) / 0.5 = 800, the middle of the base width.
        const int x = static_cast<int> ((area.getX() + area.getWidth() / 2) / helper->getScaleFactor());
        // Where the amplifier view puts its selector: just below the header.
        helper->setScaledCentredPosition (modelSelector, x, getBaseHeight() / 2 + 100);
    }
    // The slot buttons would peek out above the selector.
    setSlotButtonsVisible (false);
    modelSelector.setVisible (true);
    // One selector serves all columns, so it has to be pointed at the clicked column's slot on
    // every opening.
    modelSelector.setSlot (static_cast<Corvex::Slot::Value> (getSlotOfColumn (column)));
    modelSelector.enterModalState (true, nullptr, false);
    // The selector was centred on the visible part, and scrolling would carry it away. The freeze
    // lasts until the selector's change message arrives.
    setViewportFrozen (true);
}

void ModuleColumnsComponent::swapClicked (int column)
{
    // A swap takes two clicks. The first arms a column, a second on the same column cancels, and
    // one on another column moves the module: clicking column 0 and then 2 moves from slot 0's
    // column to that of column 2. The colours follow at the next slowRefresh(), as nothing is
    // recoloured here.
    if (armedColumn < 0)
    {
        armedColumn = column;
        return;
    }
    if (armedColumn == column)
    {
        armedColumn = -1;
        return;
    }
    if (services != nullptr)
        services->moveModule (getSlotOfColumn (armedColumn), getSlotOfColumn (column));
    // Panels belong to modules, not columns, so they have to be fetched again after the move.
    refreshModuleEditors();
    armedColumn = -1;
}

void ModuleColumnsComponent::removeClicked (int column)
{
    if (services != nullptr)
        services->removeModule (getSlotOfColumn (column));
    // Detaches the removed module's panel; the button text and states follow at the next
    // slowRefresh().
    refreshModuleEditors();
}

//==============================================================================
StompboxesComponent::StompboxesComponent (juce::AudioProcessor& application, const juce::String& name)
    : ModuleColumnsComponent (application, name, Corvex::Slot::Stompbox1)
{
}

// Differs from the stompbox view only in its first slot; all behaviour comes from the shared
// column view.
EffectsComponent::EffectsComponent (juce::AudioProcessor& application, const juce::String& name)
    : ModuleColumnsComponent (application, name, Corvex::Slot::Effect1)
{
}
