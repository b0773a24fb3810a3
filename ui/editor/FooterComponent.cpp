/*
 * Runs the controls along the lower edge of the editor: section and pop-up buttons, three knobs,
 * four meters, the tuner views and the MIDI learning prompt. Clicks and the input knob write to
 * host parameters, session metadata or a pop-up's visibility. slowRefresh() reads these sources
 * back and sets the controls without notification, so it has to run repeatedly for lights, knobs
 * and meters to follow changes made elsewhere. It also switches the tuner on while a tuner view
 * shows and opens or closes the learning prompt. layout() works in a 1600 by 900 design space and
 * does nothing until a resize helper exists.
 */
#include "ui/editor/FooterComponent.h"

#include "dsp/utilities/GuitarTuner.h"
#include "framework/juce_ext/HostGesture.h"
#include "programs/CorvexMetadataKeys.h"
#include "programs/MidiLearnHandler.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/GenericParameter.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"
#include "ui/editor/CorvexEditorServices.h"

#include <algorithm>

using Ferrox::String;
using Ferrox::Variant;

namespace
{
using namespace CorvexMetadataKeys;
constexpr int baseWidth = 1600;
constexpr int baseHeight = 900;
constexpr int outputLevelParameter = 192;
constexpr int gateThresholdParameter = 0;

const char* const captionTexts[9]
    = { "INPUT", "GATE", "TUNER", "STOMP BOXES", "AMPLIFIER", "CABINET", "EFFECTS", "MIDI", "OUTPUT" };
// The order is that of captionTexts, and from tunerCaption to midiCaption also that of the six
// view buttons; layout() relies on this to put each caption under its button.
enum Caption
{
    inputCaption = 0,
    gateCaption,
    tunerCaption,
    stompboxesCaption,
    amplifierCaption,
    cabinetCaption,
    effectsCaption,
    midiCaption,
    outputCaption
};

// This list and the titles below are both indexed by button number, so an entry moved in one has
// to move in the other.
const char* const viewButtonImages[6] = { "ButtonTunerModule.png", "ButtonStompModule.png", "ButtonAmpModule.png",
    "ButtonCabModule.png", "ButtonFxModule.png", "ButtonMidiSettingsModule.png" };
const char* const viewButtonTitles[6]
    = { "Tuner View", "Stompboxes View", "Amplifier View", "Cabinet View", "Effects View", "MIDI Settings View" };

FilmStripToggleButton viewButton (int index)
{
    return FilmStripToggleButton (getCommonsImage (viewButtonImages[index]), false, {});
}

FilmStripKnob footerKnob()
{
    return FilmStripKnob (getCommonsImage ("KnobDefault.png"), 111, false, {});
}

VectorVerticalMeter levelMeter()
{
    return VectorVerticalMeter (getGreyColour(), getGreyColour().withBrightness (0.2f), 48, {});
}

/** "OFF" at the knob's lowest position, else -92.0 to 0.0 dB. */
Ferrox::ParameterTextToValueMapper<double> gateMapper()
{
    constexpr double off = static_cast<double> (1.0e-9f);
    Ferrox::ParameterValueRange labelRange;
    Ferrox::ParameterValueRange dbRange;
    dbRange.minimum = -92.0;
    dbRange.maximum = 0.0;
    Ferrox::PointersArray<Ferrox::ParameterRangeSlice<double>> slices;
    slices.addLast (new Ferrox::LabeledParameterRangeSlice<double> (0.0, off, false, labelRange, String ("OFF")));
    slices.addLast (
        new Ferrox::NumericParameterRangeSlice<double> (off, 1.0, true, dbRange, String ("dB"), String ("%.1f")));
    return Ferrox::ParameterTextToValueMapper<double> (slices);
}

/** A section's view: the button's index less one (stompboxes is view 0). */
int viewOfButton (int button)
{
    // Meant for stompboxesButton to effectsButton, giving 0 to 3; the host parameter that switches
    // the section is one higher, 1 to 4.
    return button - FooterComponent::stompboxesButton;
}
} // namespace

