#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "ui/controls/BasePopupComponent.h"
#include "ui/controls/IconButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvexVersionChecker;

/** The pop-up that announces a newer version: the installed and the latest
    version and a "Download" button that opens the installer link in the
    browser. The version check is the process's (CorvexVersionChecker)
    unless another is given. Message thread only. */
class UpdatedVersionAvailableComponent : public BasePopupComponent
{
public:
    UpdatedVersionAvailableComponent (
        Ferrox::juce_ext::AudioApplication& application, const juce::String& componentName);
    ~UpdatedVersionAvailableComponent() override;

    /** Not owned; null for the process's checker. */
    void setVersionChecker (CorvexVersionChecker* checkerToUse) noexcept { checker = checkerToUse; }

    juce::TextButton& getDownloadButton() noexcept { return downloadButton; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    juce::Label& getInstalledValueLabel() noexcept { return installedValueLabel; }
    juce::Label& getLatestValueLabel() noexcept { return latestValueLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }

    void paint (juce::Graphics& g) override;
    void layout() override;
    void popupVisibilityChanged() override;

private:
    CorvexVersionChecker& getChecker() const;

    juce::Label titleLabel;
    IconButton closeButton;
    juce::TextButton downloadButton;
    juce::Label messageLabel;
    juce::Label installedCaptionLabel;
    juce::Label latestCaptionLabel;
    juce::Label installedValueLabel;
    juce::Label latestValueLabel;
    CorvexVersionChecker* checker = nullptr;
};
