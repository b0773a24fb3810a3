/*
 * Builds and runs the plug-in's main window: a header row of preset, undo, routing and tempo
 * controls above four switchable views, with a footer and the window's dialogs. The constructor
 * wires the controls and restores the stored view and scale, and layout places everything from one
 * design size. Control events change the application's metadata, its undo history or the preset
 * controller; slowRefresh copies the application's state back into the controls without notifying,
 * so the two directions don't feed each other. Window state that outlives the editor (active view,
 * scale, locked routing) lives in the session metadata. Callbacks that can arrive late check a
 * SafePointer before they touch the window.
 */
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include "core/Variant.h"
#include "dsp/utilities/TapTempo.h"
#include "models/common/ModelCatalogue.h"
#include "programs/CorvexMetadataKeys.h"
#include "programs/MidiBinding.h"
#include "programs/NumericText.h"
#include "programs/PluginProperties.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/GenericParameter.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexEditorServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Ferrox::String;
using Ferrox::Variant;

// Goes out with each code that notifyListeners broadcasts.
const char* const CorvexAudioApplicationEditor::messageSource = "CorvexAudioApplicationEditor";

namespace
{
using namespace CorvexMetadataKeys;

// Indexed by view number. setView stores the name at the index and viewOfName searches for it
// again, so both order and spelling matter: a renamed entry makes sessions stored under the old
// name open at the amplifier.
const char* const viewNames[] = { "Stomps", "Amp", "Cab", "Effects" };

// Scales are fractions of the base size. The limits here hold for a stored scale; the constrainer
// in the constructor sets the same half-to-full range for dragging.
constexpr double defaultScale = 0.75;
constexpr double minimumScale = 0.5;
constexpr double maximumScale = 1.0;
// The logo's design size is its pixel size divided by this: an image 350 pixels wide would give a
// logo 200 wide.
constexpr float logoDivisor = 1.75f;
constexpr int tooltipDelay = 700;
// Limits shared by a typed tempo and the tap estimator, so neither way of setting the tempo gets
// past the other's range.
constexpr double minimumBpm = 2.0;
constexpr double maximumBpm = 960.0;
constexpr double defaultBpm = 120.0;

#if defined(__x86_64__)
// Shown after the version number in the header.
constexpr const char* architecture = "x86_64";
#elif defined(__aarch64__)
constexpr const char* architecture = "arm64";
#else
constexpr const char* architecture = "x86";
#endif

/** The taps of every window of the process. */
Ferrox::TapTempo& tapTempoEstimator()
{
    // Made at the first tap and kept until the process ends, so a series of taps isn't lost when a
    // window closes, and taps in two windows count as one series.
    static Ferrox::TapTempo estimator (3, 3000, minimumBpm, maximumBpm);
    return estimator;
}

// Turns the stored view name back into its number. The match is exact; a value that is no string,
// or a name not in the table, gives the amplifier.
int viewOfName (const Variant& value)
{
    if (value.isString())
        for (int i = 0; i < 4; ++i)
            if (value.getStringPayload() == String (viewNames[i]))
                return i;
    return CorvexAudioApplicationEditor::amplifier;
}

// A value that is no string, null included, gives an empty text, so callers can pass metadata that
// was never set.
juce::String textOf (const Variant& value)
{
    return value.isString() ? value.getStringPayload().toJuceString() : juce::String();
}

/** A stored scale as the window opens at it: 0.5 to 1, the default for
    anything that is no number. */
double openingScale (const Variant& stored)
{
    // A stored 0.3 opens at 0.5, a stored 2 at 1, and a missing value at 0.75.
    if (!stored.isNumeric())
        return defaultScale;
    const double s = stored.asDouble();
    // Must come before the clamp: NaN compares false with both limits, so std::clamp would return
    // it unchanged and the window size would be computed from it. An infinite value takes the
    // default too, not the nearest limit.
    if (!std::isfinite (s))
        return defaultScale;
    return std::clamp (s, minimumScale, maximumScale);
}

juce::Font captionFont()
{
    return juce::Font (getMediumTypeface()).withHeight (12.0f);
}
} // namespace

// A negative lookup result becomes 0, so the return value can be used as an index, but a caller
// can't tell an unknown name from model 0.
int getModelFromName (const juce::String& name)
{
    return std::max (0, Corvex::Model::findByName (name));
}

//==============================================================================
void HeaderIconButton::paint (juce::Graphics& g)
{
    // An enabled button is painted directly and needs no layer.
    if (isEnabled())
    {
        IconButton::paint (g);
        return;
    }
    // The whole button is painted into one layer that is then blended once. Fading the background
    // and the icon separately would let the background show through the icon.
    g.beginTransparencyLayer (disabledOpacity);
    IconButton::paint (g);
    g.endTransparencyLayer();
}

// With an icon, this draws only the background, in the "on" colour while the button is toggled on;
// without one, the base class paints the button as usual.
void HeaderIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (getIcon().isNull())
    {
        IconButton::paintButton (g, highlighted, down);
        return;
    }
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId), highlighted, down);
}

//==============================================================================
CorvexAudioApplicationEditor::CorvexAudioApplicationEditor (Ferrox::juce_ext::AudioApplication& app)
    : CorvexAudioApplicationEditor (app, Environment())
{
}

