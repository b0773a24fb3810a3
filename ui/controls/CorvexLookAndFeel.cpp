/*
 * Supplies the colours, typefaces and drawing code that give JUCE controls a flat, rounded look on
 * top of LookAndFeel_V4. The constructor sets a light palette, and useDarkScheme overwrites a
 * large part of it with colours derived from the scheme's widget background, which the constructor
 * must have set first. The drawing methods mostly look their colours up by id at paint time, so
 * the same code serves both palettes and a component can override single colours. Typefaces are
 * made from font data in memory on first use and then shared. The title-bar button class at the
 * end scales the shapes it is given to its own size.
 */
#include "ui/controls/CorvexLookAndFeel.h"

#include "FerroxFonts.h"
#include "ui/controls/AlertManager.h"

namespace
{
// Gives null for missing or empty data, so callers have to be ready for a null typeface.
juce::Typeface::Ptr typefaceFrom (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

/** The local bounds less one pixel on every side, never negative. */
juce::Rectangle<float> insetArea (int width, int height) noexcept
{
    // Example: 100 x 30 gives a rectangle at 1, 1 of 98 x 28, which leaves room for a one-pixel
    // outline centred on its edge. A width of 1 gives 0 instead of -1.
    return { 1.0f, 1.0f, static_cast<float> (juce::jmax (0, width - 2)),
        static_cast<float> (juce::jmax (0, height - 2)) };
}

juce::Font mediumFont (float height)
{
    auto typeface = getMediumTypeface();
    // If the embedded face cannot be made, the default font stands in, so text is still drawn at
    // the requested height.
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (height).withStyle (juce::Font::plain);
}

float alphaFor (const juce::Component& c, float enabledAlpha, float disabledAlpha) noexcept
{
    // Callers multiply a colour's own alpha by the result, so a colour that is already translucent
    // fades further when the component is disabled.
    return c.isEnabled() ? enabledAlpha : disabledAlpha;
}
} // namespace

//==============================================================================
const juce::Colour& getAccentColour()
{
    // Built on the first call and kept until the program ends. That is why callers may hold the
    // returned reference, and why the getter also works during the start-up of other static
    // objects.
    static const juce::Colour colour (120, 159, 174);
    return colour;
}

const juce::Colour& getGreyColour()
{
    static const juce::Colour colour (149, 149, 149);
    return colour;
}

const juce::Colour& getWhiteColour()
{
    static const juce::Colour colour (255, 255, 255);
    return colour;
}

const juce::Colour& getBlackColour()
{
    static const juce::Colour colour (0, 0, 0);
    return colour;
}

juce::Typeface::Ptr getMediumTypeface()
{
    // The face is created once, on the first call, and shared afterwards. A null result is kept as
    // well: there is no second attempt. The other typeface getters work the same way.
    static const juce::Typeface::Ptr typeface
        = typefaceFrom (FerroxFonts::InterMedium_otf, FerroxFonts::InterMedium_otfSize);
    return typeface;
}

juce::Typeface::Ptr getBoldTypeface()
{
    static const juce::Typeface::Ptr typeface
        = typefaceFrom (FerroxFonts::InterBold_otf, FerroxFonts::InterBold_otfSize);
    return typeface;
}

juce::Typeface::Ptr getMediumItalicTypeface()
{
    static const juce::Typeface::Ptr typeface
        = typefaceFrom (FerroxFonts::InterDisplayMediumItalic_otf, FerroxFonts::InterDisplayMediumItalic_otfSize);
    return typeface;
}

juce::Typeface::Ptr getDigitalDisplayTypeface()
{
    static const juce::Typeface::Ptr typeface
        = typefaceFrom (FerroxFonts::DigitalDisplay_ttf, FerroxFonts::DigitalDisplay_ttfSize);
    return typeface;
}

float getCornerSize()
{
    return 8.0f;
}

//==============================================================================
CorvexLookAndFeelImpl::CorvexLookAndFeelImpl()
{
    const auto& accent = getAccentColour();
    const auto& grey = getGreyColour();
    const auto& white = getWhiteColour();
    const auto& black = getBlackColour();
    // Laying half-transparent accent over opaque white gives an opaque tint, about (187, 207,
    // 214), that looks the same on any background.
    const auto accentTint = white.overlaidWith (accent.withAlpha (0.5f));
    const auto halfBlack = black.withAlpha (0.5f);
    const auto transparent = juce::Colours::transparentBlack;

    // 149 divided by 2.4 gives a dark grey of about (62, 62, 62). It is not used by the light
    // palette below, but useDarkScheme builds its surfaces on it and the title-bar buttons fill
    // their background with it. Setting it changes the scheme alone; colours already registered
    // under component ids stay as they are.
    getCurrentColourScheme().setUIColour (ColourScheme::widgetBackground, grey.darker (1.4f));

    // Ids missing from this list keep the colour that the LookAndFeel_V4 constructor gave them.
    setColour (juce::ResizableWindow::backgroundColourId, white);
    setColour (juce::AlertWindow::backgroundColourId, white);
    setColour (juce::AlertWindow::textColourId, black);
    setColour (juce::Label::backgroundColourId, transparent);
    setColour (juce::Label::textColourId, black);
    setColour (juce::Label::textWhenEditingColourId, black);
    setColour (juce::ListBox::backgroundColourId, white);
    setColour (juce::ListBox::outlineColourId, black);
    setColour (juce::ListBox::textColourId, black);
    setColour (juce::ComboBox::backgroundColourId, white);
    setColour (juce::ComboBox::outlineColourId, grey);
    setColour (juce::ComboBox::buttonColourId, accentTint);
    setColour (juce::ComboBox::textColourId, black);
    setColour (juce::ComboBox::arrowColourId, halfBlack);
    setColour (juce::PopupMenu::backgroundColourId, white);
    // Reads back the combo box's button colour, so it has to come after that colour has been set
    // above.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, findColour (juce::ComboBox::buttonColourId));
    setColour (juce::PopupMenu::highlightedTextColourId, black);
    setColour (juce::PopupMenu::textColourId, black);
    setColour (juce::PopupMenu::headerTextColourId, halfBlack);
    setColour (juce::TextButton::buttonColourId, white);
    setColour (juce::TextButton::buttonOnColourId, accentTint);
    setColour (juce::TextButton::textColourOffId, black);
    setColour (juce::TextButton::textColourOnId, black);
    setColour (juce::ToggleButton::textColourId, black);
    setColour (juce::ToggleButton::tickColourId, black);
    setColour (juce::ToggleButton::tickDisabledColourId, halfBlack);
    setColour (juce::Slider::backgroundColourId, grey);
    setColour (juce::Slider::trackColourId, grey);
    setColour (juce::Slider::thumbColourId, accent);
    setColour (juce::Slider::textBoxOutlineColourId, grey);
    setColour (juce::Slider::textBoxBackgroundColourId, white);
    setColour (juce::Slider::textBoxHighlightColourId, accent);
    setColour (juce::Slider::textBoxTextColourId, black);
    setColour (juce::TooltipWindow::backgroundColourId, grey);
    setColour (juce::TooltipWindow::textColourId, white);
    setColour (juce::TooltipWindow::outlineColourId, white);
    setColour (juce::TextEditor::backgroundColourId, white);
    setColour (juce::TextEditor::textColourId, black);
    setColour (juce::TextEditor::highlightColourId, grey);
    setColour (juce::TextEditor::highlightedTextColourId, black);
    setColour (juce::TextEditor::outlineColourId, grey);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::CaretComponent::caretColourId, black);
    setColour (juce::ScrollBar::thumbColourId, grey);
    setColour (juce::ProgressBar::backgroundColourId, accent);
    setColour (juce::ProgressBar::foregroundColourId, grey);
}

