// Screenshots of the controls, the model panels and the placeholder editor
// drawn from the built skin, at display scales 1 and 2 (written below
// $FERROX_SCREENSHOT_DIR). Each also checks that what should show did draw.
#include "tests/support/ui/GuiTestSupport.h"
#include "tools/resources/PanelLayouts.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/controls/SkinImages.h"
#include "ui/controls/VectorMeters.h"

#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// The factory function that a JUCE plug-in defines. It is declared by hand here, and the caller
// owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

namespace Look = FerroxResourceList::Look;

// The shared archive "Commons" has its own loader; other archive names are first turned into a
// model, whose images are looked up by entry.
juce::Image pictureOf (const char* archive, const juce::String& entry)
{
    if (juce::String (archive) == "Commons")
        return getCommonsImage (entry);
    return getModelImage (entry, static_cast<Corvex::Model::Value> (Corvex::Model::findByName (archive)));
}

// An entry missing from the resource list counts as a single frame, so makeControl then chooses by
// name alone.
int framesOf (const char* archive, const char* entry)
{
    const auto* e = FerroxResourceList::find (archive, entry);
    return e != nullptr ? e->frames : 1;
}

/** The three states a screenshot shows: knobs and faders at the bottom, the
    middle and the top; buttons at rest, pressed, on. */
enum class State
{
    minimum,
    middle,
    maximum
};

const char* nameOf (State s)
{
    return s == State::minimum ? "min" : s == State::middle ? "middle" : "max";
}

double valueOf (State s)
{
    return s == State::minimum ? 0.0 : s == State::middle ? 0.5 : 1.0;
}

/** A control made from an entry of an archive, set to a state. */
std::unique_ptr<juce::Component> makeControl (const char* archive, const char* entry, State state, float faderTrack)
{
    const juce::String name (entry);
    const auto image = pictureOf (archive, name);
    const int frames = framesOf (archive, entry);
    if (name.startsWith ("Knob"))
    {
        auto knob = std::make_unique<FilmStripKnob> (image, frames, false, "");
        knob->setValue (valueOf (state), juce::dontSendNotification);
        return knob;
    }
    if (name == "FaderThumb.png")
    {
        auto fader
            = std::make_unique<ImageSlider> (image, static_cast<int> (faderTrack), juce::Slider::LinearVertical, "");
        fader->setValue (valueOf (state), juce::dontSendNotification);
        return fader;
    }
    if (frames == 3)
    {
        auto button = std::make_unique<FilmStripMultiStateButton> (image, 3, false, "");
        // The factor keeps the top value just under the end of the range: 1.0 becomes 0.999 and
        // the middle 0.4995.
        button->setValue (valueOf (state) * 0.999, juce::dontSendNotification);
        return button;
    }
    // These prefixes mark buttons that show a momentary press and hold no state of their own.
    const bool kick
        = name.startsWith ("ButtonStatus") || name.startsWith ("ButtonChannel2") || name.startsWith ("ButtonChannel3");
    // Status buttons are inverted except in one archive, while the channel and sync buttons are
    // matched by their whole file name, so "ButtonChannel2.png" is not inverted by this line.
    const bool inverted = (juce::String (archive) != "Zudod-Edovez" && name.startsWith ("ButtonStatus"))
        || name == "ButtonChannel.png" || name == "ButtonSync.png";
    if (kick)
    {
        auto button = std::make_unique<FilmStripKickButton> (image, inverted, "");
        // A kick button has no lasting "on" look here, so its minimum and maximum pictures are
        // both drawn at rest.
        button->setState (state == State::middle ? juce::Button::buttonDown : juce::Button::buttonNormal);
        return button;
    }
    auto toggle = std::make_unique<FilmStripToggleButton> (image, inverted, "");
    if (name == "ButtonFootswitch.png")
    {
        // The pressed picture has to be switched on before the middle state can show it; other
        // toggles ignore the press and look the same at minimum and middle.
        toggle->showsPressedState = true;
        toggle->setState (state == State::middle ? juce::Button::buttonDown : juce::Button::buttonNormal);
    }
    // Only the maximum switches the toggle on. For a footswitch this is independent of the pressed
    // state set above.
    toggle->setToggleState (state == State::maximum, juce::dontSendNotification);
    if (name.startsWith ("Indicator"))
        toggle->setEnabled (false);
    return toggle;
}