// The curve keeps 0 and 1 in place and lifts quiet levels: 0.1 gives 0.9 / 1.8 = 0.5. Input peaks
// are divided by 3 first, so an input peak of 0.3 also shows 0.5 and one of 3.0 fills the meter.
// Clamping keeps the denominator between 1 and 9.
float FooterComponent::getMeterValue (float peak, bool input) noexcept
{
    const float c = std::clamp (input ? peak / 3.0f : peak, 0.0f, 1.0f);
    return 9.0f * c / (8.0f * c + 1.0f);
}

FooterComponent::FooterComponent (Ferrox::juce_ext::AudioApplication& app, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (app, String (name))
    , application (app)
    , services (getEditorServices (app))
    , inputLevelButton (getCommonsImage ("IconGear.png"), 0.7f, {})
    , viewButtons { viewButton (0), viewButton (1), viewButton (2), viewButton (3), viewButton (4), viewButton (5) }
    , inputKnob (footerKnob())
    , outputKnob (footerKnob())
    , gateKnob (footerKnob())
    , meters { levelMeter(), levelMeter(), levelMeter(), levelMeter() }
    , inputLevelView (app)
    , tunerView (app)
    , tunerMiniView (app)
    , midiSettingsView (app)
{
    setOpaque (false);
    // The footer spans the whole design area, so clicks that hit none of its controls must pass
    // through to the view behind.
    setInterceptsMouseClicks (false, true);

    for (auto& button : viewButtons)
        button.setWheelToggleThreshold (0.0f);

    const auto target = [] (std::int32_t id)
    {
        MidiLearnTarget t;
        t.targetId = id;
        t.minimum = 0.0f;
        t.maximum = 1.0f;
        return t;
    };
    // Targets 1 to 4 are the numbers of the host parameters that switch the sections, the same
    // view + 1 used in slowRefresh() and buttonClicked().
    viewButtons[stompboxesButton].configureMidiLearn (&app, target (1), nullptr);
    viewButtons[amplifierButton].configureMidiLearn (&app, target (2), nullptr);
    viewButtons[cabinetButton].configureMidiLearn (&app, target (3), nullptr);
    viewButtons[effectsButton].configureMidiLearn (&app, target (4), nullptr);
    gateKnob.configureMidiLearn (&app, target (gateThresholdParameter), nullptr);
    outputKnob.configureMidiLearn (&app, target (outputLevelParameter), nullptr);

    for (int i = 0; i < 9; ++i)
    {
        captions[i].setText (captionTexts[i], juce::dontSendNotification);
        captions[i].setColour (juce::Label::textColourId, juce::Colours::white);
        captions[i].setFont (juce::Font (getMediumTypeface()).withHeight (12.0f));
        captions[i].setJustificationType (juce::Justification::centred);
        captions[i].setInterceptsMouseClicks (false, false);
    }

    for (int b = stompboxesButton; b <= effectsButton; ++b)
        addAndMakeVisible (viewButtons[b]);
    addAndMakeVisible (viewButtons[tunerButton]);

    auto& tunerButtonControl = viewButtons[tunerButton];
    tunerButtonControl.setMenuItemStatusChecker (&MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker());
    tunerButtonControl.configureMidiLearn (&app, target (Ferrox::MidiBinding::tunerShowHide), nullptr);
    tunerButtonControl.addConfigurationMenuSeparator();
    tunerButtonControl.addConfigurationMenuItem ("Toggle Mini Tuner", [this] { toggleMiniTuner(); });

    addAndMakeVisible (viewButtons[midiSettingsButton]);
    for (auto& caption : captions)
        juce::Component::addAndMakeVisible (caption);

    // The input knob is not bound to a host parameter: sliderValueChanged() stores its value in
    // the session metadata and showKnobValues() reads it from there.
    addAndMakeVisible (inputKnob);
    addMakeVisibleAndBind (outputKnob, outputLevelParameter, -1);
    addMakeVisibleAndBind (gateKnob, gateThresholdParameter, -1);

    inputKnob.attachValueLabel (
        &inputValueLabel, Ferrox::ParameterTextToValueMapper<double> (-12.0, 12.0, 0, 1, String ("dB")));
    outputKnob.attachValueLabel (
        &outputValueLabel, Ferrox::ParameterTextToValueMapper<double> (-24.0, 24.0, 0, 1, String ("dB")));
    gateKnob.attachValueLabel (&gateValueLabel, gateMapper());

    inputLevelButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    inputLevelButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (inputLevelButton);

    for (auto* label : { &inputValueLabel, &outputValueLabel, &gateValueLabel })
        juce::Component::addChildComponent (label);
    for (auto& meter : meters)
    {
        meter.setEnabled (false);
        meter.setOpaque (true);
        meter.setInterceptsMouseClicks (false, false);
        juce::Component::addAndMakeVisible (meter);
    }
    juce::Component::addChildComponent (inputLevelView);
    juce::Component::addChildComponent (tunerView);
    juce::Component::addChildComponent (tunerMiniView);
    juce::Component::addChildComponent (midiSettingsView);

    inputLevelButton.setSize (24, 24);

    inputKnob.setTitle ("Input Level");
    inputLevelButton.setTitle ("Input Level Listener View");
    inputLevelButton.setTooltip ("Input Level Listener");
    for (int b = 0; b < 6; ++b)
        viewButtons[b].setTitle (viewButtonTitles[b]);
    for (auto& caption : captions)
        caption.setAccessible (false);

    setBaseSize (baseWidth, baseHeight);
    // The knobs show the current values from the first paint on.
    showKnobValues();
}

FooterComponent::~FooterComponent()
{
    // The alert's callback may run later; it finds the footer gone and
    // leaves learning to what is done here.
    if (midiLearnWindow != nullptr)
    {
        // Passing false looks through the whole modal stack, so the prompt is ended even if
        // another modal component is in front of it.
        if (midiLearnWindow->isCurrentlyModal (false))
            midiLearnWindow->exitModalState (0);
        midiLearnWindow->setVisible (false);
    }
    application.cancelMidiLearn();
    // No refresh of this footer will follow to see the tuner views gone, so the tuner is switched
    // off here.
    if (services != nullptr)
        services->getTuner().setParameterValue (Ferrox::GuitarTuner::statusParameter, 0.0f);
}

float FooterComponent::getHostParameter (int index) const
{
    // An index outside the application's parameters reads as 0.0, below the 0.5 from which a
    // section counts as switched on.
    const auto& parameters = application.getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index)->getValue() : 0.0f;
}