CorvexLookAndFeelImpl::~CorvexLookAndFeelImpl() = default;

// Replaces the light colours in place. It reads the scheme's widget background but does not change
// it, so calling it again gives the same palette. Components already on screen need a repaint to
// show the new colours.
void CorvexLookAndFeelImpl::useDarkScheme()
{
    const auto& accent = getAccentColour();
    const auto& grey = getGreyColour();
    const auto& white = getWhiteColour();
    // From a surface of about 62 per channel, the sunken shade comes out near 44 (62 / 1.4) and
    // the raised one near 106, so fields look recessed and buttons lifted. The selection colour is
    // the accent divided by 1.4, about (85, 113, 124).
    const auto surface = getCurrentColourScheme().getUIColour (ColourScheme::widgetBackground);
    const auto sunken = surface.darker (0.4f);
    const auto raised = surface.brighter (0.3f);
    const auto selection = accent.darker (0.4f);
    const auto transparent = juce::Colours::transparentBlack;

    // Ids left out of this table keep the constructor's values: the slider's track, background and
    // thumb, the tooltip and the progress bar look the same in both palettes.
    for (const auto& [id, colour] : std::initializer_list<std::pair<int, juce::Colour>> {
             { juce::ResizableWindow::backgroundColourId, surface },
             { juce::DocumentWindow::textColourId, white },
             { juce::AlertWindow::backgroundColourId, surface },
             { juce::AlertWindow::textColourId, white },
             { juce::AlertWindow::outlineColourId, grey },
             { juce::Label::backgroundColourId, transparent },
             { juce::Label::textColourId, white },
             { juce::Label::textWhenEditingColourId, white },
             { juce::ListBox::backgroundColourId, sunken },
             { juce::ListBox::outlineColourId, grey },
             { juce::ListBox::textColourId, white },
             { juce::TableHeaderComponent::backgroundColourId, raised },
             { juce::TableHeaderComponent::textColourId, white },
             { juce::TableHeaderComponent::outlineColourId, grey },
             { juce::TableHeaderComponent::highlightColourId, selection },
             { juce::ComboBox::backgroundColourId, sunken },
             { juce::ComboBox::outlineColourId, grey },
             { juce::ComboBox::buttonColourId, raised },
             { juce::ComboBox::textColourId, white },
             { juce::ComboBox::arrowColourId, white.withAlpha (0.7f) },
             { juce::ComboBox::focusedOutlineColourId, accent },
             { juce::PopupMenu::backgroundColourId, surface },
             { juce::PopupMenu::highlightedBackgroundColourId, selection },
             { juce::PopupMenu::highlightedTextColourId, white },
             { juce::PopupMenu::textColourId, white },
             { juce::PopupMenu::headerTextColourId, grey },
             { juce::TextButton::buttonColourId, raised },
             { juce::TextButton::buttonOnColourId, selection },
             { juce::TextButton::textColourOffId, white },
             { juce::TextButton::textColourOnId, white },
             { juce::ToggleButton::textColourId, white },
             { juce::ToggleButton::tickColourId, white },
             { juce::ToggleButton::tickDisabledColourId, grey },
             { juce::Slider::textBoxOutlineColourId, grey },
             { juce::Slider::textBoxBackgroundColourId, sunken },
             { juce::Slider::textBoxHighlightColourId, selection },
             { juce::Slider::textBoxTextColourId, white },
             { juce::TextEditor::backgroundColourId, sunken },
             { juce::TextEditor::textColourId, white },
             { juce::TextEditor::highlightColourId, selection },
             { juce::TextEditor::highlightedTextColourId, white },
             { juce::TextEditor::outlineColourId, grey },
             { juce::TextEditor::focusedOutlineColourId, accent },
             { juce::CaretComponent::caretColourId, white },
             { juce::GroupComponent::outlineColourId, grey },
             { juce::GroupComponent::textColourId, white },
             { juce::ScrollBar::thumbColourId, grey },
         })
        setColour (id, colour);
}

