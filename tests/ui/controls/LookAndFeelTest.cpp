/*
 * Checks the colours, fonts, sizes and drawing of the light and dark JUCE looks. Most drawing
 * tests call a look's draw method on an image in memory and read back a few pixels, giving the
 * part in question a signal colour such as red so that it stands out. Both looks are shared
 * instances reached through getInstance(), so tests set special colours on their own components
 * and never on the look. Installing the default look changes global state that outlives the test
 * doing it.
 */
#include "tests/ui/controls/ControlsTestSupport.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using juce::Colour;

// One row of the expected palette; the name only serves to identify the row in a failure message.
struct PaletteEntry
{
    int id;
    Colour colour;
    const char* name;
};

// The last two are written as one ARGB word with alpha first, so 0x80000000 is black at about half
// opacity.
const Colour white (255, 255, 255), black (0, 0, 0), grey (149, 149, 149), accent (120, 159, 174), tint (186, 206, 214),
    halfBlack (0x80000000), transparent (0x00000000);

/** The component painted into an image of its size. */
juce::Image paintOf (juce::Component& c)
{
    // The scale of 1 keeps image pixels equal to component coordinates, so tests can name
    // positions directly.
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

/** Equal within one step per channel (blending rounds). */
::testing::AssertionResult nearColour (Colour actual, Colour expected)
{
    // The tolerance holds for each channel by itself, alpha included: 148 matches 149, 147 does
    // not.
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 1; };
    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of "
                                         << expected.toDisplayString (true);
}

bool isReddish (Colour c)
{
    // Loose bounds, so that a smoothed edge still counts as red. White fails on green and blue,
    // and an untouched transparent pixel fails on red.
    return c.getRed() > 120 && c.getGreen() < 110 && c.getBlue() < 110;
}
} // namespace

TEST (CorvexLookAndFeel, PaletteTable)
{
    const PaletteEntry table[] = {
        { juce::ResizableWindow::backgroundColourId, white, "window background" },
        { juce::AlertWindow::backgroundColourId, white, "alert background" },
        { juce::AlertWindow::textColourId, black, "alert text" },
        { juce::Label::backgroundColourId, transparent, "label background" },
        { juce::Label::textColourId, black, "label text" },
        { juce::Label::textWhenEditingColourId, black, "label editing text" },
        { juce::ListBox::backgroundColourId, white, "list background" },
        { juce::ListBox::outlineColourId, black, "list outline" },
        { juce::ListBox::textColourId, black, "list text" },
        { juce::ComboBox::backgroundColourId, white, "combo background" },
        { juce::ComboBox::outlineColourId, grey, "combo outline" },
        { juce::ComboBox::buttonColourId, tint, "combo button" },
        { juce::ComboBox::textColourId, black, "combo text" },
        { juce::ComboBox::arrowColourId, halfBlack, "combo arrow" },
        { juce::PopupMenu::backgroundColourId, white, "menu background" },
        { juce::PopupMenu::highlightedBackgroundColourId, tint, "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, black, "menu highlighted text" },
        { juce::PopupMenu::textColourId, black, "menu text" },
        { juce::PopupMenu::headerTextColourId, halfBlack, "menu header" },
        { juce::TextButton::buttonColourId, white, "button" },
        { juce::TextButton::buttonOnColourId, tint, "button on" },
        { juce::TextButton::textColourOffId, black, "button text off" },
        { juce::TextButton::textColourOnId, black, "button text on" },
        { juce::ToggleButton::textColourId, black, "toggle text" },
        { juce::ToggleButton::tickColourId, black, "tick" },
        { juce::ToggleButton::tickDisabledColourId, halfBlack, "disabled tick" },
        { juce::Slider::backgroundColourId, grey, "slider background" },
        { juce::Slider::trackColourId, grey, "slider track" },
        { juce::Slider::thumbColourId, accent, "slider thumb" },
        { juce::Slider::textBoxOutlineColourId, grey, "text box outline" },
        { juce::Slider::textBoxBackgroundColourId, white, "text box background" },
        { juce::Slider::textBoxHighlightColourId, accent, "text box highlight" },
        { juce::Slider::textBoxTextColourId, black, "text box text" },
        { juce::TooltipWindow::backgroundColourId, grey, "tooltip background" },
        { juce::TooltipWindow::textColourId, white, "tooltip text" },
        { juce::TooltipWindow::outlineColourId, white, "tooltip outline" },
        { juce::TextEditor::backgroundColourId, white, "editor background" },
        { juce::TextEditor::textColourId, black, "editor text" },
        { juce::TextEditor::highlightColourId, grey, "editor highlight" },
        { juce::TextEditor::highlightedTextColourId, black, "editor highlighted text" },
        { juce::TextEditor::outlineColourId, grey, "editor outline" },
        { juce::TextEditor::focusedOutlineColourId, accent, "editor focused outline" },
        { juce::CaretComponent::caretColourId, black, "caret" },
        { juce::ScrollBar::thumbColourId, grey, "scroll bar thumb" },
        { juce::ProgressBar::backgroundColourId, accent, "progress background" },
        { juce::ProgressBar::foregroundColourId, grey, "progress foreground" },
    };
    // The lookups go to the look itself, not through a component, so no colour set on a control or
    // a parent can interfere.
    auto& lf = CorvexLookAndFeel::getInstance();
    // Compared as ARGB words so that alpha counts too; the half-black and transparent entries
    // depend on it.
    for (const auto& e : table)
        EXPECT_EQ (lf.findColour (e.id).getARGB(), e.colour.getARGB()) << e.name;

    // Outside the table: JUCE's dark scheme, untouched.
    juce::LookAndFeel_V4 dark;
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId),
        dark.findColour (juce::Slider::rotarySliderFillColourId));
    // Only this entry of the colour scheme differs from the stock one. JUCE derives parts of its
    // own drawing from the scheme, so the window background is checked to have stayed as it was.
    EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground),
        Colour (62, 62, 62));
    EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground),
        dark.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));

    EXPECT_EQ (getAccentColour(), accent);
    EXPECT_EQ (getGreyColour(), grey);
    EXPECT_EQ (getCornerSize(), 8.0f);
}

