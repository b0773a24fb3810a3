// The cabinet view: layout, lists, stepping, switches, links, the refresh
// and what the user hears after using it.
#include "tests/support/ScopedFifo.h"
#include "tests/ui/cabinet/CabinetViewTestSupport.h"
#include "ui/controls/SkinImages.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

namespace CabinetViewTest
{
namespace
{
namespace fs = std::filesystem;
using FerroxGuiTest::runMessageLoop;

// Sizes the view at three heights and compares each control's bounds with fixed numbers. The
// layout scales from a 1600 x 900 design: at height 675 the factor is 0.75, so the level slider's
// left edge, 65 at 900, comes to 48.75 and is expected at 49, while its 72 x 320 size becomes 54 x
// 240.
TEST (CabinetView, PlacesEveryControlAtItsScaledDesignCentre)
{
    ViewFixture f;
    auto& v = *f.view;
    struct Case
    {
        int height;
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { 900, "blend", &v.getBlendSlider(), { 640, 142, 320, 36 } },
        { 900, "IR box 1", &v.getStage (0).externalIRBox, { 203, 722, 360, 36 } },
        { 900, "name label 1", &v.getStage (0).cabinetNameLabel, { 203, 142, 330, 36 } },
        { 900, "level 1", &v.getStage (0).outputLevelSlider, { 65, 284, 72, 320 } },
        { 1350, "blend", &v.getBlendSlider(), { 960, 213, 480, 54 } },
        { 1350, "level 2", &v.getStage (1).outputLevelSlider, { 2194, 426, 108, 480 } },
        { 1350, "value label of distance 1", &v.getValueLabel (0), { 369, 452, 60, 24 } },
        { 675, "level 1", &v.getStage (0).outputLevelSlider, { 49, 213, 54, 240 } },
    };
    for (const auto& c : cases)
    {
        // Multiplying before dividing keeps the 16:9 width exact for the heights in the table: 900
        // gives 1600, 1350 gives 2400 and 675 gives 1200.
        v.setSize (c.height * 16 / 9, c.height);
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.what << " at " << c.height;
    }

    // Knobs show at half their design size on their point.
    v.setSize (1600, 900);
    const auto knob = v.getStage (1).micDistanceKnob.getBoundsInParent();
    EXPECT_EQ (knob.getCentre(), juce::Point<int> (1401, 309));
    // The expected width comes from the knob's own frames rather than a fixed number, so the check
    // holds whatever frame size the loaded skin has.
    EXPECT_EQ (knob.getWidth(), v.getStage (1).micDistanceKnob.getFrameWidth() / 2);
    EXPECT_EQ (v.getStage (0).micPositioner.getBounds(), juce::Rectangle<int> (382, 304, 400, 400));
}

// Checks the view straight after construction, with no refresh or update called first, so whatever
// is asserted here before the sliders move must have been set up by the constructor or the
// fixture.
TEST (CabinetView, ConstructionLeavesTheViewBoundWithItsTitlesAndHiddenLabels)
{
    ViewFixture f;
    auto& v = *f.view;
    EXPECT_EQ (v.getBlendSlider().getTitle(), "Cabinets Blend");
    EXPECT_EQ (v.getStage (1).micAngleKnob.getTitle(), "Cabinet 2 Microphone Angle");
    EXPECT_EQ (v.getStage (0).phaseSwitch.getTitle(), "Cabinet 1 Phase Switch");
    // The ten value labels serve both stages: 0 belongs to cabinet 1's distance knob and 9 to
    // cabinet 2's low-pass knob. They start hidden.
    for (int k = 0; k < 10; ++k)
        EXPECT_FALSE (v.getValueLabel (k).isVisible()) << k;
    for (int stage = 0; stage < 2; ++stage)
    {
        EXPECT_FALSE (v.getStage (stage).cabinetWarningIcon.isVisible());
        EXPECT_FALSE (v.getStage (stage).irWarningIcon.isVisible());
        EXPECT_TRUE (v.getStage (stage).irInfoIcon.isVisible());
        EXPECT_TRUE (v.getStage (stage).irInfoIcon.getTooltip().startsWith ("When using external IRs,"));
        EXPECT_TRUE (v.getStage (stage).irInfoIcon.getTooltip().endsWith (
            "set the Internal Cabinet to 'Disconnected' for optimal results."));
        // An id of 0 is how a JUCE combo box says that nothing is selected; it then shows the
        // placeholder text checked next.
        EXPECT_EQ (v.getStage (stage).externalIRBox.getSelectedId(), 0);
        EXPECT_EQ (v.getStage (stage).externalIRBox.getTextWhenNothingSelected(), "No external IR selected");
    }
    // The MIDI learn target is the index of the host parameter: 175 is cabinet 1's distance, the
    // same number the linking tests pass to parameter().
    EXPECT_EQ (v.getStage (0).micDistanceKnob.getMidiLearnTarget().targetId, 175);
    EXPECT_FALSE (
        v.getStage (0).internalCabinetBox.shouldShowConfigurationMenu (juce::ModifierKeys::rightButtonModifier));

    // The level slider writes its normalised value; the value label speaks the knob's unit.
    v.getStage (0).outputLevelSlider.setValue (6.0, juce::sendNotificationSync);
    // The slider runs from -18 to 18, so 6 lies 24 above the bottom of a range of 36, which is 2/3
    // normalised. The refresh test checks the same mapping the other way, where 0.5 reads as 0.
    EXPECT_NEAR (f.parameter (181).getValue(), 24.0f / 36.0f, 1e-6f);
    v.getStage (1).lowPassKnob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (v.getValueLabel (9).getText(), "22.0 KHz");
}

// Builds the menus from names of the form "cabinet - microphone" and flattens the menu tree into
// strings to compare it in one go. An item's id is 1000 plus the cabinet's index in the manager's
// sorted order, so entries that get no item leave gaps: 1003 and 1005 are absent below.
TEST (CabinetView, InternalListsGroupMicrophonesByCabinetInManagerOrder)
{
    ViewFixture f ({ "4x12 Cali Rect V30 TL - Dyn 57", "4x12 Cali Rect V30 TL - Dyn 201", "B - x", "A - y",
        "NoSeparator", "B  - z" });
    // "B  - z" is not rebuilt from its trimmed parts: a heading, no item. Byte order: "4x12 ... Dyn 201" (0), "... Dyn
    // 57" (1), "A - y" (2), "B  - z" (3), "B - x" (4), "NoSeparator" (5).
    f.setMetadata ("Cab1Model", text ("4x12 Cali Rect V30 TL - Dyn 57"));
    // A null model means that no cabinet is chosen, which the box shows as "Disconnected", the
    // entry with id 1.
    f.setMetadata ("Cab2Model", Variant());
    f.view->updateFromProcessor();

    auto& box = f.view->getStage (0).internalCabinetBox;
    EXPECT_EQ (box.getSelectedId(), 1001);
    EXPECT_EQ (f.view->getStage (1).internalCabinetBox.getSelectedId(), 1);
    std::vector<juce::String> shown;
    // The iterator does not descend into submenus by default, so each one is walked by the inner
    // loop. A star marks a tick and "=" precedes an item's id.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        juce::String line = item.text + (item.isTicked ? "*" : "");
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                line << " " << sub.getItem().text << "=" << sub.getItem().itemID << (sub.getItem().isTicked ? "*" : "");
        shown.push_back (line);
    }
    // The empty string is the separator after "Disconnected". The tick appears both on the chosen
    // microphone and on its cabinet's heading, so the choice can be seen with the submenu closed.
    const std::vector<juce::String> expected
        = { "Disconnected", "", "4x12 Cali Rect V30 TL* Dyn 201=1000 Dyn 57=1001*", "A y=1002", "B x=1004" };
    EXPECT_EQ (shown, expected);
}

// Stepping goes round the list: after b1 comes a1, and before a1 comes b1. A null model or a name
// that is not installed has no position in the list, so next starts at the first cabinet and
// previous at the last.
TEST (CabinetView, MicrophoneButtonsStepThroughTheLoadableCabinets)
{
    ViewFixture f;
    struct Case
    {
        Variant from;
        bool next;
        const char* expected;
    };
    const Case cases[] = {
        { text ("a2"), true, "b1" },
        { text ("b1"), true, "a1" },
        { text ("a1"), false, "b1" },
        { Variant(), true, "a1" },
        { Variant(), false, "b1" },
        { text ("not installed"), true, "a1" },
    };
    for (const auto& c : cases)
    {
        f.setMetadata ("Cab2Model", c.from);
        // JUCE components can't be copied, so a Stage taken by value refers to the view's own
        // controls, and calling onClick here acts on the real button's handler.
        auto stage = f.view->getStage (1);
        (c.next ? stage.nextMicrophoneButton : stage.previousMicrophoneButton).onClick();
        EXPECT_EQ (textOf (f.metadata ("Cab2Model")), c.expected) << textOf (c.from) << (c.next ? " next" : " prev");
    }
    // Stepping has to load a cabinet to know that it can be used. The refresh test checks the
    // opposite for a mere refresh, which leaves the cabinets notLoaded.
    EXPECT_EQ (f.cabinets->getReference (0).loadState, CorvexCabinetManager::loaded);
}

// Fills a folder with two usable files and three decoys: a directory and a FIFO with the right
// extension, and a regular file with the wrong one. The extension is matched without regard to
// case, so b.WAV is listed, and names are shown without it.
TEST (CabinetView, ImpulseResponseBoxListsTheRegularWavFilesOfTheFolder)
{
    ViewFixture f;
    const auto irs = f.folder.getPath() / "IRs";
    fs::create_directories (irs / "d.wav");
    const auto b = writeImpulseResponse (irs / "b.WAV", { 1.0f, 0.5f });
    const auto a = writeImpulseResponse (irs / "A.wav", { 1.0f });
    writeImpulseResponse (irs / "c.aif", { 1.0f });
    // Opening a FIFO for reading blocks until something opens it for writing, so code that tried
    // to read this entry would hang the test instead of failing it.
    FerroxTest::ScopedFifo fifo (irs / "e.wav");
    f.setMetadata ("Cab1IRPath", text (b.c_str()));
    f.view->updateFromProcessor();

    auto stage = f.view->getStage (0);
    ASSERT_EQ (stage.irFolderFiles.size(), 2);
    // Two files plus the "Load..." entry. Files take ids from 1000 in list order, so "b", the
    // second file, is 1001.
    EXPECT_EQ (stage.externalIRBox.getNumItems(), 3);
    EXPECT_EQ (stage.externalIRBox.getItemText (0), "Load...");
    EXPECT_EQ (stage.externalIRBox.getItemText (1), "A");
    EXPECT_EQ (stage.externalIRBox.getItemId (1), 1000);
    EXPECT_EQ (stage.externalIRBox.getItemText (2), "b");
    EXPECT_EQ (stage.externalIRBox.getSelectedId(), 1001);

    // Stepping wraps both ways.
    stage.nextIRButton.onClick();
    EXPECT_EQ (textOf (f.metadata ("Cab1IRPath")), juce::String (a));
    EXPECT_EQ (stage.externalIRBox.getSelectedId(), 1000);
    stage.previousIRButton.onClick();
    EXPECT_EQ (textOf (f.metadata ("Cab1IRPath")), juce::String (b));

    // A FIFO named by a preset neither lists nor hangs; the warning shows.
    f.putMetadata ("Cab1IRPath", text ((irs / "e.wav").c_str()));
    f.view->updateFromProcessor();
    // A.wav and b.WAV are still in the folder, yet they are not listed: when the named file can't
    // be used, the box falls back to "Load..." alone.
    EXPECT_EQ (stage.externalIRBox.getNumItems(), 1);
    EXPECT_TRUE (stage.irWarningIcon.isVisible());

    // A missing file: "Load..." only, the warning with the path.
    fs::remove (b);
    f.putMetadata ("Cab1IRPath", text (b.c_str()));
    // Rebuilds the list of one stage directly, without the full update used above.
    f.view->refreshExternalIRList (0);
    EXPECT_EQ (stage.externalIRBox.getNumItems(), 1);
    EXPECT_EQ (stage.externalIRBox.getSelectedId(), 0);
    EXPECT_TRUE (stage.irWarningIcon.isVisible());
    EXPECT_EQ (stage.irWarningIcon.getTooltip(),
        "Error loading IR from path:\n" + juce::String (b) + ".\nCheck if the file exists on your drive");
}

// Drives the load path through scripted dialogs: choosing "Load..." opens the chooser, the test
// reads what the view asked for, and choose() then plays the user's answer. Metadata changes only
// once a chosen file has been accepted.
TEST (CabinetView, LoadChoosesThroughTheDialogsAndARefusedFileIsAlerted)
{
    ViewFixture f;
    const auto irs = f.folder.getPath() / "IRs";
    fs::create_directories (irs);
    const auto good = writeImpulseResponse (irs / "good.wav", { 1.0f, 0.25f });
    const auto bad = (irs / "bad.wav").string();
    // The name passes the "*.wav" filter but the contents do not parse, so the refusal has to come
    // from reading the file.
    FerroxTest::writeFile (bad, FerroxTest::bytesOf ("not a wav file"));

    auto stage = f.view->getStage (1);
    // Id 1 is the "Load..." entry. The synchronous notification makes the box's handler run before
    // this call returns, so the chooser's title can be checked on the next line.
    stage.externalIRBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.dialogs.chooserTitle, "Select an Impulse Response file to load...");
    EXPECT_EQ (f.dialogs.chooserPatterns, "*.wav");
    // Neither cabinet has a file yet, so there is no folder to start from and the chooser opens on
    // the documents folder.
    EXPECT_EQ (
        f.dialogs.chooserInitialFile, Ferrox::File::getSpecialLocation (Ferrox::File::documentsDirectory).toJuceFile());
    f.dialogs.choose (juce::File (good));
    EXPECT_EQ (textOf (f.metadata ("Cab2IRPath")), juce::String (good));
    EXPECT_EQ (stage.externalIRBox.getText(), "good");
    EXPECT_TRUE (f.dialogs.warnings.empty());