float CorvexLookAndFeelImpl::getControlCornerRadius (int width, int height) noexcept
{
    // The halves are whole-number divisions. Example: 100 x 30 gives min (50, 15) = 15 and a
    // radius of 6; 100 x 60 would give 12 and is capped at 8. A side shorter than 2 pixels gives
    // square corners.
    return juce::jmin (0.4f * static_cast<float> (juce::jmin (width / 2, height / 2)), 8.0f);
}

void CorvexLookAndFeelImpl::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float r = getControlCornerRadius (button.getWidth(), button.getHeight());
    const auto area = insetArea (button.getWidth(), button.getHeight());

    // Looked up through the button, so colours set on a single button win over the palette. The
    // background colour passed in is ignored.
    const auto base = button.findColour (juce::TextButton::buttonColourId);
    const auto on = button.findColour (juce::TextButton::buttonOnColourId);
    auto fill = base;
    // Pressed wins over toggled on, and toggled on over hovered. The on colour is laid over the
    // base at full strength for the first two and at three quarters for a hover, less when
    // disabled. contrasting (0.2f) then moves a light fill a fifth of the way to black, or a dark
    // one to white; contrasting (0.0f) changes nothing.
    if (shouldDrawButtonAsDown)
        fill = base.overlaidWith (on.withMultipliedAlpha (alphaFor (button, 1.0f, 0.5f))).contrasting (0.2f);
    else if (button.getToggleState())
        fill = base.overlaidWith (on.withMultipliedAlpha (alphaFor (button, 1.0f, 0.5f))).contrasting (0.0f);
    else if (shouldDrawButtonAsHighlighted)
        fill = base.overlaidWith (on.withMultipliedAlpha (alphaFor (button, 0.75f, 0.25f))).contrasting (0.0f);

    g.setColour (fill);
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    if (left || right)
    {
        juce::Path path;
        // The four flags stand for top left, top right, bottom left and bottom right. A side
        // joined to a neighbour gets square corners, so a row of connected buttons reads as one
        // bar with rounded ends.
        path.addRoundedRectangle (
            area.getX(), area.getY(), area.getWidth(), area.getHeight(), r, r, !left, !right, !left, !right);
        g.fillPath (path);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        return;
    }
    g.fillRoundedRectangle (area, r);
    // Shares the combo box's outline colour, so buttons and drop-down lists have matching borders.
    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, r, 1.0f);
}

