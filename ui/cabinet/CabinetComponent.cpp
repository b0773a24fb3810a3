/*
 * Builds and runs a view of two cabinet stages, stage 0 on the left and stage 1 on the right.
 * Boxes, step buttons and source switches write to the application's metadata, while knobs,
 * sliders and microphone pads work on parameters. slowRefresh() reads both back into the widgets
 * without notifications and repaints when the cabinet picture no longer matches. Item ids in the
 * boxes are list indices shifted by firstListedId, so they hold for the list they were built from.
 * Link objects copy a distance or filter change to the other stage, so that both changes make one
 * undo step.
 */
#include "ui/cabinet/CabinetComponent.h"

#include "core/LinkedHashMap.h"
#include "core/platform/FileSystem.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/Zenit.h"
#include "programs/CorvexMetadataKeys.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/GenericParameter.h"
#include "ui/controls/SkinImages.h"

#include <cmath>

using Ferrox::String;
using Ferrox::Variant;

namespace
{
using namespace CorvexMetadataKeys;

// This shares the value 1 with loadId without a clash, because the two ids live in different
// boxes. Zero is not available, since a ComboBox uses it for "nothing selected".
constexpr int disconnectedId = 1;
constexpr int loadId = 1;
// An item for index i has the id 1000 + i, so id 1003 means index 3. The gap keeps listed items
// apart from the fixed entries.
constexpr int firstListedId = 1000;

// Opacity of whatever belongs to the source that is not in use, both for controls and for the
// cabinet picture.
constexpr float dimmed = 0.4f;
constexpr float infoOpacity = 0.8f;

// Each stage 1 parameter sits nine above its stage 0 partner, for example 175 and 184. The
// constructor's link and MIDI-learn tables and micPositionChanged() repeat these indices as
// literals, so a renumbering has to reach them as well.
constexpr int balanceParameter = 191;
constexpr int levelParameters[] = { 181, 190 };
constexpr int phaseParameters[] = { 180, 189 };
/** Microphone X, Y, Z and angle of each stage. */
constexpr int micParameters[2][4] = { { 173, 174, 175, 176 }, { 182, 183, 184, 185 } };

// Ties one knob to its parameter, title, value text and height in the view. Rows are matched to
// knobs purely by position, so the table and getKnobs() must keep the same order.
struct KnobRow
{
    const char* title;
    int parameter;
    // The range goes to the mapper that writes the value label. The knob itself is set to the
    // parameter's own value, so changing these numbers changes the reading and not the parameter.
    double minimum;
    double maximum;
    int decimals;
    const char* units;
    // Centre of the knob and of its value label in base-size units. The horizontal position is not
    // stored, as it follows from the stage.
    int y;
};

// In knob order: each stage's distance, angle, resonance, high-pass, low-pass.
const KnobRow knobRows[10] = {
    { "Cabinet 1 Microphone Distance", 175, 0.0, 100.0, 0, "%", 309 },
    { "Cabinet 1 Microphone Angle", 176, 0.0, 45.0, 0, "\xc2\xb0", 389 },
    { "Cabinet 1 Resonance Level", 177, 0.0, 100.0, 1, "%", 629 },
    { "Cabinet 1 High Pass Filter", 178, 10.0, 400.0, 0, "Hz", 469 },
    // The upper end is the single-precision 22.05.
    { "Cabinet 1 Low Pass Filter", 179, 6.0, static_cast<double> (22.05f), 1, "KHz", 549 },
    { "Cabinet 2 Microphone Distance", 184, 0.0, 100.0, 0, "%", 309 },
    { "Cabinet 2 Microphone Angle", 185, 0.0, 45.0, 0, "\xc2\xb0", 389 },
    { "Cabinet 2 Resonance Level", 186, 0.0, 100.0, 1, "%", 629 },
    { "Cabinet 2 High Pass Filter", 187, 10.0, 400.0, 0, "Hz", 469 },
    { "Cabinet 2 Low Pass Filter", 188, 6.0, static_cast<double> (22.05f), 1, "KHz", 549 },
};

// Tooltip of the info icons, which slowRefresh() makes visible while a stage uses its external
// source.
const char* const infoText
    = "When using external IRs, the cabinet impedance seen by the amplifier is still defined by the current Internal "
      "Cabinet selection.\n"
      "For more accurate results, select an Internal Cabinet of the same model as the one used to capture the IR "
      "whenever possible (microphone model does not affect the impedance, so you can choose any of the available for "
      "the selected cabinet).\n"
      "If the same cabinet model is not available, select one with the closest speaker model and configuration.\n"
      "If the IR already contains the impedance curve into it, set the Internal Cabinet to 'Disconnected' for optimal "
      "results.";

// std::nearbyint follows the current rounding mode, which by default sends ties to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundToEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}

/** A regular file within the impulse-response size limit; the check opens
    without waiting, so a FIFO or a device is refused at once. */
bool isReadableImpulseResponse (const Ferrox::File& file)
{
    // No path chosen yet counts as unreadable, and no open is attempted for it.
    if (file.getFullPathName().isNullOrEmpty())
        return false;
    // The size limit is passed along with the path, so an oversized file is refused here in the
    // same way as one that can't be opened.
    const auto opened = Ferrox::Platform::openRegularFileForReading (
        file.getFullPathName().toCString(), Ferrox::Zenit<float, 1, 1>::maxFileSize);
    if (opened.descriptor < 0)
        return false;
    // Only the fact that the file opens matters here. Without the close, listing a folder would
    // use up one descriptor for every file that passes.
    Ferrox::Platform::closeDescriptor (opened.descriptor);
    return true;
}

/** The text of a text value; empty for anything else. */
String textOf (const Variant& value)
{
    return value.isString() ? value.getStringPayload() : String ("");
}

// Depends on the order of the load states: unreadable and every value above it count as failures.
// A new state that is not a failure therefore has to be numbered below unreadable.
bool isFailedState (std::int32_t state)
{
    return state >= CorvexCabinetManager::unreadable;
}

// Runs inside the constructor's initialiser list because the buttons and knobs built after it call
// services.images at once. The services member must therefore stay declared ahead of those
// widgets. The dialogs get their default later, in the constructor body, where the view can also
// take ownership of them.
CabinetComponent::Services withDefaultImages (CabinetComponent::Services services)
{
    if (!services.images)
        services.images = getSkinCabinetViewImages();
    return services;
}

// Shared look of the four section headings. The height given here is a starting value; layout()
// asks for a scaled one.
void setUpHeading (juce::Label& label, const char* text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (getMediumTypeface()).withHeight (12.0f));
    label.setJustificationType (justification);
}
} // namespace

//==============================================================================
CabinetComponent::CabinetComponent (Ferrox::juce_ext::AudioApplication& app, const juce::String& name)
    : CabinetComponent (app, name, Services {})
{
}

