#pragma once

#include "core/Array.h"
#include "core/File.h"
#include "core/HashMap.h"
#include "core/String.h"
#include "core/Variant.h"
#include "ui/cabinet/CabinetMicPositionerComponent.h"
#include "ui/cabinet/CabinetViewDialogs.h"
#include "ui/cabinet/CabinetViewImages.h"
#include "ui/controls/ConfigurableControl.h"
#include "ui/controls/FilmStripControls.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/KnobListeningValueLabel.h"
#include "ui/editor/CorvexCabinetView.h"

#include <array>
#include <memory>
#include <vector>

class CorvexCabinetManager;

/** The cabinet view: the two cabinet stages side by side, each playing an
    internal cabinet or an external impulse response, with their boxes and
    step buttons, source switches, microphone pad, distance, angle,
    resonance and filter knobs, phase switch and output level; the blend of
    the stages and three links between them. User actions write host
    parameters 173 to 191 or the cabinet keys of the program's metadata;
    the refresh on each tick of the window brings every control into line
    without notification. The refresh reads only parameters, metadata and
    the cabinet list: no file is read and no cabinet loaded there.
    Message thread only. */
class CabinetComponent : public CorvexCabinetView, public CabinetMicPositionerComponent::MicPositionListener
{
public:
    /** What the view takes from its surroundings; tests replace parts. */
    struct Services
    {
        /** Pictures by file name; by default the skin's. */
        CabinetViewImages images;
        /** The chooser and the alert (not owned); by default the desktop's. */
        CabinetViewDialogs* dialogs = nullptr;
        /** The internal cabinets (not owned); by default the process's manager. */
        CorvexCabinetManager* cabinets = nullptr;
    };

    static constexpr int baseWidth = 1600;
    static constexpr int baseHeight = 900;

    CabinetComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name);
    CabinetComponent (Ferrox::juce_ext::AudioApplication& application, const juce::String& name, Services services);
    ~CabinetComponent() override;

    /** Installs this view as the one every editor window makes. */
    static void install();

    /** Rebuilds the internal cabinet lists and both impulse-response lists. */
    void updateFromProcessor() override;
    /** The menus of both internal cabinet boxes, from the cabinet list and
        the program's models. */
    void rebuildInternalCabinetLists();
    /** The impulse-response box, folder listing and warning icon of stage 0 or 1. */
    void refreshExternalIRList (int stage);
    /** The alert for a refused impulse response, then a rebuild of the stage's list. */
    void showInvalidIRAlert (int stage);

    void paint (juce::Graphics&) override;
    void slowRefresh() override;
    void layout() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void micPositionChanged (CabinetMicPositionerComponent*) override;
    void micPositionDragStarted (CabinetMicPositionerComponent*) override;
    void micPositionDragEnded (CabinetMicPositionerComponent*) override;

    /** The controls of one stage (0 or 1), for tests and tools. */
    struct Stage
    {
        ComboBoxWithClickCallback& internalCabinetBox;
        ComboBoxWithClickCallback& externalIRBox;
        IconButton& previousMicrophoneButton;
        IconButton& nextMicrophoneButton;
        IconButton& previousIRButton;
        IconButton& nextIRButton;
        FilmStripIconButton& internalSourceSwitch;
        FilmStripIconButton& externalSourceSwitch;
        FilmStripIconButton& phaseSwitch;
        FilmStripIconButton& distanceLinkButton;
        FilmStripIconButton& highPassLinkButton;
        FilmStripIconButton& lowPassLinkButton;
        juce::Label& cabinetNameLabel;
        juce::Label& blendLabel;
        juce::Label& internalCabinetHeading;
        juce::Label& impulseResponseHeading;
        CabinetMicPositionerComponent& micPositioner;
        FilmStripKnob& micDistanceKnob;
        FilmStripKnob& micAngleKnob;
        FilmStripKnob& resonanceKnob;
        FilmStripKnob& highPassKnob;
        FilmStripKnob& lowPassKnob;
        SliderMidiAware& outputLevelSlider;
        juce::ImageComponent& cabinetWarningIcon;
        juce::ImageComponent& irWarningIcon;
        juce::ImageComponent& irInfoIcon;
        const Ferrox::Array<Ferrox::File>& irFolderFiles;
    };
    Stage getStage (int stage);
    SliderMidiAware& getBlendSlider() noexcept { return blendSlider; }
    /** The knobs in knob order and their value labels. */
    std::array<FilmStripKnob*, 10> getKnobs();
    KnobListeningValueLabel& getValueLabel (int knob) noexcept { return valueLabels[knob]; }
    /** The picture identifier of a cabinet text; empty when it has none. */
    Ferrox::String getCabinetImageId (const Ferrox::String& cabinet);
    /** How many dimmed pictures the view holds now. */
    int getNumCachedPictures() const noexcept { return static_cast<int> (dimmedPictures.size()); }

