#include "standalone/StandalonePluginWrapper.h"

#include "framework/juce_ext/AudioApplication.h"
#include "programs/PluginProperties.h"

namespace Ferrox::juce_ext
{

StandalonePluginWrapper::StandalonePluginWrapper (StandalonePluginHolder::Factories factoriesToUse)
    : factories (std::move (factoriesToUse))
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    appProperties.setStorageParameters (options);
}

StandalonePluginWrapper::~StandalonePluginWrapper()
{
    mainWindow.reset();
    appProperties.closeFiles();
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
    quitSignals = std::make_unique<QuitSignalForwarder>();
    mainWindow.reset (createMainWindow());
    mainWindow->setVisible (true);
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
    mainWindow.reset();
    appProperties.saveIfNeeded();
}

void StandalonePluginWrapper::systemRequestedQuit()
{
    StandalonePluginHolder* holder = mainWindow != nullptr ? mainWindow->getHolder() : nullptr;
    auto* application = holder != nullptr ? dynamic_cast<AudioApplication*> (holder->processor.get()) : nullptr;
    const juce::String unsavedChanges
        = application != nullptr ? application->getUnsavedChangesMessage() : juce::String();

    if (unsavedChanges.isNotEmpty())
    {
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

} // namespace Ferrox::juce_ext