void FooterComponent::setHostParameter (int index, float value)
{
    Ferrox::juce_ext::HostGesture (application, index).set (value);
}

void FooterComponent::toggleTunerVisibility()
{
    tunerView.setVisible (!tunerView.isVisible());
}

void FooterComponent::toggleMiniTuner()
{
    tunerMiniView.setVisible (!tunerMiniView.isVisible());
    // Saved after the change, so isVisible() gives the new state. slowRefresh() sets the mini
    // tuner from this key, and without the save it would jump back at the next refresh.
    application.setSessionMetadataValue (tunerMiniVisibilityKey, Variant (tunerMiniView.isVisible()));
}

//==============================================================================
void FooterComponent::layout()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;

    for (auto& button : viewButtons)
        button.setTransform (getHalfScaleTransform());
    inputKnob.setTransform (juce::AffineTransform::scale (0.55f));
    outputKnob.setTransform (juce::AffineTransform::scale (0.55f));
    gateKnob.setTransform (juce::AffineTransform::scale (0.5f));

    // Design sizes, the first time only: the helper keeps them.
    if (captions[0].getWidth() == 0)
    {
        for (auto& caption : captions)
            caption.setSize (120, 16);
        for (auto& meter : meters)
            meter.setSize (8, 112);
    }

    helper->setScaledCentredPosition (inputLevelButton, 210, 808);
    for (int b = 0; b < 6; ++b)
        helper->setScaledCentredPosition (viewButtons[b], 480 + 160 * b, 830);
    helper->setScaledCentredPosition (inputKnob, 160, 830);
    helper->setScaledCentredPosition (outputKnob, 1440, 830);
    helper->setScaledCentredPosition (gateKnob, 320, 830);
    // The captions share the six button columns, 160 apart: midiCaption is 7 and tunerCaption 2,
    // so the MIDI caption lands at 480 + 160 * 5 = 1280, under the last button.
    for (int c = tunerCaption; c <= midiCaption; ++c)
        helper->setScaledCentredPosition (captions[c], 480 + 160 * (c - tunerCaption), 880);
    helper->setScaledCentredPosition (captions[inputCaption], 160, 880);
    helper->setScaledCentredPosition (captions[outputCaption], 1440, 880);
    helper->setScaledCentredPosition (captions[gateCaption], 320, 880);
    // The output pair mirrors the input pair: centres 40 and 51 at the left, 1549 and 1560 at the
    // right. With a width of 8, each pair keeps a gap of 3.
    helper->setScaledCentredPosition (meters[inputLeftMeter], 40, 830);
    helper->setScaledCentredPosition (meters[inputRightMeter], 51, 830);
    helper->setScaledCentredPosition (meters[outputLeftMeter], baseWidth - 51, 830);
    helper->setScaledCentredPosition (meters[outputRightMeter], baseWidth - 40, 830);

    const double s = helper->getScaleFactor();
    // Moves just the centre and leaves the label's size alone. At a scale of 0.5, the point 160,
    // 766 becomes 80, 383.
    const auto moveTo = [s] (juce::Component& c, int x, int y)
    { c.setCentrePosition (juce::roundToInt (x * s), juce::roundToInt (y * s)); };
    moveTo (inputValueLabel, 160, 766);
    moveTo (outputValueLabel, 1440, 766);
    moveTo (gateValueLabel, 320, 766);

    for (juce::Component* popup :
        std::initializer_list<juce::Component*> { &inputLevelView, &tunerView, &midiSettingsView })
        helper->setScaledCentredPosition (*popup, baseWidth / 2, baseHeight / 2);
    helper->setScaledCentredPosition (tunerMiniView, 480, 830);

    for (auto& caption : captions)
        helper->setScaledFontHeight (caption, 16.0f);
}