    // Cabinet 1 starts on cabinet 2's file.
    f.view->getStage (0).externalIRBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.dialogs.chooserInitialFile, juce::File (good));
    // An empty juce::File stands for a cancelled chooser. The path must stay null and not become
    // an empty string.
    f.dialogs.choose (juce::File());
    EXPECT_TRUE (f.metadata ("Cab1IRPath").isNull());

    stage.externalIRBox.setSelectedId (1, juce::sendNotificationSync);
    f.dialogs.choose (juce::File (bad));
    ASSERT_EQ (f.dialogs.warnings.size(), 1u);
    // The scripted dialogs record a warning as its title and its message, joined by a bar.
    EXPECT_EQ (f.dialogs.warnings[0], "Error|The selected audio file format is not valid for this plug-in.");
    EXPECT_EQ (textOf (f.metadata ("Cab2IRPath")), juce::String (good));
    f.dialogs.dismiss();
    // Choosing "Load..." made that entry the box's selection. After a refusal the box has to go
    // back to the file still in use.
    EXPECT_EQ (stage.externalIRBox.getText(), "good");
}

// Two ways a path and its file can disagree: a saved state may name a file that has gone, in which
// case the path is kept, and a new choice may be refused, in which case the earlier path is kept.
TEST (CabinetView, AnImpulseResponseMissingAtRestoreShowsAsMissingAndAFileAtNoAudioRateIsRefused)
{
    ViewFixture f;
    const auto irs = f.folder.getPath() / "IRs";
    fs::create_directories (irs);
    const auto good = writeImpulseResponse (irs / "good.wav", { 1.0f, 0.25f });
    f.setMetadata ("Cab1IRPath", text (good.c_str()));
    juce::MemoryBlock state;
    f.app->getStateInformation (state);

    // Restored while the drive is away: the path stays and is shown as missing.
    fs::remove (good);
    // The state was saved while the file existed, so the restore brings back a path that was valid
    // then. Keeping it lets the program find the file again when it returns.
    f.app->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    f.view->updateFromProcessor();
    auto stage = f.view->getStage (0);
    EXPECT_EQ (textOf (f.metadata ("Cab1IRPath")), juce::String (good));
    EXPECT_EQ (stage.externalIRBox.getNumItems(), 1);
    EXPECT_TRUE (stage.irWarningIcon.isVisible());
    EXPECT_TRUE (stage.irWarningIcon.getTooltip().contains (good));

    // A file of one frame a second is refused like any other, and the previous file stays.
    writeImpulseResponse (irs / "good.wav", { 1.0f, 0.25f });
    const auto slow = (irs / "slow.wav").string();
    // The WAV is well formed except that its header gives a sample rate of 1 Hz, so this refusal
    // turns on the rate and not on a parse error as with bad.wav.
    FerroxTest::writeFile (slow, FerroxTest::floatWav ({ 1.0f, 0.25f }, 1));
    stage.externalIRBox.setSelectedId (1, juce::sendNotificationSync);
    f.dialogs.choose (juce::File (slow));
    ASSERT_EQ (f.dialogs.warnings.size(), 1u);
    EXPECT_EQ (f.dialogs.warnings[0], "Error|The selected audio file format is not valid for this plug-in.");
    EXPECT_EQ (textOf (f.metadata ("Cab1IRPath")), juce::String (good));
    f.dialogs.dismiss();
    EXPECT_FALSE (stage.irWarningIcon.isVisible());
}

