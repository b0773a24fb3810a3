/*
 * Implements the cabinet view's dialogs with JUCE's file chooser and a modal alert window, both
 * started here and answered later from the message loop.
 */
#include "ui/cabinet/CabinetViewDialogs.h"

#include "ui/controls/CorvexLookAndFeel.h"

namespace
{
class DesktopDialogs : public CabinetViewDialogs
{
public:
    void chooseFileToOpen (const juce::String& title, const juce::File& initialFile, const juce::String& patterns,
        std::function<void (const juce::File&)> chosen) override
    {
        // The chooser must outlive this call, since the dialog runs on after launchAsync returns;
        // as a member it does. A new request replaces the chooser of the one before.
        chooser = std::make_unique<juce::FileChooser> (title, initialFile, patterns, true, false, nullptr);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [chosen = std::move (chosen)] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
    }

    void showWarning (const juce::String& title, const juce::String& message, std::function<void()> dismissed) override
    {
        // Nothing here keeps the window: the last argument of enterModalState makes the modal
        // framework delete it once it is closed.
        auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, nullptr);
        window->setLookAndFeel (&CorvexDarkLookAndFeel::getInstance());
        window->addButton ("OK", 0);
        window->enterModalState (true,
            juce::ModalCallbackFunction::create (
                [dismissed = std::move (dismissed)] (int)
                {
                    if (dismissed)
                        dismissed();
                }),
            true);
    }

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<CabinetViewDialogs> CabinetViewDialogs::createDesktopDialogs()
{
    return std::make_unique<DesktopDialogs>();
}
