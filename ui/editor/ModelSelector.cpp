/*
 * Lets the user pick a model for one slot from a scrolling list of picture cards. The models that
 * fit are gathered, sorted and filtered, then kept by name as XML children from which the table
 * builds its cards. A click on a card loads the model into the slot through the editor services
 * and sends a change message, and the view answers that message by closing and sending its own.
 * The same closing path serves Escape, a click on the list's background and a click outside the
 * modal view. A change of slot or search text has to go through rebuild() before the table is
 * updated.
 */
#include "ui/editor/ModelSelector.h"

#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/ModalDismissal.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"
#include "ui/editor/CorvexEditorServices.h"

#include <algorithm>
#include <vector>

namespace
{
// The list's width is per column, and its height holds three cards of 180. Positions and sizes in
// this file are in these base units and are scaled in layout() and resized().
constexpr int listBaseWidth = 1500;
constexpr int listBaseHeight = 540;
constexpr int cardBaseWidth = 1500;
constexpr int cardBaseHeight = 180;

const char* const disclaimerText
    = "Disclaimer:\nAll names of amps, pedals, cabinets, microphones, and other gear and/or accessory brands are "
      "trademarks owned by their respective manufacturers and are in no way affiliated with Quillon.\nProduct names "
      "are simply used for the purpose of identifying the hardware that was used as reference when creating the "
      "digital models.";

/** The category bits a slot takes; every value outside 4 to 9 takes stompboxes. */
std::uint64_t slotMask (int slot)
{
    // The result is a bit mask to be tested with & against a descriptor's category, so a model
    // with several category bits can fit more than one kind of slot.
    switch (slot)
    {
    case Corvex::Slot::Amplifier:
        return Corvex::Model::Category::amplifier;
    case Corvex::Slot::Cabinet:
        return Corvex::Model::Category::cabinet;
    case Corvex::Slot::Effect1:
    case Corvex::Slot::Effect2:
    case Corvex::Slot::Effect3:
    case Corvex::Slot::Effect4:
        return Corvex::Model::Category::effect;
    default:
        return Corvex::Model::Category::stompbox;
    }
}

/** The models that fit the slot, by display name without regard to case. */
std::vector<Corvex::Model::Value> candidatesFor (CorvexEditorServices* services, int slot, const juce::String& text)
{
    // Without services the result is empty. The text should arrive trimmed, as both callers see
    // to: a stray blank would have to match as well.
    std::vector<Corvex::Model::Value> result;
    if (services == nullptr)
        return result;
    for (int m = 0; m < Corvex::Model::numModels; ++m)
    {
        const auto model = static_cast<Corvex::Model::Value> (m);
        const auto* descriptor = Corvex::Model::getDescriptor (m);
        // A descriptor must exist before a model is admitted, and this is what lets the sort and
        // the filter below use getDescriptor() without testing for null.
        if (descriptor != nullptr && services->containsModel (model) && descriptor->isAvailable()
            && (descriptor->category & slotMask (slot)) != 0)
            result.push_back (model);
    }
    // The sort is stable, so names that differ in case alone stay in the order of their model
    // numbers.
    std::stable_sort (result.begin(), result.end(),
        [] (Corvex::Model::Value a, Corvex::Model::Value b) {
            return Corvex::Model::getDescriptor (a)->name.compareIgnoreCase (Corvex::Model::getDescriptor (b)->name)
                < 0;
        });
    if (text.isNotEmpty())
        result.erase (std::remove_if (result.begin(), result.end(),
                          [&text] (Corvex::Model::Value model)
                          {
                              // One hit in keywords, name or description is enough to keep a
                              // model, without regard to case.
                              const auto* d = Corvex::Model::getDescriptor (model);
                              return !(d->keywords.containsIgnoreCase (text) || d->name.containsIgnoreCase (text)
                                  || d->description.containsIgnoreCase (text));
                          }),
            result.end());
    return result;
}
} // namespace