// Members are initialised in their declaration order, whatever the order of this list. environment
// has to come before standalone, which reads the member because the argument has been moved from,
// and before presetController, which takes the prompter and the banks folder from it. The wrapper
// type decides standalone only when the environment doesn't.
CorvexAudioApplicationEditor::CorvexAudioApplicationEditor (
    Ferrox::juce_ext::AudioApplication& app, Environment environmentToUse)
    : Ferrox::juce_ext::AudioApplicationEditor (app, String (""))
    , application (app)
    , environment (std::move (environmentToUse))
    , standalone (environment.standalone.value_or (app.wrapperType == juce::AudioProcessor::wrapperType_Standalone))
    , presetSelector ({})
    , previousPresetButton (getCommonsImage ("IconPrev.png"), 0.75f, {})
    , nextPresetButton (getCommonsImage ("IconNext.png"), 0.75f, {})
    , resizeButton (getCommonsImage ("IconResize.png"), 0.75f, {})
    , undoButton (getCommonsImage ("IconUndo.png"), 0.75f, {})
    , redoButton (getCommonsImage ("IconRedo.png"), 0.75f, {})
    , tapTempoButton ({})
    , routingLockButton (getCommonsImage ("ButtonLock.png"), 0.75f, false, {})
    , newVersionButton (getCommonsImage ("IconRefreshYellow.png"), 1.0f, {})
    , routingSelector ({})
    , tooltipWindow (this, tooltipDelay)
    , stompboxesView (app, "StompboxesView")
    , amplifierView (app, "AmpView")
    , cabinetView (CorvexCabinetView::create (app, "CabinetView"))
    , effectsView (app, "EffectsView")
    , footer (app, "Footer")
    , updatedVersionView (app, "UpdatedVersionAvailableView")
    , resizeCorner (this, &sizeConstrainer)
    , presetController (app, getPrompter(),
          PresetController::Hooks {
              [this] (int code) { notifyListeners (code); }, [this] { updatePresetSelector (true); } },
          environment.banksFolder)
{
    // Hooks the environment left empty get their defaults here, so tapTempo and openUserManual can
    // call them without a check.
    if (!environment.tapClock)
        environment.tapClock = [] { return Ferrox::TapTempo::steadyClockMilliseconds(); };
    if (!environment.openDocument)
        environment.openDocument = [this] (const juce::File& file, std::function<void (bool)> outcome)
        { desktopViewer.open (file, std::move (outcome)); };

    footer.setAlwaysOnTop (true);

    // A host that closed the last window under a held button kept its
    // release from this process, whose record of the buttons still holds
    // it; the system's state puts the record right, so that the pointer's
    // first event in this window ends that press and its first click lands.
    juce::ModifierKeys::getCurrentModifiersRealtime();

    const juce::Image logo = getCommonsImage ("Logo.png");
    logoImage.setImage (logo);
    logoImage.setSize (static_cast<int> (static_cast<float> (logo.getWidth()) / logoDivisor),
        static_cast<int> (static_cast<float> (logo.getHeight()) / logoDivisor));
    // Clicks on the logo go through to whatever lies beneath it.
    logoImage.setInterceptsMouseClicks (false, false);

    // The two views that can be wider than the window each sit in a viewport. The viewport doesn't
    // own its view (the false below): both are members, and the destructor parts them.
    const std::pair<juce::Viewport*, ModuleColumnsComponent*> viewports[]
        = { { &stompboxesViewport, &stompboxesView }, { &effectsViewport, &effectsView } };
    for (auto [viewport, view] : viewports)
    {
        viewport->setSize (baseWidth, baseHeight);
        viewport->setViewedComponent (view, false);
        // Horizontal scrolling only: no vertical bar, and no vertical scrolling without one
        // either.
        viewport->setScrollBarsShown (false, true, false, true);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        viewport->setScrollBarThickness (8);
        // The second argument puts the horizontal bar at the top edge instead of the bottom.
        viewport->setScrollBarPosition (true, false);
        view->setViewport (viewport);
    }

    juce::Component::addAndMakeVisible (stompboxesViewport);
    juce::Component::addAndMakeVisible (amplifierView);
    juce::Component::addAndMakeVisible (*cabinetView);
    juce::Component::addAndMakeVisible (effectsViewport);
    juce::Component::addAndMakeVisible (resizeButton);

    // The ids are used elsewhere: prepareRoutingSelector disables 2 and 3, and slowRefresh forces
    // 1 on a single output. The texts are what comboBoxChanged stores as the routing, and they are
    // matched against the stored value, so a changed text no longer finds the routing of existing
    // presets.
    routingSelector.addItem ("Mono", 1);
    routingSelector.addItem ("Mono/Stereo", 2);
    routingSelector.addItem ("Stereo", 3);

    // The lists are brought up to date on a click, not continuously: the routing items depend on
    // the current number of outputs, the preset menu on the banks, the clipboard and the account.
    routingSelector.clickCallback = [this] { prepareRoutingSelector(); };
    presetSelector.clickCallback = [this] { updatePresetSelector (false); };

    addAndMakeVisible (presetSelector);
    addAndMakeVisible (nextPresetButton);
    addAndMakeVisible (previousPresetButton);
    addAndMakeVisible (userManualButton);
    addAndMakeVisible (routingLockButton);
    addAndMakeVisible (routingSelector);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);

    juce::Component::addAndMakeVisible (presetsLabel);
    juce::Component::addAndMakeVisible (routingLabel);
    juce::Component::addAndMakeVisible (versionLabel);
    // Added hidden. The tempo controls are shown further down when they apply, the new-version
    // button by slowRefresh, and its pop-up by a click on that button.
    juce::Component::addChildComponent (tempoLabel);
    juce::Component::addChildComponent (tempoValueLabel);
    juce::Component::addChildComponent (tapTempoButton);
    juce::Component::addChildComponent (newVersionButton);
    juce::Component::addAndMakeVisible (footer);
    // This button goes in through the plain JUCE call, which registers no listener, so
    // buttonClicked hears of its clicks only through this line.
    newVersionButton.addListener (this);
    juce::Component::addChildComponent (updatedVersionView);
    tooltipWindow.setOpaque (false);
    juce::Component::addAndMakeVisible (tooltipWindow);
    juce::Component::addAndMakeVisible (resizeCorner);
    juce::Component::addAndMakeVisible (logoImage);

    // Comes after the children are added, since it also selects the visible view and fills the
    // preset text.
    setUpHeader();
    // Undo and redo keys reach the window from any control that leaves them.
    setWantsKeyboardFocus (true);

    // Without its data the window would be blank: it says why.
    const juce::String missingResources = getMissingResourcesMessage();
    // The label is always a child, so layout can place it unconditionally; it is visible only when
    // there is a message.
    missingResourcesLabel.setText (missingResources, juce::dontSendNotification);
    missingResourcesLabel.setJustificationType (juce::Justification::centred);
    missingResourcesLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    missingResourcesLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xe0202020));
    missingResourcesLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff787878));
    missingResourcesLabel.setBorderSize (juce::BorderSize<int> (16));
    missingResourcesLabel.setAlwaysOnTop (true);
    juce::Component::addChildComponent (missingResourcesLabel);
    missingResourcesLabel.setVisible (missingResources.isNotEmpty());

    // The tempo can be set here only in the standalone program with a play head; elsewhere the
    // three controls stay hidden.
    if (standalone && application.getPlayHead() != nullptr)
    {
        tempoLabel.setVisible (true);
        tempoValueLabel.setVisible (true);
        tapTempoButton.setVisible (true);
    }

    setBaseSize (baseWidth, baseHeight);
    // Half to full base size, at a fixed ratio. getScale reads the height alone and relies on that
    // ratio.
    sizeConstrainer.setSizeLimits (baseWidth / 2, baseHeight / 2, baseWidth, baseHeight);
    sizeConstrainer.setFixedAspectRatio (static_cast<double> (baseWidth) / static_cast<double> (baseHeight));

    // The size is set last, when the children, the base size and the limits are in place, because
    // JUCE calls resized from setSize. The products are cut to whole pixels, so the scale read
    // back can be slightly below the stored one.
    const double scale = openingScale (application.getSessionMetadataValue (scalingFactorKey));
    setSize (static_cast<int> (baseWidth * scale), static_cast<int> (baseHeight * scale));
}