/** A panel picture with its controls placed as the panel places them. */
class PanelPreview : public juce::Component
{
public:
    // The design is kept by reference and must outlive the preview. The look selects nothing but
    // the background; parts, size and positions come from the design.
    PanelPreview (const FerroxResourceList::PanelDesign& d, int look, State state) : design (d)
    {
        background = pictureOf (design.archive,
            look == Look::nightmarePurple      ? "BackgroundPurple.png"
                : look == Look::nightmareGreen ? "BackgroundGreen.png"
                                               : "Background.png");
        // Width serves as the test for an amplifier panel, and paint uses the answer to choose
        // between its two ways of drawing the background.
        amp = design.width > 1000.0f;
        for (const auto& part : design.parts)
        {
            // Controls are created in the order of the design's parts, because resized pairs the
            // two lists by index.
            controls.push_back (makeControl (design.archive, part.image, state, design.faderTrack));
            addAndMakeVisible (*controls.back());
        }
    }

    // Scales the panel by its height alone. At three quarters of the design height s is 0.75, so a
    // part centred at 400 lands at 300 and its natural size shrinks by the same factor.
    void resized() override
    {
        const float s = static_cast<float> (getHeight()) / design.height;
        for (size_t i = 0; i < controls.size(); ++i)
        {
            const auto& part = design.parts[i];
            auto& c = *controls[i];
            // The natural size is recorded in the first layout, while the control still has the
            // size it was built with. Without this a second layout would shrink an already scaled
            // control: 128 would become 96 and then 72 at a factor of 0.75. A new control lies at
            // the origin, so its bottom-right corner equals its size.
            if (naturalSizes.size() <= i)
                naturalSizes.push_back (c.getBounds().getBottomRight());
            c.setTransform (juce::AffineTransform::scale (part.scale));
            // Transform and size must be set before the centre. JUCE takes the centre point back
            // through the current transform and works out the corner from the current size, so a
            // later change to either would move the control off its place.
            c.setSize (juce::roundToInt (naturalSizes[i].x * s), juce::roundToInt (naturalSizes[i].y * s));
            // The centre point goes through the control's own transform, as the panels place it.
            c.setCentrePosition (juce::roundToInt (part.x * s), juce::roundToInt (part.y * s));
        }
    }