// Clicks the switches and link buttons through a real window, so that whether a component takes
// clicks matters. A click writes metadata at once, while the look of the other buttons follows at
// slowRefresh().
TEST (CabinetView, SwitchesWriteTheTypeAndLinksWithAnUndoStepEach)
{
    ViewFixture f;
    FerroxGuiTest::DesktopWindow window (*f.view, 1600, 900);
    f.view->slowRefresh();
    auto stage = f.view->getStage (1);
    FerroxGuiTest::Mouse::click (stage.externalSourceSwitch);
    // Both cabinets store the same type names: cabinet 2's external mode is also
    // "Cab1TypeExternal". The refresh test shows that "Cab2TypeInternal" is not taken as internal.
    EXPECT_EQ (textOf (f.metadata ("Cab2Type")), "Cab1TypeExternal");
    // The switch of the active mode takes no clicks.
    f.view->slowRefresh();
    // Both flags start as true, so the check below can pass only if the call really reports false.
    bool takesClicks = true;
    bool childrenTakeClicks = true;
    stage.externalSourceSwitch.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    FerroxGuiTest::Mouse::click (stage.internalSourceSwitch);
    EXPECT_EQ (textOf (f.metadata ("Cab2Type")), "Cab1TypeInternal");

    f.setMetadata ("CabsLinkDistance", Variant (false));
    f.view->slowRefresh();
    auto& undo = f.app->getUndoRedoHandler();
    // Read after the link has been set to its starting value, so only the two clicks count towards
    // the difference.
    const int before = undo.getNumActions();
    FerroxGuiTest::Mouse::click (f.view->getStage (0).distanceLinkButton);
    EXPECT_TRUE (f.metadata ("CabsLinkDistance").getBool());
    FerroxGuiTest::Mouse::click (f.view->getStage (0).distanceLinkButton);
    EXPECT_FALSE (f.metadata ("CabsLinkDistance").getBool());
    EXPECT_EQ (undo.getNumActions(), before + 2);
    undo.undo();
    // The second click turned the link off, so undoing that one step turns it back on; the first
    // click's step remains.
    EXPECT_TRUE (f.metadata ("CabsLinkDistance").getBool());
    // The partner button follows at the refresh.
    f.view->slowRefresh();
    EXPECT_TRUE (f.view->getStage (1).distanceLinkButton.getToggleState());
}