CorvexAudioApplicationEditor::~CorvexAudioApplicationEditor()
{
    // A press the window cuts short gets no release: no gesture stays open.
    application.endHostGestures();
    // Sent while the dialogs and views still exist.
    notifyListeners (editorClosing);
    // The dialogs go first, then the views before the viewports that show them.
    accountWindow.reset();
    alertWindow.reset();
    // The viewports hold pointers to views they don't own; clearing them first means neither is
    // left with a view that has been destroyed.
    stompboxesViewport.setViewedComponent (nullptr, false);
    effectsViewport.setViewedComponent (nullptr, false);
}

void CorvexAudioApplicationEditor::addHostButton (juce::Component& button)
{
    // Below the new-version pop-up, whose dimmer goes just behind it; the
    // footer with its pop-ups is always on top.
    button.setAlwaysOnTop (false);
    // A child inserted at the pop-up's index pushes the pop-up one place forward, so the button
    // ends directly behind it: with the pop-up at 20, the button takes 20 and the pop-up becomes
    // 21. The always-on-top flag is cleared first because JUCE keeps such children in front of the
    // others, whatever index is asked for.
    juce::Component::addAndMakeVisible (button, getIndexOfChildComponent (&updatedVersionView));
}

void CorvexAudioApplicationEditor::setUpHeader()
{
    // A double click starts editing, a single click doesn't, and losing the focus discards what
    // was typed, so tempoEdited sees only a confirmed entry.
    tempoValueLabel.setEditable (false, true, true);
    // The value borrows the combo box colours, so that it looks like the selectors in the same
    // row.
    tempoValueLabel.setColour (juce::Label::outlineColourId, findColour (juce::ComboBox::outlineColourId, false));
    tempoValueLabel.setColour (juce::Label::backgroundColourId, findColour (juce::ComboBox::backgroundColourId, false));
    tempoValueLabel.setJustificationType (juce::Justification::centred);

    undoButton.setButtonText ("Undo");
    redoButton.setButtonText ("Redo");
    tapTempoButton.setButtonText ("TAP");
    userManualButton.setButtonText ("?");

    const std::pair<juce::Label*, const char*> captions[]
        = { { &presetsLabel, "PRESETS" }, { &tempoLabel, "TEMPO (BPM)" }, { &routingLabel, "ROUTING" } };
    for (auto [label, text] : captions)
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (captionFont());
        label->setJustificationType (juce::Justification::centred);
    }
    versionLabel.setFont (captionFont());
    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setText ("v" + application.getDescriptor().getVersionText (false).toJuceString() + " " + architecture,
        juce::dontSendNotification);

    // setView also writes the name back to the session, so a missing or unknown stored name is
    // replaced by that of the view shown.
    setView (viewOfName (application.getSessionMetadataValue (activeViewKey)));

    // These three controls use their own callbacks; the other header buttons arrive in
    // buttonClicked.
    resizeButton.onClick = [this] { stepScale(); };
    // Only user edits get here: the code that updates this label sets its text without
    // notification.
    tempoValueLabel.onTextChange = [this] { tempoEdited(); };
    tapTempoButton.onClick = [this] { tapTempo(); };

    const auto& globalOnly = MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker();
    tapTempoButton.setMenuItemStatusChecker (&globalOnly);
    nextPresetButton.setMenuItemStatusChecker (&globalOnly);
    previousPresetButton.setMenuItemStatusChecker (&globalOnly);
    presetSelector.setMenuItemStatusChecker (&globalOnly);

    // A learn target that carries nothing but its id; its other fields keep their defaults.
    const auto target = [] (std::int32_t id)
    {
        MidiLearnTarget t;
        t.targetId = id;
        return t;
    };
    tapTempoButton.configureMidiLearn (&application, target (Ferrox::MidiBinding::tapTempo), nullptr);
    nextPresetButton.configureMidiLearn (&application, target (Ferrox::MidiBinding::presetNext), nullptr);
    previousPresetButton.configureMidiLearn (&application, target (Ferrox::MidiBinding::presetPrevious), nullptr);
    // Adds the names of the bank and preset that are current when the request is made. Without a
    // current bank the object stays empty; a bank without a current preset gives an empty preset
    // name. The selector is handed a pointer to this hook, which is why it is a member and not a
    // local.
    presetLearnRequestHook = [this] (MidiLearnRequest& request)
    {
        // The index is checked first: getCurrentBank is called only when there is a current bank.
        auto& banks = application.getProgramBankAggregator();
        Variant data (Variant::Type::Object);
        if (banks.getCurrentBankIndex() >= 0)
        {
            auto& bank = banks.getCurrentBank();
            data.getObjectPayload().add (Ferrox::NamedVariant (String ("Bank"), Variant (bank.getName())));
            data.getObjectPayload().add (Ferrox::NamedVariant (String ("Preset"),
                Variant (bank.getCurrentProgramIndex() >= 0 ? bank.getCurrentProgram().getName() : String())));
        }
        request.data = data;
    };
    presetSelector.configureMidiLearn (
        &application, target (Ferrox::MidiBinding::presetUserSelected), &presetLearnRequestHook);

    updatePresetSelector (true);

    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");
    undoButton.setTitle ("Undo");
    redoButton.setTitle ("Redo");
    resizeButton.setTooltip ("Resize Graphic User Interface");
    previousPresetButton.setTooltip ("Previous Preset");
    nextPresetButton.setTooltip ("Next Preset");
    routingLockButton.setTooltip ("Lock Audio Routing on Preset change");
    userManualButton.setTooltip ("User Manual");

    // Titles are what assistive technology reads out; the icon buttons have no text it could use
    // instead.
    resizeButton.setTitle ("Resize Graphic User Interface");
    previousPresetButton.setTitle ("Previous Preset");
    nextPresetButton.setTitle ("Next Preset");
    routingLockButton.setTitle ("Lock Audio Routing on Preset change");
    userManualButton.setTitle ("User Manual");
    tapTempoButton.setTitle ("Tap Global Tempo");
    tempoValueLabel.setTitle ("Global Tempo BPM (double click to edit)");
    newVersionButton.setTitle ("New version available");
    newVersionButton.setTooltip ("New version available!\nClick to download it");

    // The captions are only decoration for the controls below them, so screen readers skip them.
    presetsLabel.setAccessible (false);
    tempoLabel.setAccessible (false);
    routingLabel.setAccessible (false);
}