//==============================================================================
ModelSelectorTableListBox::ModelSelectorTableListBox (
    juce::AudioProcessor& app, Corvex::Slot::Value slotToUse, int columns)
    : juce::TableListBox ("ModelSelectorTableListBox", this)
    , services (getEditorServices (app))
    , slot (slotToUse)
    , columnCount (std::max (1, columns))
    , resizeHelper (this, columnCount * listBaseWidth, listBaseHeight)
{
    // Column ids count from 1, as the table header does not accept 0; the column with id 1 is
    // named "Column0". columnCount is at least 1, because getNumRows() divides by it, and it must
    // be initialised before resizeHelper, which reads it.
    for (int id = 1; id <= columnCount; ++id)
        getHeader().addColumn ("Column" + juce::String (id - 1), id, listBaseWidth, 30, -1);
    // A height of 0 hides the header, which is still needed to define the columns.
    setHeaderHeight (0);
    rebuild();
    setSize (resizeHelper.getBaseWidth(), resizeHelper.getBaseHeight());
}

ModelSelectorTableListBox::~ModelSelectorTableListBox() = default;

// The search text stays in force for the new slot.
void ModelSelectorTableListBox::setSlot (Corvex::Slot::Value newSlot)
{
    slot = newSlot;
    rebuild();
    updateContent();
}

void ModelSelectorTableListBox::setSearchText (const juce::String& text)
{
    // Text made of blanks alone becomes empty and so lists every model that fits the slot.
    searchText = text.trim();
    rebuild();
    updateContent();
}

// Replaces the whole list, so a pointer obtained earlier from childForCell() must not be used
// afterwards. A model is stored by name and found again with getModelFromName(), so listed names
// have to lead back to the right model.
void ModelSelectorTableListBox::rebuild()
{
    auto list = std::make_unique<juce::XmlElement> ("models");
    for (const auto model : candidatesFor (services, slot, searchText))
        list->createNewChildElement ("model")->setAttribute ("name", Corvex::Model::getDescriptor (model)->name);
    models = std::move (list);
}

int ModelSelectorTableListBox::getNumModels() const
{
    return models != nullptr ? models->getNumChildElements() : 0;
}

// An index past the end gives model number 0, which is no marker for "none"; a caller has to
// compare the index with getNumModels() first.
Corvex::Model::Value ModelSelectorTableListBox::getListedModel (int index) const
{
    const auto* child = models != nullptr ? models->getChildElement (index) : nullptr;
    return static_cast<Corvex::Model::Value> (
        child != nullptr ? getModelFromName (child->getStringAttribute ("name")) : 0);
}

// Acts when exactly one model is listed and otherwise returns false without loading or announcing
// anything.
bool ModelSelectorTableListBox::chooseSingleMatch()
{
    if (models == nullptr || models->getNumChildElements() != 1)
        return false;
    loadModel (*models->getChildElement (0));
    sendChangeMessage();
    return true;
}

int ModelSelectorTableListBox::getNumRows()
{
    if (models == nullptr)
        return 0;
    const int n = models->getNumChildElements();
    // Rounds up so that a partly filled last row counts: 7 models in 3 columns give 2 + 1 = 3
    // rows, 6 models give 2.
    return n / columnCount + (n % columnCount != 0 ? 1 : 0);
}

const juce::XmlElement* ModelSelectorTableListBox::childForCell (int rowNumber, int columnId) const
{
    if (models == nullptr || rowNumber < 0 || columnId < 1 || columnId > columnCount)
        return nullptr;
    // Models run along a row before going down. With 3 columns, row 2 and column 3 give index 2 *
    // 3 + 3 - 1 = 8; in a list of 7 models that is past the end and gives null, which leaves the
    // cell blank.
    return models->getChildElement (rowNumber * columnCount + columnId - 1);
}

