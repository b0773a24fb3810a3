/*
 * Shows the MIDI bindings of one scope as tables in which the user can learn another message,
 * remove a binding or edit its range. BindingsTable reads the bindings from the application's MIDI
 * learn handler into entries, while its two subclasses decide which bindings become rows and what
 * fills a cell. Buttons and sliders carry copies of their row's target and message, so an edit
 * finds its binding by these values, not by row index. A button click, a new sort order or
 * becoming visible reads the rows anew from the handler.
 */
#include "ui/editor/MidiSettingsTables.h"

#include "core/Variant.h"
#include "programs/MidiLearnHandler.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/editor/CorvexEditorServices.h"

using Ferrox::MidiBinding;
using Ferrox::String;

namespace MidiSettingsTableCommons
{

// Numbers of 128 and above end at "None" before the kind is looked at. Control change 7 gives "CC
// # 7", and a kind outside the enum gives "N.A. # 7". MidiBindingsMidiMessageComparator sorts by
// this text, so a change of wording here also changes the row order.
String DataEntry::getMessageText() const
{
    if (!hasMessage())
        return String ("None");
    const char* kindName = "N.A.";
    switch (messageKind)
    {
    case controlChange:
        kindName = "CC";
        break;
    case programChange:
        kindName = "PC";
        break;
    case expression:
        kindName = "EXP";
        break;
    case noMessage:
        kindName = "";
        break;
    default:
        break;
    }
    return String (kindName) + String (" # ") + String (static_cast<std::uint32_t> (messageNumber), "%u");
}

DataEntry makeEntry (const MidiBinding& binding, std::int32_t kind)
{
    DataEntry entry;
    entry.target = binding.target;
    entry.messageKind = kind;
    // Keeps the low eight bits: 7 stays 7, while 255 stays 255 and counts as no message, as does
    // any result of 128 or more.
    entry.messageNumber = static_cast<std::uint8_t> (binding.number & 0xff);
    entry.min = binding.minimum;
    entry.max = binding.maximum;
    entry.data = binding.data;
    entry.tap = binding.tap;
    return entry;
}

//==============================================================================
MidiBindingActionButton::MidiBindingActionButton (int rowIndex, const DataEntry& entry, std::int32_t buttonAction)
    : juce::TextButton (juce::String())
    , row (rowIndex)
    , target (entry.target)
    , messageKind (entry.messageKind)
    , messageNumber (entry.messageNumber)
    , action (buttonAction)
    , data (entry.data)
    , tap (entry.tap)
{
}

MidiBindingActionButton::~MidiBindingActionButton() = default;

// The number is held in 32 bits but was copied from the entry's eight-bit field, so the cast loses
// nothing. A placeholder's 255 comes through unchanged, so code that needs a real message has to
// test for a number below 128 itself.
Ferrox::MidiMessageDescriptor MidiBindingActionButton::getMessage() const noexcept
{
    Ferrox::MidiMessageDescriptor message;
    message.kind = messageKind;
    message.number = static_cast<std::uint8_t> (messageNumber);
    return message;
}

MidiValueSlider::MidiValueSlider (int rowIndex, const DataEntry& entry, bool maximum)
    : row (rowIndex)
    , target (entry.target)
    , messageKind (entry.messageKind)
    , messageNumber (entry.messageNumber)
    , isMax (maximum)
{
}

MidiValueSlider::~MidiValueSlider() = default;

std::int32_t MidiBindingsParameterNameComparator::compare (const DataEntry& a, const DataEntry& b) const
{
    return a.name.compare (b.name, 0);
}

// Because the shown text is compared, rows group by its first letters: sorted forwards, CC comes
// first, then EXP, "None" and PC.
std::int32_t MidiBindingsMidiMessageComparator::compare (const DataEntry& a, const DataEntry& b) const
{
    return a.getMessageText().compare (b.getMessageText(), 0);
}

//==============================================================================
BindingsTable::BindingsTable (const juce::String& componentName, Ferrox::juce_ext::AudioApplication& app,
    std::uint8_t scopeToList, int baseWidth, int baseHeight)
    : juce::TableListBox (componentName, this)
    , application (app)
    , resizeHelper (this, baseWidth, baseHeight)
    , comparator (&MidiBindingsParameterNameComparator::getInstance())
    , scope (scopeToList)
{
    // Rows and columns are left to the subclass constructors: rebuildEntries() calls the pure
    // virtual addRows(), which has no implementation to reach while this base is being built.
    setHeaderHeight (24);
    takeColoursFromLookAndFeel();
}

void BindingsTable::lookAndFeelChanged()
{
    juce::TableListBox::lookAndFeelChanged();
    takeColoursFromLookAndFeel();
}

void BindingsTable::parentHierarchyChanged()
{
    juce::TableListBox::parentHierarchyChanged();
    // A parent's look-and-feel reaches the table without a change message.
    takeColoursFromLookAndFeel();
}

juce::Colour BindingsTable::rowColour (int rowNumber) const
{
    // Rows step from the list's ground towards its text: white, 0.95 and
    // 0.9 bright, with black text; the dark scheme's grey likewise.
    const auto ground = findColour (juce::ListBox::backgroundColourId);
    return ground.interpolatedWith (findColour (juce::ListBox::textColourId), rowNumber % 2 == 0 ? 0.05f : 0.1f);
}

// The header gets its own copies of the colours through setColour(), and these do not follow a
// later change of look-and-feel. Hence the calls from lookAndFeelChanged() and
// parentHierarchyChanged() as well as from the constructor.
void BindingsTable::takeColoursFromLookAndFeel()
{
    auto& header = getHeader();
    const auto ground = findColour (juce::ListBox::backgroundColourId);
    const auto text = findColour (juce::ListBox::textColourId);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, ground.interpolatedWith (text, 0.1f));
    header.setColour (juce::TableHeaderComponent::textColourId, text);
    header.setColour (juce::TableHeaderComponent::highlightColourId, getAccentColour());
}