    void paint (juce::Graphics& g) override
    {
        // An amplifier picture fills the component and is covered by the fade; other panels keep
        // their proportions on a dark ground, which shows wherever the picture does not reach.
        if (amp)
        {
            g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            g.drawImage (getCommonsImage ("BackgroundFade.png"), getLocalBounds().toFloat(),
                juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            g.fillAll (juce::Colour (0xff1c1b1a));
            g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        }
    }

    const FerroxResourceList::PanelDesign& design;
    std::vector<std::unique_ptr<juce::Component>> controls;
    // Holds one entry per control after the first layout, with the same index as controls and the
    // design's parts.
    std::vector<juce::Point<int>> naturalSizes;
    juce::Image background;
    bool amp = false;
};

/** Every kind of control of the skin, in rows, and the product's widgets. */
class ControlsGallery : public juce::Component
{
public:
    // Builds the complete set of children for one state and sets the size last. The destructor
    // frees the controls, so a gallery serves one state and is rebuilt for the next.
    explicit ControlsGallery (State state)
    {
        const struct
        {
            const char* archive;
            const char* entry;
        } row[] = {
            { "Zudod-Edovez", "KnobGain2.png" },
            { "Zudod-Edovez", "KnobMaster1.png" },
            { "Zara Zoraver", "KnobGain.png" },
            { "Ziv Orora Vereva", "KnobDrive.png" },
            { "Dizivori Dozuzeror", "KnobHigh.png" },
            { "Digital Delay", "Knob.png" },
            { "Graphic Eq", "Knob.png" },
            { "Commons", "KnobDefault.png" },
            { "Commons", "KnobTuner.png" },
            { "Commons", "KnobMicrophone.png" },
            { "Zudod-Edovez", "ButtonMode2.png" },
            { "Driftwood Purple Nightmare", "ButtonSharpCap.png" },
            { "Driftwood Purple Nightmare", "ButtonTsStatus.png" },
            { "Zudod-Edovez", "ButtonStatus.png" },
            { "Zara Zoraver", "ButtonStatus.png" },
            { "Digital Delay", "ButtonSync.png" },
            { "Dadi Da R7", "ButtonFootswitch.png" },
            { "Zudod-Edovez", "IndicatorChannel2.png" },
            { "Zudod-Edovez", "IndicatorChannel3.png" },
            { "Zudod-Edovez", "IndicatorMidCut.png" },
            { "Dizivori Dozuzeror", "IndicatorPower.png" },
            { "Dadi Da R7", "FaderThumb.png" },
            { "Commons", "ButtonTunerModule.png" },
            { "Commons", "ButtonStompModule.png" },
            { "Commons", "ButtonAmpModule.png" },
            { "Commons", "ButtonCabModule.png" },
            { "Commons", "ButtonFxModule.png" },
            { "Commons", "ButtonMidiSettingsModule.png" },
        };
        for (const auto& r : row)
        {
            // The last argument is the fader's track length, which makeControl uses for the fader
            // thumb and ignores otherwise.
            auto control = makeControl (r.archive, r.entry, state, 254.0f);
            // The module buttons are shown at half size through a transform, and resized has to
            // allow for it when it places them.
            if (juce::String (r.entry).startsWith ("Button") && juce::String (r.entry).endsWith ("Module.png"))
                control->setTransform (juce::AffineTransform::scale (0.5f));
            addAndMakeVisible (*control);
            // Moving the pointer does not move the component, so the parent's link to the child
            // stays valid.
            skinControls.push_back (std::move (control));
        }

        for (const char* icon : { "IconPrev.png", "IconNext.png", "IconResize.png", "IconRefreshYellow.png",
                 "IconClose.png", "IconSwap.png", "IconGear.png" })
        {
            auto button = std::make_unique<IconButton> (getCommonsImage (icon), 0.75f, "");
            button->setSize (36, 36);
            addAndMakeVisible (*button);
            // Plain and film-strip icon buttons share one list of the base type, so the layout can
            // place them in a single run.
            iconButtons.push_back (std::move (button));
        }
        for (const char* strip : { "ButtonLock.png", "ButtonPower.png", "ButtonPhase.png", "ButtonLink.png" })
        {
            auto button = std::make_unique<FilmStripIconButton> (getCommonsImage (strip), 0.75f, false, "");
            button->setToggleState (state == State::maximum, juce::dontSendNotification);
            button->setSize (36, 36);
            addAndMakeVisible (*button);
            iconButtons.push_back (std::move (button));
        }
        mute = std::make_unique<FilmStripIconButton> (getCommonsImage ("ButtonMute.png"), 1.0f, false, "");
        mute->setToggleState (state == State::maximum, juce::dontSendNotification);
        // Fill, pressed fill and outline are made transparent, which leaves just the icon where
        // JUCE would draw a button's box.
        mute->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        mute->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        mute->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        mute->setSize (56, 56);
        addAndMakeVisible (*mute);
        for (const char* icon : { "IconWarning.png", "IconInfo.png" })
        {
            auto image = std::make_unique<juce::ImageComponent>();
            image->setImage (getCommonsImage (icon));
            image->setSize (32, 32);
            addAndMakeVisible (*image);
            icons.push_back (std::move (image));
        }

        // The ends are pulled in from the edges: minimum gives 0.05, maximum 0.95, and the middle
        // is set to 0.5.
        tuner.setValue (state == State::middle ? 0.5f : valueOf (state) * 0.9f + 0.05f);
        addAndMakeVisible (tuner);
        // The same idea with other factors: the three states give 0.1, 0.5 and 0.9, so some of the
        // scale is lit at minimum and some is left at maximum.
        meter.setValue (static_cast<float> (valueOf (state)) * 0.8f + 0.1f);
        addAndMakeVisible (meter);

        text.setButtonText ("Download");
        toggled.setButtonText ("TAP");
        toggled.setToggleState (state == State::maximum, juce::dontSendNotification);
        combo.addItem ("Mono/Stereo", 1);
        // JUCE reserves the item id 0 for "nothing selected", so ids start at 1.
        combo.setSelectedId (1, juce::dontSendNotification);
        label.setText ("5.0 dB", juce::dontSendNotification);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
        label.setColour (juce::Label::outlineColourId, getGreyColour());
        label.setJustificationType (juce::Justification::centred);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The slider keeps JUCE's default range of 0 to 10, hence the factor; the middle state is
        // 5.
        slider.setValue (valueOf (state) * 10.0);
        editor.setText ("440");
        for (juce::Component* c :
            std::initializer_list<juce::Component*> { &text, &toggled, &combo, &label, &slider, &editor })
            addAndMakeVisible (c);
        // Has to stay last: setting the size calls resized at once, and that dereferences the mute
        // button and places the children created above.
        setSize (1000, 620);
    }