// Order matters in the body. Knobs and sliders are bound to parameters first, because linkKnob()
// wraps the callbacks it finds on a knob, and the impulse-response lists are read before the
// warning icons are added. The internal cabinet lists stay empty here and are filled by a click on
// a box or by updateFromProcessor().
CabinetComponent::CabinetComponent (Ferrox::juce_ext::AudioApplication& app, const juce::String& name, Services s)
    : CorvexCabinetView (app, name)
    , application (app)
    , services (withDefaultImages (std::move (s)))
    , internalCabinetBox1 ({})
    , internalCabinetBox2 ({})
    , externalIRBox1 ({})
    , externalIRBox2 ({})
    , previousMicrophoneButton1 (services.images ("IconPrev.png"), 0.75f, {})
    , nextMicrophoneButton1 (services.images ("IconNext.png"), 0.75f, {})
    , previousMicrophoneButton2 (services.images ("IconPrev.png"), 0.75f, {})
    , nextMicrophoneButton2 (services.images ("IconNext.png"), 0.75f, {})
    , previousIRButton1 (services.images ("IconPrev.png"), 0.75f, {})
    , nextIRButton1 (services.images ("IconNext.png"), 0.75f, {})
    , previousIRButton2 (services.images ("IconPrev.png"), 0.75f, {})
    , nextIRButton2 (services.images ("IconNext.png"), 0.75f, {})
    , internalSourceSwitch1 (services.images ("ButtonPower.png"), 0.75f, false, {})
    , internalSourceSwitch2 (services.images ("ButtonPower.png"), 0.75f, false, {})
    , externalSourceSwitch1 (services.images ("ButtonPower.png"), 0.75f, false, {})
    , externalSourceSwitch2 (services.images ("ButtonPower.png"), 0.75f, false, {})
    , phaseSwitch1 (services.images ("ButtonPhase.png"), 0.75f, false, {})
    , phaseSwitch2 (services.images ("ButtonPhase.png"), 0.75f, false, {})
    , distanceLinkButton1 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , distanceLinkButton2 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , highPassLinkButton1 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , highPassLinkButton2 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , lowPassLinkButton1 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , lowPassLinkButton2 (services.images ("ButtonLink.png"), 0.75f, false, {})
    , micPositioner1 (app, "CabinetMicPositionerView", services.images)
    , micPositioner2 (app, "CabinetMicPositionerView", services.images)
    , micDistanceKnob1 (services.images ("KnobDefault.png"), 111, false, {})
    , micAngleKnob1 (services.images ("KnobDefault.png"), 111, false, {})
    , resonanceKnob1 (services.images ("KnobDefault.png"), 111, false, {})
    , highPassKnob1 (services.images ("KnobDefault.png"), 111, false, {})
    , lowPassKnob1 (services.images ("KnobDefault.png"), 111, false, {})
    , micDistanceKnob2 (services.images ("KnobDefault.png"), 111, false, {})
    , micAngleKnob2 (services.images ("KnobDefault.png"), 111, false, {})
    , resonanceKnob2 (services.images ("KnobDefault.png"), 111, false, {})
    , highPassKnob2 (services.images ("KnobDefault.png"), 111, false, {})
    , lowPassKnob2 (services.images ("KnobDefault.png"), 111, false, {})
    , blendSlider (juce::Slider::LinearVertical, {})
    , outputLevelSlider1 (juce::Slider::LinearVertical, {})
    , outputLevelSlider2 (juce::Slider::LinearVertical, {})
{
    // Dialogs passed in from outside are merely borrowed and must outlive the view. The default
    // ones belong to desktopDialogs, and services.dialogs just points at them, so later code needs
    // no null check.
    if (services.dialogs == nullptr)
    {
        desktopDialogs = CabinetViewDialogs::createDesktopDialogs();
        services.dialogs = desktopDialogs.get();
    }
    setOpaque (false);

    // The picture of each cabinet; both names of a pair share one.
    const std::pair<const char*, const char*> catalogue[]
        = { { "4x12 Gasoline V30", "CabDiezelV30" }, { "4x12 Gasoline K100", "CabDiezelK100" },
              { "4x12 Brit G12M TL", "CabMarshall" }, { "4x12 Brit G12M TR", "CabMarshall" },
              { "4x12 Cali Rect V30 BR", "CabMesa" }, { "4x12 Cali Rect V30 TL", "CabMesa" },
              { "4x12 Eagle Pro V30 BR", "CabEngl" }, { "4x12 Eagle Pro V30 BL", "CabEngl" } };
    // The key is the cabinet part of a model name, without the microphone. The value is the stem
    // of a picture name, to which getCabinetPicture() adds the side.
    for (const auto& [cabinet, id] : catalogue)
        cabinetImageIds.set (String (cabinet), String (id));

    const juce::Image warning = services.images ("IconWarning.png");
    for (auto* icon : { &cabinetWarningIcon1, &cabinetWarningIcon2, &irWarningIcon1, &irWarningIcon2 })
        icon->setImage (warning);
    for (auto* icon : { &irInfoIcon1, &irInfoIcon2 })
    {
        icon->setImage (services.images ("IconInfo.png"));
        icon->setTooltip (infoText);
    }

    for (auto* label : { &blendLabel1, &blendLabel2 })
    {
        // They sit on the view's dark background.
        label->setColour (juce::Label::textColourId, getWhiteColour());
        label->setJustificationType (juce::Justification::centred);
        // Clicks pass through the label to whatever lies beneath it.
        label->setInterceptsMouseClicks (false, true);
    }
    for (auto* label : { &cabinetNameLabel1, &cabinetNameLabel2 })
    {
        label->setFont (juce::Font (getMediumTypeface()).withHeight (14.0f));
        label->setJustificationType (juce::Justification::centred);
        // The name label lies on top of its cabinet box, so it has to let clicks through or the
        // box could not be opened there.
        label->setInterceptsMouseClicks (false, true);
    }
    setUpHeading (internalCabinetHeading1, "INTERNAL CABINET", juce::Justification::centredLeft);
    setUpHeading (internalCabinetHeading2, "INTERNAL CABINET", juce::Justification::centredRight);
    setUpHeading (impulseResponseHeading1, "IMPULSE RESPONSE", juce::Justification::centredLeft);
    setUpHeading (impulseResponseHeading2, "IMPULSE RESPONSE", juce::Justification::centredRight);

    blendSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    blendSlider.setSize (320, 36);
    blendSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The range equals that of the normalised parameter and an interval of 0 means no steps, so
    // slowRefresh() can hand over the parameter value unconverted.
    blendSlider.setRange (0.0, 1.0, 0.0);
    for (auto* level : { &outputLevelSlider1, &outputLevelSlider2 })
    {
        level->setSliderStyle (juce::Slider::LinearVertical);
        level->setSize (72, 320);
        level->setTextBoxStyle (juce::Slider::TextBoxAbove, true, 72, 36);
        // The line break puts the unit on a second line below the number, which is why the text
        // box is made 36 high.
        level->setTextValueSuffix ("\ndB");
        level->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
        level->setColour (juce::Slider::textBoxBackgroundColourId, getWhiteColour());
        level->setColour (juce::Slider::textBoxTextColourId, getBlackColour());
        // Decibels, unlike the blend slider. slowRefresh() converts from the normalised parameter
        // by reading these limits back from the slider.
        level->setRange (-18.0, 18.0, 0.1);
    }

    // Besides filling the boxes, this decides whether each impulse-response warning is visible.
    refreshExternalIRList (0);
    refreshExternalIRList (1);

    addMakeVisibleAndBind (blendSlider, balanceParameter, -1);
    addMakeVisibleAndBind (outputLevelSlider1, levelParameters[0], -1);
    addMakeVisibleAndBind (outputLevelSlider2, levelParameters[1], -1);
    addMakeVisibleAndBind (phaseSwitch1, phaseParameters[0], -1);
    addMakeVisibleAndBind (phaseSwitch2, phaseParameters[1], -1);

    // An impulse-response warning shown by the list reading stays shown.
    for (auto* icon : { &cabinetWarningIcon1, &cabinetWarningIcon2, &irWarningIcon1, &irWarningIcon2 })
        juce::Component::addChildComponent (icon);
    // The info icons count as visible from here on. slowRefresh() hides and shows them through
    // their opacity alone.
    juce::Component::addAndMakeVisible (irInfoIcon1);
    juce::Component::addAndMakeVisible (irInfoIcon2);

    // The position in the pad follows the column in micParameters, which is X, Y, Z, then angle.
    for (int position = 0; position < 4; ++position)
        micPositioner1.bindParameter (micParameters[0][position], position);
    for (int position = 0; position < 4; ++position)
        micPositioner2.bindParameter (micParameters[1][position], position);

    for (auto* box : { &internalCabinetBox1, &internalCabinetBox2 })
    {
        box->addListener (this);
        // The box's own text is transparent because the name label above it shows the model.
        // Visible text here would be drawn twice.
        box->setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
    }
    for (auto* box : { &externalIRBox1, &externalIRBox2 })
    {
        // Appears when refreshExternalIRList() leaves the box without a selection, as it does when
        // no path is stored.
        box->setTextWhenNothingSelected ("No external IR selected");
        box->addListener (this);
    }

    // The order of adding is also the stacking order. The cabinet boxes come before the name
    // labels, so the labels end up on top of them.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &internalCabinetBox1, &internalCabinetBox2,
             &externalIRBox1, &externalIRBox2, &distanceLinkButton1, &distanceLinkButton2, &highPassLinkButton1,
             &highPassLinkButton2, &lowPassLinkButton1, &lowPassLinkButton2, &nextMicrophoneButton1,
             &previousMicrophoneButton1, &nextMicrophoneButton2, &previousMicrophoneButton2, &nextIRButton1,
             &previousIRButton1, &nextIRButton2, &previousIRButton2, &internalSourceSwitch1, &internalSourceSwitch2,
             &externalSourceSwitch1, &externalSourceSwitch2, &blendLabel1, &blendLabel2, &cabinetNameLabel1,
             &cabinetNameLabel2, &internalCabinetHeading1, &internalCabinetHeading2, &impulseResponseHeading1,
             &impulseResponseHeading2, &micPositioner1, &micPositioner2 })
        juce::Component::addAndMakeVisible (c);

    // This binding has to come before the linkKnob() calls below, which keep the callbacks present
    // at that moment and call them from their own.
    const auto knobs = getKnobs();
    for (int k = 0; k < 10; ++k)
        addMakeVisibleAndBind (*knobs[static_cast<size_t> (k)], knobRows[k].parameter, -1);
    for (int k = 0; k < 10; ++k)
    {
        const auto& row = knobRows[k];
        const Ferrox::ParameterTextToValueMapper<double> mapper (
            row.minimum, row.maximum, 0, row.decimals, String (row.units));
        knobs[static_cast<size_t> (k)]->attachValueLabel (&valueLabels[k], mapper);
    }
    // Added without being shown, in contrast to the controls above.
    for (auto& label : valueLabels)
        juce::Component::addChildComponent (label);

    // Each entry names a knob, the switch that governs it and the parameter of the other stage.
    // Both directions exist: the knob for 175 copies to 184, and the knob for 184 copies to 175.
    // The two knobs of a pair share one key, so a link is on or off for both sides at once.
    const std::tuple<juce::Slider*, String, int> linkedKnobs[]
        = { { &micDistanceKnob1, linkDistanceKey, 184 }, { &highPassKnob1, linkHighPassKey, 187 },
              { &lowPassKnob1, linkLowPassKey, 188 }, { &micDistanceKnob2, linkDistanceKey, 175 },
              { &highPassKnob2, linkHighPassKey, 178 }, { &lowPassKnob2, linkLowPassKey, 179 } };
    for (int k = 0; k < 6; ++k)
    {
        const auto& [knob, key, target] = linkedKnobs[k];
        linkKnob (*knob, knobLinks[k], key, target);
    }
    // The pads also change the distance and obey the same switch as the distance knobs, but they
    // have links of their own. That keeps the drag state and gesture of a pad separate from those
    // of a knob aimed at the same parameter.
    padLinks[0].key = padLinks[1].key = linkDistanceKey;
    padLinks[0].target = 184;
    padLinks[1].target = 175;
    for (auto& link : padLinks)
        link.targetGesture.attach (application, link.target);
    micPositioner1.addListener (this);
    micPositioner2.addListener (this);

    previousMicrophoneButton1.onClick = [this] { stepInternalCabinet (0, false); };
    nextMicrophoneButton1.onClick = [this] { stepInternalCabinet (0, true); };
    previousMicrophoneButton2.onClick = [this] { stepInternalCabinet (1, false); };
    nextMicrophoneButton2.onClick = [this] { stepInternalCabinet (1, true); };
    previousIRButton1.onClick = [this] { stepImpulseResponse (0, false); };
    nextIRButton1.onClick = [this] { stepImpulseResponse (0, true); };
    previousIRButton2.onClick = [this] { stepImpulseResponse (1, false); };
    nextIRButton2.onClick = [this] { stepImpulseResponse (1, true); };
    // A click on either box rebuilds both lists, so names, ticks and disabled entries match the
    // cabinet manager's present state.
    internalCabinetBox1.clickCallback = [this] { rebuildInternalCabinetLists(); };
    internalCabinetBox2.clickCallback = [this] { rebuildInternalCabinetLists(); };
    // The folder is read again on a click, so files added or removed since the last reading are
    // taken into account.
    externalIRBox1.clickCallback = [this] { refreshExternalIRList (0); };
    externalIRBox2.clickCallback = [this] { refreshExternalIRList (1); };
    const std::tuple<FilmStripIconButton*, int, String> sources[]
        = { { &internalSourceSwitch1, 0, internalType }, { &internalSourceSwitch2, 1, internalType },
              { &externalSourceSwitch1, 0, externalType }, { &externalSourceSwitch2, 1, externalType } };
    // The captures are copies, because the array and its bindings are gone by the time a button is
    // clicked.
    for (const auto& [button, stage, type] : sources)
        button->onClick = [this, stage = stage, type = type]
        {
            setMetadata (typeKeys[stage], Variant (type));
            repaint();
        };
    const std::pair<FilmStripIconButton*, String> links[]
        = { { &distanceLinkButton1, linkDistanceKey }, { &distanceLinkButton2, linkDistanceKey },
              { &highPassLinkButton1, linkHighPassKey }, { &highPassLinkButton2, linkHighPassKey },
              { &lowPassLinkButton1, linkLowPassKey }, { &lowPassLinkButton2, linkLowPassKey } };
    for (const auto& [button, key] : links)
        button->onClick = [this, button = button, key = key]
        {
            // Stores the state the button itself shows after the click. The other stage's button
            // follows in slowRefresh(), since both read the same key.
            setMetadata (key, Variant (button->getToggleState()));
            repaint();
        };

    // Pairs each control with the parameter it is bound to above. The indices are written out a
    // second time, so a change of binding must be made in both places.
    const std::pair<MidiConfigurableControl*, int> learnable[]
        = { { &micDistanceKnob1, 175 }, { &micAngleKnob1, 176 }, { &resonanceKnob1, 177 }, { &highPassKnob1, 178 },
              { &lowPassKnob1, 179 }, { &micDistanceKnob2, 184 }, { &micAngleKnob2, 185 }, { &resonanceKnob2, 186 },
              { &highPassKnob2, 187 }, { &lowPassKnob2, 188 }, { &outputLevelSlider1, 181 },
              { &outputLevelSlider2, 190 }, { &blendSlider, 191 }, { &phaseSwitch1, 180 }, { &phaseSwitch2, 189 } };
    for (const auto& [control, index] : learnable)
        control->configureMidiLearn (&application, MidiLearnTarget { index, 0.0f, 1.0f, Variant(), false }, nullptr);

    for (int k = 0; k < 10; ++k)
        knobs[static_cast<size_t> (k)]->setTitle (knobRows[k].title);
    const std::pair<juce::Component*, const char*> titles[] = { { &previousMicrophoneButton1,
                                                                    "Internal Cabinet 1 Previous Microphone" },
        { &nextMicrophoneButton1, "Internal Cabinet 1 Next Microphone" },
        { &previousMicrophoneButton2, "Internal Cabinet 2 Previous Microphone" },
        { &nextMicrophoneButton2, "Internal Cabinet 2 Next Microphone" },
        { &previousIRButton1, "External Cabinet 1 Previous Impulse Response" },
        { &nextIRButton1, "External Cabinet 1 Next Impulse Response" },
        { &previousIRButton2, "External Cabinet 2 Previous Impulse Response" },
        { &nextIRButton2, "External Cabinet 2 Next Impulse Response" },
        { &internalSourceSwitch1, "Internal Cabinet 1 Model" }, { &internalSourceSwitch2, "Internal Cabinet 2 Model" },
        { &externalSourceSwitch1, "External Cabinet 1 Impulse Response" },
        { &externalSourceSwitch2, "External Cabinet 2 Impulse Response" }, { &phaseSwitch1, "Cabinet 1 Phase Switch" },
        { &phaseSwitch2, "Cabinet 2 Phase Switch" }, { &blendSlider, "Cabinets Blend" },
        { &outputLevelSlider1, "Cabinet 1 Output Level" }, { &outputLevelSlider2, "Cabinet 2 Output Level" } };
    // In JUCE the title is the name given to accessibility clients. It matters here because most
    // of these controls show an icon and no text.
    for (const auto& [control, title] : titles)
        control->setTitle (title);

    // Takes the headings out of the accessibility tree, where they would be loose texts beside
    // controls that carry full titles.
    for (auto* heading :
        { &internalCabinetHeading1, &internalCabinetHeading2, &impulseResponseHeading1, &impulseResponseHeading2 })
        heading->setAccessible (false);

    // The literal coordinates in layout() are expressed in this size.
    setBaseSize (baseWidth, baseHeight);
}