//==============================================================================
// Views, scale and layout.

juce::Component& CorvexAudioApplicationEditor::getView (int view)
{
    // A number that matches no case gives the amplifier view, so there is a component to return
    // for any input. For the stomps and effects this is the view itself, not the viewport around
    // it.
    switch (view)
    {
    case stompboxes:
        return stompboxesView;
    case cabinet:
        return *cabinetView;
    case effects:
        return effectsView;
    default:
        return amplifierView;
    }
}

// Shows one view and hides the others. A number that matches no view hides them all.
void CorvexAudioApplicationEditor::setView (int view)
{
    activeView = view;
    stompboxesViewport.setVisible (view == stompboxes);
    amplifierView.setVisible (view == amplifier);
    cabinetView->setVisible (view == cabinet);
    effectsViewport.setVisible (view == effects);
    // Guards the index into viewNames; a number outside the table leaves the stored name as it
    // was.
    if (view >= 0 && view < 4)
        application.setSessionMetadataValue (activeViewKey, Variant (String (viewNames[view])));
}

void CorvexAudioApplicationEditor::toggleTunerVisibility()
{
    footer.toggleTunerVisibility();
}

PresetPrompter& CorvexAudioApplicationEditor::getPrompter()
{
    // The window is its own prompter unless the environment brings one. The constructor calls this
    // while presetController is still being initialised, so it may use nothing but environment,
    // which has to exist by then.
    return environment.prompter != nullptr ? *environment.prompter : *this;
}

double CorvexAudioApplicationEditor::getScale() const
{
    // Derived from the actual height, so it also follows a drag of the corner.
    return static_cast<double> (getHeight()) / static_cast<double> (baseHeight);
}

void CorvexAudioApplicationEditor::stepScale()
{
    // Steps 0.5, 0.75, 1 and round again; a dragged size goes to the next step up, 0.6 to 0.75 and
    // 0.8 to 1. The thresholds sit a little below the steps because sizes are cut to whole pixels:
    // a height of 1001 at 0.75 would become 750, read back as 0.7493, and still has to count as
    // 0.75 for the next step to be 1.
    const double s = getScale();
    const double next = s < 0.74 ? 0.75 : (s < 0.99 ? 1.0 : 0.5);
    setSize (static_cast<int> (baseWidth * next), static_cast<int> (baseHeight * next));
}