void CorvexLookAndFeelImpl::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // A button 20 pixels high gets 12-pixel text; from 27 pixels up the text stays at 16.
    const auto font = mediumFont (juce::jmin (0.6f * static_cast<float> (h), 16.0f));
    g.setFont (font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (alphaFor (button, 1.0f, 0.5f)));

    // Example for 100 x 20: the vertical indent is min (4, 6) = 4 and the horizontal one min (5,
    // 7) = 5, which leaves 90 x 12 for the 12-pixel text. On a button 10 pixels high the vertical
    // indent shrinks to 3.
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * static_cast<float> (h)));
    const int indent = juce::jmin (juce::jmin (w, h) / 4, juce::roundToInt (0.6f * font.getHeight()));
    // Nothing is drawn when no width is left. Otherwise the text may wrap to two lines and is
    // squeezed to fit.
    if (w - 2 * indent > 0)
        g.drawFittedText (
            button.getButtonText(), indent, yIndent, w - 2 * indent, h - 2 * yIndent, juce::Justification::centred, 2);
}

void CorvexLookAndFeelImpl::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Editors placed directly in an alert window, and disabled ones, are drawn without an outline.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || !editor.isEnabled())
        return;
    const float r = getControlCornerRadius (editor.getWidth(), editor.getHeight());
    // A read-only editor can hold the focus, for copying, but keeps the plain outline because
    // typing has no effect there.
    const bool focused = editor.hasKeyboardFocus (true) && !editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), r, 1.0f);
}

void CorvexLookAndFeelImpl::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void CorvexLookAndFeelImpl::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
    const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    juce::LookAndFeel_V4::drawPopupMenuItem (
        g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon, textColour);
}

void CorvexLookAndFeelImpl::drawPopupMenuSectionHeader (
    juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened().withHeight (16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text starts 12 pixels from the left and stops 4 short of the right edge. It sits at the
    // bottom of the upper four fifths of the row: in a row of 30 pixels, that leaves 6 free below
    // it.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
        static_cast<int> (0.8f * static_cast<float> (area.getHeight())), juce::Justification::bottomLeft, 1);
}