private:
    struct DimmedPicture
    {
        juce::String name;
        float opacity;
        juce::Image image;
        bool used;
    };

    /** A copy of one cabinet's value (a knob's, or a pad's distance) to the
        same parameter of the other while their link flag is on: in the
        gesture of the source's drag, or in a gesture of its own. */
    struct Link
    {
        Ferrox::String key;
        int target = -1;
        bool dragging = false;
        Ferrox::juce_ext::HostGesture targetGesture;
    };
    void linkKnob (juce::Slider& knob, Link& link, const Ferrox::String& key, int target);
    void copyToLinked (Link& link, float value);
    void endLinkedGesture (Link& link);
    Link* padLinkOf (CabinetMicPositionerComponent* positioner);

    CorvexCabinetManager& getCabinets() const;
    float getParameterValue (int index) const;
    juce::AudioProcessorParameter* getParameter (int index) const;
    Ferrox::String getIRPath (int stage);
    void setMetadata (const Ferrox::String& key, const Ferrox::Variant& value);
    void stepInternalCabinet (int stage, bool next);
    void stepImpulseResponse (int stage, bool next);
    void chooseImpulseResponseFile (int stage);
    void externalIRChosen (int stage, int id);
    void internalCabinetChosen (int stage, int id);
    /** The picture a stage's metadata asks for: the skin entry (empty for
        none) and whether it shows dimmed. */
    struct CabinetPicture
    {
        juce::String name;
        bool dimmed = false;
        bool operator== (const CabinetPicture&) const = default;
    };
    CabinetPicture getCabinetPicture (int stage);
    void drawCabinetPicture (juce::Graphics&, int stage);
    const juce::Image& getPicture (const juce::String& name, float opacity);

    Ferrox::juce_ext::AudioApplication& application;
    Services services;
    std::unique_ptr<CabinetViewDialogs> desktopDialogs;

    ComboBoxWithClickCallback internalCabinetBox1, internalCabinetBox2;
    ComboBoxWithClickCallback externalIRBox1, externalIRBox2;
    IconButton previousMicrophoneButton1, nextMicrophoneButton1, previousMicrophoneButton2, nextMicrophoneButton2;
    IconButton previousIRButton1, nextIRButton1, previousIRButton2, nextIRButton2;
    FilmStripIconButton internalSourceSwitch1, internalSourceSwitch2, externalSourceSwitch1, externalSourceSwitch2;
    FilmStripIconButton phaseSwitch1, phaseSwitch2;
    FilmStripIconButton distanceLinkButton1, distanceLinkButton2, highPassLinkButton1, highPassLinkButton2,
        lowPassLinkButton1, lowPassLinkButton2;
    juce::Label cabinetNameLabel1, cabinetNameLabel2;
    juce::Label blendLabel1, blendLabel2;
    juce::Label internalCabinetHeading1, internalCabinetHeading2, impulseResponseHeading1, impulseResponseHeading2;
    CabinetMicPositionerComponent micPositioner1, micPositioner2;
    FilmStripKnob micDistanceKnob1, micAngleKnob1, resonanceKnob1, highPassKnob1, lowPassKnob1;
    FilmStripKnob micDistanceKnob2, micAngleKnob2, resonanceKnob2, highPassKnob2, lowPassKnob2;
    SliderMidiAware blendSlider, outputLevelSlider1, outputLevelSlider2;
    KnobListeningValueLabel valueLabels[10] { KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr },
        KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr },
        KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr },
        KnobListeningValueLabel { nullptr }, KnobListeningValueLabel { nullptr } };
    juce::ImageComponent cabinetWarningIcon1, cabinetWarningIcon2;
    juce::ImageComponent irWarningIcon1, irWarningIcon2;
    juce::ImageComponent irInfoIcon1, irInfoIcon2;
    Ferrox::Array<Ferrox::File> irFolderFiles1, irFolderFiles2;
    Ferrox::HashMap<Ferrox::String, Ferrox::String> cabinetImageIds;
    std::vector<DimmedPicture> dimmedPictures;
    /** What the last paint drew of each stage; the refresh repaints when
        the metadata asks for another picture. */
    CabinetPicture drawnPictures[2];
    /** The knobs' links in knob order: distance, high-pass, low-pass of
        cabinet 1, then of cabinet 2; the pads' distance links. */
    Link knobLinks[6];
    Link padLinks[2];
};