    // Lays the skin's controls out in rows from left to right, starting a new row when one would
    // cross the right margin of 16. The icons, meters and widgets then follow at fixed offsets
    // from the last row's bottom, so a taller row pushes everything below it down.
    void resized() override
    {
        int x = 16, y = 16, rowHeight = 0;
        for (auto& c : skinControls)
        {
            auto natural = c->getBounds().getBottomRight();
            // Filled during the first pass, one size for each control. Later passes reuse these
            // sizes, so resizing the gallery again does not shrink the controls further.
            if (naturals.size() < skinControls.size())
                naturals.push_back (natural);
            // The loop variable refers to the element inside the vector, so the distance between
            // the two addresses is its index.
            natural = naturals[static_cast<size_t> (&c - &skinControls[0])];
            // The controls' transforms are plain scales.
            const auto& transform = c->getTransform();
            const float t = (std::abs (transform.mat00) + std::abs (transform.mat11)) / 2.0f;
            // Limits the longer side to 96 pixels as shown and does not enlarge small controls. A
            // 240 by 136 button at t = 0.5 gets 96 / 240 / 0.5 = 0.8, so it is set 192 wide and
            // appears 96 wide.
            const float fit = juce::jmin (1.0f, 96.0f / static_cast<float> (juce::jmax (natural.x, natural.y)) / t);
            const int w = juce::roundToInt (natural.x * fit);
            const int h = juce::roundToInt (natural.y * fit);
            const int shownW = juce::roundToInt (w * t), shownH = juce::roundToInt (h * t);
            // The test uses the size after the transform, because that is the room the control
            // really takes in the row.
            if (x + shownW > getWidth() - 16)
            {
                x = 16;
                y += rowHeight + 16;
                rowHeight = 0;
            }
            c->setSize (w, h);
            // The transform scales the position too, so it is divided out first: to appear at 300
            // with t = 0.5, the control is placed at 600.
            c->setTopLeftPosition (juce::roundToInt (x / t), juce::roundToInt (y / t));
            x += shownW + 16;
            rowHeight = juce::jmax (rowHeight, shownH);
        }
        y += rowHeight + 24;
        // The border between the dark and the light ground lies halfway into the gap of 24 below
        // the last row. paint reads it, so it depends on a layout having run.
        lightTop = y - 12;
        x = 16;
        for (auto& b : iconButtons)
        {
            b->setTopLeftPosition (x, y);
            x += 48;
        }
        // The offsets bring different heights onto one centre line at y + 18: the icons are 36
        // high, the mute button is 56 high and starts 10 higher, and the pictures are 32 high and
        // start 2 lower.
        mute->setTopLeftPosition (x, y - 10);
        x += 72;
        for (auto& i : icons)
        {
            i->setTopLeftPosition (x, y + 2);
            x += 44;
        }
        y += 64;
        tuner.setBounds (16, y, 600, 30);
        // The meter stands to the right of the tuner, which ends at 616, and reaches down beside
        // the row of widgets, which ends at 880 but starts its own columns below the tuner.
        meter.setBounds (640, y - 10, 8, 112);
        y += 52;
        text.setBounds (16, y, 120, 36);
        toggled.setBounds (152, y, 60, 36);
        combo.setBounds (228, y, 220, 36);
        label.setBounds (464, y, 60, 24);
        slider.setBounds (540, y, 200, 24);
        editor.setBounds (760, y, 120, 36);
    }

    void paint (juce::Graphics& g) override
    {
        // The skin's controls sit on dark panels; the widgets below on the light header.
        g.fillAll (juce::Colour (0xff1c1b1a));
        g.setColour (juce::Colour (0xffe6e0d2));
        g.fillRect (getLocalBounds().withTop (lightTop));
    }