// Covers repainting when the chosen cabinet goes away: the metadata changing is not enough, the
// window must also be painted again. The screen is compared with a fresh painting before and after
// the step, so a picture left behind makes the second comparison time out and fail.
TEST (CabinetView, AStepThatFindsNoCabinetTakesThePictureOffTheScreen)
{
    // Only a cabinet that fails to load: stepping ends with none.
    ViewFixture f ({});
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the manager is made from the folder.
    std::ofstream (f.folder.getPath() / "Cabinets" / "4x12 Brit G12M TL - Dyn 57.zvk") << "not an archive";
    f.cabinets = makeCabinets (f.folder.getPath() / "Cabinets", {});
    // The view is given a plain pointer to the cabinets, so it has to be made again once the
    // manager has been replaced.
    f.view = std::make_unique<CabinetComponent> (
        *f.app, "CabinetView", CabinetComponent::Services { getSkinCabinetViewImages(), &f.dialogs, f.cabinets.get() });
    // This cabinet is not in the folder, but its picture is chosen by name, so there is something
    // on the screen that must later disappear.
    f.setMetadata ("Cab1Model", text ("4x12 Cali Rect V30 TL - Dyn 57"));
    f.setMetadata ("Cab1Type", text ("Cab1TypeInternal"));
    FerroxGuiTest::DesktopWindow window (*f.view, 1200, 675);
    // In the view's own coordinates at 1200 x 675, three quarters of the design size.
    const juce::Rectangle<int> bays (285, 227, 630, 287);
    f.view->tick (true);
    EXPECT_TRUE (FerroxGuiTest::screenShowsCurrentPicture (*f.view, bays));

    f.view->getStage (0).nextMicrophoneButton.onClick();
    // An assertion, since the picture check means nothing unless the step really ended with no
    // cabinet.
    ASSERT_TRUE (f.metadata ("Cab1Model").isNull());
    f.view->tick (true);
    EXPECT_TRUE (FerroxGuiTest::screenShowsCurrentPicture (*f.view, bays));
}