// Knob links and pad links hold separate gestures, so both arrays have to be gone through. This
// happens while the members and the application reference are still usable.
CabinetComponent::~CabinetComponent()
{
    // A view that goes during a drag leaves no gesture open.
    for (auto& link : knobLinks)
        endLinkedGesture (link);
    for (auto& link : padLinks)
        endLinkedGesture (link);
}

// Makes the base class's factory produce this view. It has to run before a view is requested
// through that factory.
void CabinetComponent::install()
{
    CorvexCabinetView::setFactory ([] (Ferrox::juce_ext::AudioApplication& app, const juce::String& name)
        { return std::unique_ptr<CorvexCabinetView> (std::make_unique<CabinetComponent> (app, name)); });
}

//==============================================================================
CorvexCabinetManager& CabinetComponent::getCabinets() const
{
    // The manager is looked up at every use, and one supplied through the services takes
    // precedence over the shared instance.
    return services.cabinets != nullptr ? *services.cabinets : CorvexCabinetManager::getInstance();
}

// Gives null for an index outside the application's parameter list. The range test is what allows
// the unchecked access.
juce::AudioProcessorParameter* CabinetComponent::getParameter (int index) const
{
    const auto& parameters = application.getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index) : nullptr;
}

// The value is normalised, from 0 to 1. A missing parameter reads as 0, so callers need no test of
// their own.
float CabinetComponent::getParameterValue (int index) const
{
    auto* parameter = getParameter (index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

// Empty when no path is stored or the stored value is not text.
String CabinetComponent::getIRPath (int stage)
{
    return textOf (application.getMetadataValue (irPathKeys[stage]));
}

// Drops the result of the write. Code that must react to a refusal, such as choosing an impulse
// response, calls the application directly and checks the result.
void CabinetComponent::setMetadata (const String& key, const Variant& value)
{
    application.setMetadataValue (key, value);
}

// The order is that of knobRows, with the first five for stage 0 and the rest for stage 1. The
// tests for k < 5 in layout() rely on it.
std::array<FilmStripKnob*, 10> CabinetComponent::getKnobs()
{
    return { &micDistanceKnob1, &micAngleKnob1, &resonanceKnob1, &highPassKnob1, &lowPassKnob1, &micDistanceKnob2,
        &micAngleKnob2, &resonanceKnob2, &highPassKnob2, &lowPassKnob2 };
}

// Bundles references to one stage's widgets, so the same code can serve both. The result owns
// nothing and must not outlive the view. The initialisers are matched by position, and neighbours
// of the same type, such as the previous and next buttons, could be swapped without a compile
// error.
CabinetComponent::Stage CabinetComponent::getStage (int stage)
{
    if (stage == 0)
        return { internalCabinetBox1, externalIRBox1, previousMicrophoneButton1, nextMicrophoneButton1,
            previousIRButton1, nextIRButton1, internalSourceSwitch1, externalSourceSwitch1, phaseSwitch1,
            distanceLinkButton1, highPassLinkButton1, lowPassLinkButton1, cabinetNameLabel1, blendLabel1,
            internalCabinetHeading1, impulseResponseHeading1, micPositioner1, micDistanceKnob1, micAngleKnob1,
            resonanceKnob1, highPassKnob1, lowPassKnob1, outputLevelSlider1, cabinetWarningIcon1, irWarningIcon1,
            irInfoIcon1, irFolderFiles1 };
    return { internalCabinetBox2, externalIRBox2, previousMicrophoneButton2, nextMicrophoneButton2, previousIRButton2,
        nextIRButton2, internalSourceSwitch2, externalSourceSwitch2, phaseSwitch2, distanceLinkButton2,
        highPassLinkButton2, lowPassLinkButton2, cabinetNameLabel2, blendLabel2, internalCabinetHeading2,
        impulseResponseHeading2, micPositioner2, micDistanceKnob2, micAngleKnob2, resonanceKnob2, highPassKnob2,
        lowPassKnob2, outputLevelSlider2, cabinetWarningIcon2, irWarningIcon2, irInfoIcon2, irFolderFiles2 };
}

// Empty for a cabinet that is not in the catalogue, which the caller takes to mean that there is
// no picture.
String CabinetComponent::getCabinetImageId (const String& cabinet)
{
    return cabinetImageIds.containsKey (cabinet) ? cabinetImageIds.get (cabinet) : String ("");
}

//==============================================================================
// Layout and drawing.

void CabinetComponent::layout()
{
    // Gives each component its size before the placing loop, because a centred position depends on
    // the size. Nothing is laid out until a resize helper exists.
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    constexpr int W = baseWidth;

    for (auto* c : std::initializer_list<juce::Component*> {
             &cabinetWarningIcon1, &cabinetWarningIcon2, &irWarningIcon1, &irWarningIcon2, &irInfoIcon1, &irInfoIcon2 })
        c->setSize (32, 32);
    for (auto* c : std::initializer_list<juce::Component*> { &internalSourceSwitch1, &internalSourceSwitch2,
             &externalSourceSwitch1, &externalSourceSwitch2, &previousMicrophoneButton1, &nextMicrophoneButton1,
             &previousMicrophoneButton2, &nextMicrophoneButton2, &previousIRButton1, &nextIRButton1, &previousIRButton2,
             &nextIRButton2, &phaseSwitch1, &phaseSwitch2, &distanceLinkButton1, &distanceLinkButton2,
             &highPassLinkButton1, &highPassLinkButton2, &lowPassLinkButton1, &lowPassLinkButton2, &blendLabel1,
             &blendLabel2 })
        c->setSize (c == &blendLabel1 || c == &blendLabel2 ? 72 : 36, 36);
    cabinetNameLabel1.setSize (330, 36);
    cabinetNameLabel2.setSize (330, 36);
    for (auto* c : { &internalCabinetBox1, &internalCabinetBox2, &externalIRBox1, &externalIRBox2 })
        c->setSize (360, 36);
    for (auto* c :
        { &internalCabinetHeading1, &internalCabinetHeading2, &impulseResponseHeading1, &impulseResponseHeading2 })
        c->setSize (480, 18);

    for (auto* knob : getKnobs())
        knob->setTransform (getHalfScaleTransform());

    // Coordinates are the centre of the component in base-size units, not its top left corner.
    struct Place
    {
        juce::Component* component;
        int x;
        int y;
    };
    // A name label and its box share a left edge. Label 1 is 330 wide around 368 and spans 203 to
    // 533, while box 1 is 360 wide around 383 and spans 203 to 563. The last 30 units of the box
    // stay uncovered. Moving or resizing one of them means adjusting the other.
    const Place places[] = {
        { &cabinetWarningIcon1, 61, 160 },
        { &internalSourceSwitch1, 101, 160 },
        { &previousMicrophoneButton1, 141, 160 },
        { &nextMicrophoneButton1, 181, 160 },
        { &cabinetNameLabel1, 368, 160 },
        { &internalCabinetBox1, 383, 160 },
        { &blendLabel1, W / 2 - 184, 160 },
        { &blendSlider, W / 2, 160 },
        { &blendLabel2, W / 2 + 184, 160 },
        { &cabinetNameLabel2, 1201, 160 },
        { &internalCabinetBox2, 1216, 160 },
        { &previousMicrophoneButton2, 1418, 160 },
        { &nextMicrophoneButton2, 1458, 160 },
        { &internalSourceSwitch2, 1498, 160 },
        { &cabinetWarningIcon2, 1538, 160 },
        { &internalCabinetHeading1, W / 4 - 80, 198 },
        { &internalCabinetHeading2, (W / 4) * 3 + 80, 198 },
        { &impulseResponseHeading1, W / 4 - 80, 700 },
        { &impulseResponseHeading2, (W / 4) * 3 + 80, 700 },
        { &distanceLinkButton1, 262, 309 },
        { &highPassLinkButton1, 262, 469 },
        { &lowPassLinkButton1, 262, 549 },
        { &distanceLinkButton2, 1341, 309 },
        { &highPassLinkButton2, 1341, 469 },
        { &lowPassLinkButton2, 1341, 549 },
        { &outputLevelSlider1, 101, 444 },
        { &outputLevelSlider2, W - 101, 444 },
        { &phaseSwitch1, 101, 629 },
        { &phaseSwitch2, 1498, 629 },
        { &irWarningIcon1, 61, 740 },
        { &externalSourceSwitch1, 101, 740 },
        { &previousIRButton1, 141, 740 },
        { &nextIRButton1, 181, 740 },
        { &externalIRBox1, 383, 740 },
        { &irInfoIcon1, 585, 740 },
        { &irInfoIcon2, 1014, 740 },
        { &externalIRBox2, 1216, 740 },
        { &previousIRButton2, 1418, 740 },
        { &nextIRButton2, 1458, 740 },
        { &externalSourceSwitch2, 1498, 740 },
        { &irWarningIcon2, 1538, 740 },
    };
    for (const auto& place : places)
        helper->setScaledCentredPosition (*place.component, place.x, place.y);

    helper->setScaledFontHeight (cabinetNameLabel1, 18.0f);
    helper->setScaledFontHeight (cabinetNameLabel2, 18.0f);
    for (auto* heading :
        { &internalCabinetHeading1, &internalCabinetHeading2, &impulseResponseHeading1, &impulseResponseHeading2 })
        helper->setScaledFontHeight (*heading, 16.0f);

    helper->setScaledCentredPosition (micPositioner1, 582, 504);
    helper->setScaledCentredPosition (micPositioner2, 1018, 504);
    // The first five knobs form the column at 202 and the others the column at 1401. Both columns
    // take their heights from knobRows.
    const auto knobs = getKnobs();
    for (int k = 0; k < 10; ++k)
        helper->setScaledCentredPosition (*knobs[static_cast<size_t> (k)], k < 5 ? 202 : 1401, knobRows[k].y);

    // The value labels keep their own size at every scale.
    const double s = helper->getScaleFactor();
    // Each label sits 64 units from its knob towards the middle: 202 + 64 = 266 and 1401 - 64 =
    // 1337. At a scale of 0.5 the first label's centre becomes 133 across and 154.5 down, which
    // rounds to 154.
    for (int k = 0; k < 10; ++k)
        valueLabels[k].setCentrePosition (roundToEven (s * (k < 5 ? 266 : 1337)), roundToEven (s * knobRows[k].y));
}

// Returns a faded copy of a skin picture, made on first need and then reused. The copy lives in
// dimmedPictures, so treat the reference as good only until the next call or the end of the paint;
// the caller keeps its own Image.
const juce::Image& CabinetComponent::getPicture (const juce::String& name, float opacity)
{
    // Comparing floats exactly works because the opacity asked for is the same constant each time.
    for (auto& picture : dimmedPictures)
        if (picture.name == name && picture.opacity == opacity)
        {
            // Keeps the copy through the sweep at the end of paint().
            picture.used = true;
            return picture.image;
        }
    // A private copy, so the skin's picture stays as it is.
    juce::Image copy = services.images (name).createCopy();
    // An image that could not be found is left alone, but it is still stored, so the next request
    // is answered from the list.
    if (copy.isValid())
        copy.multiplyAllAlphas (opacity);
    dimmedPictures.push_back ({ name, opacity, copy, true });
    return dimmedPictures.back().image;
}

// Works out the wanted picture from the metadata alone, so paint and refresh can't disagree. A
// model "4x12 Gasoline V30 - X" is cut at " -" and looked up as "4x12 Gasoline V30"; the id found
// gets "Left.png" for stage 0 or "Right.png" for stage 1. No model, or one outside the catalogue,
// gives an empty name.
CabinetComponent::CabinetPicture CabinetComponent::getCabinetPicture (int stage)
{
    const String model = textOf (application.getMetadataValue (modelKeys[stage]));
    if (model.isNullOrEmpty())
        return {};
    const String id = getCabinetImageId (model.upToFirstOccurrenceOf (" -", false));
    if (id.isNullOrEmpty())
        return {};
    // Anything other than the internal type counts as external and dims the picture. slowRefresh()
    // applies the same test to the controls.
    const bool internal = textOf (application.getMetadataValue (typeKeys[stage])) == String (internalType);
    return { id.toJuceString() + (stage == 0 ? "Left.png" : "Right.png"), !internal };
}

// Draws one stage's picture and records what a full paint showed. slowRefresh() compares that
// record with the picture wanted now.
void CabinetComponent::drawCabinetPicture (juce::Graphics& g, int stage)
{
    const CabinetPicture wanted = getCabinetPicture (stage);
    // A paint of part of the view leaves the rest as it was.
    if (g.getClipBounds().contains (getLocalBounds()))
        drawnPictures[stage] = wanted;
    // An empty picture has already been recorded at this point. If it were not, slowRefresh()
    // would find a difference at every call and keep repainting.
    if (wanted.name.isEmpty())
        return;
    // Full opacity uses the skin's picture directly; a private copy is made just for the dimmed
    // case.
    const juce::Image picture = wanted.dimmed ? getPicture (wanted.name, dimmed) : services.images (wanted.name);
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void CabinetComponent::paint (juce::Graphics& g)
{
    // Start of a mark and sweep over the dimmed copies: all marks are cleared, getPicture() sets
    // those in use, and the rest are erased at the end. A partial paint also goes through both
    // stages, so it does not lose a copy that is still needed.
    for (auto& picture : dimmedPictures)
        picture.used = false;

    g.drawImage (services.images ("CabinetView.png"), getLocalBounds().toFloat(),
        juce::RectanglePlacement (juce::RectanglePlacement::yMid));
    // The pictures go between the background and the fade, so the fade covers them too.
    drawCabinetPicture (g, 0);
    drawCabinetPicture (g, 1);
    g.drawImage (
        services.images ("BackgroundFade.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // Only the copies this paint used are kept.
    std::erase_if (dimmedPictures, [] (const DimmedPicture& picture) { return !picture.used; });
}

//==============================================================================
// Internal cabinet lists.

void CabinetComponent::rebuildInternalCabinetLists()
{
    // Both boxes are rebuilt in one pass, since they list the same cabinets and differ in ticks
    // and selection.
    ComboBoxWithClickCallback* boxes[] = { &internalCabinetBox1, &internalCabinetBox2 };
    for (auto* box : boxes)
    {
        // Cleared silently. A notification would arrive in comboBoxChanged() with id 0, and
        // internalCabinetChosen() would then erase the stored model.
        box->clear (juce::dontSendNotification);
        box->addItem ("Disconnected", disconnectedId);
        box->addSeparator();
    }
    const String current[] = { textOf (application.getMetadataValue (modelKeys[0])),
        textOf (application.getMetadataValue (modelKeys[1])) };

    auto& cabinets = getCabinets();
    const String separator (" - ");
    // Collects the microphones under their cabinet: "A - M1" and "A - M2" become one submenu A
    // with the entries M1 and M2.
    Ferrox::LinkedHashMap<String, Ferrox::Set<String>> grouping;
    for (int i = 0; i < cabinets.getNumCabinets(); ++i)
    {
        const String& name = cabinets.getReference (i).name;
        // The first separator decides, so "A - B - C" is cabinet A with microphone "B - C". A name
        // without a separator has no cabinet part and is not listed.
        const auto at = name.indexOf (separator);
        if (at < 0)
            continue;
        const String cabinet = name.substring (0, at).trim (U' ');
        const String microphone = name.substring (at + separator.length()).trim (U' ');
        if (!grouping.containsKey (cabinet))
        {
            Ferrox::Set<String> microphones;
            microphones.add (microphone);
            grouping.set (cabinet, microphones);
        }
        else
            grouping.get (cabinet).add (microphone);
    }

    // Stays at "Disconnected" for a stage whose stored model is unset or matches no listed name.
    int selection[] = { disconnectedId, disconnectedId };
    for (const auto* entry : grouping)
    {
        juce::PopupMenu menus[2];
        bool ticked[2] = { false, false };
        for (const String& microphone : entry->value)
        {
            // The name is put together again from its trimmed parts and must equal the manager's
            // own spelling. A name with extra spaces around the separator is not found this way
            // and is skipped.
            const String fullName = entry->key + separator + microphone;
            const int i = cabinets.getCabinetIndex (fullName);
            if (i < 0)
                continue;
            juce::PopupMenu::Item item (microphone.toJuceString());
            // The id carries the manager's index, not the place in the submenu, so index 4 has the
            // id 1004 in whichever submenu it appears.
            item.itemID = firstListedId + i;
            // A cabinet that failed to load stays in the list but can't be chosen.
            item.isEnabled = !isFailedState (cabinets.getReference (i).loadState);
            for (int b = 0; b < 2; ++b)
            {
                // Each box needs its own item, because a model may be current in one stage and not
                // in the other.
                juce::PopupMenu::Item copy (item);
                copy.isTicked = current[b] == fullName;
                if (copy.isTicked)
                {
                    selection[b] = copy.itemID;
                    ticked[b] = true;
                }
                menus[b].addItem (copy);
            }
        }
        // The submenu is ticked along with its entry, so the current model can be traced from the
        // top level. The final 0 gives the submenu title no id, so the title itself can't be
        // chosen.
        for (int b = 0; b < 2; ++b)
            boxes[b]->getRootMenu()->addSubMenu (entry->key.toJuceString(), menus[b], true, nullptr, ticked[b], 0);
    }
    // The selection comes after the menus are filled, because the box looks the id up among its
    // items.
    for (int b = 0; b < 2; ++b)
        boxes[b]->setSelectedId (selection[b], juce::dontSendNotification);
}

// Stores the choice made in a cabinet box. Id 0, the "Disconnected" entry and an index beyond the
// manager's present list all clear the model.
void CabinetComponent::internalCabinetChosen (int stage, int id)
{
    const int index = id - firstListedId;
    auto& cabinets = getCabinets();
    if (id <= disconnectedId || index >= cabinets.getNumCabinets())
    {
        setMetadata (modelKeys[stage], Variant());
        return;
    }
    // The name is stored, not the index, so the setting does not depend on the order of the
    // manager's list.
    setMetadata (modelKeys[stage], Variant (cabinets.getReference (index).name));
    repaint();
}

// Moves a stage to the neighbouring cabinet without going through the box, and leaves the choice
// of neighbour to the manager. A model unknown to the manager is passed on as -1, just like an
// unset one.
void CabinetComponent::stepInternalCabinet (int stage, bool next)
{
    auto& cabinets = getCabinets();
    const Variant value = application.getMetadataValue (modelKeys[stage]);
    // Anything but a name counts as no selection.
    const int current = value.isString() ? cabinets.getCabinetIndex (value.getStringPayload()) : -1;
    const int target
        = next ? cabinets.getNextCabinetIndex (current, true) : cabinets.getPreviousCabinetIndex (current, true);
    // A negative answer means there is no cabinet to move to, and the stage becomes disconnected.
    if (target < 0)
    {
        setMetadata (modelKeys[stage], Variant());
        return;
    }
    // The box is not touched here. The visible name comes from slowRefresh(), and the box
    // selection is set when a click rebuilds the lists.
    setMetadata (modelKeys[stage], Variant (cabinets.getReference (target).name));
    repaint();
}

//==============================================================================
// External impulse responses.

void CabinetComponent::refreshExternalIRList (int stage)
{
    // Rebuilds one stage's box from the folder of its current file. The listing is replaced only
    // if that file is readable; otherwise the box offers just "Load..." and the earlier listing
    // remains, so stepImpulseResponse() can still move on from a listed file that has vanished.
    auto& box = stage == 0 ? externalIRBox1 : externalIRBox2;
    auto& listing = stage == 0 ? irFolderFiles1 : irFolderFiles2;
    auto& warning = stage == 0 ? irWarningIcon1 : irWarningIcon2;

    // Cleared silently, because a change with id 0 would make externalIRChosen() erase the stored
    // path.
    box.clear (juce::dontSendNotification);
    box.addItem ("Load...", loadId);
    box.addSeparator();

    const String path = getIRPath (stage);
    const Ferrox::File file (path);
    const bool readable = isReadableImpulseResponse (file);
    if (readable)
    {
        listing.clear();
        auto entries = file.getParentDirectory().getDirectoryIterator();
        while (entries.hasNext())
        {
            const Ferrox::File entry = entries.next();
            // The extension is tested first, so files of other types in the folder are never
            // opened. The test ignores case and takes ".WAV" as well.
            if (entry.getFileExtension (true).equalsIgnoreCase (String (".wav")) && isReadableImpulseResponse (entry))
                listing.add (entry);
        }
        // The last bound is inclusive, so the size test also keeps an empty listing from being
        // sorted up to -1. Sorting must be finished before ids are handed out, since they are
        // positions in this listing.
        if (listing.size() >= 2)
            listing.sort (
                Ferrox::File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, listing.size() - 1, true);
        // Zero stands for "not found", which no item id can be.
        int selected = 0;
        for (int i = 0; i < listing.size(); ++i)
        {
            const juce::String text = listing[i].getFileName (false).toJuceString();
            // A file with no name before its extension gets no item, as a ComboBox does not accept
            // empty text. It still uses up its index, so the ids of the files after it continue to
            // match the listing.
            if (text.isNotEmpty())
                box.addItem (text, firstListedId + i);
            if (listing[i] == file)
                selected = firstListedId + i;
        }
        if (selected != 0)
            box.setSelectedId (selected, juce::dontSendNotification);
    }

    warning.setTooltip ("Error loading IR from path:\n" + file.getFullPathName().toJuceString()
        + ".\nCheck if the file exists on your drive");
    // An empty path means nothing was chosen, which is no error, so it shows no warning.
    warning.setVisible (!readable && !path.isNullOrEmpty());
}

// Tells the user that a file was refused. Once the message is closed, the list is read again and
// the box goes back to the path held in the metadata. The safe pointer covers a view that was
// deleted while the message was open.
void CabinetComponent::showInvalidIRAlert (int stage)
{
    juce::Component::SafePointer<CabinetComponent> view (this);
    services.dialogs->showWarning ("Error", "The selected audio file format is not valid for this plug-in.",
        [view, stage]
        {
            if (view != nullptr)
                view->refreshExternalIRList (stage);
        });
}

// Opens the file dialog at this stage's file, else at the other stage's file, else in the
// documents folder. The expression 1 - stage turns 0 into 1 and 1 into 0.
void CabinetComponent::chooseImpulseResponseFile (int stage)
{
    const Ferrox::File own (getIRPath (stage));
    const Ferrox::File other (getIRPath (1 - stage));
    juce::File initial;
    if (own.existsAsFile())
        initial = own.toJuceFile();
    else if (other.existsAsFile())
        initial = other.toJuceFile();
    else
        initial = Ferrox::File::getSpecialLocation (Ferrox::File::documentsDirectory).toJuceFile();

    // The answer may arrive after the view has gone, so the callback holds a safe pointer and uses
    // nothing else of the view.
    juce::Component::SafePointer<CabinetComponent> view (this);
    services.dialogs->chooseFileToOpen ("Select an Impulse Response file to load...", initial, "*.wav",
        [view, stage] (const juce::File& chosen)
        {
            if (view == nullptr)
                return;
            // An empty file means the dialog was cancelled, and the stored path is left alone.
            if (chosen != juce::File())
            {
                // Written directly and not through setMetadata(), because the result tells whether
                // the application accepted the file.
                const auto result = view->application.setMetadataValue (
                    String (irPathKeys[stage]), Variant (String (chosen.getFullPathName())));
                if (result.wasOk())
                    view->getStage (stage).externalIRBox.setText (
                        chosen.getFileNameWithoutExtension(), juce::dontSendNotification);
                else
                    view->showInvalidIRAlert (stage);
            }
            // Also needed after a cancel, as the box would otherwise go on showing "Load..." as
            // its selection.
            view->refreshExternalIRList (stage);
        });
}

// Acts on a choice in an impulse-response box. An id below 1 means that nothing is selected and
// clears the path, loadId opens the dialog, and higher ids point into the folder listing.
void CabinetComponent::externalIRChosen (int stage, int id)
{
    const auto& listing = stage == 0 ? irFolderFiles1 : irFolderFiles2;
    if (id < 1)
    {
        setMetadata (irPathKeys[stage], Variant());
        return;
    }
    if (id == loadId)
    {
        chooseImpulseResponseFile (stage);
        return;
    }
    // Undoes the shift made when the list was built, so id 1002 is entry 2. An id that does not
    // fit the present listing is ignored.
    const int index = id - firstListedId;
    if (index < 0 || index >= listing.size())
        return;
    const auto result
        = application.setMetadataValue (String (irPathKeys[stage]), Variant (listing[index].getFullPathName()));
    // By now the box already shows the refused file. The refresh that follows the alert corrects
    // it.
    if (!result.wasOk())
        showInvalidIRAlert (stage);
    repaint();
}

// Steps through the listing made by the last refresh and does not read the folder again.
void CabinetComponent::stepImpulseResponse (int stage, bool next)
{
    const auto& listing = stage == 0 ? irFolderFiles1 : irFolderFiles2;
    const Ferrox::File file (getIRPath (stage));
    int found = -1;
    for (int i = 0; i < listing.size() && found < 0; ++i)
        if (listing[i] == file)
            found = i;
    // Nothing happens if the current file is not in the listing or there is no second file to go
    // to.
    if (found < 0 || listing.size() < 2)
        return;
    const int n = listing.size();
    // Wraps at both ends. With n = 3, next from 2 gives 0, and previous from 0 gives (0 + 3 - 1) %
    // 3 = 2. Adding n avoids a negative operand, for which % would give -1.
    const int target = next ? (found + 1) % n : (found + n - 1) % n;
    const auto result
        = application.setMetadataValue (String (irPathKeys[stage]), Variant (listing[target].getFullPathName()));
    // The box follows only after the file was accepted, and silently, since a notification would
    // store the same path a second time.
    if (result.wasOk())
        getStage (stage).externalIRBox.setSelectedId (firstListedId + target, juce::dontSendNotification);
    else
        showInvalidIRAlert (stage);
}

// Reached through user choices, because the rebuilding code changes the boxes without
// notification. An empty box reports id 0.
void CabinetComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &externalIRBox1 || box == &externalIRBox2)
        externalIRChosen (box == &externalIRBox1 ? 0 : 1, box->getSelectedId());
    else if (box == &internalCabinetBox1 || box == &internalCabinetBox2)
        internalCabinetChosen (box == &internalCabinetBox1 ? 0 : 1, box->getSelectedId());
}

// Reads again what slowRefresh() does not touch, namely the contents and selection of the four
// boxes.
void CabinetComponent::updateFromProcessor()
{
    rebuildInternalCabinetLists();
    refreshExternalIRList (0);
    refreshExternalIRList (1);
}

//==============================================================================
// Links.

void CabinetComponent::linkKnob (juce::Slider& knob, Link& link, const String& key, int target)
{
    // Wraps the knob's callbacks so that its changes also reach the other stage. Call it once per
    // knob, after the knob is bound. The callbacks keep a reference to the link, so the link has
    // to stay at its address for as long as the knob lives.
    link.key = key;
    link.target = target;
    link.targetGesture.attach (application, target);
    // Around the knob's own binding: the copy shares the knob's gesture, and
    // the change of both cabinets is one undo step.
    auto ownStart = knob.onDragStart;
    // The earlier callbacks are copied, because assigning the new ones below would otherwise
    // discard them.
    auto ownChange = knob.onValueChange;
    auto ownEnd = knob.onDragEnd;
    knob.onDragStart = [&link, ownStart]
    {
        // Set before the knob's own start, so a value change sent from inside it already counts as
        // part of the drag.
        link.dragging = true;
        if (ownStart)
            ownStart();
    };
    knob.onValueChange = [this, &link, &knob, ownChange]
    {
        // During a drag no transaction is opened for the single steps. The gestures stay open, and
        // the end of the drag closes them together.
        if (link.dragging)
        {
            if (ownChange)
                ownChange();
            // The normalised value can be copied as it is, because linked knobs have the same
            // range in both stages, for example 10 to 400 Hz for 178 and 187.
            copyToLinked (link, static_cast<float> (knob.getValue()));
            return;
        }
        // No drag end follows a change made outside a drag, so this transaction has to hold the
        // knob's change and its copy together.
        const Ferrox::AbstractUndoRedoHandler::ScopedTransaction step (application.getUndoRedoHandler());
        if (ownChange)
            ownChange();
        copyToLinked (link, static_cast<float> (knob.getValue()));
    };
    knob.onDragEnd = [this, &link, ownEnd]
    {
        // Spans the end of both gestures. If they ended in separate transactions, one undo would
        // take back just one of the two cabinets.
        const Ferrox::AbstractUndoRedoHandler::ScopedTransaction step (application.getUndoRedoHandler());
        endLinkedGesture (link);
        if (ownEnd)
            ownEnd();
    };
}

// Sends a normalised value to the other stage if the link is on. The switch is read at every
// change, so turning it on or off takes effect from the next change.
void CabinetComponent::copyToLinked (Link& link, float value)
{
    // A link that is not a boolean is off.
    if (!application.getMetadataValue (link.key).getBool())
        return;
    // The copy's gesture begins with its first change.
    if (link.dragging && !link.targetGesture.isBegun())
        link.targetGesture.begin();
    // Outside a drag the gesture has not been begun, and the value is set on its own.
    link.targetGesture.set (value);
}

// Also reached when no gesture was begun, for instance with the link off or from the destructor.
// Clearing the flag first makes later changes count as single ones.
void CabinetComponent::endLinkedGesture (Link& link)
{
    link.dragging = false;
    link.targetGesture.end();
}

// Gives null for a positioner that is not one of this view's two, and the callers then do nothing.
CabinetComponent::Link* CabinetComponent::padLinkOf (CabinetMicPositionerComponent* positioner)
{
    if (positioner == &micPositioner1)
        return &padLinks[0];
    if (positioner == &micPositioner2)
        return &padLinks[1];
    return nullptr;
}

// Just marks the press. The gesture on the other stage waits for the first copied change, so a
// press without movement, or with the link off, opens none.
void CabinetComponent::micPositionDragStarted (CabinetMicPositionerComponent* positioner)
{
    if (auto* link = padLinkOf (positioner))
        link->dragging = true;
}

// The call brings no value, so the pad's own distance is read back from its parameter: 175 for the
// first pad, 184 for the second. The pad must have written that parameter before it notifies.
void CabinetComponent::micPositionChanged (CabinetMicPositionerComponent* positioner)
{
    // The pad's distance goes to the other cabinet.
    if (auto* link = padLinkOf (positioner))
        copyToLinked (*link, getParameterValue (link == &padLinks[0] ? 175 : 184));
}

void CabinetComponent::micPositionDragEnded (CabinetMicPositionerComponent* positioner)
{
    // The pad ends its press in one undo step with this.
    if (auto* link = padLinkOf (positioner))
        endLinkedGesture (*link);
}

//==============================================================================
// The refresh.

void CabinetComponent::slowRefresh()
{
    // Every widget is set without notification in this method. Otherwise a refresh would look like
    // user input and write the same values back.
    blendSlider.setValue (getParameterValue (balanceParameter), juce::dontSendNotification);
    for (int stage = 0; stage < 2; ++stage)
    {
        auto& level = stage == 0 ? outputLevelSlider1 : outputLevelSlider2;
        // Converts the normalised parameter to decibels linearly, so 0.75 becomes -18 + 0.75 * 36
        // = 9 dB.
        level.setValue (juce::NormalisableRange<double> (level.getMinimum(), level.getMaximum())
                            .convertFrom0to1 (getParameterValue (levelParameters[stage])),
            juce::dontSendNotification);
    }
    phaseSwitch1.setToggleState (getParameterValue (phaseParameters[0]) >= 0.5f, juce::dontSendNotification);
    phaseSwitch2.setToggleState (getParameterValue (phaseParameters[1]) >= 0.5f, juce::dontSendNotification);
    // Knobs take the normalised value directly. Being silent matters most here, as a notification
    // would run the link callbacks and copy the value to the other stage.
    const auto knobs = getKnobs();
    for (int k = 0; k < 10; ++k)
        knobs[static_cast<size_t> (k)]->setValue (
            getParameterValue (knobRows[k].parameter), juce::dontSendNotification);

    auto& cabinets = getCabinets();
    // Filled in this loop and read in the next one, where it decides how strongly the cabinet name
    // is shown.
    bool usable[2];
    for (int stage = 0; stage < 2; ++stage)
    {
        auto& name = stage == 0 ? cabinetNameLabel1 : cabinetNameLabel2;
        auto& warning = stage == 0 ? cabinetWarningIcon1 : cabinetWarningIcon2;
        const Variant model = application.getMetadataValue (modelKeys[stage]);
        // Anything but a name counts as no cabinet.
        if (!model.isString())
        {
            name.setText ("Disconnected", juce::dontSendNotification);
            // Having no cabinet is a valid setting, so it raises no warning.
            usable[stage] = true;
        }
        else
        {
            const int index = cabinets.getCabinetIndex (model.getStringPayload());
            // A stored name that the manager doesn't know is treated like one that failed to load.
            // The name is still displayed, together with the warning icon.
            usable[stage] = index >= 0 && !isFailedState (cabinets.getReference (index).loadState);
            name.setText (model.getStringPayload().toJuceString(), juce::dontSendNotification);
        }
        warning.setVisible (!usable[stage]);
    }

    for (int stage = 0; stage < 2; ++stage)
    {
        const bool internal = textOf (application.getMetadataValue (typeKeys[stage])) == String (internalType);
        auto controls = getStage (stage);
        controls.internalSourceSwitch.setToggleState (internal, juce::dontSendNotification);
        // The switch of the active source ignores clicks, so it can't be turned off. The source
        // changes by a click on the other switch, and exactly one of the two is lit.
        controls.internalSourceSwitch.setInterceptsMouseClicks (!internal, false);
        controls.externalSourceSwitch.setToggleState (!internal, juce::dontSendNotification);
        controls.externalSourceSwitch.setInterceptsMouseClicks (internal, false);

        const float internalAlpha = internal ? 1.0f : dimmed;
        const float externalAlpha = internal ? dimmed : 1.0f;
        // Dimming changes the look and disables nothing. Angle, distance and pad belong to the
        // internal microphone and are dimmed with it, while resonance, filters, level and phase
        // keep full opacity for either source.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &controls.internalCabinetBox,
                 &controls.previousMicrophoneButton, &controls.nextMicrophoneButton, &controls.micAngleKnob,
                 &controls.micDistanceKnob, &controls.internalCabinetHeading, &controls.micPositioner })
            c->setAlpha (internalAlpha);
        // The name also fades when its cabinet is unknown or failed to load, even if the internal
        // source is active.
        controls.cabinetNameLabel.setAlpha (internal && usable[stage] ? 1.0f : dimmed);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &controls.externalIRBox,
                 &controls.previousIRButton, &controls.nextIRButton, &controls.impulseResponseHeading })
            c->setAlpha (externalAlpha);
        controls.irInfoIcon.setAlpha (internal ? 0.0f : infoOpacity);
    }

    // These are the same keys and the same boolean reading that copyToLinked() uses, so a lit
    // button means that changes are being copied.
    const bool linkDistance = application.getMetadataValue (linkDistanceKey).getBool();
    const bool linkHighPass = application.getMetadataValue (linkHighPassKey).getBool();
    const bool linkLowPass = application.getMetadataValue (linkLowPassKey).getBool();
    distanceLinkButton1.setToggleState (linkDistance, juce::dontSendNotification);
    distanceLinkButton2.setToggleState (linkDistance, juce::dontSendNotification);
    highPassLinkButton1.setToggleState (linkHighPass, juce::dontSendNotification);
    highPassLinkButton2.setToggleState (linkHighPass, juce::dontSendNotification);
    lowPassLinkButton1.setToggleState (linkLowPass, juce::dontSendNotification);
    lowPassLinkButton2.setToggleState (linkLowPass, juce::dontSendNotification);

    // The percentage is cut off, not rounded, and the left label gets the remainder. A balance of
    // 0.375 shows 63% and 37%, so the two labels always add up to 100.
    const int b = static_cast<int> (getParameterValue (balanceParameter) * 100.0f);
    blendLabel1.setText (juce::String (100 - b) + "%", juce::dontSendNotification);
    blendLabel2.setText (juce::String (b) + "%", juce::dontSendNotification);

    // Undo, presets and "Disconnected" change the metadata behind the picture.
    if (!(getCabinetPicture (0) == drawnPictures[0]) || !(getCabinetPicture (1) == drawnPictures[1]))
        repaint();

    // The pads were bound to their parameters in the constructor, so no values are handed to them
    // here.
    micPositioner1.tick (false);
    micPositioner2.tick (false);
}
