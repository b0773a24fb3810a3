#pragma once

#include <cstddef>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

/** The users' profile pictures, one cache per process: each decoded picture
    is kept in memory by picture name, its file in the image-cache folder, and
    a missing file is downloaded on a thread of its own. The end of every
    download, successful or not, is announced to the waiting listeners with
    the picture name as the action message; a listener then asks again and
    gets the picture, or null when the download failed.

    Downloads are plain GETs without product headers or token: https only (or
    http to the loopback address; the user picture helper holds the address
    to the service's hosts), redirects not followed, at most maxPictureBytes,
    10 s for the whole exchange. The body goes to the picture file only for a
    2xx answer whose body is a picture format of at most maxPictureSide
    pixels either way, by an atomic replace (never a partial or error page
    under a picture's name). */
class ProfileImageCache : public juce::ActionBroadcaster,
                          public juce::URL::DownloadTaskListener,
                          public std::enable_shared_from_this<ProfileImageCache>
{
public:
    static constexpr std::size_t maxPictureBytes = 5 * 1024 * 1024;
    static constexpr int downloadTimeoutMs = 10000;
    /** Pictures wider or taller are refused before their pixels are
        decoded. */
    static constexpr int maxPictureSide = 4096;

    /** The living process-wide cache, made when none is alive. */
    static std::shared_ptr<ProfileImageCache> getInstance();

    ~ProfileImageCache() override;

    /** Ends the transfers and waits for their threads; no download starts
        after it. The destructor's first step, and ahead of it at the
        process's exit (see ProcessExit). */
    void endDownloads();

    /** The picture, or null when it is not at hand yet; then the listener
        (unless null) waits for the announcement of that name. The address is
        only used when a download starts. The result stays valid while the
        cache lives; copy the picture at once. Never waits for a transfer. A
        name or address that is not valid UTF-8 has no picture: null, and
        nothing is announced. A file whose picture is larger than
        maxPictureSide either way is kept as an invalid image. */
    const juce::Image* getImage (const std::string& imageName, const std::string& imageUrl,
        juce::ActionListener* listener, const juce::File& folder);

    /** The picture's file: directly inside the folder, one name per picture
        name and a different one for every other picture name. */
    static juce::File getPictureFile (const juce::File& folder, const std::string& imageName);
    static std::string makeSafeFileName (const std::string& imageName);

    /** True for a PNG, JPEG or GIF whose header declares a picture of at most
        maxPictureSide by maxPictureSide pixels; read from the header alone. */
    static bool isPictureWithinLimits (const void* data, std::size_t size);

    /** Decodes a PNG, JPEG or GIF picture; an invalid image for anything
        else or for a damaged picture. PNG and JPEG go through the image
        libraries' own error handling (JUCE's readers cannot recover from an
        error of the system's libraries: a damaged chunk ended the process). */
    static juce::Image decodePicture (const void* data, std::size_t size);

    /** The hosts besides the sharing service's own from which pictures are
        fetched (FERROX_SHARELANE_PICTURE_HOSTS, comma-separated; empty by
        default). */
    static juce::StringArray getPictureHosts();

    /** True while a transfer of that name runs or its end has not been
        handled yet. */
    bool isDownloading (const std::string& imageName) const;

    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask*, juce::int64, juce::int64) override { }

private:
    class Download;

    ProfileImageCache() = default;
    void removeDownload (const std::string& imageName);

    std::unordered_map<std::string, juce::Image> images;
    std::unordered_map<std::string, std::unique_ptr<juce::URL::DownloadTask>> downloads;
    mutable std::mutex lock;
    bool closing = false;
};
