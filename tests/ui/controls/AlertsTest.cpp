/*
 * Drives modal alerts, background workers with a progress window and a dimming popup, mostly as
 * children of a component in a window on the virtual display. Answers and deletions arrive through
 * the message loop, so a test usually acts, pumps with runMessageLoop and then reads the outcome.
 * Ownership is judged from outside the objects: by static deletion counters, by the number of
 * children left in the host and by the number of modal components left. The counters belong to the
 * whole program, so a test that reads them sets them to zero first.
 */
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/ui/controls/ControlsTestSupport.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/BasePopupComponent.h"
#include "ui/controls/CorvexLookAndFeel.h"
#include "ui/controls/MyThreadWithProgressWindowSelfDestruct.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using ControlsTest::NullProcessor;
using FerroxGuiTest::runMessageLoop;

namespace
{
/** Records the result; counts how many of its kind were deleted. */
struct ResultCallback : public juce::ModalComponentManager::Callback
{
    // Keeps a reference, so the int has to outlive the window the callback is attached to; the
    // tests pump until that window is gone before the int leaves scope.
    explicit ResultCallback (int& resultToSet) : result (resultToSet) { }
    ~ResultCallback() override { ++deleted; }
    void modalStateFinished (int r) override { result = r; }
    int& result;
    // Static because JUCE's modal manager owns and deletes the callback: by the time a test looks,
    // there is no instance left to ask.
    static inline int deleted = 0;
};

// Serves as an alert's custom component. The count is static for the same reason as above: it is
// read after the instance has been destroyed.
struct CountedComponent : public juce::Component
{
    ~CountedComponent() override { ++deleted; }
    static inline int deleted = 0;
};

/** An editor window on the virtual display to attach alerts to. */
struct Host
{
    // Declared before the window that refers to it. Members are destroyed in reverse order, so the
    // window goes first and never holds a dead content component.
    juce::Component content;
    FerroxGuiTest::DesktopWindow window { content, 600, 400 };
};

// Goes by child order, so with several buttons this need not be the one added first. The callers
// either have a single button or want just the top edge of one. Null if the alert has no button.
juce::Button* firstButtonOf (juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;
    return nullptr;
}

void press (juce::AlertWindow& alert, const juce::KeyPress& key)
{
    // Called through the Component base, where keyPressed is public; being virtual, it still lands
    // in the alert's own handler. Keyboard focus plays no part, so the key arrives whatever has
    // the focus.
    static_cast<juce::Component&> (alert).keyPressed (key);
    runMessageLoop (30);
}

// Samples the dimmer from inside the visibility hook. The order of hook and dimmer can't be seen
// from outside: once setVisible returns, both have happened.
struct Popup : public BasePopupComponent
{
    using BasePopupComponent::BasePopupComponent;
    void popupVisibilityChanged() override
    {
        // Counts shows and hides alike, so one show and hide adds 2.
        ++hooks;
        dimmerWasThere = getDimmer().getParentComponent() != nullptr;
    }
    int hooks = 0;
    bool dimmerWasThere = false;
};

// Makes the base class constructible, as its constructor is protected. The popup test needs a
// plain editor whose size the dimmer can take.
struct OuterEditor : public juce::AudioProcessorEditor
{
    explicit OuterEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { }
};
} // namespace