void CorvexAudioApplicationEditor::layout()
{
    // Places everything in coordinates of the unscaled design and leaves the scaling to the
    // helper; without a helper nothing is placed.
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;

    // The logo scales with the window too: unscaled, it would cover the
    // resize button of a smaller window.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &stompboxesViewport, &stompboxesView,
             &amplifierView, cabinetView.get(), &effectsViewport, &effectsView, &footer, &logoImage })
        helper->setScaledBounds (*c, 0, 0);

    // Header positions are counted from sixths of the design width, so the groups keep their
    // relation to each other if the base width changes.
    constexpr int W = baseWidth;
    constexpr int H = baseHeight;
    constexpr int c = W / 6;
    struct Placement
    {
        // x and y are the centre of the component, not its corner; width and height are used only
        // at the first layout.
        juce::Component* component;
        int width, height, x, y;
    };
    // To move a control, count from its centre: the preset selector at c + 24, 348 wide, spans c -
    // 150 to c + 198. The previous button ends at c - 156 and the next one starts at c + 204,
    // leaving 6 on each side. A change of the selector's width has to move both buttons.
    const Placement header[] = {
        { &resizeButton, 36, 36, 36, 54 },
        { &previousPresetButton, 36, 36, c - 174, 54 },
        { &presetsLabel, 300, 28, c + 24, 18 },
        { &presetSelector, 348, 36, c + 24, 54 },
        { &nextPresetButton, 36, 36, c + 222, 54 },
        // Undo and redo in the row, apart from the preset stepping.
        { &undoButton, 36, 36, c + 280, 54 },
        { &redoButton, 36, 36, c + 324, 54 },
        { &tempoValueLabel, 64, 36, 4 * c - 4, 54 },
        { &tempoLabel, 176, 28, 4 * c + 20, 18 },
        { &tapTempoButton, 44, 36, 4 * c + 54, 54 },
        { &routingLabel, 220, 28, 5 * c - 24, 18 },
        { &routingSelector, 220, 36, 5 * c - 24, 54 },
        { &routingLockButton, 36, 36, W - 160, 54 },
        { &newVersionButton, 36, 36, W - 116, 54 },
        { &versionLabel, 164, 20, W - 94, 20 },
        { &userManualButton, 36, 36, W - 36, 54 },
    };
    // Each control gets its design size the first time; the helper keeps it.
    const bool first = presetSelector.getWidth() == 0;
    // Whether this is the first layout is settled before the loop, because the loop itself gives
    // the preset selector the width the test looks at. Nothing else may size that selector
    // earlier, or the design sizes would never be applied.
    for (const auto& p : header)
    {
        if (first)
            p.component->setSize (p.width, p.height);
        helper->setScaledCentredPosition (*p.component, p.x, p.y);
    }
    helper->setScaledCentredPosition (updatedVersionView, W / 2, H / 2);
    if (first)
        missingResourcesLabel.setSize (960, 360);
    helper->setScaledCentredPosition (missingResourcesLabel, W / 2, H / 2);
    helper->setScaledFontHeight (missingResourcesLabel, 22.0f);

    for (auto* label : { &presetsLabel, &tempoLabel, &routingLabel })
    {
        // Lets a caption be squeezed to half its width before it is cut short.
        label->setMinimumHorizontalScale (0.5f);
        helper->setScaledFontHeight (*label, 16.0f);
    }
    helper->setScaledFontHeight (tempoValueLabel, 16.0f);
    helper->setScaledFontHeight (versionLabel, 14.0f);
    newVersionButton.setIconScale (0.75f);

    // The grip is placed by the window's real size and stays 16 pixels at any scale.
    resizeCorner.setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
}

