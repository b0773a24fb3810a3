/*
 * Shows the profile form and turns its edits into one update request. The constructor fills the
 * bio and picture from the user info; afterwards typing and an accepted picture each raise their
 * own change flag. pictureChosen reads, decodes and crops the chosen file, and saveChanges uses
 * the two flags to put only the changed parts into the request it hands to the sharing manager.
 * The manager is held by weak reference, so the form may outlive it.
 */
#include "online/sharing/UserProfileEditor.h"

#include "core/Logger.h"
#include "core/Utf8.h"
#include "core/platform/FileSystem.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/ProfileImageCache.h"
#include "online/sharing/SharingFonts.h"
#include "ui/controls/AlertManager.h"
#include "ui/editor/CorvexAudioApplicationEditor.h"

#include <new>
#include <vector>

// The static holds only a weak pointer, so the forms own the instance and the last one frees it.
// Lookup and creation share one lock; otherwise two threads could both find the pointer expired
// and make two instances.
std::shared_ptr<LumivexUserProfileLookAndFeel> LumivexUserProfileLookAndFeel::getSharedInstance()
{
    struct Shared
    {
        juce::SpinLock lock;
        std::weak_ptr<LumivexUserProfileLookAndFeel> instance;
    };
    static Shared shared;

    const juce::SpinLock::ScopedLockType guard (shared.lock);
    if (auto live = shared.instance.lock())
        return live;
    auto made = std::make_shared<LumivexUserProfileLookAndFeel>();
    shared.instance = made;
    return made;
}

UserProfileEditor::UserProfileEditor (SharelaneUserInfo info, SharelaneManager& sharingManager)
    : UserImageHelperButton (sharingManager)
    , lookAndFeel (LumivexUserProfileLookAndFeel::getSharedInstance())
    , userInfo (std::move (info))
    , titleLabel ("Join the community", "Join the community")
    , subtitleText ("Complete your profile")
    , subtitleLabel (subtitleText, subtitleText)
    , uploadButton ("Upload", "Upload Profile Image")
    , bioEditor ("User Bio")
    , imageChooser ("Choose Profile Image", juce::File::getSpecialLocation (juce::File::userPicturesDirectory),
          "*.png;*.jpg;*.jpeg", true, false, nullptr)
    , manager (&sharingManager)
{
    // The component stores a raw pointer only. The shared_ptr member keeps the object alive, and
    // the destructor detaches it before the member goes.
    setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (uploadButton);
    addAndMakeVisible (bioEditor);

    titleLabel.setJustificationType (juce::Justification::centred);
    bioEditor.setMultiLine (true, true);
    bioEditor.setText (Ferrox::Utf8::toJuceStringRepaired (userInfo.bio), true);
    bioEditor.setTextToShowWhenEmpty ("Add a bio...", juce::Colour (0xff656565));
    bioEditor.setReturnKeyStartsNewLine (true);
    // Installed after the pre-fill, which therefore never counts as a change.
    bioEditor.onTextChange = [this] { bioChanged = true; };

    bioEditor.setLookAndFeel (&LumivexLookAndFeel::getInstance());
    subtitleLabel.setJustificationType (juce::Justification::centred);
    subtitleLabel.setFont (sharingBoldFont (22.0f));

    uploadButton.onClick = [this]
    {
        // The chooser answers after this handler has returned, so the callback must test whether
        // the form still exists. The chooser is a member because it has to stay alive while its
        // dialog is open.
        juce::Component::SafePointer<UserProfileEditor> self (this);
        imageChooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [self] (const juce::FileChooser& chooser)
            {
                if (self != nullptr)
                    self->pictureChosen (chooser.getResult());
            });
    };

    setSize (350, 285);
    setUserImage (userInfo.image, userInfo.image_url);
}

