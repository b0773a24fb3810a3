/*
 * Runs the standalone program from start to quit around one window, one settings file and one lock
 * per user. At start the lock is taken first, then the display is checked, and the signal
 * forwarder, the channel for later starts and the window follow in that order. Both quit routes
 * meet in requestQuit, which may ask the user, stores the state and either quits or returns to be
 * asked again. A failed save travels through failedSaveToShow, which holds the text until the
 * window has shown it once.
 */
#include "standalone/StandalonePluginWrapper.h"

#include "core/ConsoleOutputStream.h"
#include "core/Logger.h"
#include "framework/juce_ext/AudioApplication.h"
#include "programs/PluginProperties.h"
#include "ui/controls/AlertManager.h"
#include "ui/controls/CorvexLookAndFeel.h"

namespace Ferrox::juce_ext
{

StandalonePluginWrapper::StandalonePluginWrapper (StandalonePluginHolder::Factories factoriesToUse)
    : factories (std::move (factoriesToUse))
{
    // Set before initialise builds the window, so code that asks JUCE how it was loaded is told
    // standalone from the start.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    appProperties.setStorageParameters (options);
}

namespace
{
// Flushes after each line, because several callers quit straight afterwards.
void printLine (const juce::String& line)
{
    auto& console = ConsoleOutputStream::getInstance();
    console.writeString (String (line + "\n"));
    console.flush();
}
} // namespace

StandalonePluginWrapper::~StandalonePluginWrapper()
{
    // The same order as in shutdown, for an end that did not pass through it; resetting an empty
    // pointer does nothing. The channel goes before the window its callback raises.
    instanceChannel.reset();
    mainWindow.reset();
    appProperties.closeFiles();
    instanceLock.reset();
    quitSignals.reset();
}

const juce::String StandalonePluginWrapper::getApplicationName()
{
    return PluginProperties::getInstance().getName().toJuceString();
}

const juce::String StandalonePluginWrapper::getApplicationVersion()
{
    return PluginProperties::getInstance().getVersionText (false).toJuceString();
}

void StandalonePluginWrapper::initialise (const juce::String&)
{
    const juce::String name = getApplicationName();
    InstancePlace place = findInstancePlace();
    for (const juce::String& problem : place.problems)
        printLine (name + ": " + problem);
    // Kept even when the lock is given up below: getInstanceChannelPath builds the running
    // program's address from it.
    instanceFolder = place.folder;
    instanceLock = std::move (place.lock);
    // Both callbacks are in place before the settings file is named, so that no problem with it
    // goes unreported.
    appProperties.onUserSettingsSaveFailed
        = [this] (const juce::File& file, const juce::String& reason) { settingsNotSaved (file, reason); };
    appProperties.onUserSettingsNotOwn = [name] (const juce::File& file)
    {
        printLine (name + ": \"" + file.getFullPathName()
            + "\" is not this user's own file: starting without its settings, which the next save replaces.");
    };
    // Never in a folder that is not the user's own: where the lock went.
    appProperties.setUserSettingsFile (place.settingsFolder.isEmpty()
            ? juce::File()
            : juce::File (place.settingsFolder).getChildFile (getDefaultSettingsFile().getFileName()));
    // Only this state ends the start. With no lock at all, or one in another state, the program
    // opens its window but listens for no later starts.
    if (instanceLock != nullptr && instanceLock->getState() == InstanceLock::State::heldByAnotherStart)
    {
        instanceLock.reset();
        handOverToRunningInstance();
        quit();
        return;
    }

    // A window needs the display that DISPLAY names: without one JUCE would
    // fail where it first places the window, and without DISPLAY it would
    // take :0, which may be anyone's.
    const juce::String display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    // The order matters: with DISPLAY empty the test stops at the first half and the Desktop is
    // never asked for its displays.
    if (display.isEmpty() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        printLine (getApplicationName() + " needs an X display: "
            + (display.isEmpty() ? juce::String ("DISPLAY is not set")
                                 : "the display \"" + display + "\" could not be opened"));
        setApplicationReturnValue (1);
        quit();
        return;
    }
    quitSignals = std::make_unique<QuitSignalForwarder>();
    // Only the holder of the lock may replace a socket left by an earlier run.
    if (instanceLock != nullptr && instanceLock->getState() == InstanceLock::State::taken
        && getInstanceChannelPath().isNotEmpty())
    {
        // Opened before the window exists, so a later start may call in between;
        // anotherInstanceStarted returns early in that case.
        instanceChannel = std::make_unique<InstanceChannel> (getInstanceChannelPath(),
            []
            {
                // Looks the application up at the time of the call instead of capturing this; it
                // is null once the application is gone.
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->anotherInstanceStarted ({});
            });
        if (instanceChannel->getProblem().isNotEmpty())
            printLine (
                name + ": " + instanceChannel->getProblem() + ": a later start cannot bring this window to the front.");
    }
    // createMainWindow returns a plain pointer, which mainWindow owns from here on.
    mainWindow.reset (createMainWindow());
    mainWindow->setVisible (true);
}

juce::File StandalonePluginWrapper::getDefaultSettingsFile()
{
    return ApplicationProperties::getSettingsFile (appProperties.getStorageParameters(), false);
}

InstancePlace StandalonePluginWrapper::findInstancePlace()
{
    return InstancePlace::find (getDefaultSettingsFile().getParentDirectory().getFullPathName(), getApplicationName());
}

juce::String StandalonePluginWrapper::getInstanceChannelPath()
{
    // With the folder "/home/user/settings" and the name "App" this gives
    // "/home/user/settings/App.instance". The running program and a later start must arrive at the
    // same path, or the later one cannot reach the window.
    return instanceFolder.isEmpty() ? juce::String() : instanceFolder + "/" + getApplicationName() + ".instance";
}

void StandalonePluginWrapper::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void StandalonePluginWrapper::handOverToRunningInstance()
{
    const bool told = InstanceChannel::notifyRunningInstance (getInstanceChannelPath());
    printLine (getApplicationName() + " is already running"
        + (told ? juce::String (": its window was brought to the front.") : juce::String (".")));
}

StandalonePluginEditor* StandalonePluginWrapper::createMainWindow()
{
    const juce::Colour background
        = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    juce::Array<StandalonePluginHolder::PluginInOuts> channelConfigurations;
    for (const StandalonePluginHolder::PluginInOuts configuration : { StandalonePluginHolder::PluginInOuts { 2, 2 },
             StandalonePluginHolder::PluginInOuts { 1, 2 }, StandalonePluginHolder::PluginInOuts { 1, 1 } })
        channelConfigurations.add (configuration);
    return new StandalonePluginEditor (
        getApplicationName(), background, appProperties.getUserSettings(), channelConfigurations, {}, factories);
}

void StandalonePluginWrapper::shutdown()
{
    instanceChannel.reset();
    // With the window gone, a save that fails on the next line is only logged: settingsNotSaved
    // shows nothing without a window.
    mainWindow.reset();
    appProperties.saveIfNeeded();
    // Held until the settings are written: a next start reads them.
    instanceLock.reset();
}

void StandalonePluginWrapper::systemRequestedQuit()
{
    requestQuit (false);
}

void StandalonePluginWrapper::quitRequestedInWindow()
{
    requestQuit (true);
}

void StandalonePluginWrapper::requestQuit (bool fromWindow)
{
    StandalonePluginHolder* holder = mainWindow != nullptr ? mainWindow->getHolder() : nullptr;
    // Null for a processor that is not an AudioApplication; the quit then goes on without the
    // question about unsaved changes.
    auto* application = holder != nullptr ? dynamic_cast<AudioApplication*> (holder->processor.get()) : nullptr;
    const juce::String unsavedChanges
        = application != nullptr ? application->getUnsavedChangesMessage() : juce::String();

    if (unsavedChanges.isNotEmpty())
    {
        // Without a callback the box blocks until it is answered. "Quit" stores the state and
        // leaves writing the file to shutdown; "Cancel" leaves everything as it was. holder cannot
        // be null here, since the message came from its processor.
        if (juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Unsaved settings",
                unsavedChanges, "Quit", "Cancel", nullptr, nullptr))
        {
            holder->saveProcessorState();
            quit();
        }
        return;
    }