void CorvexLookAndFeelImpl::drawComboBox (
    juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float r = getControlCornerRadius (box.getWidth(), box.getHeight());
    // The check includes child components: the text label covers the middle of the box, and the
    // hover colour would vanish over it otherwise.
    g.setColour (
        box.findColour (box.isMouseOver (true) ? juce::ComboBox::buttonColourId : juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), r);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (insetArea (width, height), r, 1.0f);

    // The arrow keeps a fixed distance from the right edge, whatever button area was passed in. In
    // a box of 100 x 24 it runs from (83, 10) down to (87, 15) and up to (91, 10), inside the 20
    // pixels that positionComboBoxText leaves free.
    const float m = static_cast<float> (height / 2);
    const float w = static_cast<float> (width);
    juce::Path arrow;
    arrow.startNewSubPath (w - 17.0f, m - 2.0f);
    arrow.lineTo (w - 13.0f, m + 3.0f);
    arrow.lineTo (w - 9.0f, m - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (alphaFor (box, 1.0f, 0.5f)));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CorvexLookAndFeelImpl::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The same 20 pixels are kept on both sides although the arrow is on the right, so the text is
    // centred in the whole box: at a width of 100 it spans 20 to 80.
    label.setBounds (20, 1, box.getWidth() - 40, box.getHeight() - 2);
    label.setFont (mediumFont (juce::jmin (0.6f * static_cast<float> (box.getHeight()), 16.0f)));
    label.setJustificationType (juce::Justification::centred);
}

void CorvexLookAndFeelImpl::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float r = getControlCornerRadius (label.getWidth(), label.getHeight());
    const auto area = insetArea (label.getWidth(), label.getHeight());
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (area, r);

    // While the label is being edited, its editor shows the text, so only the background and the
    // outline are painted here. Both branches end by choosing the colour for the outline after
    // them.
    if (!label.isBeingEdited())
    {
        const float alpha = alphaFor (label, 1.0f, 0.5f);
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The number of lines is what fits at the font's full height, but at least one: 40 pixels
        // with a 15-pixel font allow 2 lines, and 10 pixels still allow 1.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
            juce::jmax (1, static_cast<int> (static_cast<float> (textArea.getHeight()) / font.getHeight())),
            label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else
    {
        g.setColour (label.findColour (juce::Label::outlineWhenEditingColourId));
    }
    g.drawRoundedRectangle (area, r, 1.0f);
}