void CorvexAudioApplicationEditor::paint (juce::Graphics& g)
{
    // Stretched to the full bounds, so no edge stays bare when a size is rounded.
    g.drawImage (
        getCommonsImage ("Background.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

//==============================================================================
// Refresh.

void CorvexAudioApplicationEditor::slowRefresh()
{
    // Copies the application's state into the controls. Control updates here are made without
    // notification; otherwise each refresh would come back as if the user had made the change.
    showUserNotices();

    auto& history = application.getUndoRedoHandler();
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());

    // The lock has no flag of its own: the session value is null when unlocked, and otherwise it
    // is the routing that was locked.
    const Variant& lockedRouting = application.getSessionMetadataValue (routingLockedKey);
    const bool locked = !lockedRouting.isNull();
    routingSelector.setEnabled (!locked);
    // A choice whose notification is still on its way must not be overwritten: comboBoxChanged
    // reads the selector's text when it arrives and would store the old routing instead of the
    // chosen one.
    if (!routingSelector.isChangeNotificationPending())
        routingSelector.setText (locked ? textOf (lockedRouting) : textOf (application.getMetadataValue (routingKey)),
            juce::dontSendNotification);
    // A single output shows Mono whatever the preset says. Only the display changes; the stored
    // routing stays for a layout with more outputs.
    if (application.getTotalNumOutputChannels() <= 1 && routingSelector.getSelectedId() != 1)
        routingSelector.setSelectedId (1, juce::dontSendNotification);

    // Stepping needs a current bank with at least two presets. The index test comes first, so that
    // no bank is asked for when there is none.
    auto& banks = application.getProgramBankAggregator();
    const bool canStep = banks.getCurrentBankIndex() >= 0 && banks.getCurrentBank().getNumPrograms() >= 2;
    nextPresetButton.setEnabled (canStep);
    previousPresetButton.setEnabled (canStep);

    routingLockButton.setToggleState (locked, juce::dontSendNotification);

    // Hidden views are ticked as well as the visible one.
    stompboxesView.tick (false);
    amplifierView.tick (false);
    cabinetView->tick (false);
    effectsView.tick (false);
    footer.tick (false);

    // Keeps the stored scale in step with the window, however it was resized. It writes only on a
    // difference, so an unchanged window doesn't set session metadata at each refresh.
    const Variant& stored = application.getSessionMetadataValue (scalingFactorKey);
    const double scale = getScale();
    if (!stored.isNumeric() || stored.asDouble() != scale)
        application.setSessionMetadataValue (scalingFactorKey, Variant (scale));

    if (standalone)
        if (auto* playHead = application.getPlayHead())
        {
            // Shown when the play head gives no position, or a position without a tempo.
            double tempo = defaultBpm;
            if (const auto position = playHead->getPosition())
                if (const auto bpm = position->getBpm())
                    tempo = *bpm;
            // The text is set only when the tempo changes: setText closes a label's open editor,
            // so setting it at each refresh would end the user's typing. The comparison uses the
            // full value, while the label shows one decimal.
            if (tempo != shownTempo)
            {
                tempoValueLabel.setText (juce::String (tempo, 1), juce::dontSendNotification);
                shownTempo = tempo;
            }
        }

    newVersionButton.setVisible (!CorvexVersionChecker::getInstance().isUpToDate());
}

//==============================================================================
// Header functions.

void CorvexAudioApplicationEditor::prepareRoutingSelector()
{
    // Only Mono can be chosen with a single output.
    const bool manyOutputs = application.getTotalNumOutputChannels() > 1;
    routingSelector.setItemEnabled (2, manyOutputs);
    routingSelector.setItemEnabled (3, manyOutputs);
    if (application.getTotalNumOutputChannels() == 1)
    {
        routingSelector.setSelectedItemIndex (0, juce::dontSendNotification);
        return;
    }
    // Selects the item whose text equals the preset's routing. If that changes the selection,
    // comboBoxChanged follows later and stores the same text again; a routing that matches no item
    // leaves the selection alone.
    const juce::String routing = textOf (application.getMetadataValue (routingKey));
    for (int i = 0; i < routingSelector.getNumItems(); ++i)
        if (routingSelector.getItemText (i) == routing)
        {
            routingSelector.setSelectedItemIndex (i, juce::sendNotificationAsync);
            return;
        }
}

void CorvexAudioApplicationEditor::tempoEdited()
{
    const juce::String text = tempoValueLabel.getText();
    // A numeric entry is brought into range before it is stored: 1 becomes 2, and 5000 becomes
    // 960. Any other text falls through to the default tempo.
    if (Ferrox::isNumericText (text.toStdString()))
    {
        const double value = std::clamp (Ferrox::parseNumericText (text.toRawUTF8()), minimumBpm, maximumBpm);
        application.setMetadataValue (presetBpmKey, Variant (value));
        return;
    }
    application.setMetadataValue (presetBpmKey, Variant (defaultBpm));
    // The label has to be set here, since slowRefresh may not do it: with the tempo already at
    // 120, typing "abc" changes nothing that it compares, and the typed text would stay.
    tempoValueLabel.setText ("120.0", juce::dontSendNotification);
}

void CorvexAudioApplicationEditor::tapTempo()
{
    auto& estimator = tapTempoEstimator();
    // The tempo changes only on taps for which the estimator reports true; other taps are still
    // passed to it. The times are in milliseconds, from the clock the environment supplies.
    if (estimator.tapAt (environment.tapClock()))
        application.setMetadataValue (presetBpmKey, Variant (estimator.getBpm()));
}

void CorvexAudioApplicationEditor::toggleRoutingLock()
{
    // The toggle state is read as the state after the click. Locking copies the current routing
    // into the session; unlocking puts it back into the metadata. Locked at "Stereo", followed by
    // a preset that has "Mono", unlocking leaves "Stereo".
    if (routingLockButton.getToggleState())
    {
        application.setSessionMetadataValue (routingLockedKey, application.getMetadataValue (routingKey));
        return;
    }
    // A copy, not a reference: the next line clears the stored value before the last one uses it.
    const Variant frozen = application.getSessionMetadataValue (routingLockedKey);
    application.setSessionMetadataValue (routingLockedKey, Variant());
    application.setMetadataValue (routingKey, frozen);
}

void CorvexAudioApplicationEditor::openUserManual()
{
    // The user's copy in the documents folder, else the one installed with the data.
    auto manual = PluginProperties::getInstance().getUserManualFile().toJuceFile();
    // The installed path is passed on even if there is no file there either; the failed opening
    // then leads to a message that names it.
    if (!manual.existsAsFile())
        manual = PluginProperties::getInstance().getInstalledUserManualFile().toJuceFile();
    // The outcome may arrive after the window has closed.
    juce::Component::SafePointer<CorvexAudioApplicationEditor> window (this);
    environment.openDocument (manual,
        [window, manual] (bool opened)
        {
            if (!opened && window != nullptr)
                window->tellManualNotOpened (manual);
        });
}

void CorvexAudioApplicationEditor::tellManualNotOpened (const juce::File& manual)
{
    const juce::String path = "\"" + manual.getFullPathName() + "\"";
    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::WarningIcon;
    prompt.title = "Error";
    // Tells a file that is there but couldn't be opened from one that is missing, as the advice
    // differs.
    prompt.message = manual.existsAsFile()
        ? "No program could open the manual: install a PDF viewer, or open it from " + path
        : "Manual not found, please reinstall the plug-in: it was looked for in " + path;
    prompt.firstButton = "OK";
    getPrompter().tell (prompt, {});
}

void CorvexAudioApplicationEditor::showUserNotices()
{
    auto& notices = application.getUserNotices();
    // While a notice box is open, new notices stay queued; a slowRefresh after it is dismissed
    // shows them together.
    if (showingUserNotices || !notices.hasPending())
        return;
    juce::String text;
    // Joins the pending messages with a blank line between them, so that several share one box.
    for (const auto& message : notices.take())
        text << (text.isEmpty() ? "" : "\n\n") << message.toJuceString();
    if (text.isEmpty())
        return;

    Prompt prompt;
    prompt.icon = juce::MessageBoxIconType::WarningIcon;
    prompt.title = "Error";
    prompt.message = text;
    prompt.firstButton = "OK";
    // Set before the box is asked for: a prompter that answers at once would otherwise have its
    // reset overwritten, and no further notice would be shown. Only the dismissal callback clears
    // the flag.
    showingUserNotices = true;
    juce::Component::SafePointer<CorvexAudioApplicationEditor> window (this);
    getPrompter().tell (prompt,
        [window]
        {
            if (window != nullptr)
                window->showingUserNotices = false;
        });
}

void CorvexAudioApplicationEditor::openAccountWindow()
{
    // Without editor services there is no account window to open.
    auto* services = getEditorServices (application);
    if (services == nullptr)
        return;
    // One window, made on first use and shown again over the editor.
    if (accountWindow == nullptr)
    {
        accountWindow = services->createAccountWindow();
        if (accountWindow == nullptr)
            return;
        accountWindow->setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
    }
    // Centred only while hidden, so a window that is already open stays where the user moved it.
    if (auto* window = dynamic_cast<juce::TopLevelWindow*> (accountWindow.get());
        window != nullptr && !window->isVisible())
        window->centreAroundComponent (this, window->getWidth(), window->getHeight());
    accountWindow->setVisible (true);
    accountWindow->toFront (true);
}

void CorvexAudioApplicationEditor::notifyListeners (int type)
{
    // Carries the window's own codes, such as editorClosing, as well as those the preset
    // controller sends through its hook.
    broadcastMessage (type, messageSource, nullptr);
}

//==============================================================================
// Events and the preset menu.

void CorvexAudioApplicationEditor::buttonClicked (juce::Button* button)
{
    // Only for buttons this window listens to; resize and tap have callbacks of their own.
    if (button == &userManualButton)
        openUserManual();
    else if (button == &routingLockButton)
        toggleRoutingLock();
    else if (button == &newVersionButton)
        updatedVersionView.setVisible (!updatedVersionView.isVisible());
    else if (button == &previousPresetButton)
        presetController.stepPreset (-1);
    else if (button == &nextPresetButton)
        presetController.stepPreset (+1);
    else if (button == &undoButton)
        undoOrRedo (true);
    else if (button == &redoButton)
        undoOrRedo (false);
}

bool CorvexAudioApplicationEditor::keyPressed (const juce::KeyPress& key)
{
    // The command modifier is Cmd on macOS and Ctrl elsewhere. Combinations with Alt are left to
    // others.
    const auto modifiers = key.getModifiers();
    if (!modifiers.isCommandDown() || modifiers.isAltDown())
        return false;
    // Key codes of letters can come in either case, so they are compared in lower case.
    const auto code = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (code == 'z')
    {
        // The key counts as handled even when there is nothing to undo, so it doesn't travel on to
        // another handler.
        undoOrRedo (!modifiers.isShiftDown());
        return true;
    }
    if (code == 'y' && !modifiers.isShiftDown())
    {
        undoOrRedo (false);
        return true;
    }
    return false;
}

void CorvexAudioApplicationEditor::undoOrRedo (bool undo)
{
    auto& history = application.getUndoRedoHandler();
    // When the history had nothing to apply, the views are left as they are.
    if (!(undo ? history.undo() : history.redo()))
        return;
    // Module slots reload themselves; the rest of the views follow now.
    refreshModuleViews();
    // Updates the enabled state of the undo and redo buttons at once instead of at the next
    // refresh.
    slowRefresh();
}

void CorvexAudioApplicationEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox == &presetSelector)
    {
        // After a menu command the selector holds the command's text, not a preset. Setting the
        // text again brings back the current preset's name, also when the command was cancelled or
        // did nothing.
        handlePresetMenuChoice (presetSelector.getSelectedId());
        updatePresetSelector (true);
    }
    else if (comboBox == &routingSelector)
    {
        // The item's text is the stored value, not its id.
        application.setMetadataValue (routingKey, Variant (String (routingSelector.getText())));
    }
}