// A cabinet 2 parameter lies 9 above its partner in cabinet 1: distance is 175 and 184, high pass
// 178 and 187, low pass 179 and 188. Values cross over only when the user changes a control whose
// link is on; the low pass is unlinked here, and the angle is not carried over by the distance
// link.
TEST (CabinetView, LinkedKnobsAndPadsCarryTheirValueToTheOtherStage)
{
    ViewFixture f;
    f.setMetadata ("CabsLinkHPF", Variant (true));
    f.setMetadata ("CabsLinkLPF", Variant (false));
    f.setMetadata ("CabsLinkDistance", Variant (true));
    f.view->getStage (1).highPassKnob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (f.parameter (178).getValue(), 1.0f);
    f.view->getStage (0).lowPassKnob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_NE (f.parameter (188).getValue(), 0.25f);
    f.view->getStage (0).micAngleKnob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NE (f.parameter (185).getValue(), 0.5f);

    f.parameter (175).setValueNotifyingHost (0.4f);
    // The pad reports a move through this callback after the parameter has changed, so the test
    // sets the parameter first and then calls it. The distance is what must reach the other stage.
    f.view->micPositionChanged (&f.view->getStage (0).micPositioner);
    EXPECT_EQ (f.parameter (184).getValue(), 0.4f);

    // A change from the host moves the knob at the refresh and is not carried over.
    f.parameter (178).setValueNotifyingHost (0.5f);
    f.parameter (187).setValueNotifyingHost (0.3f);
    f.view->slowRefresh();
    // Gives any notification posted by the refresh time to arrive. If moving the knob were taken
    // for a user's change, 0.3 would by now have been written over the 0.5 in parameter 178.
    runMessageLoop (20);
    // The parameter holds a float, so the knob shows 0.3f widened to double, about 0.30000001.
    // Comparing with the literal 0.3 would fail.
    EXPECT_DOUBLE_EQ (f.view->getStage (1).highPassKnob.getValue(), static_cast<double> (0.3f));
    EXPECT_EQ (f.parameter (178).getValue(), 0.5f);

    // A link that is not a boolean is off.
    f.putMetadata ("CabsLinkHPF", text ("yes"));
    f.view->getStage (0).highPassKnob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (f.parameter (187).getValue(), 0.3f);
}

// A linked knob or pad moves both cabinets in one undo step, which takes
// each back to its own value; redo moves both again.
TEST (CabinetView, ALinkedChangeIsOneUndoStepOnBothCabinets)
{
    // The three ways a value can change: a drag on a knob, a value set with no mouse gesture
    // around it, and a drag on the microphone pad. Each has to end as a single undo step.
    enum Action
    {
        drag,
        changeOutsideADrag,
        padDrag
    };
    // One case: the control to move, the parameter it owns and the other cabinet's linked
    // parameter. The knob is picked by a function pointer, because it can only be looked up once
    // the case has its own view; the captureless lambdas below convert to it.
    struct Case
    {
        const char* what;
        int stage;
        FilmStripKnob& (*knob) (CabinetComponent::Stage&);
        int own, linked;
        Action action;
    };
    const auto distance = [] (CabinetComponent::Stage& s) -> FilmStripKnob& { return s.micDistanceKnob; };
    const auto highPass = [] (CabinetComponent::Stage& s) -> FilmStripKnob& { return s.highPassKnob; };
    const auto lowPass = [] (CabinetComponent::Stage& s) -> FilmStripKnob& { return s.lowPassKnob; };
    const Case cases[] = {
        { "cabinet 1 distance", 0, distance, 175, 184, drag },
        { "cabinet 1 low cut", 0, highPass, 178, 187, drag },
        { "cabinet 1 high cut", 0, lowPass, 179, 188, drag },
        { "cabinet 2 distance", 1, distance, 184, 175, drag },
        { "cabinet 2 low cut", 1, highPass, 187, 178, drag },
        { "cabinet 2 high cut", 1, lowPass, 188, 179, drag },
        { "cabinet 1 low cut, outside a drag", 0, highPass, 178, 187, changeOutsideADrag },
        { "cabinet 2 pad, distance", 1, distance, 184, 175, padDrag },
    };
    // With Ctrl held, a vertical drag on the pad changes the distance, which is the parameter the
    // pad case checks.
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new fixture for each case, so no undo history or value is left over from the one
        // before.
        ViewFixture f;
        for (const char* flag : { "CabsLinkDistance", "CabsLinkHPF", "CabsLinkLPF" })
            f.setMetadata (flag, Variant (true));
        // Apart before the move.
        f.parameter (c.own).setValueNotifyingHost (0.2f);
        f.parameter (c.linked).setValueNotifyingHost (0.6f);
        // The knobs take up values set by the host only at a refresh, and the pad has a refresh of
        // its own. Without these calls the gesture would start from the old positions.
        f.view->slowRefresh();
        f.view->getStage (c.stage).micPositioner.slowRefresh();
        auto& history = f.app->getUndoRedoHandler();
        // Steps are counted here, because the changes to both parameters have to share one.
        const int steps = history.getNumSteps();

        auto stage = f.view->getStage (c.stage);
        auto& knob = c.knob (stage);
        if (c.action == drag)
        {
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            FerroxGuiTest::Mouse::drag (knob, centre, centre + juce::Point<float> (0.0f, -40.0f));
        }
        else if (c.action == changeOutsideADrag)
        {
            knob.setValue (0.45, juce::sendNotificationSync);
        }
        else
        {
            // The drag starts on the pointer itself, so the movement is the 20 pixels given and
            // not a jump to where the mouse went down.
            const auto from = stage.micPositioner.getPointer().getBoundsInParent().getCentre().toFloat();
            FerroxGuiTest::Mouse::drag (stage.micPositioner, from, from + juce::Point<float> (0.0f, 20.0f), ctrlLeft);
        }
        const float moved = f.parameter (c.own).getValue();
        // The control must have moved, or the undo checks below would pass without testing
        // anything.
        ASSERT_NE (moved, 0.2f);
        EXPECT_EQ (f.parameter (c.linked).getValue(), moved);
        EXPECT_EQ (history.getNumSteps(), steps + 1);

        EXPECT_TRUE (history.undo());
        EXPECT_EQ (f.parameter (c.own).getValue(), 0.2f);
        EXPECT_EQ (f.parameter (c.linked).getValue(), 0.6f);
        EXPECT_TRUE (history.redo());
        EXPECT_EQ (f.parameter (c.own).getValue(), moved);
        EXPECT_EQ (f.parameter (c.linked).getValue(), moved);
    }
}