TEST (CorvexLookAndFeel, OneInstanceInstalledAsDefaultAndTheEmbeddedFaces)
{
    CorvexLookAndFeel::installAsDefault();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &CorvexLookAndFeel::getInstance());
    // A second call must be harmless and leave the same single instance in place.
    CorvexLookAndFeel::installAsDefault();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &CorvexLookAndFeel::getInstance());

    const struct
    {
        // A counted reference, so the face stays alive for as long as the table does.
        juce::Typeface::Ptr face;
        const char* family;
        const char* style;
    } faces[] = {
        { getMediumTypeface(), "Inter", "Medium" },
        { getBoldTypeface(), "Inter", "Bold" },
        { getMediumItalicTypeface(), "Inter Display", "Medium Italic" },
        { getDigitalDisplayTypeface(), "DSEG7 Classic", "Regular" },
    };
    for (const auto& f : faces)
    {
        // Stops here on a missing face, because the next checks dereference it.
        ASSERT_NE (f.face, nullptr) << f.family << " " << f.style;
        EXPECT_EQ (f.face->getName(), f.family);
        EXPECT_EQ (f.face->getStyle(), f.style);
    }
    // Repeated calls must return the same object. The pointer comparisons in this file rely on it.
    EXPECT_EQ (getMediumTypeface(), getMediumTypeface());

    // Fonts that name no typeface get Inter Medium, bold or not.
    auto& lf = CorvexLookAndFeel::getInstance();
    // The bold flag alone does not select the bold face. Code that wants bold text has to build
    // its font from getBoldTypeface(), as the last check here does.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold)), getMediumTypeface());
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (14.0f)), getMediumTypeface());
    EXPECT_EQ (juce::Font (getBoldTypeface()).getTypefacePtr(), getBoldTypeface());
}

TEST (CorvexLookAndFeel, DigitalFaceDrawsEveryGlyphTheTunerShows)
{
    const auto face = getDigitalDisplayTypeface();
    ASSERT_NE (face, nullptr);
    const juce::String needed ("ABCDEFG#0123456789.Error-");
    for (auto c : needed)
    {
        juce::Path outline;
        juce::GlyphArrangement glyphs;
        // Each character is laid out by itself at a height of 40 and turned into an outline, so
        // one without a shape shows up as empty bounds.
        glyphs.addLineOfText (juce::Font (face).withHeight (40.0f), juce::String::charToString (c), 0.0f, 40.0f);
        glyphs.createPath (outline);
        // The limit is low because the full stop and the hyphen are small even at this size.
        EXPECT_GT (outline.getBounds().getWidth(), 1.0f) << juce::String::charToString (c);
        EXPECT_GT (outline.getBounds().getHeight(), 1.0f) << juce::String::charToString (c);
    }
    // The sharp is drawn with segments of its own, not borrowed from "8".
    const auto outlineOf = [&face] (const char* text)
    {
        juce::Path outline;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (face).withHeight (40.0f), text, 0.0f, 40.0f);
        glyphs.createPath (outline);
        return outline.getBounds();
    };
    EXPECT_NE (outlineOf ("#"), outlineOf ("8"));
}