    std::vector<std::unique_ptr<juce::Component>> skinControls;
    std::vector<juce::Point<int>> naturals;
    int lightTop = 0;
    std::vector<std::unique_ptr<juce::Button>> iconButtons;
    std::vector<std::unique_ptr<juce::ImageComponent>> icons;
    std::unique_ptr<FilmStripIconButton> mute;
    VectorSimpleTunerMeterV2 tuner { getAccentColour(), 400, "tuner" };
    VectorVerticalMeter meter { getGreyColour(), getGreyColour().withBrightness (0.2f), 48, "meter" };
    juce::TextButton text, toggled;
    juce::ComboBox combo;
    juce::Label label;
    juce::Slider slider;
    juce::TextEditor editor;
};

/** The whole window as the editor lays it out: the amplifier view with a
    panel, the header's captions and controls, the footer's. */
class WindowPreview : public juce::Component
{
public:
    // The look is given twice, once to find the design and once to choose the background. The
    // design pointer is used unchecked, so this look must have a design.
    explicit WindowPreview (State state)
        : amplifier (*FerroxResourceList::designOf (Look::nightmarePurple), Look::nightmarePurple, state)
    {
        // Added first, so the amplifier lies behind the header and footer controls added after it.
        addAndMakeVisible (amplifier);
        select.setButtonText ("Driftwood Purple Nightmare");
        addAndMakeVisible (select);
        for (auto* label : { &presets, &routing, &version })
        {
            label->setFont (juce::Font (getMediumTypeface()).withHeight (12.0f));
            label->setJustificationType (juce::Justification::centred);
            addAndMakeVisible (label);
        }
        presets.setText ("PRESETS", juce::dontSendNotification);
        routing.setText ("ROUTING", juce::dontSendNotification);
        version.setText ("v1.2.2 x86_64", juce::dontSendNotification);
        // Replaces the centring from the loop above, so it has to come after it.
        version.setJustificationType (juce::Justification::right);
        preset.setText ("Default");
        routingBox.addItem ("Stereo", 3);
        routingBox.setSelectedId (3, juce::dontSendNotification);
        manual.setButtonText ("?");
        lock.setToggleState (state == State::maximum, juce::dontSendNotification);
        for (juce::Component* c :
            std::initializer_list<juce::Component*> { &preset, &routingBox, &manual, &lock, &previous, &next, &resize })
            addAndMakeVisible (c);

        const char* strips[] = { "ButtonTunerModule.png", "ButtonStompModule.png", "ButtonAmpModule.png",
            "ButtonCabModule.png", "ButtonFxModule.png", "ButtonMidiSettingsModule.png" };
        for (int i = 0; i < 6; ++i)
        {
            views.push_back (std::make_unique<FilmStripToggleButton> (getCommonsImage (strips[i]), false, ""));
            // Index 2 is the amplifier button, switched on to agree with the amplifier view behind
            // it.
            views.back()->setToggleState (i == 2, juce::dontSendNotification);
            addAndMakeVisible (*views.back());
        }
        for (int i = 0; i < 3; ++i)
        {
            // The frame count is written out here, whereas makeControl takes it from the resource
            // list; a strip with another number of frames needs this argument changed too.
            knobs.push_back (std::make_unique<FilmStripKnob> (getCommonsImage ("KnobDefault.png"), 111, false, ""));
            knobs.back()->setValue (valueOf (state), juce::dontSendNotification);
            addAndMakeVisible (*knobs.back());
        }
        gear.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        gear.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        gear.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (gear);
        const char* texts[]
            = { "INPUT", "GATE", "TUNER", "STOMP BOXES", "AMPLIFIER", "CABINET", "EFFECTS", "MIDI", "OUTPUT" };
        for (const char* t : texts)
        {
            captions.push_back (std::make_unique<juce::Label> ("", t));
            captions.back()->setColour (juce::Label::textColourId, juce::Colours::white);
            captions.back()->setJustificationType (juce::Justification::centred);
            addAndMakeVisible (*captions.back());
        }
        for (int i = 0; i < 4; ++i)
        {
            meters.push_back (
                std::make_unique<VectorVerticalMeter> (getGreyColour(), getGreyColour().withBrightness (0.2f), 48, ""));
            meters.back()->setValue (static_cast<float> (valueOf (state)) * 0.7f + 0.15f);
            addAndMakeVisible (*meters.back());
        }
        const auto logo = getCommonsImage ("Logo.png");
        logoImage.setImage (logo);
        // The logo gets its size here once, truncated to whole pixels. The layout sets just its
        // position, so it does not grow with the window.
        logoImage.setSize (static_cast<int> (logo.getWidth() / 1.75), static_cast<int> (logo.getHeight() / 1.75));
        addAndMakeVisible (logoImage);
    }

    void resized() override
    {
        // Positions and sizes below are written for a window 900 high and 1600 wide, and the
        // height alone sets the factor.
        const float s = static_cast<float> (getHeight()) / 900.0f;
        // Coordinates are centres, not corners. The transform is applied first because JUCE's
        // centring reads it. In a window 675 high s is 0.75, so a control centred at 800, 236
        // lands at 600, 177.
        const auto place = [s] (juce::Component& c, float w, float h, float x, float y, float t = 1.0f)
        {
            c.setTransform (juce::AffineTransform::scale (t));
            c.setSize (juce::roundToInt (w * s), juce::roundToInt (h * s));
            c.setCentrePosition (juce::roundToInt (x * s), juce::roundToInt (y * s));
        };
        amplifier.setBounds (getLocalBounds());
        place (select, 260, 36, 800, 236);
        place (resize, 36, 36, 36, 54);
        place (previous, 36, 36, 92, 54);
        place (presets, 348, 36, 290, 20);
        place (preset, 348, 36, 290, 54);
        place (next, 36, 36, 488, 54);
        place (routing, 220, 36, 1306, 20);
        place (routingBox, 220, 36, 1306, 54);
        place (lock, 36, 36, 1440, 54);
        place (version, 164, 20, 1506, 20);
        place (manual, 36, 36, 1564, 54);
        for (auto* label : { &presets, &routing })
            label->setFont (label->getFont().withHeight (16.0f * s));
        // The font height is worked out from the fixed 14 and not from the current font, so
        // repeated layouts do not add up.
        version.setFont (version.getFont().withHeight (14.0f * s));
        // The six buttons start at 480 and are 160 apart, which puts them over the third to eighth
        // captions. At a transform of 0.5 the width of 240 shows as 120.
        for (size_t i = 0; i < views.size(); ++i)
            place (*views[i], 240, 136, 480.0f + 160.0f * static_cast<float> (i), 830, 0.5f);
        // The list order is input, output, gate, which differs from the order on screen; the x
        // values 160, 1440 and 320 match the captions.
        place (*knobs[0], 128, 128, 160, 830, 0.55f);
        place (*knobs[1], 128, 128, 1440, 830, 0.55f);
        place (*knobs[2], 128, 128, 320, 830, 0.5f);
        place (gear, 24, 24, 210, 808);
        // One centre for each caption text, in the same order. Adding a text in the constructor
        // needs a value here, as the loop runs over the captions.
        const float captionX[] = { 160, 320, 480, 640, 800, 960, 1120, 1280, 1440 };
        for (size_t i = 0; i < captions.size(); ++i)
        {
            place (*captions[i], 120, 16, captionX[i], 880);
            captions[i]->setFont (juce::Font (getMediumTypeface()).withHeight (16.0f * s));
        }
        // Two meters on either side, mirrored about the middle at 800: 40 faces 1560 and 51 faces
        // 1549.
        const float meterX[] = { 40, 51, 1549, 1560 };
        for (size_t i = 0; i < meters.size(); ++i)
            place (*meters[i], 8, 112, meterX[i], 830);
        logoImage.setTopLeftPosition (0, 0);
    }