TEST (AlertManager, OneButtonAnswersZeroByClickEscapeAndReturn)
{
    Host host;
    for (const int way : { 0, 1, 2 })
    {
        // Starts at -1 because 0 is a real answer here; a callback that never ran would otherwise
        // pass.
        int result = -1;
        auto* alert = AlertManager::showMessage (juce::MessageBoxIconType::WarningIcon, "Title", "Message", "OK",
            &host.content, new ResultCallback (result), nullptr, false, 0);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getParentComponent(), &host.content);
        EXPECT_FALSE (alert->isOnDesktop());
        EXPECT_TRUE (alert->isVisible());
        EXPECT_EQ (result, -1) << "answers come later";
        if (way == 0)
        {
            // triggerClick just posts a message, and the end of the modal state is handled
            // asynchronously too. The answer and the deletion therefore need the loop to run, here
            // and once more below.
            firstButtonOf (*alert)->triggerClick();
            runMessageLoop (30);
        }
        else
            press (*alert, juce::KeyPress (way == 1 ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        runMessageLoop (30);
        EXPECT_EQ (result, 0) << way;
        EXPECT_EQ (host.content.getNumChildComponents(), 0) << "the window is deleted";
    }
}

// The first button answers 1 and the second 0, and the keys map to them: Return to "Yes", Escape
// to "No". Starting from -1, both answers differ from no answer at all. Each round closes its
// alert before the next one is shown on the same host.
TEST (AlertManager, TwoButtonsAnswerOneOnReturnAndZeroOnEscape)
{
    Host host;
    for (const bool returnKey : { true, false })
    {
        int result = -1;
        auto* alert = AlertManager::showOkCancel (juce::MessageBoxIconType::WarningIcon, "Overwrite?", "Sure?", "Yes",
            "No", &host.content, new ResultCallback (result), nullptr, false, 0);
        press (*alert, juce::KeyPress (returnKey ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        runMessageLoop (30);
        EXPECT_EQ (result, returnKey ? 1 : 0);
    }
}

TEST (AlertManager, LookAndFeelHeightAndPlacement)
{
    Host host;
    // Creating an alert does not show it. Without a look-and-feel of its own it resolves to the
    // one its parent uses.
    auto* plain = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "T", "M", &host.content, nullptr);
    EXPECT_EQ (&plain->getLookAndFeel(), &host.content.getLookAndFeel());
    EXPECT_FALSE (plain->isVisible());
    EXPECT_FALSE (plain->isOpaque());
    EXPECT_TRUE (plain->isAlwaysOnTop());
    plain->addButton ("OK", 0);
    // Measured after the button is added, since the button may change the layout. What showAlert
    // then adds is exactly the extra height passed to it, 8. The centre check below also shows
    // that placement takes the grown height into account.
    const int height = plain->getHeight();
    AlertManager::showAlert (plain, nullptr, false, nullptr, 8);
    EXPECT_EQ (plain->getHeight(), height + 8);
    EXPECT_EQ (plain->getBounds().getCentre(), host.content.getLocalBounds().getCentre());
    plain->exitModalState (0);
    runMessageLoop (30);

    auto* popupLook = AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, "T", "M", &host.content, &PopupAlertsLookAndFeel::getInstance());
    EXPECT_EQ (&popupLook->getLookAndFeel(), &PopupAlertsLookAndFeel::getInstance());
    EXPECT_NE (
        static_cast<juce::LookAndFeel*> (&PopupAlertsLookAndFeel::getInstance()), &CorvexLookAndFeel::getInstance());
    // Never passed to showAlert, so nothing else has taken it over and the test deletes it itself.
    delete popupLook;
}

// A window narrowed to its parent (a small editor) draws all its text
// inside it, above its buttons.
TEST (AlertManager, ALongMessageInANarrowWindowStaysInsideItAboveItsButtons)
{
    // The standalone window of a small screen.
    juce::Component content;
    FerroxGuiTest::DesktopWindow window (content, 800, 480);
    // The path contains a long run without spaces. Such a run can't be wrapped, so it may stay
    // wider than the text area however the rest is broken up.
    const juce::String message
        = "The settings could not be saved to "
          "\"/home/someone/.var/lib/config-folders-kept-in-one-place/USER_APPLICATION_DATA/Varro Mirelle - "
          "Oskel Varden/Varro Mirelle - Oskel Varden.settings\" "
          "(Read-only file system).\n\nThe sound and audio setup of this session will not be "
          "there at the next start.";
    for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::NoIcon })
    {
        SCOPED_TRACE (icon == juce::MessageBoxIconType::NoIcon ? "no icon" : "icon");
        auto* alert = AlertManager::showOkCancel (icon, "Settings not saved", message, "Quit", "Cancel", &content,
            nullptr, &CorvexDarkLookAndFeel::getInstance(), false, 0);
        ASSERT_NE (alert, nullptr);
        runMessageLoop (30);
        // Width and layout come from AlertManager itself, so the line bounds used below are in
        // that layout's coordinates and still have to be shifted into the window's.
        const float width = AlertManager::getTextWidth (*alert);
        const auto text = AlertManager::layOutText (*alert, width, false);
        const auto* button = firstButtonOf (*alert);
        ASSERT_NE (button, nullptr);
        EXPECT_LE (16 + 24 + (int) text.getHeight(), button->getY()) << "the text runs into the buttons";

        // Beside every line that fits, nothing drawn in the right-hand margin.
        const auto picture = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
        // The reference brightness is taken from the picture, near the right edge and just above
        // the button, so the check holds for whatever colours the look-and-feel paints.
        const auto background = picture.getPixelAt (alert->getWidth() - 6, button->getY() - 2).getBrightness();
        int drawn = 0, lines = 0;
        for (int i = 0; i < text.getNumLines(); ++i)
        {
            const auto bounds = text.getLine (i).getLineBounds();
            if (bounds.getWidth() > width)
                continue; // the path: one word
            ++lines;
            // Shifts the line by 30 into window coordinates: bounds from 18 to 36 are scanned as
            // rows 48 to 65. In a window 500 wide the columns are 482 to 495. The 0.1 tolerance
            // lets slight shading pass while text would count.
            for (int y = 30 + (int) bounds.getY(); y < 30 + (int) bounds.getBottom(); ++y)
                for (int x = alert->getWidth() - 18; x < alert->getWidth() - 4; ++x)
                    drawn += std::abs (picture.getPixelAt (x, y).getBrightness() - background) > 0.1f;
        }
        // Guards the next check: if every line were skipped as too wide, nothing would be scanned
        // and drawn would be 0 for the wrong reason.
        EXPECT_GT (lines, 3);
        EXPECT_EQ (drawn, 0);
        alert->exitModalState (0);
        runMessageLoop (30);
    }
}