TEST (CorvexLookAndFeel, ControlCornerRadius)
{
    // The cases fit this rule: halve the shorter side as a whole number, take two fifths of it and
    // stop at 8. A side of 7 gives 3 and then 1.2, not 1.4; a side of 60 gives 30 and then 12, cut
    // to 8.
    const struct
    {
        int w, h;
        float radius;
    } cases[] = { { 100, 30, 6.0f }, { 200, 60, 8.0f }, { 40, 40, 8.0f }, { 10, 10, 2.0f }, { 7, 30, 1.2f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (CorvexLookAndFeelImpl::getControlCornerRadius (c.w, c.h), c.radius) << c.w << " x " << c.h;
}

TEST (CorvexLookAndFeel, ButtonBodyTintedByItsState)
{
    const Colour base = white;
    const Colour on = tint;
    // The "on" colour is laid over the base with a strength set by the state: full when toggled or
    // pressed, 0.75 under the mouse. A press also shifts the result towards its contrast. Disabled
    // buttons have weaker tints of their own, 0.5 when toggled and 0.25 under the mouse.
    const struct
    {
        const char* state;
        bool enabled, toggled, over, down;
        Colour expected;
    } cases[] = {
        { "normal", true, false, false, false, base },
        { "toggled", true, true, false, false, base.overlaidWith (on) },
        { "over", true, false, true, false, base.overlaidWith (on.withMultipliedAlpha (0.75f)) },
        { "pressed", true, false, true, true, base.overlaidWith (on).contrasting (0.2f) },
        { "disabled toggled", false, true, false, false, base.overlaidWith (on.withMultipliedAlpha (0.5f)) },
        { "disabled over", false, false, true, false, base.overlaidWith (on.withMultipliedAlpha (0.25f)) },
    };
    auto& lf = CorvexLookAndFeel::getInstance();
    for (const auto& c : cases)
    {
        // A fresh button and image per case, so that neither state nor paint carries over.
        juce::TextButton button;
        button.setSize (100, 30);
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        // Red is passed as the background colour but appears in no expected result: the body has
        // to take its colours from the palette, not from this argument.
        lf.drawButtonBackground (g, button, juce::Colours::red, c.over, c.down);
        // The centre of the button, clear of its outline and rounded corners.
        EXPECT_TRUE (nearColour (image.getPixelAt (50, 15), c.expected)) << c.state;
    }

    // A button connected on its left edge has square left corners only.
    juce::TextButton connected;
    connected.setSize (100, 30);
    connected.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    // The top edge is marked as connected too, yet the top right corner is expected to stay round.
    // A connection on top does not square a corner by itself.
    connected.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnTop);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, connected, juce::Colours::red, false, false);
    // The two points mirror each other, 2 pixels in from either side, so only the different
    // treatment of the corners can tell them apart.
    EXPECT_TRUE (isReddish (image.getPixelAt (2, 2)));
    EXPECT_FALSE (isReddish (image.getPixelAt (97, 2)));
}

TEST (CorvexLookAndFeel, ComboBoxArrowAndLayout)
{
    juce::ComboBox box;
    box.setSize (100, 24);
    // Background and outline are made transparent so that only the red arrow leaves visible
    // pixels.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    auto& lf = CorvexLookAndFeel::getInstance();
    juce::Image image (juce::Image::ARGB, 100, 24, true);
    juce::Graphics g (image);
    // The button rectangle is passed as zeros, so the arrow's place has to follow from the width
    // and height alone.
    lf.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box);
    // The arrow runs (83, 10) - (87, 15) - (91, 10).
    EXPECT_TRUE (isReddish (image.getPixelAt (84, 11)));
    EXPECT_TRUE (isReddish (image.getPixelAt (86, 14)));
    EXPECT_TRUE (isReddish (image.getPixelAt (90, 11)));
    // The point between the two arms has to stay empty: the arrow is an open stroke, not a filled
    // triangle.
    EXPECT_FALSE (isReddish (image.getPixelAt (87, 10)));
    EXPECT_FALSE (isReddish (image.getPixelAt (79, 12)));

    juce::Label label;
    lf.positionComboBoxText (box, label);
    // 20 pixels are kept free on both sides, so the text is centred in the whole box and ends at
    // 80, before the arrow begins at 83. One pixel above and below leaves 22 of the 24 for the
    // label.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 1, 60, 22));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.getFont().getTypefacePtr(), getMediumTypeface());
}