juce::Component* ModelSelectorTableListBox::refreshComponentForCell (
    int rowNumber, int columnId, bool, juce::Component* existingComponentToUpdate)
{
    if (models == nullptr)
        return existingComponentToUpdate;
    const auto* child = childForCell (rowNumber, columnId);
    // A card is never reused: its model may have changed.
    delete existingComponentToUpdate;
    // Tested after the deletion, so that a cell which has become blank also loses its old card.
    if (child == nullptr)
        return nullptr;
    const auto model = static_cast<Corvex::Model::Value> (getModelFromName (child->getStringAttribute ("name")));
    return new ModelSelectorTableItem (*this, rowNumber, columnId, model);
}

void ModelSelectorTableListBox::loadModel (const juce::XmlElement& child)
{
    if (services != nullptr)
        services->setModule (
            static_cast<Corvex::Model::Value> (getModelFromName (child.getStringAttribute ("name"))), slot);
}

// The change message is sent even when there are no services to load the model. It is delivered
// later on the message thread, so the view closes after the card's mouse handling has returned.
void ModelSelectorTableListBox::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    const auto* child = childForCell (rowNumber, columnId);
    if (child == nullptr)
        return;
    loadModel (*child);
    sendChangeMessage();
}

// Closes the view without loading a model.
void ModelSelectorTableListBox::backgroundClicked (const juce::MouseEvent&)
{
    sendChangeMessage();
}

//==============================================================================
ModelSelectorTableItem::ModelSelectorTableItem (
    juce::TableListBoxModel& ownerList, int rowNumber, int column, Corvex::Model::Value modelToShow)
    : owner (ownerList)
    , row (rowNumber)
    , columnId (column)
    , model (modelToShow)
    , resizeHelper (this, cardBaseWidth, cardBaseHeight)
{
    // A model without a descriptor still gets a card, with empty labels.
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    nameLabel.setText (descriptor != nullptr ? descriptor->name : juce::String(), juce::dontSendNotification);
    nameLabel.setFont (juce::Font (getBoldTypeface()).withHeight (18.0f));
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setSize (1125, 36);
    descriptionLabel.setText (
        descriptor != nullptr ? descriptor->description : juce::String(), juce::dontSendNotification);
    descriptionLabel.setFont (juce::Font (getMediumTypeface()).withHeight (14.0f));
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    descriptionLabel.setSize (1109, 120);
    for (auto* label : { &nameLabel, &descriptionLabel })
    {
        // The labels let the mouse through to the card. Otherwise a click on the text would not
        // reach mouseDown(), and moving onto a label would count as leaving the card.
        label->setInterceptsMouseClicks (false, true);
        label->setColour (juce::Label::textColourId, getBlackColour());
        addAndMakeVisible (label);
    }
    setSize (cardBaseWidth, cardBaseHeight);
}

ModelSelectorTableItem::~ModelSelectorTableItem() = default;

void ModelSelectorTableItem::setTextColour (juce::Colour colour)
{
    nameLabel.setColour (juce::Label::textColourId, colour);
    descriptionLabel.setColour (juce::Label::textColourId, colour);
    // The labels alone would not be enough: the card's picture also changes its opacity with the
    // mouse.
    repaint();
}

void ModelSelectorTableItem::mouseEnter (const juce::MouseEvent&)
{
    setTextColour (getAccentColour().withSaturation (1.0f).brighter (0.75f));
}

void ModelSelectorTableItem::mouseExit (const juce::MouseEvent&)
{
    setTextColour (getBlackColour());
}

void ModelSelectorTableItem::mouseDown (const juce::MouseEvent& e)
{
    // The choice is made on pressing the button, not on releasing it. The card passes its own row
    // and column, from which the list finds the model.
    owner.cellClicked (row, columnId, e);
}