BindingsTable::~BindingsTable() = default;

// Ids count from 1 in the order given and shares grows in step, so column id has its share at
// shares[id - 1]. The switches in refreshComponentForCell() and the tests in sortOrderChanged()
// use the same numbers; a column inserted in the middle shifts them.
void BindingsTable::addColumns (std::initializer_list<Column> columns)
{
    int id = 1;
    for (const auto& c : columns)
    {
        // sortOrderChanged() has orderings for columns 1 and 2 alone, so both tables clear the
        // sortable flag on the others. The -1 below sets no maximum width.
        const int flags = c.sortable
            ? juce::TableHeaderComponent::defaultFlags
            : (juce::TableHeaderComponent::defaultFlags & ~juce::TableHeaderComponent::sortable);
        getHeader().addColumn (c.header, id++, c.width, c.minimumWidth, -1, flags);
        shares.add (c.share);
    }
}

void BindingsTable::sortEntries (
    Ferrox::Array<DataEntry>& rows, const Ferrox::AbstractComparator<DataEntry>& ordering, bool forwards)
{
    // The bounds are first and last index, so an empty array would pass -1 as its last.
    if (rows.size() >= 2)
        rows.sort (ordering, 0, rows.size() - 1, forwards);
}

// Walks the handler's map for the scope, one message kind at a time, and lets the subclass keep or
// skip a binding in addRows(). Placeholders come after the bindings because they are added for
// targets not yet listed, and the sort runs last so that they take their place among the rest.
// Without a handler the old rows stay. The list on screen is not told; refresh() does that.
void BindingsTable::rebuildEntries()
{
    auto* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    entries.clearAndReserve (16);
    for (const std::int32_t kind : { DataEntry::controlChange, DataEntry::programChange })
        for (const auto& entry : handler->getBindingMap (scope, kind))
            for (const auto& binding : entry.value)
                addRows (binding, kind);
    addPlaceholderRows();
    sortEntries (entries, *comparator, sortForwards);
}

void BindingsTable::refresh()
{
    rebuildEntries();
    updateContent();
}

void BindingsTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool)
{
    g.fillAll (rowColour (rowNumber));
}

