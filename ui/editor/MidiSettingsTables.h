#pragma once

#include "core/AbstractComparator.h"
#include "core/Array.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "programs/MidiBinding.h"

#include <cstdint>
#include <juce_gui_basics/juce_gui_basics.h>

class CorvexEditorServices;

/** What the MIDI binding tables share: the row, the text of a row's
    message, the action buttons of the cells, the two orderings and the
    Min/Max slider. */
namespace MidiSettingsTableCommons
{

/** One row: a binding as a table shows it. Rows are equal when their
    targets are. */
struct DataEntry
{
    enum MessageKind : std::int32_t
    {
        controlChange = 0,
        programChange = 1,
        expression = 2,
        noMessage = 3
    };

    std::int32_t target = -1;
    Ferrox::String name;
    std::int32_t messageKind = noMessage;
    /** 128 and above: no message. */
    std::uint8_t messageNumber = 255;
    float min = 0.0f;
    float max = 1.0f;
    Ferrox::Variant data;
    bool tap = false;

    /** "None" without a message, else "CC", "PC", "EXP", "" or "N.A." by
        kind, then " # " and the number. */
    Ferrox::String getMessageText() const;
    bool hasMessage() const noexcept { return messageNumber < 128; }

    bool operator== (const DataEntry& other) const noexcept { return target == other.target; }
    bool operator!= (const DataEntry& other) const noexcept { return target != other.target; }
};

/** A row made from a binding of a control-change (kind 0) or program-change
    (kind 1) set; the name is left to the table. */
DataEntry makeEntry (const Ferrox::MidiBinding& binding, std::int32_t kind);

/** A cell's button: learn a different message (0) or remove (1), for the
    binding its row had when the cell was made. */
class MidiBindingActionButton : public juce::TextButton
{
public:
    enum Action : std::int32_t
    {
        learn = 0,
        remove = 1
    };

    MidiBindingActionButton (int row, const DataEntry& entry, std::int32_t action);
    ~MidiBindingActionButton() override;

    Ferrox::MidiMessageDescriptor getMessage() const noexcept;

    std::int32_t row;
    std::int32_t target;
    std::int32_t messageKind;
    std::uint32_t messageNumber;
    std::int32_t action;
    Ferrox::Variant data;
    bool tap;
};

/** A row's Min (isMax false) or Max slider. */
class MidiValueSlider : public juce::Slider
{
public:
    MidiValueSlider (int row, const DataEntry& entry, bool isMax);
    ~MidiValueSlider() override;

    std::int32_t row;
    std::int32_t target;
    std::int32_t messageKind;
    std::uint32_t messageNumber;
    bool isMax;
    /** Between the start and the end of a drag of the thumb. */
    bool dragging = false;
};

/** By name, byte-wise (capitals before small letters). */
class MidiBindingsParameterNameComparator : public Ferrox::AbstractComparator<DataEntry>,
                                            public Ferrox::Singleton<MidiBindingsParameterNameComparator>
{
public:
    std::int32_t compare (const DataEntry& a, const DataEntry& b) const override;
    bool equals (const DataEntry& a, const DataEntry& b) const override { return a.target == b.target; }
};

/** By message text, as text ("CC # 10" before "CC # 2"). */
class MidiBindingsMidiMessageComparator : public Ferrox::AbstractComparator<DataEntry>,
                                          public Ferrox::Singleton<MidiBindingsMidiMessageComparator>
{
public:
    std::int32_t compare (const DataEntry& a, const DataEntry& b) const override;
    bool equals (const DataEntry& a, const DataEntry& b) const override { return a.target == b.target; }
};

/** What both kinds of table share: the rows read from the application's
    MIDI learn handler, the sorting, the row colours, the column shares of
    the width, and the remove and learn actions. Message thread only. */
class BindingsTable : public juce::TableListBoxModel, public juce::TableListBox, public juce::Button::Listener
{
public:
    BindingsTable (const juce::String& componentName, Ferrox::juce_ext::AudioApplication& application,
        std::uint8_t scope, int baseWidth, int baseHeight);
    ~BindingsTable() override;