// The refresh may only show state: it adds no undo action, loads no cabinet and does not look at
// the folder again. The cases run one after another on the same view, so each also checks that the
// marks of the one before are cleared.
TEST (CabinetView, RefreshShowsTheProgramWithoutWritingLoadingOrReadingFiles)
{
    ViewFixture f;
    auto& v = *f.view;
    const auto irs = f.folder.getPath() / "IRs";
    fs::create_directories (irs);
    const auto ir = writeImpulseResponse (irs / "one.wav", { 1.0f });
    f.setMetadata ("Cab1IRPath", text (ir.c_str()));
    v.updateFromProcessor();
    // Taken after the setup. The putMetadata and setValueNotifyingHost calls below must not add to
    // it, or the final comparison would say nothing about the refresh.
    const int undoSteps = f.app->getUndoRedoHandler().getNumActions();

    struct Case
    {
        const char* what;
        Variant model;
        Variant type;
        const char* label;
        bool warning;
        float labelAlpha;
    };
    // A name is shown as it stands even when it is not installed, but dimmed and with the warning.
    // A value that is not text counts as no cabinet. In external mode the label is dimmed without
    // a warning, since the cabinet is merely not in use.
    const Case cases[] = {
        { "installed, internal", text ("a1"), text ("Cab1TypeInternal"), "a1", false, 1.0f },
        { "not installed", text ("4x12 Cali Rect V30 TL - Dyn 57"), text ("Cab1TypeInternal"),
            "4x12 Cali Rect V30 TL - Dyn 57", true, 0.4f },
        { "disconnected after a missing one", Variant(), text ("Cab1TypeInternal"), "Disconnected", false, 1.0f },
        { "not text", Variant (true), text ("Cab1TypeInternal"), "Disconnected", false, 1.0f },
        { "external", text ("a2"), text ("Cab1TypeExternal"), "a2", false, 0.4f },
        { "named after cabinet 2", text ("a2"), text ("Cab2TypeInternal"), "a2", false, 0.4f },
    };
    for (const auto& c : cases)
    {
        f.putMetadata ("Cab2Model", c.model);
        f.putMetadata ("Cab2Type", c.type);
        v.slowRefresh();
        auto stage = v.getStage (1);
        // Only the exact internal name counts; any other text in these cases selects external
        // mode, including "Cab2TypeInternal" in the last one.
        const bool internal = c.type.getStringPayload() == String ("Cab1TypeInternal");
        EXPECT_EQ (stage.cabinetNameLabel.getText(), c.label) << c.what;
        EXPECT_EQ (stage.cabinetWarningIcon.isVisible(), c.warning) << c.what;
        EXPECT_FLOAT_EQ (stage.cabinetNameLabel.getAlpha(), c.labelAlpha) << c.what;
        EXPECT_EQ (stage.internalSourceSwitch.getToggleState(), internal) << c.what;
        EXPECT_EQ (stage.externalSourceSwitch.getToggleState(), !internal) << c.what;
        EXPECT_FLOAT_EQ (stage.micPositioner.getAlpha(), internal ? 1.0f : 0.4f) << c.what;
        EXPECT_FLOAT_EQ (stage.externalIRBox.getAlpha(), internal ? 0.4f : 1.0f) << c.what;
        EXPECT_FLOAT_EQ (stage.irInfoIcon.getAlpha(), internal ? 0.0f : 0.8f) << c.what;
    }

    struct Blend
    {
        float balance;
        const char* left;
        const char* right;
    };
    // The right percentage is cut down to a whole number and the left is the rest, so the two add
    // up to 100. 0.999 gives 99 and 1. 0.53 as a float is slightly below 0.53, so it gives 52 and
    // 48, not 53 and 47.
    for (const auto& b : { Blend { 0.0f, "100%", "0%" }, Blend { 1.0f, "0%", "100%" }, Blend { 0.999f, "1%", "99%" },
             Blend { 0.53f, "48%", "52%" } })
    {
        f.parameter (191).setValueNotifyingHost (b.balance);
        v.slowRefresh();
        EXPECT_EQ (v.getStage (0).blendLabel.getText(), b.left) << b.balance;
        EXPECT_EQ (v.getStage (1).blendLabel.getText(), b.right) << b.balance;
    }

    f.parameter (181).setValueNotifyingHost (0.5f);
    // Parameter 180 is the phase switch; exactly half already counts as on.
    f.parameter (180).setValueNotifyingHost (0.5f);
    v.slowRefresh();
    EXPECT_DOUBLE_EQ (v.getStage (0).outputLevelSlider.getValue(), 0.0);
    EXPECT_TRUE (v.getStage (0).phaseSwitch.getToggleState());

    // Nothing was written, nothing loaded, and the folder was not read again.
    EXPECT_EQ (f.app->getUndoRedoHandler().getNumActions(), undoSteps);
    for (int i = 0; i < f.cabinets->getNumCabinets(); ++i)
        EXPECT_EQ (f.cabinets->getReference (i).loadState, CorvexCabinetManager::notLoaded);
    // With the file gone, a refresh that read the folder would drop the entry and show the
    // warning. The box still holding "Load..." and one file shows that it did not.
    fs::remove (ir);
    v.slowRefresh();
    EXPECT_EQ (v.getStage (0).externalIRBox.getNumItems(), 2);
    EXPECT_FALSE (v.getStage (0).irWarningIcon.isVisible());
}