    PanelPreview amplifier;
    juce::TextButton select;
    juce::Label presets, routing, version;
    juce::ComboBox routingBox;
    juce::TextEditor preset;
    juce::TextButton manual;
    IconButton previous { getCommonsImage ("IconPrev.png"), 0.75f, "" };
    IconButton next { getCommonsImage ("IconNext.png"), 0.75f, "" };
    IconButton resize { getCommonsImage ("IconResize.png"), 0.75f, "" };
    FilmStripIconButton lock { getCommonsImage ("ButtonLock.png"), 0.75f, false, "" };
    IconButton gear { getCommonsImage ("IconGear.png"), 0.7f, "" };
    std::vector<std::unique_ptr<FilmStripToggleButton>> views;
    std::vector<std::unique_ptr<FilmStripKnob>> knobs;
    std::vector<std::unique_ptr<juce::Label>> captions;
    std::vector<std::unique_ptr<VectorVerticalMeter>> meters;
    juce::ImageComponent logoImage;
};

/** The tuner pop-up as its view lays it out, with a note shown. */
class TunerPreview : public juce::Component
{
public:
    // The deviation is an offset from the meter's centre of 0.5, so -0.3 puts the needle value at
    // 0.2 and 0 leaves it in the middle.
    TunerPreview (const juce::String& noteText, float deviation)
    {
        // Sets up one label and adds it to the view. The captured this is used within the
        // constructor and does not outlive it.
        const auto labelWith
            = [this] (juce::Label& l, const juce::String& t, juce::Typeface::Ptr face, float h, juce::Justification j)
        {
            l.setText (t, juce::dontSendNotification);
            l.setFont (juce::Font (face).withHeight (h));
            l.setJustificationType (j);
            l.setColour (juce::Label::textColourId, juce::Colours::white);
            addAndMakeVisible (l);
        };
        labelWith (title, "Tuner", getBoldTypeface(), 24.0f, juce::Justification::centred);
        labelWith (plus, "+50", getMediumTypeface(), 20.0f, juce::Justification::centredRight);
        labelWith (minus, "-50", getMediumTypeface(), 20.0f, juce::Justification::centredLeft);
        labelWith (muteCaption, "MUTE", getMediumTypeface(), 20.0f, juce::Justification::centred);
        labelWith (sensitivityCaption, "SENSITIVITY", getMediumTypeface(), 20.0f, juce::Justification::centred);
        labelWith (referenceCaption, "REFERENCE", getMediumTypeface(), 20.0f, juce::Justification::centred);
        labelWith (note, noteText, getDigitalDisplayTypeface(), 40.0f, juce::Justification::centred);
        reference.setFont (juce::Font (getDigitalDisplayTypeface()).withHeight (28.0f));
        reference.setJustification (juce::Justification::centred);
        for (const int id : { static_cast<int> (juce::TextEditor::backgroundColourId),
                 static_cast<int> (juce::TextEditor::outlineColourId),
                 static_cast<int> (juce::TextEditor::focusedOutlineColourId) })
            reference.setColour (id, juce::Colours::transparentBlack);
        reference.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        // Set after the font and colour, because a juce::TextEditor applies those to text inserted
        // later and not to what it already holds.
        reference.setText ("440");
        addAndMakeVisible (reference);
        meter.setBackgroundColour (juce::Colours::transparentBlack);
        meter.setOutlineColour (juce::Colours::transparentBlack);
        meter.setValue (0.5f + deviation);
        addAndMakeVisible (meter);
        // The outline colour belongs to juce::ComboBox by name, but JUCE's button drawing reads it
        // too, so it is cleared together with the two fills.
        for (const int id : { static_cast<int> (juce::TextButton::buttonColourId),
                 static_cast<int> (juce::TextButton::buttonOnColourId),
                 static_cast<int> (juce::ComboBox::outlineColourId) })
        {
            mute.setColour (id, juce::Colours::transparentBlack);
            close.setColour (id, juce::Colours::transparentBlack);
        }
        addAndMakeVisible (mute);
        addAndMakeVisible (close);
        knob.setValue (0.5, juce::dontSendNotification);
        addAndMakeVisible (knob);
    }

