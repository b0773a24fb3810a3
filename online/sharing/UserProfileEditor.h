#pragma once

#include "online/services/client/SharelaneClient.h"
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

/** The user's circular picture on a button that does nothing when clicked.
    Stand-in for the profile-image cache's picture helper, with its
    interface: there is no cache to ask, so every picture is resolved at
    once, empty. */
class UserImageHelperButtonStandIn : public juce::Button
{
public:
    explicit UserImageHelperButtonStandIn (SharelaneManager&) : juce::Button ({}) { }

    void setUserImage (const std::string&, const std::string&) { resolved = true; }
    bool waitForImage (int = 10000) { return resolved; }
    bool isResolved() const noexcept { return resolved; }
    /** The picture clipped to a circle over a dark disc, then the outline. */
    void drawUserImage (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline);

    CachedResampledImage* getPicture() const noexcept { return picture.get(); }
    void setPicture (std::unique_ptr<CachedResampledImage> newPicture) { picture = std::move (newPicture); }

private:
    std::unique_ptr<CachedResampledImage> picture;
    std::atomic<bool> resolved { false };
};

/** "Complete your profile": the user's picture with "Upload", and the bio.
    saveChanges sends what changed (the bio as typed, the picture as a
    180 x 180 JPEG) on a worker behind "Uploading"; a failure is shown in an
    "Error" alert over the editor window. */
class UserProfileEditor : public UserImageHelperButtonStandIn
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
        changes nothing. */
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