//==============================================================================
void FooterComponent::slowRefresh()
{
    const auto* editor = findParentCorvexAudioApplicationEditor (this);
    const int activeView = editor != nullptr ? editor->getActiveView() : -1;

    for (int b = stompboxesButton; b <= effectsButton; ++b)
    {
        const int view = viewOfButton (b);
        // Two independent signs: the opacity tells whether the section is switched on, the toggle
        // state whether its view is chosen.
        viewButtons[b].setAlpha (getHostParameter (view + 1) >= 0.5f ? 1.0f : 0.4f);
        viewButtons[b].setToggleState (activeView == view, juce::dontSendNotification);
    }

    showKnobValues();

    if (services != nullptr)
    {
        meters[inputLeftMeter].setValue (getMeterValue (services->getMeterLevel (0), true));
        meters[inputRightMeter].setValue (getMeterValue (services->getMeterLevel (1), true));
        meters[outputLeftMeter].setValue (getMeterValue (services->getMeterLevel (2), false));
        meters[outputRightMeter].setValue (getMeterValue (services->getMeterLevel (3), false));

        auto& tuner = services->getTuner();
        // isShowing() also asks the parents, so a visible tuner inside a hidden footer does not
        // count.
        const bool tunerShown = tunerView.isShowing() || tunerMiniView.isShowing();
        const float status = tuner.getParameterValue (Ferrox::GuitarTuner::statusParameter);
        if (status >= 0.5f && !tunerShown)
            tuner.setParameterValue (Ferrox::GuitarTuner::statusParameter, 0.0f);
        else if (status < 0.5f && tunerShown)
            tuner.setParameterValue (Ferrox::GuitarTuner::statusParameter, 1.0f);
    }

    inputLevelButton.setToggleState (inputLevelView.isShowing(), juce::dontSendNotification);
    viewButtons[tunerButton].setToggleState (tunerView.isShowing(), juce::dontSendNotification);
    viewButtons[midiSettingsButton].setToggleState (midiSettingsView.isShowing(), juce::dontSendNotification);

    if (tunerView.isShowing())
        tunerView.tick (false);
    // The full tuner hides the mini one without touching the saved flag, so the mini tuner returns
    // once the full one closes. The tuner status above was settled before this step, so it follows
    // a change made here at the next refresh.
    tunerMiniView.setVisible (
        !tunerView.isShowing() && application.getSessionMetadataValue (tunerMiniVisibilityKey).getBool());
    if (tunerMiniView.isShowing() && !tunerView.isShowing())
        tunerMiniView.tick (false);
    if (inputLevelView.isShowing())
        inputLevelView.tick (false);

    followMidiLearn();
}

