#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

/** The users' profile pictures, one cache per process: the pictures in use
    are kept in memory by picture name at the size they are shown at, at
    most maxCachedPictures of them in maxCachedBytes (the least recently used
    go first); their files stay in the image-cache folder, and a missing file
    is downloaded on a thread of its own. Nothing is decoded on the thread
    that asks: files, found or downloaded, are decoded one at a time on the
    cache's decoder thread. Once a picture is at hand, and at the end of a
    download that failed, the waiting listeners hear of it with the
    picture name as the action message; a listener then asks again and gets
    the picture, or nothing when the download failed.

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
    /** A progressive JPEG with more scans is refused while it decodes: every
        scan costs a walk over all of the picture's blocks (some 3 ms at
        the largest side), and the progressive pictures of encoders hold
        about ten. */
    static constexpr int maxJpegScans = 64;
    /** The pictures are kept at most this many pixels either way: twice the
        90 pixels the profile form shows them at (a display of double
        density), and the size a profile picture is sent at. */
    static constexpr int keptSide = 180;
    /** The bound of the pictures kept in memory. */
    static constexpr std::size_t maxCachedPictures = 64;
    static constexpr std::size_t maxCachedBytes = 4 * 1024 * 1024;

    /** The living process-wide cache, made when none is alive. */
    static std::shared_ptr<ProfileImageCache> getInstance();

    ~ProfileImageCache() override;

    /** Ends the transfers and waits for their threads, and ends the
        decoder (a decode under way gives up); no download starts after it.
        The destructor's first step, and ahead of it at the process's exit
        (see ProcessExit). */
    void endDownloads();

    /** The picture (at most keptSide pixels either way), or nothing when it
        is not at hand yet; then the listener (unless null) waits for the
        announcement of that name. The address is only used when a download
        starts. Never decodes and never waits for a transfer. A name or
        address that is not valid UTF-8 has no picture: nothing, and nothing
        is announced. A file that does not decode, or whose picture is larger
        than maxPictureSide either way, gives an invalid image; it is said in
        the log ("Picture refused: " and the file's name) and the file is
        removed from the folder. */
    std::optional<juce::Image> getImage (const std::string& imageName, const std::string& imageUrl,
        juce::ActionListener* listener, const juce::File& folder);

    /** The picture's file: directly inside the folder, one name per picture
        name and a different one for every other picture name. */
    static juce::File getPictureFile (const juce::File& folder, const std::string& imageName);
    static std::string makeSafeFileName (const std::string& imageName);

    /** True for a PNG, JPEG or GIF whose header declares a picture of at most
        maxPictureSide by maxPictureSide pixels; read from the header alone. */
    static bool isPictureWithinLimits (const void* data, std::size_t size);

    /** Decodes a PNG, JPEG or GIF picture (a GIF's first image); an invalid
        image for anything else or for a damaged picture. Each goes through
        its image library and the library's own error handling (JUCE's
        readers cannot recover from an error of the system's libraries, and
        its GIF reader trusts the file's LZW codes: either ended the
        process).
        With a largest side, a larger picture comes reduced to at most that
        many pixels either way (each pixel the average of those it covers),
        without a full-size copy beside the decoder's own. A JPEG of more
        than maxJpegScans scans is invalid, and so is any picture once the
        stop (unless null) is set: the decode then ends soon after (a PNG
        within one chunk of its data, some tens of milliseconds at most). */
    static juce::Image decodePicture (
        const void* data, std::size_t size, int largestSide = 0, const std::atomic<bool>* stop = nullptr);

    /** The hosts besides the sharing service's own from which pictures are
        fetched (FERROX_SHARELANE_PICTURE_HOSTS, comma-separated; empty by
        default). */
    static juce::StringArray getPictureHosts();

    /** True while a transfer of that name runs or its end has not been
        handled yet. */
    bool isDownloading (const std::string& imageName) const;
    /** True while a transfer or a decode of that name is under way: its
        announcement is still to come. */
    bool isPending (const std::string& imageName) const;

    /** The pictures kept in memory, and their pixels' bytes. */
    std::size_t getNumCachedPictures() const;
    std::size_t getCachedBytes() const;

    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask*, juce::int64, juce::int64) override { }

private:
    class Download;
    using Recency = std::list<std::string>;
    struct Cached
    {
        juce::Image image;
        Recency::iterator recency;
        std::size_t bytes = 0;
    };

    ProfileImageCache() = default;
    void removeDownload (const std::string& imageName);
    /** Under the lock: keeps the picture as the most recent, then drops the
        least recently used until the bounds hold. */
    void keep (const std::string& imageName, juce::Image image);
    /** Under the lock: the file goes to the decoder, which announces the
        picture; false when the decoder cannot start. */
    bool queueDecode (const std::string& imageName, const juce::File& file);
    void decodeFiles();

    std::unordered_map<std::string, Cached> images;
    Recency recency; // most recent first
    std::size_t cachedBytes = 0;
    std::unordered_map<std::string, std::unique_ptr<juce::URL::DownloadTask>> downloads;
    /** Files waiting for the decoder, and the names waiting or being decoded. */
    std::deque<std::pair<std::string, juce::File>> decodeQueue;
    std::unordered_set<std::string> decoding;
    std::condition_variable decodeWanted;
    std::thread decoder;
    /** Whether a thread that could not start was said in the log (once). */
    bool decoderFailureLogged = false, downloadFailureLogged = false;
    mutable std::mutex lock;
    bool closing = false;
    /** Set with closing: the decode under way gives up. */
    std::atomic<bool> stopDecoding { false };
};
