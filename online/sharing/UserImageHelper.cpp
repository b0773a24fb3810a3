/*
 * Fetches a user's picture through the shared cache and draws it round. setUserImage either
 * settles at once or leaves the helper waiting for the cache's announcement, which
 * actionListenerCallback takes on the message thread before asking for a repaint. A worker thread
 * can wait for that moment in waitForImage. The resolved flag joins the two threads: it also
 * becomes true when there is no picture, and drawUserImage then shows a badge on the dark disc.
 */
#include "online/sharing/UserImageHelper.h"

#include "core/Utf8.h"
#include "framework/transport/ServiceTransport.h"
#include "online/sharing/CorvexSharelane.h"
#include "ui/controls/SkinImages.h"

#include <chrono>
#include <thread>

UserImageHelperBase::UserImageHelperBase (SharelaneManager& managerToUse)
    : cache (managerToUse.getProfileImageCache()), manager (managerToUse)
{
}

// The cache is shared and may outlive this helper, so it must stop calling it.
UserImageHelperBase::~UserImageHelperBase()
{
    if (cache != nullptr)
        cache->removeActionListener (this);
    picture.reset();
}

void UserImageHelperBase::takePicture (const std::optional<juce::Image>& image)
{
    if (image.has_value())
        picture = CachedResampledImage::create (*image);
}

void UserImageHelperBase::setUserImage (const std::string& name, const std::string& url)
{
    if (name.empty() || url.empty() || cache == nullptr)
    {
        resolved = true;
        return;
    }
    // The address comes from the service's answer: only https on the
    // service's own host or a picture host, never another service of the
    // user's machine or network.
    const auto settings = manager.getPlugin().getClientSettings();
    if (!Ferrox::Utf8::isValid (name) || !Ferrox::Utf8::isValid (url)
        || !isPermittedServerChosenAddress (
            Ferrox::Utf8::toJuceStringRepaired (url), settings.endpointUrls[0], ProfileImageCache::getPictureHosts()))
    {
        resolved = true;
        return;
    }
    // Kept for actionListenerCallback, which matches announcements by name and repeats the request
    // with the same values.
    imageName = name;
    imageUrl = url;
    folder = juce::File (settings.imageCacheFolderPath);

    if (const auto image = cache->getImage (imageName, imageUrl, this, folder))
    {
        takePicture (image);
        resolved = true;
    }
}

void UserImageHelperBase::actionListenerCallback (const juce::String& message)
{
    if (message.toStdString() != imageName || cache == nullptr)
        return;

    // The picture is at hand now, or its download failed; one dropped from
    // memory meanwhile is decoded again, and announced again.
    const auto image = cache->getImage (imageName, imageUrl, this, folder);
    // Still loading: the helper stays registered and waits for the next announcement.
    if (!image.has_value() && cache->isPending (imageName))
        return;
    takePicture (image);
    // Set after the picture, so a thread that sees isResolved() true also sees the picture.
    resolved = true;
    asyncRepaintInternalRedirect();
    cache->removeActionListener (this);
}

bool UserImageHelperBase::waitForImage (int timeoutMs)
{
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        messages != nullptr && messages->isThisTheMessageThread())
        return isResolved();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!isResolved() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return isResolved();
}

void UserImageHelperBase::drawUserImage (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outlineColour)
{
    g.resetToDefaultState();
    juce::Path disc;
    disc.addEllipse (area);
    g.saveState();
    g.reduceClipRegion (disc);
    g.fillAll (juce::Colour (0xff222222));

    if (isResolved() && picture != nullptr && picture->isValid())
        picture->draw (g, area.toNearestInt());
    else if (auto* badge = getEmbeddedDrawable ("Artist Pack Icon.svg"))
    {
        // An area 101 wide gives a badge 52 wide, with 24.5 left on either side.
        const auto width = area.getWidth() * 52.0f / 101.0f;
        const auto height = area.getHeight() * 52.0f / 101.0f;
        const juce::Rectangle<float> centre (area.getX() + (area.getWidth() - width) / 2.0f,
            area.getY() + (area.getHeight() - height) / 2.0f, width, height);
        badge->drawWithin (g, centre, juce::RectanglePlacement::centred, 1.0f);
    }

    // Lifts the circular clip first, which would cut off the outer half of the outline.
    g.restoreState();
    g.setColour (outlineColour);
    g.drawEllipse (area, 1.0f);
}
