#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "models/common/ModelCatalogue.h"
#include "ui/controls/ConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class CorvexEditorServices;

/** The scrolling list of model cards for one slot: every model the
    controller lists whose resources exist and whose category fits the slot,
    sorted by display name without regard to case and filtered by a search
    text. Pressing a card loads its model into the slot; the list then sends
    a change message (also for a click on its empty background). Message
    thread only. */
class ModelSelectorTableListBox : public juce::TableListBoxModel,
                                  public juce::TableListBox,
                                  public juce::ChangeBroadcaster
{
public:
    ModelSelectorTableListBox (juce::AudioProcessor& application, Corvex::Slot::Value slot, int columnCount);
    ~ModelSelectorTableListBox() override;

    /** Lists the models of the slot anew. */
    void setSlot (Corvex::Slot::Value slot);
    Corvex::Slot::Value getSlot() const noexcept { return slot; }
    /** Keeps the models whose based-on text, name or description holds the
        trimmed text (letter case ignored); an empty text keeps all. */
    void setSearchText (const juce::String& text);
    const juce::String& getSearchText() const noexcept { return searchText; }
    /** Loads the one listed model and sends a change message; false, and
        nothing done, unless exactly one is listed. */
    bool chooseSingleMatch();
    /** Replaces the listed models; callers then call updateContent. */
    void rebuild();

    /** The listed models, in list order. */
    int getNumModels() const;
    Corvex::Model::Value getListedModel (int index) const;
    int getColumnCount() const noexcept { return columnCount; }
    Ferrox::juce_ext::ComponentResizeHelper& getResizeHelper() noexcept { return resizeHelper; }

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override { }
    void paintCell (juce::Graphics&, int, int, int, int, bool) override { }
    juce::Component* refreshComponentForCell (
        int rowNumber, int columnId, bool isRowSelected, juce::Component* existingComponentToUpdate) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;

private:
    const juce::XmlElement* childForCell (int rowNumber, int columnId) const;
    void loadModel (const juce::XmlElement& child);

    std::unique_ptr<juce::XmlElement> models;
    CorvexEditorServices* services;
    Corvex::Slot::Value slot;
    int columnCount;
    juce::String searchText;
    Ferrox::juce_ext::ComponentResizeHelper resizeHelper;
};

/** One card of the list: the model's selector picture, its name and its
    description; brighter text and a full-opacity picture under the mouse. */
class ModelSelectorTableItem : public juce::Component
{
public:
    ModelSelectorTableItem (juce::TableListBoxModel& owner, int row, int columnId, Corvex::Model::Value model);
    ~ModelSelectorTableItem() override;

    Corvex::Model::Value getModel() const noexcept { return model; }
    const juce::Label& getNameLabel() const noexcept { return nameLabel; }
    const juce::Label& getDescriptionLabel() const noexcept { return descriptionLabel; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setTextColour (juce::Colour colour);

    juce::TableListBoxModel& owner;
    int row;
    int columnId;
    Corvex::Model::Value model;
    juce::Label nameLabel;
    juce::Label descriptionLabel;
    Ferrox::juce_ext::ComponentResizeHelper resizeHelper;
};

/** The overlay in which the user picks the model of one slot: the cards of
    the slot's models, a line while none fits and the trademark disclaimer.
    Its owner shows it modally; a card press (the model is loaded), Escape, a
    click outside and a click on the list's background close it, each close
    with exactly one change message. Message thread only. */
class ModelSelectorComponent : public Ferrox::juce_ext::AudioApplicationEditor,
                               public juce::ChangeListener,
                               public juce::ChangeBroadcaster,
                               public juce::KeyListener
{
public:
    static constexpr int baseWidth = 1600;
    static constexpr int baseHeight = 840;

    ModelSelectorComponent (juce::AudioProcessor& application, Corvex::Slot::Value slot, int columnCount);
    ~ModelSelectorComponent() override;

    void setSlot (Corvex::Slot::Value slot);
    /** Leaves the modal state, hides and sends one change message. */
    void close();

    ModelSelectorTableListBox& getList() noexcept { return list; }
    const juce::Label& getNoResultsLabel() const noexcept { return noResultsLabel; }
    const juce::Label& getDisclaimerLabel() const noexcept { return disclaimerLabel; }

    void paint (juce::Graphics&) override;
    /** A press beside the view closes it once the button is up: until then
        the view stays modal, so that the press only closes it. */
    void inputAttemptWhenModal() override;
    void visibilityChanged() override;
    void slowRefresh() override;
    void layout() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

private:
    void fillResultsBox();

    juce::AudioProcessor& application;
    int columnCount;
    // A search field and its drop-down of matches; neither is shown.
    juce::TextEditor searchEditor;
    ComboBoxWithClickCallback resultsBox;
    juce::Label noResultsLabel;
    juce::Label disclaimerLabel;
    ModelSelectorTableListBox list;
    bool closePending = false;
};