// Column 1 sorts by name and column 2 by message text. Another id keeps the current ordering and
// changes the direction alone. The comparators are shared singletons, so the pointer is not owned.
void BindingsTable::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (newSortColumnId == 1)
        comparator = &MidiBindingsParameterNameComparator::getInstance();
    else if (newSortColumnId == 2)
        comparator = &MidiBindingsMidiMessageComparator::getInstance();
    sortForwards = isForwards;
    refresh();
}

int BindingsTable::getColumnAutoSizeWidth (int columnId)
{
    if (columnId < 1 || columnId > shares.size())
        return 0;
    return static_cast<int> (static_cast<float> (getWidth() - 8) * shares[columnId - 1]);
}

void BindingsTable::visibilityChanged()
{
    juce::TableListBox::visibilityChanged();
    // Bindings may have changed while the table was hidden, so the rows are read again on showing.
    if (isVisible())
        refresh();
}

void BindingsTable::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

void BindingsTable::resized()
{
    juce::TableListBox::resized();
    // The header holds a column at its minimum width or above, so in a narrow table the columns
    // can be wider together than the table.
    for (int id = 1; id <= shares.size(); ++id)
        getHeader().setColumnWidth (id, getColumnAutoSizeWidth (id));
}

// Passes the click on by the button's own copies of target and message. Nothing may use action
// after refresh(), since updating the list can delete the clicked button through
// refreshComponentForCell().
void BindingsTable::buttonClicked (juce::Button* button)
{
    auto* action = dynamic_cast<MidiBindingActionButton*> (button);
    auto* handler = application.getMidiLearnHandler();
    if (action == nullptr || handler == nullptr)
        return;
    if (action->action == MidiBindingActionButton::learn)
        requestLearn (*action);
    else if (action->action == MidiBindingActionButton::remove)
    {
        // The handler has separate removal calls for the two scopes; a scope other than the global
        // one is handled as preset.
        if (scope == MidiBinding::globalScope)
            handler->removeGlobalBinding (action->target, action->getMessage());
        else
            handler->removePresetBinding (action->target, action->getMessage());
    }
    // The button goes with the rows it belonged to.
    refresh();
}

// The row must be a valid index, which refreshComponentForCell() has checked. The button copies
// what it needs from the entry, so a later sort cannot point it at another binding. The returned
// component belongs to the table.
juce::Component* BindingsTable::makeLearnButton (int row)
{
    const auto& entry = entries[row];
    auto* button = new MidiBindingActionButton (row, entry, MidiBindingActionButton::learn);
    button->setButtonText (entry.getMessageText().toJuceString());
    button->setTooltip ("Click to bind a different MIDI message");
    button->addListener (this);
    return button;
}

juce::Component* BindingsTable::makeRemoveButton (int row)
{
    const auto& entry = entries[row];
    auto* button = new MidiBindingActionButton (row, entry, MidiBindingActionButton::remove);
    button->setButtonText ("Remove");
    button->addListener (this);
    // A placeholder row has no binding to remove, so its button is shown faded and takes no
    // clicks.
    if (!entry.hasMessage())
    {
        button->setEnabled (false);
        button->setAlpha (0.5f);
    }
    return button;
}

juce::Component* BindingsTable::makeLabel (const juce::String& text)
{
    auto* label = new juce::Label ({}, {});
    label->setText (text, juce::dontSendNotification);
    return label;
}

} // namespace MidiSettingsTableCommons

using namespace MidiSettingsTableCommons;

//==============================================================================
MidiSettingsSpecialBindingsTableListBox::MidiSettingsSpecialBindingsTableListBox (
    Ferrox::juce_ext::AudioApplication& app, std::uint8_t scopeToList, int baseWidth, int baseHeight)
    : BindingsTable ("MidiSettingsSpecialBindingsTableListBox", app, scopeToList, baseWidth, baseHeight)
{
    // Columns go in first because setSize() leads to resized(), which shares out the width among
    // them. The shares add up to 1, so the columns fill the width.
    addColumns ({ { "Feature", 200, 40, true, 0.3f }, { "Message", 80, 40, true, 0.2f },
        { "Content", 320, 120, false, 0.4f }, { "Action", 54, 40, false, 0.1f } });
    rebuildEntries();
    setSize (resizeHelper.getBaseWidth(), resizeHelper.getBaseHeight());
}