TEST (AlertManager, AlertWhoseParentGoesAwayCallsNothingAndFreesEverything)
{
    int result = -1;
    ResultCallback::deleted = 0;
    CountedComponent::deleted = 0;
    // Turns null by itself when the alert is deleted, so it can be read after the window has gone,
    // where a plain pointer would dangle.
    juce::Component::SafePointer<juce::AlertWindow> alert;
    Host host;
    // A separate parent inside the host, on the heap, so that it can be destroyed while the
    // desktop window stays up.
    auto parent = std::make_unique<juce::Component>();
    parent->setBounds (0, 0, 600, 400);
    host.content.addAndMakeVisible (*parent);
    alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "T", "M", parent.get(), nullptr);
    auto* custom = new CountedComponent();
    custom->setSize (100, 20);
    alert->addCustomComponent (custom);
    alert->addButton ("OK", 0);
    // Passing custom here hands it over along with the callback: the test deletes neither and
    // expects each to be destroyed once.
    AlertManager::showAlert (alert, new ResultCallback (result), false, custom, 0);
    runMessageLoop (20);
    // A JUCE component does not delete its children when it dies; it just detaches them. The alert
    // is left without a parent and has to be cleaned up while the loop runs, its callback
    // destroyed without being called.
    parent.reset();
    runMessageLoop (50);
    EXPECT_EQ (result, -1) << "no callback without the parent";
    EXPECT_EQ (ResultCallback::deleted, 1);
    EXPECT_EQ (CountedComponent::deleted, 1);
    EXPECT_EQ (alert.getComponent(), nullptr) << "the orphaned window is deleted";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (AlertManager, FindsTheMainEditorWindowAbove)
{
    // Declared first because the application is given its address; reverse destruction keeps it
    // alive until the application is gone.
    Ferrox::AudioApplicationDescriptor descriptor;
    FerroxTest::TestApplication application (&descriptor);
    CorvexAudioApplicationEditor editor (application);
    juce::Component child, grandChild, outside;
    editor.addAndMakeVisible (child);
    child.addAndMakeVisible (grandChild);
    // The search begins with the component itself and climbs through its parents, so a grandchild
    // and the editor both find the editor. A component outside that tree, or null, gives null.
    EXPECT_EQ (findParentCorvexAudioApplicationEditor (&grandChild), &editor);
    EXPECT_EQ (findParentCorvexAudioApplicationEditor (&editor), &editor);
    EXPECT_EQ (findParentCorvexAudioApplicationEditor (&outside), nullptr);
    EXPECT_EQ (findParentCorvexAudioApplicationEditor (nullptr), nullptr);
    editor.removeAllChildren();
}

TEST (ProgressWorker, ShownWhileWorkingThenGone)
{
    Host host;
    // Atomic because the test sets it on the message thread while the worker polls it on its own.
    // It keeps the work going for as long as the window is being examined.
    std::atomic<bool> release { false };
    // Nobody deletes this pointer here: the worker destroys itself when its work is over. It may
    // be used just while the work is held, so nothing touches it after release is set.
    auto* worker = new MyThreadWithProgressWindowSelfDestruct (
        "Uploading",
        [&release]
        {
            while (!release)
                juce::Thread::sleep (2);
        },
        true, &host.content, true);
    worker->launchThread (juce::Thread::Priority::normal);
    EXPECT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 1);
    runMessageLoop (50);
    auto* window = worker->getProgressWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Uploading");
    EXPECT_EQ (window->getParentComponent(), &host.content);
    press (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (window->isVisible()) << "Escape leaves it open";

    release = true;
    // Polls with a limit, about 50 x 20 ms or one second, so a worker that never goes away fails
    // the test instead of hanging it.
    for (int i = 0; i < 50 && MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() > 0; ++i)
        runMessageLoop (20);
    EXPECT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 0);
    EXPECT_EQ (host.content.getNumChildComponents(), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (ProgressWorker, EmptyWorkAndAParentDeletedDuringWork)
{
    {
        // An empty function as the work: the worker must finish and delete itself without calling
        // it.
        Host host;
        (new MyThreadWithProgressWindowSelfDestruct ("Loading", {}, true, &host.content, false))
            ->launchThread (juce::Thread::Priority::normal);
        for (int i = 0; i < 20 && MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() > 0; ++i)
            runMessageLoop (20);
        EXPECT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 0);
    }
    // Lives outside the host's scope because the work writes to it by reference after the host has
    // been destroyed.
    std::atomic<bool> finished { false };
    {
        Host host;
        (new MyThreadWithProgressWindowSelfDestruct (
             "Authenticating",
             [&finished]
             {
                 // Far longer than the 30 ms of pumping below, so the host and its content are
                 // destroyed in the middle of the work. The work still has to run to its end.
                 juce::Thread::sleep (150);
                 finished = true;
             },
             true, &host.content, true))
            ->launchThread (juce::Thread::Priority::normal);
        runMessageLoop (30);
    }
    for (int i = 0; i < 50 && MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers() > 0; ++i)
        runMessageLoop (20);
    EXPECT_TRUE (finished);
    EXPECT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 0);
}