void CorvexLookAndFeelImpl::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Sliders with two or three values and bar styles go to the base class, as the code below
    // draws one track with a single round thumb.
    if (slider.isTwoValue() || slider.isThreeValue() || slider.isBar())
    {
        juce::LookAndFeel_V4::drawLinearSlider (
            g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const float fx = static_cast<float> (x);
    const float fy = static_cast<float> (y);
    const float fw = static_cast<float> (width);
    const float fh = static_cast<float> (height);
    // The track's thickness is a quarter of the slider's cross size, at most 6: a horizontal
    // slider 20 pixels high gets 5, and from 24 pixels up it stays at 6.
    const float tw = juce::jmin (0.25f * (horizontal ? fh : fw), 6.0f);

    // A vertical slider starts at the bottom, so its filled part grows upwards with the value.
    const juce::Point<float> start
        = horizontal ? juce::Point<float> (fx, fy + 0.5f * fh) : juce::Point<float> (fx + 0.5f * fw, fy + fh);
    const juce::Point<float> end
        = horizontal ? juce::Point<float> (fx + fw, start.y) : juce::Point<float> (start.x, fy);
    const juce::PathStrokeType stroke (tw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    // sliderPos is already a pixel coordinate along the slider's axis, not a value from 0 to 1, so
    // it is used without conversion.
    const juce::Point<float> v
        = horizontal ? juce::Point<float> (sliderPos, fy + 0.5f * fh) : juce::Point<float> (fx + 0.5f * fw, sliderPos);
    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (v);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (track, stroke);

    // The number serves as the thumb's full width here: 12 draws a circle 12 pixels across, with
    // an outline a tenth of that.
    const float t = static_cast<float> (getSliderThumbRadius (slider));
    const auto thumb = juce::Rectangle<float> (t, t).withCentre (v);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (thumb);
    g.setColour (getBlackColour());
    g.drawEllipse (thumb, 0.1f * t);
}

// Takes 0.85 of the size across the direction of travel, at most 12: a slider 10 pixels thick
// gives 8, one of 15 gives 12. JUCE's slider layout also uses this number to shorten the track at
// its ends, so a change here moves the track as well as the thumb.
int CorvexLookAndFeelImpl::getSliderThumbRadius (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    const int s = horizontal ? slider.getHeight() : slider.getWidth();
    return juce::jmin (12, static_cast<int> (0.85f * static_cast<float> (s)));
}

// Builds the glyph as a path and hands over a new button, which the calling window then owns.
// paintButton scales the path to the button, so its units are arbitrary and only proportions
// count; that is why the full-screen shape can use 100 units beside others that use 1. An unknown
// type gives null.
juce::Button* CorvexLookAndFeelImpl::createDocumentWindowButton (int buttonType)
{
    juce::Path shape;
    const float thickness = 0.15f;
    const auto white = juce::Colours::white;
    const auto& accent = getAccentColour();

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        // The same shape is passed for both toggle states, so toggling this button does not change
        // its look.
        return new CorvexLookAndFeelImplDocumentWindowButton ("close", white, accent, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new CorvexLookAndFeelImplDocumentWindowButton ("minimise", white, accent, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        juce::Path fullscreen;
        fullscreen.startNewSubPath (45.0f, 100.0f);
        fullscreen.lineTo (0.0f, 100.0f);
        fullscreen.lineTo (0.0f, 0.0f);
        fullscreen.lineTo (100.0f, 0.0f);
        fullscreen.lineTo (100.0f, 45.0f);
        fullscreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Turns the drawn lines into a filled outline, because paintButton fills its shapes and
        // does not stroke them. JUCE allows the source and the destination to be the same path.
        // The result, a square in front of the corner of another, is shown while the button is
        // toggled on.
        juce::PathStrokeType (30.0f).createStrokedPath (fullscreen, fullscreen);
        return new CorvexLookAndFeelImplDocumentWindowButton ("maximise", white, accent, shape, fullscreen);
    }
    return nullptr;
}

void CorvexLookAndFeelImpl::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (insetArea (width, height), 4.0f, 1.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // The lines are broken to similar lengths within 400 pixels. The box's size is decided before
    // this call, so the font and this limit must agree with the way the text was measured, or it
    // may wrap differently from the space reserved for it.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });
}

void CorvexLookAndFeelImpl::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
    const juce::String& columnName, int, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const auto hc = header.findColour (juce::TableHeaderComponent::highlightColourId);
    if (isMouseDown)
        g.fillAll (hc);
    else if (isMouseOver)
        g.fillAll (hc.withMultipliedAlpha (0.625f));

    // Keeps 4 pixels free on each side: a column 100 wide leaves 92, and one narrower than 8
    // leaves 0 instead of a negative width.
    juce::Rectangle<int> area (4, 0, juce::jmax (width - 8, 0), height);
    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        juce::Path arrow;
        // A negative tip lies above the base line, so the triangle points up when sorted forwards
        // and down when sorted backwards.
        arrow.addTriangle (0.0f, 0.0f, 0.5f,
            (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f, 1.0f, 0.0f);
        // Cutting the strip off the area also keeps the column's name clear of the arrow. In a
        // header 24 high the strip is 12 wide, and 8 x 20 after the margin; the arrow is scaled
        // into it with its proportions kept.
        const auto strip = area.removeFromRight (juce::jmin (area.getWidth(), height / 2)).reduced (2).toFloat();
        g.setColour (juce::Colour (0x99000000));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (strip, true));
    }
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (juce::Font (0.75f * static_cast<float> (height), juce::Font::bold));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

void CorvexLookAndFeelImpl::drawAlertBox (
    juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The two-pixel line is centred on the window's edge, so one pixel of it falls inside. The
    // fill that follows starts one pixel in and leaves that ring visible, so the outline has to be
    // drawn first.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The window keeps 80 pixels left of its text for the icon; the icon
    // stands in them, level with the title.
    constexpr int iconSpace = 80;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The icon shrinks in a low window: a height of 90 gives 30 pixels, 108 or more gives the
        // full 48, and 60 or less gives 0. A 48-pixel icon starts (80 - 48) / 2 + 4 = 20 pixels
        // from the left of the bounds.
        const int size = juce::jmin (48, juce::jmax (0, bounds.getHeight() - 60));
        const auto area = juce::Rectangle<int> (bounds.getX() + (iconSpace - size) / 2 + 4, 28, size, size).toFloat();
        juce::Path icon;
        juce::Colour colour;
        juce::juce_wchar character = '!';
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (
                area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0xffe0703c);
        }
        else
        {
            icon.addEllipse (area);
            colour = getAccentColour();
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        }
        juce::GlyphArrangement glyph;
        // In the triangle the character sits lower, where the shape is wide enough for it: of 48
        // pixels, 14.4 are cut at the top and 3.84 at the bottom. In the circle 7.2 are cut on
        // each side.
        const auto glyphArea = type == juce::MessageBoxIconType::WarningIcon
            ? area.withTrimmedTop (0.3f * area.getHeight()).withTrimmedBottom (0.08f * area.getHeight())
            : area.reduced (0.15f * area.getWidth());
        glyph.addFittedText (juce::Font (getBoldTypeface()).withHeight (glyphArea.getHeight()),
            juce::String::charToString (character), glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(),
            glyphArea.getHeight(), juce::Justification::centred, 1);
        // Adds the character's outline to the icon's path. With the even-odd rule set next, the
        // overlap counts as outside, so the character becomes a hole through which the window's
        // background shows.
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text's place is worked out from the bounds, not from the area passed in. It starts 30
    // pixels down and moves right by the icon's 80 pixels only when there is an icon.
    const juce::Rectangle<int> text (bounds.getX() + (type != juce::MessageBoxIconType::NoIcon ? iconSpace : 0), 30,
        bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    // Laid out again where the window, narrowed to its parent, laid it out
    // wider than it draws it (AlertManager made the window taller for it).
    if (const float width = AlertManager::getTextWidth (alert);
        AlertManager::isTextFitted (alert) && textLayout.getWidth() > width + 0.5f)
        textLayout = AlertManager::layOutText (alert, width, false);
    // textLayout belongs to the caller and is passed by reference, so a layout replaced above
    // stays in place for later paints.
    textLayout.draw (g, text.toFloat());
    juce::ignoreUnused (textArea);
}

// The default sans-serif face is the medium Inter, made on the first text
// drawn: making a face first scans the system's fonts, which a processor
// without an editor never needs.
juce::Typeface::Ptr CorvexLookAndFeelImpl::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif name is redirected. Fonts with another name, and the default one
    // when the medium face is missing, are resolved by the base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto medium = getMediumTypeface())
            return medium;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void CorvexLookAndFeel::installAsDefault()
{
    // Reaches the components that have no look-and-feel of their own and inherit none from a
    // parent. JUCE does not take ownership, so the shared instance must outlive its use as the
    // default.
    juce::LookAndFeel::setDefaultLookAndFeel (&getInstance());
}

//==============================================================================
CorvexLookAndFeelImplDocumentWindowButton::CorvexLookAndFeelImplDocumentWindowButton (const juce::String& name,
    juce::Colour glyph, juce::Colour highlight, const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name)
    , glyphColour (glyph)
    , highlightColour (highlight)
    , normalShape (normal)
    , toggledShape (toggled)
{
}

CorvexLookAndFeelImplDocumentWindowButton::~CorvexLookAndFeelImplDocumentWindowButton() = default;

void CorvexLookAndFeelImplDocumentWindowButton::paintButton (
    juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Grey is used when the button is in no resizable window or that window's look-and-feel is not
    // derived from V4. Otherwise the button blends in with the scheme's widget background.
    auto background = juce::Colours::grey;
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* lf = dynamic_cast<juce::LookAndFeel_V4*> (&window->getLookAndFeel()))
            background
                = lf->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    g.fillAll (background);

    // Laid over the background, so at 0.6 alpha a pressed or disabled button shows a duller
    // highlight than a hovered one.
    if (shouldDrawButtonAsHighlighted)
        g.fillAll (shouldDrawButtonAsDown || !isEnabled() ? highlightColour.withAlpha (0.6f) : highlightColour);

    const auto& glyph = getToggleState() ? toggledShape : normalShape;
    const int h = getHeight();
    // A centred square, so the glyph keeps its size when the button is wider than high. Example:
    // 40 x 26 gives a square of 26 starting at x = 7; taking 7.8 off each side leaves 10.4 for the
    // glyph.
    const auto box
        = juce::Rectangle<int> ((getWidth() - h) / 2, 0, h, h).toFloat().reduced (0.3f * static_cast<float> (h));
    g.setColour (glyphColour);
    // Fits the shape's own bounds into the box and keeps its proportions, so the flat minimise
    // line stays a line instead of filling the square.
    g.fillPath (glyph, glyph.getTransformToScaleToFit (box, true));
}