MidiSettingsSpecialBindingsTableListBox::~MidiSettingsSpecialBindingsTableListBox() = default;

void MidiSettingsSpecialBindingsTableListBox::addRows (const MidiBinding& binding, std::int32_t kind)
{
    // This table and MidiSettingsTableListBox divide the bindings between them by isSpecial(), so
    // a binding appears in one of the two.
    if (!binding.isSpecial())
        return;
    DataEntry entry = makeEntry (binding, kind);
    entry.name = Ferrox::MidiLearnHandler::getSpecialActionName (binding.target);
    entries.addLast (entry);
}

void MidiSettingsSpecialBindingsTableListBox::addPlaceholderRows()
{
    // Placeholders let the user learn a message for an action that has none yet. They keep the
    // entry's defaults, so the message reads "None".
    if (scope != MidiBinding::globalScope)
        return;
    for (const std::int32_t target :
        { MidiBinding::presetNext, MidiBinding::presetPrevious, MidiBinding::tunerShowHide, MidiBinding::tapTempo })
    {
        bool listed = false;
        for (const auto& entry : entries)
            listed = listed || entry.target == target;
        if (listed)
            continue;
        DataEntry placeholder;
        placeholder.target = target;
        placeholder.name = Ferrox::MidiLearnHandler::getSpecialActionName (target);
        entries.addLast (placeholder);
    }
}

juce::Component* MidiSettingsSpecialBindingsTableListBox::refreshComponentForCell (
    int rowNumber, int columnId, bool, juce::Component* existingComponentToUpdate)
{
    // A cell is built anew on each call so that its button matches the row's present binding. The
    // old component is deleted before the range check, so a cell beyond the last row gives its
    // component up too.
    delete existingComponentToUpdate;
    if (rowNumber < 0 || rowNumber >= entries.size())
        return nullptr;
    const auto& entry = entries[rowNumber];
    switch (columnId)
    {
    case 1:
        return makeLabel (entry.name.toJuceString());
    case 2:
        return makeLearnButton (rowNumber);
    case 3:
    {
        juce::String content (" -");
        // The content is bank and preset joined by " : ". Unless the data is an object with
        // strings for both, the dash stays.
        if (entry.data.isObject())
        {
            const auto& bank = Ferrox::getMember (entry.data, String ("Bank"));
            const auto& preset = Ferrox::getMember (entry.data, String ("Preset"));
            if (bank.isString() && preset.isString())
                content = bank.getStringPayload().toJuceString() + " : " + preset.getStringPayload().toJuceString();
        }
        return makeLabel (content);
    }
    case 4:
        return makeRemoveButton (rowNumber);
    default:
        return nullptr;
    }
}

void MidiSettingsSpecialBindingsTableListBox::requestLearn (const MidiBindingActionButton& button)
{
    const auto message = button.getMessage();
    // Learning starts with the full range of 0 to 1. A placeholder has number 255 and so passes
    // null: there is no present message to name.
    application.requestMidiLearn (
        scope, button.target, 0.0f, 1.0f, button.data, button.tap, button.messageNumber < 128 ? &message : nullptr);
}

//==============================================================================
MidiSettingsTableListBox::MidiSettingsTableListBox (
    Ferrox::juce_ext::AudioApplication& app, std::uint8_t scopeToList, int baseWidth, int baseHeight)
    : BindingsTable ("MidiSettingsTableListBox", app, scopeToList, baseWidth, baseHeight)
    , services (getEditorServices (app))
{
    // services is set before this body runs because rebuildEntries() reaches addRows(), which asks
    // it for the parameter names.
    addColumns ({ { "Parameter", 200, 40, true, 0.3f }, { "Message", 80, 40, true, 0.2f },
        { "Min", 160, 60, false, 0.2f }, { "Max", 160, 60, false, 0.2f }, { "Action", 54, 40, false, 0.1f } });
    rebuildEntries();
    setSize (resizeHelper.getBaseWidth(), resizeHelper.getBaseHeight());
}

MidiSettingsTableListBox::~MidiSettingsTableListBox() = default;