void FooterComponent::showKnobValues()
{
    // A session without a numeric level shows the knob at 0.0. No notification goes out, otherwise
    // sliderValueChanged() would write the shown value back as if the user had turned the knob.
    const Variant& level = application.getSessionMetadataValue (inputLevelKey);
    inputKnob.setValue (level.isNumeric() ? static_cast<float> (level.asDouble()) : 0.0f, juce::dontSendNotification);
    outputKnob.setValue (getHostParameter (outputLevelParameter), juce::dontSendNotification);
    gateKnob.setValue (getHostParameter (gateThresholdParameter), juce::dontSendNotification);
}

// Compares the learning state with the prompt at each refresh: it opens the prompt while learning
// runs and ends it when learning is over. The window is made at the first need and reused
// afterwards.
void FooterComponent::followMidiLearn()
{
    auto* handler = application.getMidiLearnHandler();
    auto* manager = juce::ModalComponentManager::getInstance();
    if (handler != nullptr && handler->isLearning())
    {
        if (midiLearnWindow == nullptr)
        {
            midiLearnWindow = std::make_unique<MidiLearnAlertWindow>();
            midiLearnWindow->setAlwaysOnTop (true);
        }
        auto& window = *midiLearnWindow;
        // While the prompt is open, later refreshes stop here and do not enter the modal state a
        // second time.
        if (manager->getModalComponent (0) == &window || window.isVisible())
            return;
        if (auto* editor = findParentCorvexAudioApplicationEditor (this))
            window.centreAroundComponent (editor, window.getWidth(), window.getHeight());
        // The callback runs after the modal state ends, perhaps when the footer is already
        // deleted; a SafePointer then reads null.
        juce::Component::SafePointer<FooterComponent> footer (this);
        juce::Component::SafePointer<MidiSettingsComponent> settings (&midiSettingsView);
        // The last argument, false, tells JUCE not to delete the window on dismissal, since
        // midiLearnWindow owns it.
        window.enterModalState (true,
            juce::ModalCallbackFunction::create (
                [footer, settings] (int result)
                {
                    // Without the footer its destructor has already cancelled.
                    if (footer == nullptr)
                        return;
                    // 0 is also what the exitModalState() call at the end of this method passes
                    // once learning is over, and the tables are then refreshed.
                    if (result == 0 && settings != nullptr)
                        settings->refreshTables();
                    footer->application.cancelMidiLearn();
                    footer->midiLearnWindow->setVisible (false);
                }),
            false);
        return;
    }
    // Hiding the window is left to the callback, which runs after the exit.
    if (midiLearnWindow != nullptr && manager->getModalComponent (0) == midiLearnWindow.get())
        midiLearnWindow->exitModalState (0);
}

//==============================================================================
void FooterComponent::buttonClicked (juce::Button* button)
{
    for (int b = stompboxesButton; b <= effectsButton; ++b)
    {
        if (button != &viewButtons[b])
            continue;
        const int view = viewOfButton (b);
        auto* editor = findParentCorvexAudioApplicationEditor (this);
        // A click on a section not in view selects it; a click on the one in view switches the
        // section itself. For effects, view 3, that flips host parameter 4 between 0.0 and 1.0.
        if (editor != nullptr && editor->getActiveView() != view)
        {
            editor->setView (view);
            repaint();
        }
        else
        {
            setHostParameter (view + 1, getHostParameter (view + 1) >= 0.5f ? 0.0f : 1.0f);
        }
        return;
    }
    // The pop-up buttons just flip visibility; their lights follow at the next slowRefresh().
    if (button == &viewButtons[tunerButton])
        toggleTunerVisibility();
    else if (button == &viewButtons[midiSettingsButton])
        midiSettingsView.setVisible (!midiSettingsView.isVisible());
    else if (button == &inputLevelButton)
        inputLevelView.setVisible (!inputLevelView.isVisible());
}

void FooterComponent::sliderValueChanged (juce::Slider* slider)
{
    // The other two knobs are bound to host parameters in the constructor and need nothing here.
    if (slider == &inputKnob)
        application.setSessionMetadataValue (inputLevelKey, Variant (inputKnob.getValue()));
}