TEST (CorvexLookAndFeel, SliderThumbAndWindowButtons)
{
    auto& lf = CorvexLookAndFeel::getInstance();
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setSize (100, 10);
    // A radius of 8 makes the thumb 16 across, more than the slider's height of 10, so it is not
    // limited to half the thickness.
    EXPECT_EQ (lf.getSliderThumbRadius (horizontal), 8);
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setSize (30, 200);
    // A wider slider gets a larger thumb, but here 12 is less than half of its width of 30.
    EXPECT_EQ (lf.getSliderThumbRadius (vertical), 12);

    // JUCE numbers the title bar buttons as flags 1, 2 and 4. 3 and 7 combine several of them and
    // name no single button, so nothing is created; the unique_ptr would free a button returned by
    // mistake.
    for (const int type : { 3, 7 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (lf.createDocumentWindowButton (type)), nullptr) << type;
    const struct
    {
        int type;
        const char* name;
    } buttons[] = { { juce::DocumentWindow::closeButton, "close" },
        { juce::DocumentWindow::minimiseButton, "minimise" }, { juce::DocumentWindow::maximiseButton, "maximise" } };
    for (const auto& b : buttons)
    {
        // The caller owns the new button, as JUCE's window does in normal use.
        std::unique_ptr<juce::Button> button (lf.createDocumentWindowButton (b.type));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), b.name);
        // The colours are fields of the concrete class, so the cast also proves that JUCE's stock
        // button was not returned.
        auto* own = dynamic_cast<CorvexLookAndFeelImplDocumentWindowButton*> (button.get());
        ASSERT_NE (own, nullptr);
        EXPECT_EQ (own->glyphColour, juce::Colours::white);
        EXPECT_EQ (own->highlightColour, accent);
        // Outside any window the background is grey and the glyph white.
        own->setSize (30, 30);
        // The button has no parent window to take a background from. The pixel near the corner is
        // clear of the glyph in the middle.
        const auto painted = paintOf (*own);
        EXPECT_EQ (painted.getPixelAt (1, 1), juce::Colours::grey);
    }
}

TEST (CorvexLookAndFeel, LabelsAndEditorsOutlines)
{
    auto& lf = CorvexLookAndFeel::getInstance();
    juce::TextEditor editor;
    editor.setSize (100, 30);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    juce::Image drawn (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (drawn);
        lf.drawTextEditorOutline (g, 100, 30, editor);
    }
    // The middle of the top row, where the outline runs and no corner is involved.
    EXPECT_TRUE (isReddish (drawn.getPixelAt (50, 0)));

    juce::AlertWindow alert ("t", "m", juce::MessageBoxIconType::NoIcon);
    // Inside an alert window the editor's outline is left out. The alert does not take ownership
    // of a child added this way.
    alert.addChildComponent (editor);
    juce::Image none (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (none);
        lf.drawTextEditorOutline (g, 100, 30, editor);
    }
    EXPECT_EQ (none.getPixelAt (50, 0).getAlpha(), 0);
    // Taken out of the alert again so that the next check depends on the disabled state alone; the
    // alert would suppress the outline by itself.
    alert.removeChildComponent (&editor);
    editor.setEnabled (false);
    {
        // The second image can be used again because the check above has just shown it to be blank
        // there.
        juce::Graphics g (none);
        lf.drawTextEditorOutline (g, 100, 30, editor);
    }
    EXPECT_EQ (none.getPixelAt (50, 0).getAlpha(), 0);
}