    // The layout is written for a height of 331 and a width of 1000. At 248 high the factor is
    // about 0.749, so the full width comes to about 749 pixels.
    void resized() override
    {
        const float s = static_cast<float> (getHeight()) / 331.0f;
        const auto place = [s] (juce::Component& c, float w, float h, float x, float y, float t = 1.0f)
        {
            c.setTransform (juce::AffineTransform::scale (t));
            c.setSize (juce::roundToInt (w * s), juce::roundToInt (h * s));
            c.setCentrePosition (juce::roundToInt (x * s), juce::roundToInt (y * s));
        };
        place (title, 798, 32, 500, 24);
        place (close, 28, 28, 976, 24);
        place (plus, 80, 16, 900, 158);
        place (minus, 80, 16, 100, 158);
        place (note, 160, 104, 500, 248);
        place (meter, 880, 45, 500, 121);
        place (mute, 56, 56, 120, 244);
        // The knob is 128 in layout units and is reduced by its transform, so it appears about 85
        // units wide.
        place (knob, 128, 128, 306, 244, 0.666f);
        place (reference, 120, 60, 882, 244);
        place (muteCaption, 120, 16, 120, 304);
        place (sensitivityCaption, 120, 16, 306, 304);
        place (referenceCaption, 120, 16, 882, 304);
        for (auto* l : { &title })
            l->setFont (l->getFont().withHeight (24.0f * s));
        // The heights start from the fixed 20, so laying out again at the same size gives the same
        // font.
        for (auto* l : { &plus, &minus, &muteCaption, &sensitivityCaption, &referenceCaption })
            l->setFont (l->getFont().withHeight (20.0f * s));
    }

    void paint (juce::Graphics& g) override
    {
        g.drawImage (
            getCommonsImage ("TunerView.png"), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    juce::Label title, plus, minus, muteCaption, sensitivityCaption, referenceCaption, note;
    juce::TextEditor reference;
    VectorSimpleTunerMeterV2 meter { getGreyColour(), 400, "" };
    FilmStripIconButton mute { getCommonsImage ("ButtonMute.png"), 1.0f, false, "" };
    IconButton close { getCommonsImage ("IconClose.png"), 0.75f, "" };
    FilmStripKnob knob { getCommonsImage ("KnobTuner.png"), 111, false, "" };
};

/** The share of the component's pixels that are not fully transparent. */
double coverage (const juce::Image& image)
{
    // Looks at one pixel in three along both axes, about a ninth of the image, which is enough for
    // a rough share. The total is counted in the loop's step, so it includes the transparent
    // pixels.
    int drawn = 0, total = 0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3, ++total)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++drawn;
    // An empty image gives 0.0 and avoids a division by zero, so a control without a size fails
    // the caller's threshold.
    return total > 0 ? static_cast<double> (drawn) / total : 0.0;
}
} // namespace

TEST (Screenshots, EveryControlAtMinimumMiddleAndMaximum)
{
    for (const auto state : { State::minimum, State::middle, State::maximum })
    {
        ControlsGallery gallery (state);
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto shot = FerroxGuiTest::saveScreenshot (
                gallery, juce::String ("controls-") + nameOf (state) + (scale == 1.0f ? "@1x" : "@2x"), scale);
            // The picture grows with the display scale while the gallery keeps its layout: 1000
            // pixels wide at scale 1 and 2000 at scale 2.
            EXPECT_EQ (shot.getWidth(), juce::roundToInt (1000 * scale));
        }
        for (auto& c : gallery.skinControls)
        {
            // The control is drawn alone, without the gallery's ground behind it, so pixels it
            // does not paint stay transparent and a missing picture shows up as low coverage.
            const auto drawn = c->createComponentSnapshot (c->getLocalBounds(), false, 1.0f);
            EXPECT_GT (coverage (drawn), 0.05) << c->getName() << " at " << nameOf (state);
        }
    }
}

class PanelScreenshots : public ::testing::TestWithParam<int>
{
};

