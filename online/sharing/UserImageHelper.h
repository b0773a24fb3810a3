#pragma once

#include "online/sharing/ProfileImageCache.h"
#include "ui/controls/CachedResampledImage.h"

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <string>

class SharelaneManager;

/** Gives a component a round user picture from the profile-image cache: it
    asks once, waits for the cache's announcement when the picture is not
    at hand, and draws the picture clipped to a circle, or a dark disc while
    there is none. */
class UserImageHelperBase : public juce::ActionListener
{
public:
    /** How long waitForImage waits at most by default. */
    static constexpr int defaultWaitMs = 10000;

    explicit UserImageHelperBase (SharelaneManager& manager);
    ~UserImageHelperBase() override;

    /** Asks for the picture once; an empty name or address means there is
        nothing to fetch, and so does an address that
        isPermittedServerChosenAddress refuses for the service of the
        manager's client settings and the picture hosts. The manager is not
        used after this call. */
    void setUserImage (const std::string& imageName, const std::string& imageUrl);

    /** The cache's announcement (message thread). */
    void actionListenerCallback (const juce::String& message) override;

    /** Blocks the calling thread until there is a picture or nothing more
        to wait for, at most the time given; never waits on the message
        thread, which delivers the announcement. True once resolved. */
    bool waitForImage (int timeoutMs = defaultWaitMs);
    bool isResolved() const noexcept { return resolved.load (std::memory_order_acquire); }

    /** The round picture in the area (or the dark disc), with its outline. */
    void drawUserImage (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outlineColour);

    /** The picture to draw once resolved; the owner may replace it (a
        picture the user has just chosen). */
    CachedResampledImage* getPicture() const noexcept { return picture.get(); }
    void setPicture (std::unique_ptr<CachedResampledImage> newPicture) { picture = std::move (newPicture); }

    const std::string& getImageName() const noexcept { return imageName; }

protected:
    /** Asks the owning component to repaint soon. */
    virtual void asyncRepaintInternalRedirect() = 0;

private:
    void takePicture (const std::optional<juce::Image>& image);

    std::unique_ptr<CachedResampledImage> picture;
    std::shared_ptr<ProfileImageCache> cache;
    SharelaneManager& manager;
    juce::File folder;
    std::string imageName;
    std::string imageUrl;
    std::atomic<bool> resolved { false };
};

/** The image helper mixed into a component type, built with an empty name. */
template <typename ComponentType> class UserImageHelper : public UserImageHelperBase, public ComponentType
{
public:
    explicit UserImageHelper (SharelaneManager& manager) : UserImageHelperBase (manager), ComponentType (juce::String())
    {
    }

protected:
    void asyncRepaintInternalRedirect() override
    {
        juce::Component::SafePointer<juce::Component> component (static_cast<juce::Component*> (this));
        juce::MessageManager::callAsync (
            [component]
            {
                if (auto* live = component.getComponent())
                    live->repaint();
            });
    }
};

class UserImageHelperButton : public UserImageHelper<juce::Button>
{
public:
    using UserImageHelper<juce::Button>::UserImageHelper;
};