TEST (CorvexLookAndFeel, TheDarkSchemeCoversTheStockDialogParts)
{
    auto& light = CorvexLookAndFeel::getInstance();
    auto& dark = CorvexDarkLookAndFeel::getInstance();
    // The two classes are compared through their common base, since the test needs only the
    // addresses to differ.
    EXPECT_NE (static_cast<juce::LookAndFeel*> (&dark), static_cast<juce::LookAndFeel*> (&light));
    // A background and the text drawn on it. Labels and toggles have no opaque ground of their
    // own, so they are paired with the window's.
    struct Pair
    {
        int ground, text;
        const char* what;
    };
    for (const auto& p : { Pair { juce::AlertWindow::backgroundColourId, juce::AlertWindow::textColourId, "alert" },
             Pair { juce::ResizableWindow::backgroundColourId, juce::Label::textColourId, "window" },
             Pair { juce::ListBox::backgroundColourId, juce::ListBox::textColourId, "list" },
             Pair { juce::TableHeaderComponent::backgroundColourId, juce::TableHeaderComponent::textColourId,
                 "table header" },
             Pair { juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId, "combo box" },
             Pair { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, "menu" },
             Pair { juce::TextButton::buttonColourId, juce::TextButton::textColourOffId, "button" },
             Pair { juce::ResizableWindow::backgroundColourId, juce::ToggleButton::textColourId, "toggle" },
             Pair { juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId, "text editor" } })
    {
        // Brightness runs from 0 to 1. The dark window's 62 of 255 is about 0.24, well below the
        // limit, and the text on it has to be pure white.
        EXPECT_LT (dark.findColour (p.ground).getBrightness(), 0.45f) << p.what;
        EXPECT_EQ (dark.findColour (p.text), white) << p.what;
    }
    EXPECT_EQ (dark.findColour (juce::ToggleButton::tickColourId), white);
    EXPECT_EQ (dark.findColour (juce::CaretComponent::caretColourId), white);
    EXPECT_EQ (dark.findColour (juce::TextEditor::focusedOutlineColourId), accent);
    EXPECT_EQ (dark.findColour (juce::ResizableWindow::backgroundColourId), Colour (62, 62, 62));
    // The dark look must use the same face as the light one, not JUCE's default font.
    EXPECT_EQ (dark.getTypefaceForFont (juce::Font (16.0f)).get(), getMediumTypeface().get());
    // The product palette itself stays light.
    EXPECT_EQ (light.findColour (juce::AlertWindow::backgroundColourId), white);
}

TEST (CorvexLookAndFeel, AlertIconsStandInsideTheBox)
{
    // Six combinations in all, two looks with three icons, as the icon's drawing must fit under
    // either palette.
    for (auto* lf : std::initializer_list<juce::LookAndFeel*> {
             &CorvexLookAndFeel::getInstance(), &CorvexDarkLookAndFeel::getInstance() })
        for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::QuestionIcon,
                 juce::MessageBoxIconType::InfoIcon })
        {
            juce::AlertWindow alert ("Error", "Bank name cannot be empty.", icon);
            alert.setLookAndFeel (lf);
            // The button takes up the bottom of the window, which the scan below leaves out.
            alert.addButton ("OK", 0);
            const auto image = paintOf (alert);
            // Asked of the alert after its look is set, so each look is measured against its own
            // background.
            const auto ground = alert.findColour (juce::AlertWindow::backgroundColourId);
            // Left of the text only the icon is drawn: all of it well inside.
            juce::Rectangle<int> drawn;
            // Collects the box around all pixels that differ from the background, skipping a 5
            // pixel border and the button's row. The first hit starts the box, because joining it
            // to the empty rectangle at 0, 0 would stretch it to the origin.
            for (int y = 5; y < image.getHeight() - 60; ++y)
                for (int x = 5; x < 78; ++x)
                    if (!nearColour (image.getPixelAt (x, y), ground))
                        drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
            SCOPED_TRACE (static_cast<int> (icon));
            // With nothing found, the upper limit below would hold for an icon that was never
            // drawn.
            ASSERT_FALSE (drawn.isEmpty());
            EXPECT_GE (drawn.getX(), 8);
            EXPECT_GE (drawn.getY(), 8);
            // The scan runs to x = 77, whose right edge is 78. An icon cut off by the scan or
            // running into the text therefore exceeds 76 and fails.
            EXPECT_LE (drawn.getRight(), 76);
            EXPECT_GE (drawn.getWidth(), 32) << "big enough to see";
            alert.setLookAndFeel (nullptr);
        }
}