TEST (ProgressWorker, LiveWorkersStopBeforeShutdownWithoutWaitingForTheLock)
{
    Host host;
    std::atomic<bool> stopped { false };
    (new MyThreadWithProgressWindowSelfDestruct (
         "Uploading",
         [&stopped]
         {
             // Ends just when the thread is told to exit, so stopped proves that the signal
             // arrived and that the work returned.
             while (!juce::Thread::currentThreadShouldExit())
                 juce::Thread::sleep (2);
             stopped = true;
         },
         true, &host.content, true))
        ->launchThread (juce::Thread::Priority::normal);
    runMessageLoop (20);

    const auto started = juce::Time::getMillisecondCounter();
    // Runs on the message thread and blocks it, with no pumping meanwhile. A worker that needed
    // that thread in order to finish would wait for its caller, which the time limit below would
    // expose.
    MyThreadWithProgressWindowSelfDestruct::deleteLiveWorkers();
    EXPECT_TRUE (stopped);
    // Unsigned subtraction stays right even if the millisecond counter wraps between the two
    // readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 4000u) << "the thread never waits for the message thread";
    EXPECT_EQ (MyThreadWithProgressWindowSelfDestruct::getNumLiveWorkers(), 0);
    EXPECT_EQ (host.content.getNumChildComponents(), 0);
}

TEST (BasePopupComponent, ModalOverADimmedEditorWhileShown)
{
    NullProcessor processor;
    OuterEditor editor (processor);
    FerroxGuiTest::DesktopWindow window (editor, 800, 450);
    juce::Component area, behind;
    // Offset from the editor's origin and smaller than the editor, so the dimmer's expected bounds
    // can't be confused with the area's own.
    area.setBounds (100, 50, 400, 300);
    editor.addAndMakeVisible (behind);
    editor.addAndMakeVisible (area);
    Popup popup (processor, "TunerView");
    popup.setBounds (50, 50, 200, 100);
    area.addChildComponent (popup);

    popup.setVisible (true);
    EXPECT_EQ (popup.hooks, 1);
    EXPECT_TRUE (popup.dimmerWasThere);
    EXPECT_TRUE (popup.isCurrentlyModal());
    // The reference is used again after hiding: the dimmer is taken out of its parent then, not
    // destroyed.
    const auto& dimmer = popup.getDimmer();
    EXPECT_EQ (dimmer.getParentComponent(), &area);
    // In the area's coordinates the dimmer reaches past its right and bottom edges: 800 against
    // 400, 450 against 300.
    EXPECT_EQ (dimmer.getBounds(), juce::Rectangle<int> (0, 0, 800, 450))
        << "the editor's size from the parent's origin";
    // Directly behind the popup in child order, so it covers the earlier siblings but not the
    // popup.
    EXPECT_EQ (area.getIndexOfChildComponent (&dimmer) + 1, area.getIndexOfChildComponent (&popup));

    popup.setVisible (false);
    EXPECT_EQ (popup.hooks, 2);
    EXPECT_TRUE (popup.dimmerWasThere) << "the hook runs before the dimmer goes";
    EXPECT_EQ (dimmer.getParentComponent(), nullptr);
    EXPECT_FALSE (popup.isCurrentlyModal());

    // Shown while the editor is not: the hidden branch.
    window.getWindow().setVisible (false);
    popup.setVisible (true);
    EXPECT_EQ (popup.hooks, 3);
    EXPECT_FALSE (popup.isCurrentlyModal());
    EXPECT_EQ (dimmer.getParentComponent(), nullptr);
    popup.setVisible (false);
    window.getWindow().setVisible (true);

    // Painted white inside its rounded corners only.
    const auto image = popup.createComponentSnapshot (popup.getLocalBounds(), false, 1.0f);
    // The middle of the 200 x 100 popup, then its outermost corner, which the rounding leaves
    // transparent. The snapshot works although the popup is hidden.
    EXPECT_EQ (image.getPixelAt (100, 50), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    area.removeAllChildren();
    editor.removeAllChildren();
}