// An internal cabinet is drawn from the skin's picture directly; a dimmed one is drawn from a copy
// kept in a cache. Repeated paints must reuse that copy, or the cache would grow with each frame.
TEST (CabinetView, DimmedCabinetPicturesAreCopiedOncePerPictureAndOpacity)
{
    ViewFixture f;
    f.putMetadata ("Cab1Model", text ("4x12 Cali Rect V30 TL - Dyn 57"));
    f.putMetadata ("Cab2Model", text ("4x12 Brit G12M TR - x"));
    EXPECT_EQ (f.view->getCabinetImageId (String ("4x12 Brit G12M TR")), String ("CabMarshall"));
    // Copies of a juce::Image share their pixels, so if the view dimmed the skin's picture in
    // place, the pixel read here would differ at the end.
    const auto skinPicture = getCommonsImage ("CabMesaLeft.png");
    const auto skinPixel = skinPicture.getPixelAt (800, 450);
    juce::Image canvas (juce::Image::ARGB, 1600, 900, true);
    for (const char* type : { "Cab1TypeInternal", "Cab1TypeExternal" })
    {
        f.putMetadata ("Cab1Type", text (type));
        f.putMetadata ("Cab2Type", text (type));
        for (int paint = 0; paint < 3; ++paint)
        {
            juce::Graphics g (canvas);
            f.view->paint (g);
        }
        // Three paints in external mode leave two entries, one for each cabinet's picture; at full
        // opacity none is needed.
        EXPECT_EQ (f.view->getNumCachedPictures(), juce::String (type).endsWith ("External") ? 2 : 0) << type;
    }
    // The skin's own picture is left as it was.
    EXPECT_EQ (skinPicture.getPixelAt (800, 450), skinPixel);
}

//==============================================================================
/** The last half second of the left output for a second of a sine. */
std::vector<float> output (CorvexAudioApplication& app)
{
    // The chain takes parameter changes on the message thread's timer.
    runMessageLoop (100);
    FerroxTest::settle (app);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    double phase = 0.0;
    std::vector<float> kept;
    // 750 blocks of 64 samples make 48000, one second at 48 kHz. Blocks from 375 on are kept,
    // 24000 samples, which leaves out the transition after a parameter change.
    for (int block = 0; block < 750; ++block)
    {
        // The phase is carried from block to block, so the sine has no clicks at the block edges
        // that would add to the measured level.
        FerroxTest::fillSine (buffer, 2500.0, 48000.0, 0.1f, 2, &phase);
        app.processBlock (buffer, midi);
        if (block >= 375)
            kept.insert (kept.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 64);
    }
    return kept;
}

double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += static_cast<double> (v) * v;
    // The lower limit of 1 on the count avoids dividing by zero: an empty vector gives 0.
    return std::sqrt (sum / static_cast<double> (std::max<size_t> (1, x.size())));
}

/** The level of the difference of two outputs against the first, in dB. */
double changeDb (const std::vector<float>& before, const std::vector<float>& after)
{
    // The second output must be at least as long as the first, and the first must not be silent,
    // since its level is the divisor.
    std::vector<float> difference (before.size());
    for (size_t i = 0; i < before.size(); ++i)
        difference[i] = after[i] - before[i];
    // Halving a signal leaves a difference of half its size, about -6 dB. The floor of -200
    // matters for identical outputs: JUCE's default floor is -100, which would not pass the
    // caller's check for less than -100.
    return juce::Decibels::gainToDecibels (rmsOf (difference) / rmsOf (before), -200.0);
}