TEST_P (PanelScreenshots, PanelWithItsControls)
{
    const int look = GetParam();
    const auto* design = FerroxResourceList::designOf (look);
    // An assertion and not an expectation, because the loop below dereferences the pointer.
    ASSERT_NE (design, nullptr);
    // The middle at both display scales, the ends at scale 1; the panels at the editor's default scale, 0.75.
    const std::pair<State, float> shots[]
        = { { State::middle, 1.0f }, { State::middle, 2.0f }, { State::minimum, 1.0f }, { State::maximum, 1.0f } };
    for (const auto& [state, scale] : shots)
    {
        PanelPreview preview (*design, look, state);
        // Stops before a picture with an empty background is written; the message names the
        // archive whose image did not load.
        ASSERT_TRUE (preview.background.isValid()) << design->archive;
        // Three quarters of the design size makes the factor in PanelPreview's layout 0.75, apart
        // from rounding.
        preview.setSize (juce::roundToInt (design->width * 0.75f), juce::roundToInt (design->height * 0.75f));
        // Spaces in the archive name become hyphens. The green look gets its own suffix, so its
        // files cannot replace those of the purple look.
        const auto name = juce::String (design->archive).replaceCharacter (' ', '-')
            + (look == Look::nightmareGreen ? "-green" : "") + "-" + nameOf (state);
        FerroxGuiTest::saveScreenshot (preview, name + (scale == 1.0f ? "@1x" : "@2x"), scale);
    }
}

INSTANTIATE_TEST_SUITE_P (Screenshots, PanelScreenshots,
    ::testing::Values (Look::herbert, Look::nightmarePurple, Look::nightmareGreen, Look::jcm800, Look::graphicEq7,
        Look::booster, Look::overdrive, Look::graphicEq10, Look::delay, Look::reverb));

TEST (Screenshots, WholeWindowWithHeaderAndFooter)
{
    // The values are control state, window size relative to 1600 by 900, and display scale. Size
    // changes the layout, whereas scale changes just the pixel density: 0.75 at scale 2 lays out
    // 1200 by 675 and draws 2400 by 1350.
    const std::tuple<State, float, float> shots[] = { { State::maximum, 0.75f, 1.0f }, { State::maximum, 0.75f, 2.0f },
        { State::minimum, 0.5f, 1.0f }, { State::maximum, 1.0f, 2.0f } };
    for (const auto& [state, size, scale] : shots)
    {
        WindowPreview window (state);
        window.setSize (juce::roundToInt (1600 * size), juce::roundToInt (900 * size));
        // The size goes into the name as a percentage, such as 75, so the maximum state at two
        // sizes gives separate files.
        FerroxGuiTest::saveScreenshot (window,
            juce::String ("window-") + nameOf (state) + "-" + juce::String (juce::roundToInt (size * 100))
                + (scale == 1.0f ? "@1x" : "@2x"),
            scale);
    }
}

TEST (Screenshots, TunerWithANoteInTuneAndOneFlat)
{
    // The first element spells out the tuple type, from which the type of the list is deduced; the
    // second can then be plain braces.
    for (const auto& [text, deviation, name] :
        { std::tuple<const char*, float, const char*> { "C#", 0.0f, "tuner-in-tune" }, { "A", -0.3f, "tuner-flat" } })
    {
        TunerPreview tuner (text, deviation);
        tuner.setSize (750, 248);
        FerroxGuiTest::saveScreenshot (tuner, juce::String (name) + "@1x", 1.0f);
        FerroxGuiTest::saveScreenshot (tuner, juce::String (name) + "@2x", 2.0f);
        // With no deviation the meter stands at 0.5 and must report being in tune; at 0.2 it must
        // not. Comparing with 0.0f is exact because the value is a literal from the list.
        EXPECT_EQ (tuner.meter.isInTune(), deviation == 0.0f);
    }
}

TEST (Screenshots, EditorWindowOfTheRealProcessor)
{
    // Declared before the editor, so the processor is still alive when the editor is destroyed,
    // even if an assertion leaves the test early.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, 48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Lets messages queued while the editor was built be handled before the picture is taken.
    FerroxGuiTest::runMessageLoop (100);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto shot = FerroxGuiTest::saveScreenshot (*editor, scale == 1.0f ? "editor@1x" : "editor@2x", scale);
        // The light header under the captions and the dark footer.
        const int w = shot.getWidth(), h = shot.getHeight();
        // The points are fractions of the picture, so they hold at both scales. Multiplying before
        // dividing matters in whole numbers: for a height of 675 the rows are 675 * 2 / 900 = 1
        // and 675 * 890 / 900 = 667, while 2 / 900 on its own would be 0.
        EXPECT_GT (shot.getPixelAt (w * 45 / 100, h * 2 / 900).getBrightness(), 0.7f);
        EXPECT_LT (shot.getPixelAt (w * 45 / 100, h * 890 / 900).getBrightness(), 0.3f);
    }
    // JUCE requires an editor to be deleted before its processor, and the explicit reset makes
    // that order visible.
    editor.reset();
}