void CorvexAudioApplicationEditor::updatePresetSelector (bool textOnly)
{
    // A pending choice still has to be read from the selector: clearing or renaming it now would
    // lose the chosen id.
    if (presetSelector.isChangeNotificationPending())
        return;
    auto* preset = application.getCurrentProgramIfAny();
    // The short form replaces only the name shown; the menu is rebuilt when the selector is
    // clicked.
    if (textOnly)
    {
        presetSelector.setText (
            preset != nullptr ? preset->getName().toJuceString() : juce::String(), juce::dontSendNotification);
        return;
    }

    presetSelector.clear (juce::dontSendNotification);
    auto& banks = application.getProgramBankAggregator();
    juce::Component::SafePointer<CorvexAudioApplicationEditor> safeThis (this);
    // Hands the current preset's id on directly: a combo box announces no change when the selected
    // item is picked again, so comboBoxChanged wouldn't run for it. The id is looked up when the
    // callback runs, not when the menu is built.
    presetMenu.build (*presetSelector.getRootMenu(), banks, presetController.getClipboard().get() != nullptr,
        [safeThis, this]
        {
            if (safeThis != nullptr)
                handlePresetMenuChoice (presetMenu.getCurrentPresetId());
        });
    if (auto* services = getEditorServices (application))
        presetMenu.addAccountItem (*presetSelector.getRootMenu(), services->getSignedInAccount());
    // Marks the current preset in the rebuilt menu, without notification, so that it isn't loaded
    // again.
    presetSelector.setSelectedId (presetMenu.getCurrentPresetId(), juce::dontSendNotification);
}

