#pragma once

#include "core/Singleton.h"
#include "core/Uncopyable.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's palette and drawing: white surfaces, black text, a neutral
    grey for outlines and tracks, the blue-grey accent for thumbs, focus and
    selection, and the embedded Inter faces. The look-and-feels of the
    product's pop-ups derive from it and start from the same palette. */
class CorvexLookAndFeelImpl : public juce::LookAndFeel_V4
{
public:
    CorvexLookAndFeelImpl();
    ~CorvexLookAndFeelImpl() override;

    /** The medium Inter for the default sans-serif font. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (
        juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // juce::TextEditor::LookAndFeelMethods
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
        const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (
        juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
        int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics&, juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
        float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;

    // juce::DocumentWindow::LookAndFeelMethods
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // juce::TooltipWindow::LookAndFeelMethods
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // juce::TableHeaderComponent::LookAndFeelMethods
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
        int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    // juce::AlertWindow::LookAndFeelMethods: the icon stands inside the box,
    // in the space the window keeps for it left of the text.
    void drawAlertBox (
        juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    /** Turns the palette into the dark scheme of the stock dialogs that stand
        over the dark skin (alert boxes, the MIDI binding tables, the
        input-level helper, the audio and MIDI settings): the scheme's widget
        grey for surfaces, white text, the grey for outlines, the accent for
        selection and focus. */
    void useDarkScheme();

    /** The corner radius of buttons, labels, combo boxes and text editors of
        that size: min (0.4 x min (w / 2, h / 2), 8), integer halves. */
    static float getControlCornerRadius (int width, int height) noexcept;
};

/** The product look-and-feel: one per process (per loaded plug-in), built on
    the first request, destroyed when the process ends. */
class CorvexLookAndFeel : public CorvexLookAndFeelImpl,
                          public Ferrox::Singleton<CorvexLookAndFeel>,
                          private Ferrox::Uncopyable
{
public:
    static CorvexLookAndFeel& getInstance() { return Ferrox::Singleton<CorvexLookAndFeel>::getInstance(); }

    /** Makes the instance JUCE's default look-and-feel. */
    static void installAsDefault();

private:
    friend class Ferrox::Singleton<CorvexLookAndFeel>;
    CorvexLookAndFeel() = default;
};

/** The product look-and-feel in its dark scheme (useDarkScheme): one per
    process, built on the first request, destroyed when the process ends. */
class CorvexDarkLookAndFeel : public CorvexLookAndFeelImpl,
                              public Ferrox::Singleton<CorvexDarkLookAndFeel>,
                              private Ferrox::Uncopyable
{
public:
    static CorvexDarkLookAndFeel& getInstance() { return Ferrox::Singleton<CorvexDarkLookAndFeel>::getInstance(); }

private:
    friend class Ferrox::Singleton<CorvexDarkLookAndFeel>;
    CorvexDarkLookAndFeel() { useDarkScheme(); }
};

/** A window title-bar button: a white glyph on the window's widget
    background, filled with the highlight colour under the mouse. */
class CorvexLookAndFeelImplDocumentWindowButton : public juce::Button
{
public:
    CorvexLookAndFeelImplDocumentWindowButton (const juce::String& name, juce::Colour glyphColour,
        juce::Colour highlightColour, const juce::Path& normalShape, const juce::Path& toggledShape);
    ~CorvexLookAndFeelImplDocumentWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    const juce::Colour glyphColour;
    const juce::Colour highlightColour;
    const juce::Path normalShape;
    const juce::Path toggledShape;
};

/** Shared values of the product look, usable without an instance: each is
    built on its first request and lives until the process ends. */
const juce::Colour& getAccentColour();
const juce::Colour& getGreyColour();
const juce::Colour& getWhiteColour();
const juce::Colour& getBlackColour();
juce::Typeface::Ptr getMediumTypeface();
juce::Typeface::Ptr getBoldTypeface();
juce::Typeface::Ptr getMediumItalicTypeface();
juce::Typeface::Ptr getDigitalDisplayTypeface();
/** The corner radius of the pop-up panels. */
float getCornerSize();