// Follows a gesture in the view all the way to the audio: it measures the output, changes
// something with the mouse or a dialog, and measures again.
TEST (CabinetView, ThePadAndAChosenImpulseResponseAreHeard)
{
    auto app = FerroxTest::makeApplication();
    ScriptedDialogs dialogs;
    CabinetComponent view (
        *app, "CabinetView", CabinetComponent::Services { getSkinCabinetViewImages(), &dialogs, nullptr });
    FerroxGuiTest::DesktopWindow window (view, 1600, 900);
    ASSERT_TRUE (app->setMetadataValue (String ("Cab1Model"), text ("4x12 Cali Rect V30 TL - Dyn 57")).wasOk());
    app->getParameters()[191]->setValueNotifyingHost (0.0f); // cabinet 1 alone
    view.slowRefresh();
    const auto centred = output (*app);
    // Guards the divisions in changeDb: a silent reference would make each later comparison
    // meaningless.
    ASSERT_GT (rmsOf (centred), 1e-4);
    EXPECT_LT (changeDb (centred, output (*app)), -100.0); // the measurement repeats

    auto& pad = view.getStage (0).micPositioner;
    const auto from = pad.getPointer().getBoundsInParent().getCentre().toFloat();
    FerroxGuiTest::Mouse::drag (pad, from, from + juce::Point<float> (150.0f, 0.0f));
    // Parameter 173 follows the horizontal position and 174 the vertical one, so a purely sideways
    // drag must leave the latter at its middle.
    EXPECT_GT (app->getParameters()[173]->getValue(), 0.9f);
    EXPECT_FLOAT_EQ (app->getParameters()[174]->getValue(), 0.5f);
    const auto moved = output (*app);
    // Above -20 dB means that the difference is more than a tenth of the original level, far
    // beyond the -100 dB allowed for repeating the measurement.
    EXPECT_GT (changeDb (centred, moved), -20.0);

    // An impulse response that halves the signal, chosen through the dialog.
    FerroxTest::TemporaryFolder folder;
    // A response of a single sample only scales the signal, here by 0.5, with no filtering of its
    // own.
    const auto ir = writeImpulseResponse (folder.getPath() / "half.wav", { 0.5f });
    FerroxGuiTest::Mouse::click (view.getStage (0).externalSourceSwitch);
    ASSERT_EQ (textOf (app->getMetadataValue (String ("Cab1Type"))), "Cab1TypeExternal");
    view.getStage (0).externalIRBox.setSelectedId (1, juce::sendNotificationSync);
    dialogs.choose (juce::File (ir));
    ASSERT_EQ (textOf (app->getMetadataValue (String ("Cab1IRPath"))), juce::String (ir));
    // The difference must exceed about half the level heard before, so replacing the internal
    // cabinet has to change the sound substantially.
    EXPECT_GT (changeDb (moved, output (*app)), -6.0);
}

TEST (CabinetView, ScreenshotsWithInternalAndExternalSources)
{
    // The staged cabinets, so that no warning shows.
    ViewFixture f;
    // Passing no cabinet manager makes the view use the staged cabinets in place of the fixture's
    // small set.
    f.view = std::make_unique<CabinetComponent> (
        *f.app, "CabinetView", CabinetComponent::Services { getSkinCabinetViewImages(), &f.dialogs, nullptr });
    const auto irs = f.folder.getPath() / "IRs";
    fs::create_directories (irs);
    const auto ir = writeImpulseResponse (irs / "Room Mic 1.wav", { 1.0f });
    writeImpulseResponse (irs / "Room Mic 2.wav", { 1.0f });
    f.putMetadata ("Cab1Model", text ("4x12 Cali Rect V30 TL - Dyn 57"));
    f.putMetadata ("Cab2Model", text ("4x12 Gasoline V30 - Dyn 57"));
    f.setMetadata ("Cab2IRPath", text (ir.c_str()));
    f.view->updateFromProcessor();
    FerroxGuiTest::DesktopWindow window (*f.view, 1600, 900);
    for (const char* type : { "Cab1TypeInternal", "Cab1TypeExternal" })
    {
        f.putMetadata ("Cab2Type", text (type));
        // Cabinet 1 stays internal in both rounds, so the external picture shows the two modes
        // side by side.
        f.putMetadata ("Cab1Type", text ("Cab1TypeInternal"));
        f.view->slowRefresh();
        runMessageLoop (50);
        for (const float scale : { 1.0f, 2.0f })
        {
            // Names come out like "cabinet-view-external@2". The scale multiplies the pixels and
            // not the layout, so at 2 the image is 3200 wide.
            const auto image = FerroxGuiTest::saveScreenshot (*f.view,
                juce::String ("cabinet-view-") + (juce::String (type).endsWith ("External") ? "external" : "internal")
                    + "@" + juce::String ((int) scale),
                scale);
            EXPECT_EQ (image.getWidth(), static_cast<int> (1600 * scale));
        }
    }
    // The smallest window shows the view at half size.
    window.getWindow().setSize (800, 450);
    // The view is resized along with its window. The loop ended in external mode, which is what
    // this last picture shows: 800 wide at scale 2 gives 1600 pixels.
    f.view->setSize (800, 450);
    runMessageLoop (50);
    EXPECT_EQ (FerroxGuiTest::saveScreenshot (*f.view, "cabinet-view-external-half@2", 2.0f).getWidth(), 1600);
}
} // namespace
} // namespace CabinetViewTest

namespace CabinetViewTest
{
namespace
{
// Checks the view inside the real editor, driven by the editor's own tick and module refresh
// instead of direct calls. Declaration order matters: the window does not own the editor and the
// editor refers to the application, so they are destroyed in the reverse order.
TEST (CabinetView, TheEditorWindowHostsTheViewAndDrivesIt)
{
    auto app = FerroxTest::makeApplication();
    CorvexAudioApplicationEditor editor (*app);
    auto* view = dynamic_cast<CabinetComponent*> (&editor.getView (CorvexAudioApplicationEditor::cabinet));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getName(), "CabinetView");
    FerroxGuiTest::DesktopWindow window (editor, 1600, 900);
    editor.setView (CorvexAudioApplicationEditor::cabinet);
    app->getParameters()[191]->setValueNotifyingHost (0.25f);
    editor.tick (true);
    // The right-hand label shows cabinet 2's share, which is the blend value itself: 0.25 gives
    // 25%.
    EXPECT_EQ (view->getStage (1).blendLabel.getText(), "25%");
    // The module refresh rebuilds the internal menus, which start empty.
    EXPECT_EQ (view->getStage (0).internalCabinetBox.getNumItems(), 0);
    editor.refreshModuleViews();
    // At least one entry, because "Disconnected" is listed however many cabinets are installed.
    EXPECT_GE (view->getStage (0).internalCabinetBox.getNumItems(), 1);
}
} // namespace
} // namespace CabinetViewTest