UserProfileEditor::~UserProfileEditor()
{
    bioEditor.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void UserProfileEditor::paint (juce::Graphics& g)
{
    // The coordinates are meant for a width of 350. There the scale is 1 and the 90 wide picture
    // starts at 130, which centres it on 175.
    const float s = (float) getWidth() / 350.0f;
    drawUserImage (g, { 130.0f * s, 74.0f * s, 90.0f * s, 90.0f * s }, juce::Colours::transparentBlack);
}

void UserProfileEditor::resized()
{
    titleLabel.setBounds (20, 5, 309, 13);
    subtitleLabel.setBounds (75, 28, 200, 40);
    uploadButton.setBounds (135, 174, 80, 32);
    bioEditor.setBounds (5, 221, 340, 55);
    titleLabel.setFont (sharingBoldFont (13.0f));
    bioEditor.applyFontToAllText (sharingMediumFont (16.0f), true);
}

void UserProfileEditor::pictureChosen (const juce::File& file)
{
    // A regular file only: the open of a FIFO would wait for a writer.
    const auto opened = Ferrox::Platform::openRegularFileForReading (file.getFullPathName().toRawUTF8(), -1);
    if (opened.descriptor < 0)
        return;
    std::vector<char> bytes;
    std::size_t size = 0;
    // Starts at 1 so that the read loop is entered. A failed allocation sets -1 instead of
    // returning, because the descriptor still has to be closed below.
    std::int64_t n = 1;
    try
    {
        bytes.resize ((std::size_t) opened.size);
    }
    catch (const std::bad_alloc&)
    {
        n = -1;
    }
    while (n > 0 && size < bytes.size())
    {
        // One read may give less than was asked for, so the next continues behind what has
        // arrived. A result of 0 ends the loop early, and only the bytes really read are decoded.
        n = Ferrox::Platform::readSome (opened.descriptor, bytes.data() + size, (std::int64_t) (bytes.size() - size));
        size += n > 0 ? (std::size_t) n : 0u;
    }
    Ferrox::Platform::closeDescriptor (opened.descriptor);
    if (n < 0)
        return;
    const auto image = ProfileImageCache::decodePicture (bytes.data(), size);
    if (!image.isValid())
    {
        Ferrox::logError ("Picture refused: ",
            Ferrox::String (ProfileImageCache::makeSafeFileName (file.getFileName().toStdString())),
            " is no PNG, JPEG or GIF picture that decodes");
        return;
    }

    // A 400 x 300 picture gives a side of 300 and a square starting at x 50, y 0. The clipped
    // image shares the full picture's pixels, so the copy lets those be freed.
    const int side = juce::jmin (image.getWidth(), image.getHeight());
    const juce::Rectangle<int> square ((image.getWidth() - side) / 2, (image.getHeight() - side) / 2, side, side);
    setPicture (CachedResampledImage::create (image.getClippedImage (square).createCopy()));
    imageChanged = true;
    repaint();
}

bool UserProfileEditor::writePicture (const juce::Image& image, juce::OutputStream& out)
{
    juce::JPEGImageFormat jpeg;
    return image.isValid() && jpeg.writeImageToStream (image, out);
}

void UserProfileEditor::saveChanges()
{
    if (!bioChanged && !imageChanged)
        return;

    SharelaneClient::ProfileUpdateRequest update;
    if (bioChanged)
        update.bio = bioEditor.getText();
    if (auto* picture = getPicture(); imageChanged && picture != nullptr && picture->isValid())
    {
        juce::MemoryOutputStream jpeg;
        // A picture that could not be written is not sent at all.
        if (!writePicture (picture->getResampled (180, 180), jpeg) || jpeg.getDataSize() == 0)
        {
            // Returning here also holds back a changed bio, so the two edits are not sent in
            // parts.
            SharelaneManager::showWarningAlert (*this, "Cannot upload file - error during serialization.");
            return;
        }
        update.profile_pic = jpeg.getMemoryBlock();
    }

    if (auto* owner = manager.get())
        if (auto* editor = findParentCorvexAudioApplicationEditor (this))
            owner->saveUserProfile (*editor, std::move (update));
}