    /** Rebuilds the rows and updates the list. */
    void refresh();
    /** Fills the rows anew from the handler (nothing without one) and sorts them. */
    void rebuildEntries();

    const Ferrox::Array<DataEntry>& getEntries() const noexcept { return entries; }
    std::uint8_t getScope() const noexcept { return scope; }
    bool isSortedForwards() const noexcept { return sortForwards; }
    const Ferrox::AbstractComparator<DataEntry>* getComparator() const noexcept { return comparator; }

    /** Sorts rows with that ordering, as the header does. */
    static void sortEntries (
        Ferrox::Array<DataEntry>& rows, const Ferrox::AbstractComparator<DataEntry>& comparator, bool forwards);

    // juce::TableListBoxModel
    int getNumRows() override { return entries.size(); }
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override { }
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void backgroundClicked (const juce::MouseEvent&) override { }

    // juce::Component
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** A row's ground, stepped from the look-and-feel's list colours. */
    juce::Colour rowColour (int rowNumber) const;

    // juce::Button::Listener
    void buttonClicked (juce::Button* button) override;

protected:
    struct Column
    {
        const char* header;
        int width;
        int minimumWidth;
        bool sortable;
        float share;
    };

    void addColumns (std::initializer_list<Column> columns);
    void takeColoursFromLookAndFeel();
    /** The binding a learn click replaces: the range and data to learn with. */
    virtual void requestLearn (const MidiBindingActionButton& button) = 0;
    /** Appends the rows of one binding set of the scope. */
    virtual void addRows (const Ferrox::MidiBinding& binding, std::int32_t kind) = 0;
    /** Rows added after the bindings (the special table's placeholders). */
    virtual void addPlaceholderRows() { }

    juce::Component* makeLearnButton (int row);
    juce::Component* makeRemoveButton (int row);
    juce::Component* makeLabel (const juce::String& text);

    Ferrox::juce_ext::AudioApplication& application;
    Ferrox::Array<DataEntry> entries { 16 };
    Ferrox::juce_ext::ComponentResizeHelper resizeHelper;
    const Ferrox::AbstractComparator<DataEntry>* comparator;
    bool sortForwards = true;
    std::uint8_t scope;

private:
    juce::Array<float> shares;
};

} // namespace MidiSettingsTableCommons

/** The bindings of the special actions in one scope: feature, message, the
    bank and preset a "Preset - User selected" binding chooses, and remove.
    In the global scope the four main actions always have a row. */
class MidiSettingsSpecialBindingsTableListBox : public MidiSettingsTableCommons::BindingsTable
{
public:
    MidiSettingsSpecialBindingsTableListBox (
        Ferrox::juce_ext::AudioApplication& application, std::uint8_t scope, int baseWidth, int baseHeight);
    ~MidiSettingsSpecialBindingsTableListBox() override;

    juce::Component* refreshComponentForCell (
        int rowNumber, int columnId, bool isRowSelected, juce::Component* existingComponentToUpdate) override;

protected:
    void requestLearn (const MidiSettingsTableCommons::MidiBindingActionButton& button) override;
    void addRows (const Ferrox::MidiBinding& binding, std::int32_t kind) override;
    void addPlaceholderRows() override;
};

/** The bindings of host parameters in one scope: parameter, message, Min,
    Max and remove. Min and Max are stored when a drag ends or a value is
    typed, into the row's own binding. */
class MidiSettingsTableListBox : public MidiSettingsTableCommons::BindingsTable, public juce::Slider::Listener
{
public:
    MidiSettingsTableListBox (
        Ferrox::juce_ext::AudioApplication& application, std::uint8_t scope, int baseWidth, int baseHeight);
    ~MidiSettingsTableListBox() override;

    juce::Component* refreshComponentForCell (
        int rowNumber, int columnId, bool isRowSelected, juce::Component* existingComponentToUpdate) override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

protected:
    void requestLearn (const MidiSettingsTableCommons::MidiBindingActionButton& button) override;
    void addRows (const Ferrox::MidiBinding& binding, std::int32_t kind) override;

private:
    void storeValue (MidiSettingsTableCommons::MidiValueSlider& slider);

    CorvexEditorServices* services;
};