void CorvexAudioApplicationEditor::handlePresetMenuChoice (int itemId)
{
    // Ids have a meaning only in the menu built last. One it doesn't know, such as 0 for no
    // selection, does nothing.
    const auto* entry = presetMenu.find (itemId);
    if (entry == nullptr)
        return;
    using Command = PresetMenu::Command;
    // Preset and bank commands go to the controller, which asks its questions through the
    // prompter; only the account window is opened here. The bank and preset names come from the
    // menu entry, not from the selector's text.
    switch (entry->command)
    {
    case Command::loadPreset:
        presetController.loadPreset (entry->bankName, entry->presetName);
        break;
    case Command::newPreset:
        presetController.addPreset();
        break;
    case Command::revert:
        presetController.revertPreset();
        break;
    case Command::renamePreset:
        presetController.renamePreset();
        break;
    case Command::savePreset:
        presetController.savePreset();
        break;
    case Command::deletePreset:
        presetController.removePreset();
        break;
    case Command::copyPreset:
        presetController.copyPreset();
        break;
    case Command::pastePreset:
        presetController.pastePreset();
        break;
    case Command::newBank:
        presetController.addBank();
        break;
    case Command::renameBank:
        presetController.renameBank();
        break;
    case Command::deleteBank:
        presetController.removeBank();
        break;
    case Command::saveIntoBank:
        presetController.savePresetIntoBank (entry->bankName);
        break;
    case Command::openAccount:
        openAccountWindow();
        break;
    }
}

void CorvexAudioApplicationEditor::refreshModuleViews()
{
    // The cabinet view has a different interface from the three module views, hence its own call.
    // The preset name follows too, as undo or redo may have changed it.
    stompboxesView.refreshModuleEditors();
    amplifierView.refreshModuleEditors();
    cabinetView->updateFromProcessor();
    effectsView.refreshModuleEditors();
    footer.repaint();
    updatePresetSelector (true);
}

//==============================================================================
// The window's dialogs: alert windows inside the window.

void CorvexAudioApplicationEditor::openDialog (
    const Prompt& prompt, std::function<void (int, const juce::String&)> answer)
{
    // Deletes an earlier dialog before the new one is made; the next statement alone would create
    // the new window while the old one still existed.
    alertWindow.reset();
    alertWindow.reset (AlertManager::createAlertWindow (
        prompt.icon, prompt.title, prompt.message, this, &CorvexDarkLookAndFeel::getInstance()));
    if (alertWindow == nullptr)
        return;
    if (prompt.hasTextEditor())
        alertWindow->addTextEditor (prompt.textEditorName, prompt.initialText, {}, false);
    // The results passed to the answer: 1 for the first button or Return, 0 for the second or
    // Escape.
    alertWindow->addButton (prompt.firstButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
    alertWindow->addButton (prompt.secondButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    alertWindow->centreAroundComponent (this, alertWindow->getWidth(), alertWindow->getHeight());

    juce::Component::SafePointer<CorvexAudioApplicationEditor> safeThis (this);
    // The callback checks the dialog as well as the editor. If another openDialog or the
    // destructor has deleted this dialog, its answer is dropped and not run with a text that can
    // no longer be read.
    juce::Component::SafePointer<juce::AlertWindow> dialog (alertWindow.get());
    // Copied because the prompt is only borrowed and may be gone when the user answers.
    const juce::String editorName = prompt.textEditorName;
    // The last argument keeps JUCE from deleting the dialog on dismissal: alertWindow owns it, and
    // the callback still reads its text field.
    alertWindow->enterModalState (true,
        juce::ModalCallbackFunction::create (
            [safeThis, dialog, editorName, answer = std::move (answer)] (int result)
            {
                if (safeThis == nullptr || dialog == nullptr)
                    return;
                const juce::String text = editorName.isNotEmpty() ? dialog->getTextEditorContents (editorName) : "";
                answer (result, text);
            }),
        false);
}

void CorvexAudioApplicationEditor::hideDialog()
{
    // Hides the dialog without deleting it, so its text stays readable; the object goes with the
    // next openDialog or with the window.
    if (alertWindow != nullptr)
        alertWindow->setVisible (false);
}

void CorvexAudioApplicationEditor::ask (const Prompt& prompt, std::function<void (int)> answer)
{
    // The box isn't kept in alertWindow, so it neither replaces nor is replaced by one from
    // openDialog. The answer is called without a test, so it must not be empty; it is not called
    // once the window is gone.
    juce::Component::SafePointer<CorvexAudioApplicationEditor> safeThis (this);
    AlertManager::showOkCancel (prompt.icon, prompt.title, prompt.message, prompt.firstButton, prompt.secondButton,
        this,
        juce::ModalCallbackFunction::create (
            [safeThis, answer = std::move (answer)] (int result)
            {
                if (safeThis != nullptr)
                    answer (result);
            }),
        &CorvexDarkLookAndFeel::getInstance(), false, 0);
}

void CorvexAudioApplicationEditor::tell (const Prompt& prompt, std::function<void()> dismissed)
{
    // Unlike the answer in ask, dismissed may be empty, as tellManualNotOpened passes it. It
    // doesn't run if the window closes first.
    juce::Component::SafePointer<CorvexAudioApplicationEditor> safeThis (this);
    AlertManager::showMessage (prompt.icon, prompt.title, prompt.message, prompt.firstButton, this,
        juce::ModalCallbackFunction::create (
            [safeThis, dismissed = std::move (dismissed)] (int)
            {
                if (safeThis != nullptr && dismissed)
                    dismissed();
            }),
        &CorvexDarkLookAndFeel::getInstance(), false, 0);
}