void ModelSelectorTableItem::paint (juce::Graphics& g)
{
    g.fillAll (getWhiteColour());
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    const juce::Image image
        = descriptor != nullptr && descriptor->getSelectorImage ? descriptor->getSelectorImage() : juce::Image();
    // Without a picture the card is done here, before the grey line along its bottom edge.
    if (!image.isValid())
        return;
    // Drawn at 0.8 opacity unless the mouse is over the card: the same
    // pixels as a copy with its alpha scaled, without copying.
    g.setOpacity (isMouseOver (false) ? 1.0f : 0.8f);
    // Fits the whole picture into the card with its proportions kept, at the top left. A picture
    // of 300 by 360 on a card of 1500 by 180 is halved to 150 by 180.
    g.drawImage (image, getLocalBounds().toFloat(),
        juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop), false);
    g.setOpacity (1.0f);
    g.setColour (getGreyColour());
    g.drawHorizontalLine (getHeight() - 1, 0.0f, static_cast<float> (getWidth()));
}

void ModelSelectorTableItem::resized()
{
    // The positions are centres. The name is 1125 wide, so its left edge lies at 945 - 562.5 =
    // 382.5, and the description, 1109 wide, starts at 936 - 554.5 = 381.5, which lines the two up
    // beside the picture.
    resizeHelper.setScaledCentredPosition (nameLabel, 945, 24);
    resizeHelper.setScaledFontHeight (nameLabel, 30.0f);
    resizeHelper.setScaledCentredPosition (descriptionLabel, 936, 108);
    resizeHelper.setScaledFontHeight (descriptionLabel, 24.0f);
}

//==============================================================================
ModelSelectorComponent::ModelSelectorComponent (juce::AudioProcessor& app, Corvex::Slot::Value slot, int columns)
    : Ferrox::juce_ext::AudioApplicationEditor (app, Ferrox::String ("ModelSelectorView"))
    , application (app)
    , columnCount (std::max (1, columns))
    , resultsBox ({})
    , list (app, slot, columnCount)
{
    // The view listens to its own keys and to those of the search field, so both arrive in the
    // same keyPressed(), which tells them apart by the originating component.
    addKeyListener (this);
    list.addChangeListener (this);
    list.getViewport()->setScrollBarsShown (true, false);

    // The search field and its drop-down, wired though never shown.
    searchEditor.setTextToShowWhenEmpty ("Search...", juce::Colours::grey);
    searchEditor.setSize (400, 32);
    searchEditor.onTextChange = [this] { list.setSearchText (searchEditor.getText()); };
    searchEditor.onReturnKey = [this] { list.chooseSingleMatch(); };
    searchEditor.onEscapeKey = [this] { close(); };
    searchEditor.addKeyListener (this);
    resultsBox.setSize (400, 32);
    resultsBox.clickCallback = [this] { fillResultsBox(); };
    addChildComponent (resultsBox);

    noResultsLabel.setText ("No results found for the specified criteria", juce::dontSendNotification);
    noResultsLabel.setSize (columnCount * baseWidth, 36);
    noResultsLabel.setFont (juce::Font (14.0f, juce::Font::italic));
    noResultsLabel.setJustificationType (juce::Justification::centred);

    disclaimerLabel.setText (disclaimerText, juce::dontSendNotification);
    disclaimerLabel.setSize (columnCount * 1400, 72);
    disclaimerLabel.setFont (juce::Font (getMediumItalicTypeface()).withHeight (14.0f));

    juce::Component::addAndMakeVisible (list);
    // Added hidden; slowRefresh() shows it when the list has no rows.
    juce::Component::addChildComponent (noResultsLabel);
    juce::Component::addAndMakeVisible (disclaimerLabel);
    setBaseSize (columnCount * baseWidth, baseHeight);
}

ModelSelectorComponent::~ModelSelectorComponent()
{
    searchEditor.removeKeyListener (this);
    removeKeyListener (this);
}

void ModelSelectorComponent::setSlot (Corvex::Slot::Value slot)
{
    list.setSlot (slot);
}

void ModelSelectorComponent::close()
{
    // Cleared first, so that a dismissal still waiting for the mouse buttons finds nothing to do
    // and the next opening starts afresh. The modal state ends before the view is hidden, and the
    // owner hears of it last.
    closePending = false;
    exitModalState (0);
    setVisible (false);
    sendChangeMessage();
}

