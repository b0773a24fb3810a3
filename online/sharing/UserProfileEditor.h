#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/sharing/UserImageHelper.h"
#include "ui/controls/CachedResampledImage.h"
#include "ui/controls/PopupAlertsLookAndFeel.h"

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class SharelaneManager;

/** The bio field's look-and-feel: one per process. */
class LumivexLookAndFeel : public LumivexLookAndFeelImpl, public Ferrox::Singleton<LumivexLookAndFeel>
{
public:
    static LumivexLookAndFeel& getInstance() { return Ferrox::Singleton<LumivexLookAndFeel>::getInstance(); }

private:
    friend class Ferrox::Singleton<LumivexLookAndFeel>;
    LumivexLookAndFeel() = default;
};

/** The profile form's look-and-feel, shared by the forms alive at one time
    and freed with the last of them. */
class LumivexUserProfileLookAndFeel : public CorvexLookAndFeelImpl
{
public:
    /** The live instance, or a new one; any thread. */
    static std::shared_ptr<LumivexUserProfileLookAndFeel> getSharedInstance();
};

/** "Complete your profile": the user's picture with "Upload", and the bio.
    saveChanges sends what changed (the bio as typed, the picture as a
    180 x 180 JPEG) on a worker behind "Uploading"; a failure is shown in an
    "Error" alert over the editor window. */
class UserProfileEditor : public UserImageHelperButton
{
public:
    /** Message thread, or a thread holding the message-manager lock. */
    UserProfileEditor (SharelaneUserInfo userInfo, SharelaneManager& manager);
    ~UserProfileEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool, bool) override { }

    /** Sends what changed; returns at once. Message thread. */
    void saveChanges();

    /** What the chooser's answer does: a picture file that decodes becomes
        the new picture, cropped to its centred square; anything else
        changes nothing (a regular file that is no picture is said in the
        log). */
    void pictureChosen (const juce::File& file);

    bool hasImageChanged() const noexcept { return imageChanged; }
    bool hasBioChanged() const noexcept { return bioChanged; }

    std::shared_ptr<LumivexUserProfileLookAndFeel> lookAndFeel;
    SharelaneUserInfo userInfo;
    juce::Label titleLabel;
    juce::String subtitleText;
    juce::Label subtitleLabel;
    juce::TextButton uploadButton;
    juce::TextEditor bioEditor;
    juce::FileChooser imageChooser;

protected:
    /** Writes the picture as JPEG; false when that fails. */
    virtual bool writePicture (const juce::Image& image, juce::OutputStream& out);

private:
    juce::WeakReference<SharelaneManager> manager;
    bool imageChanged = false;
    bool bioChanged = false;
};