void MidiSettingsTableListBox::addRows (const MidiBinding& binding, std::int32_t kind)
{
    if (binding.isSpecial())
        return;
    DataEntry entry = makeEntry (binding, kind);
    // The row carries no data of its own; requestLearn() takes the data from the handler's binding
    // instead.
    entry.data = Ferrox::Variant();
    entry.name = services != nullptr ? services->getHostParameterName (binding.target) : String ("-");
    entries.addLast (entry);
}

juce::Component* MidiSettingsTableListBox::refreshComponentForCell (
    int rowNumber, int columnId, bool, juce::Component* existingComponentToUpdate)
{
    delete existingComponentToUpdate;
    if (rowNumber < 0 || rowNumber >= entries.size())
        return nullptr;
    const auto& entry = entries[rowNumber];
    switch (columnId)
    {
    case 1:
        return makeLabel (entry.name.toJuceString() + (entry.tap ? " [TAP]" : ""));
    case 2:
        return makeLearnButton (rowNumber);
    case 3:
    case 4:
    {
        // A tap binding shows a dash in place of both range sliders.
        if (entry.tap)
            return makeLabel ("-");
        auto* slider = new MidiValueSlider (rowNumber, entry, columnId == 4);
        // The range is set before the value, since a slider fits its value to the range and step:
        // 0.256 shows as 0.26. The listener is added last and the value set silently, so building
        // a cell stores nothing.
        slider->setRange (0.0, 1.0, 0.01);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 24);
        slider->setSize (160, 24);
        slider->setValue (columnId == 4 ? entry.max : entry.min, juce::dontSendNotification);
        slider->setTitle (columnId == 4 ? "Max" : "Min");
        slider->addListener (this);
        return slider;
    }
    case 5:
        return makeRemoveButton (rowNumber);
    default:
        return nullptr;
    }
}

// Writes one end of the range, chosen by isMax; target, message and scope pick out the binding.
void MidiSettingsTableListBox::storeValue (MidiValueSlider& slider)
{
    auto* handler = application.getMidiLearnHandler();
    if (handler == nullptr)
        return;
    Ferrox::MidiMessageDescriptor message;
    message.kind = slider.messageKind;
    message.number = static_cast<std::uint8_t> (slider.messageNumber);
    handler->setBindingRange (slider.target, message, static_cast<float> (slider.getValue()),
        scope == MidiBinding::presetScope, slider.isMax);
}

void MidiSettingsTableListBox::sliderValueChanged (juce::Slider* slider)
{
    // A drag stores its value once, when it ends; a typed value at once.
    if (auto* valueSlider = dynamic_cast<MidiValueSlider*> (slider); valueSlider != nullptr && !valueSlider->dragging)
        storeValue (*valueSlider);
}

// While the flag is set, sliderValueChanged() holds back, and sliderDragEnded() then stores the
// final value.
void MidiSettingsTableListBox::sliderDragStarted (juce::Slider* slider)
{
    if (auto* valueSlider = dynamic_cast<MidiValueSlider*> (slider))
        valueSlider->dragging = true;
}

void MidiSettingsTableListBox::sliderDragEnded (juce::Slider* slider)
{
    auto* valueSlider = dynamic_cast<MidiValueSlider*> (slider);
    if (valueSlider == nullptr)
        return;
    valueSlider->dragging = false;
    storeValue (*valueSlider);
}

// The button holds no range, so minimum and maximum come from the handler's binding and survive
// the change of message. Without a handler, a message or a matching binding, nothing is requested.
void MidiSettingsTableListBox::requestLearn (const MidiBindingActionButton& button)
{
    auto* handler = application.getMidiLearnHandler();
    if (handler == nullptr || button.messageNumber >= 128)
        return;
    // The button's own message: its row may have been sorted elsewhere since.
    const auto* found = handler->findBinding (
        scope, button.messageKind, button.target, static_cast<std::int32_t> (button.messageNumber));
    if (found == nullptr)
        return;
    const auto message = button.getMessage();
    // A copy, so that the arguments do not refer into the handler's own storage during the
    // request.
    const MidiBinding binding = *found;
    application.requestMidiLearn (
        scope, binding.target, binding.minimum, binding.maximum, binding.data, binding.tap, &message);
}