void ModelSelectorComponent::paint (juce::Graphics& g)
{
    // The light page ends with the disclaimer: below it lies the window's
    // footer, whose white captions need the dark ground.
    g.reduceClipRegion (getLocalBounds().withBottom (disclaimerLabel.getBottom()));
    // The fade is stretched over the full bounds although the clip is shorter, so its scale does
    // not depend on where the disclaimer ends.
    g.fillAll (getWhiteColour());
    g.drawImage (getCommonsImage ("BackgroundFade.png"), getLocalBounds().toFloat(),
        juce::RectanglePlacement::stretchToFit, false);
}

void ModelSelectorComponent::inputAttemptWhenModal()
{
    // Further clicks outside the view during the wait do not queue a second dismissal.
    if (closePending)
        return;
    closePending = true;
    dismissOnceMouseButtonsAreUp (*this,
        [this]
        {
            // Escape or a chosen card may have closed the view in the meantime; close() has then
            // cleared the flag, and closing again would send a second change message.
            if (closePending)
                close();
        });
}

void ModelSelectorComponent::visibilityChanged()
{
    if (isVisible() && searchEditor.isVisible() && searchEditor.isShowing())
    {
        searchEditor.grabKeyboardFocus();
        // Old text is selected so that typing replaces it.
        if (!searchEditor.isEmpty())
            searchEditor.selectAll();
    }
}

void ModelSelectorComponent::slowRefresh()
{
    // The label follows the list when this runs, not at the moment a search or a new slot empties
    // it.
    noResultsLabel.setVisible (list.getNumRows() == 0);
}

void ModelSelectorComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    helper->setScaledCentredPosition (searchEditor, 800, 50);
    helper->setScaledCentredPosition (resultsBox, 800, 50);
    // The list's centre lies 150 above the centre of the view.
    helper->setScaledCentredPosition (list, baseWidth / 2, baseHeight / 2 - 150);
    helper->setScaledCentredPosition (noResultsLabel, 800, 140);
    helper->setScaledCentredPosition (disclaimerLabel, 800, 590);
    helper->setScaledFontHeight (disclaimerLabel, 18.0f);

    const double s = helper->getScaleFactor();
    // A row is as high as a card: 180 at full scale, 90 at a scale of 0.5. The lower limit of 1
    // keeps a very small view from asking for rows of no height.
    list.setRowHeight (std::max (1, static_cast<int> (180.0 * s)));
    for (int id = 1; id <= columnCount; ++id)
        list.getHeader().setColumnWidth (id, static_cast<int> (getBaseWidth() * s));
}

void ModelSelectorComponent::fillResultsBox()
{
    // Cleared silently, so that emptying the box is not taken for a choice.
    resultsBox.clear (juce::dontSendNotification);
    const auto* services = getEditorServices (application);
    // Uses the list's slot and the same filter, so the box offers the models the list would show
    // for this text. Ids are the model number plus 1000, because a combo box keeps id 0 for
    // "nothing selected": model 12 becomes 1012, and comboBoxChanged() subtracts 1000 again.
    for (const auto model :
        candidatesFor (const_cast<CorvexEditorServices*> (services), list.getSlot(), searchEditor.getText().trim()))
        resultsBox.addItem (Corvex::Model::getDescriptor (model)->name, 1000 + model);
}

void ModelSelectorComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &resultsBox)
        return;
    if (auto* services = getEditorServices (application))
        services->setModule (static_cast<Corvex::Model::Value> (resultsBox.getSelectedId() - 1000), list.getSlot());
    close();
}

// The list sends the same message for a chosen card and for a click on its background, so both
// close the view.
void ModelSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &list)
        close();
}

bool ModelSelectorComponent::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent == &searchEditor && key == juce::KeyPress (juce::KeyPress::downKey))
    {
        resultsBox.showPopup();
        return true;
    }
    const auto mods = key.getModifiers();
    // Escape counts without Shift, Ctrl or Alt; with one of them the key is left to other
    // handlers, as false is returned.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        close();
        return true;
    }
    return false;
}