    if (holder != nullptr)
        holder->saveProcessorState();
    // Written while the window is still there to say that it failed.
    if (mainWindow != nullptr)
        mainWindow->storeSettings();
    // While this is set, settingsNotSaved logs and keeps its text but opens no box, so the failure
    // is shown once, by the code below.
    quitting = true;
    const bool saved = appProperties.saveIfNeeded().wasOk();
    quitting = false;
    // The text is the guard against asking forever. The first close shows the box and empties it;
    // "Quit" there comes back here, and if the save fails for the same, already reported reason,
    // the text is still empty and the quit goes on.
    if (!saved && fromWindow && failedSaveToShow.isNotEmpty() && mainWindow != nullptr)
    {
        showFailedSave (true);
        return;
    }

    // Cancelled dialogs close only once the message loop runs again, hence the second request
    // later. It comes as a system request, so a failed save cannot open a new box and hold up the
    // quit.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100,
            []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        return;
    }
    quit();
}

void StandalonePluginWrapper::settingsNotSaved (const juce::File& file, const juce::String& reason)
{
    const juce::String path = file.getFullPathName();
    ConsoleLogger::getInstance().log (Logger::warning,
        String ("The settings could not be saved to \"" + path + "\" (" + reason
            + "): the sound and audio setup of this session will not be there at the next start"));
    ConsoleOutputStream::getInstance().flush();
    failedSaveToShow = "The settings could not be saved to \"" + path + "\" (" + reason
        + ").\n\nThe sound and audio setup of this session will not be there at the next start.";
    // A quit shows it itself, when the window asked for the quit.
    if (!quitting && mainWindow != nullptr)
        showFailedSave (false);
}

void StandalonePluginWrapper::showFailedSave (bool beforeQuit)
{
    // Takes the text and empties the member in one step, which marks the failure as shown. Callers
    // make sure that mainWindow exists, as it is used unchecked below.
    const juce::String message = std::exchange (failedSaveToShow, juce::String());
    juce::Component* content = mainWindow->getMainContent();
    if (!beforeQuit)
    {
        AlertManager::showMessage (juce::MessageBoxIconType::WarningIcon, "Settings not saved", message, "OK", content,
            nullptr, &CorvexDarkLookAndFeel::getInstance(), false, 0);
        return;
    }
    AlertManager::showOkCancel (juce::MessageBoxIconType::WarningIcon, "Settings not saved", message, "Quit", "Cancel",
        content,
        juce::ModalCallbackFunction::create (
            [] (int result)
            {
                // Result 1 is "Quit"; any other result keeps the program running. The new request
                // is posted, so it starts after this callback has returned and not while the box
                // is still closing.
                if (result == 1)
                    juce::MessageManager::callAsync (
                        []
                        {
                            if (auto* app
                                = dynamic_cast<StandalonePluginWrapper*> (juce::JUCEApplicationBase::getInstance()))
                                app->quitRequestedInWindow();
                        });
            }),
        &CorvexDarkLookAndFeel::getInstance(), false, 0);
}

} // namespace Ferrox::juce_ext
