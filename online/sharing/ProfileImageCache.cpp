#include "online/sharing/ProfileImageCache.h"

#include "core/Utf8.h"
#include "core/platform/FileSystem.h"
#include "framework/transport/ServiceTransport.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/support/ProcessExit.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <juce_cryptography/juce_cryptography.h>
#include <optional>
#include <png.h>
#include <thread>
#include <vector>

#ifndef FERROX_SHARELANE_PICTURE_HOSTS
#define FERROX_SHARELANE_PICTURE_HOSTS ""
#endif

namespace
{
struct PictureSize
{
    std::uint32_t width = 0, height = 0;
};

std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::uint32_t littleEndian16 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8);
}

/** PNG: the IHDR chunk that must come first. */
std::optional<PictureSize> pngSize (const std::uint8_t* p, std::size_t size)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (size < 24 || !std::equal (std::begin (signature), std::end (signature), p)
        || std::memcmp (p + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return PictureSize { bigEndian (p + 16, 4), bigEndian (p + 20, 4) };
}

/** JPEG: the first start-of-frame segment before the scan. */
std::optional<PictureSize> jpegSize (const std::uint8_t* p, std::size_t size)
{
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    for (std::size_t i = 2; i + 1 < size;)
    {
        if (p[i] != 0xFF)
            return std::nullopt;
        const auto marker = p[i + 1];
        if (marker == 0xFF) // fill byte
        {
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // no length
            continue;
        if (marker == 0xD9 || marker == 0xDA || i + 2 > size) // end or scan before any frame
            return std::nullopt;
        const auto length = bigEndian (p + i, 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (length < 7 || i + 7 > size)
                return std::nullopt;
            return PictureSize { bigEndian (p + i + 5, 2), bigEndian (p + i + 3, 2) };
        }
        if (length < 2)
            return std::nullopt;
        i += length;
    }
    return std::nullopt;
}

/** GIF: the logical screen and the first image, as JUCE's reader finds it
    (it skips bytes that start no block). */
std::optional<PictureSize> gifSize (const std::uint8_t* p, std::size_t size)
{
    if (size < 13 || (std::memcmp (p, "GIF87a", 6) != 0 && std::memcmp (p, "GIF89a", 6) != 0))
        return std::nullopt;
    PictureSize screen { littleEndian16 (p + 6), littleEndian16 (p + 8) };
    std::size_t i = 13;
    if ((p[10] & 0x80) != 0)
        i += 3u << ((p[10] & 7) + 1);
    while (i < size)
    {
        const auto block = p[i++];
        if (block == ';')
            break;
        if (block == '!')
        {
            // An extension: its label, then data blocks up to an empty one
            // (after the first block of a graphic control, empty or not).
            if (i >= size)
                break;
            const auto label = p[i++];
            const auto skipDataBlock = [&]() -> int
            {
                if (i >= size || i + 1u + p[i] > size)
                    return -1;
                const int n = p[i];
                i += 1u + (std::size_t) n;
                return n;
            };
            int n = label == 0xF9 ? skipDataBlock() : 0;
            if (n < 0)
                break;
            do
                n = skipDataBlock();
            while (n > 0);
            if (n < 0)
                break;
            continue;
        }
        if (block != ',')
            continue;
        if (i + 9 > size)
            break;
        return PictureSize { std::max (screen.width, littleEndian16 (p + i + 4)),
            std::max (screen.height, littleEndian16 (p + i + 6)) };
    }
    return screen;
}

juce::Image decodePng (const void* data, std::size_t size)
{
    // The simplified interface keeps libpng's error jumps inside libpng.
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
    {
        png_image_free (&png);
        return {};
    }
    png.format = PNG_FORMAT_BGRA;
    const int width = (int) png.width, height = (int) png.height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
    {
        png_image_free (&png);
        return {};
    }
    std::vector<png_byte> pixels ((std::size_t) width * (std::size_t) height * 4u);
    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &pixels[((std::size_t) y * (std::size_t) width + (std::size_t) x) * 4u];
            bitmap.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0], p[3]));
        }
    return image;
}

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegErrorExit (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegOutputMessage (j_common_ptr) { }

/** RGB rows into a block of malloc; false for any error. No object with a
    destructor lives between the jump and its target. */
bool decodeJpegPixels (const unsigned char* data, unsigned long size, unsigned char** pixels, int* width, int* height)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegOutputMessage;
    *pixels = nullptr;
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        std::free (*pixels);
        *pixels = nullptr;
        return false;
    }
    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, data, size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0
        || info.image_width > 65535 || info.image_height > 65535)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    *width = (int) info.output_width;
    *height = (int) info.output_height;
    *pixels = static_cast<unsigned char*> (std::malloc ((std::size_t) info.output_width * info.output_height * 3u));
    if (*pixels == nullptr)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = *pixels + (std::size_t) info.output_scanline * info.output_width * 3u;
        jpeg_read_scanlines (&info, &row, 1);
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const void* data, std::size_t size)
{
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (size > 0x7fffffff
        || !decodeJpegPixels (static_cast<const unsigned char*> (data), (unsigned long) size, &pixels, &width, &height))
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    {
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = pixels + ((std::size_t) y * (std::size_t) width + (std::size_t) x) * 3u;
                bitmap.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
            }
    }
    std::free (pixels);
    return image;
}

bool fileHoldsPictureWithinLimits (const juce::File& file)
{
    // The headers lie at the start; a JPEG may carry large metadata first.
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;
    juce::MemoryBlock head;
    in.readIntoMemoryBlock (head, (ssize_t) ProfileImageCache::maxPictureBytes);
    return ProfileImageCache::isPictureWithinLimits (head.getData(), head.getSize());
}
juce::Image decodeFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return {};
    return ProfileImageCache::decodePicture (bytes.getData(), bytes.getSize());
}
} // namespace

/** One transfer on a thread of its own; destroying it ends the transfer at
    once and waits for the thread. */
class ProfileImageCache::Download : public juce::URL::DownloadTask
{
public:
    Download (std::string address, const juce::File& target, ProfileImageCache& owner)
        : cancellation (std::make_shared<RequestCancellation>())
    {
        targetLocation = target;
        worker = std::thread ([this, address = std::move (address), &owner] { run (address, owner); });
    }

    ~Download() override
    {
        cancel();
        if (worker.joinable())
            worker.join();
    }

    void cancel() { cancellation->cancelAll(); }
    bool hasEnded() const noexcept { return ended.load (std::memory_order_acquire); }

private:
    static bool isPicture (const juce::MemoryBlock& body)
    {
        juce::MemoryInputStream stream (body, false);
        return juce::ImageFileFormat::findImageFormatForStream (stream) != nullptr
            && isPictureWithinLimits (body.getData(), body.getSize());
    }

    void run (const std::string& address, ProfileImageCache& owner)
    {
        ServiceRequest request;
        request.url = juce::URL (Ferrox::Utf8::toJuceStringRepaired (address));
        request.command = "GET";
        request.timeoutMs = downloadTimeoutMs;
        request.maxAnswerBytes = maxPictureBytes;
        request.cancellation = cancellation;
        const auto answer = sendServiceRequest (request);

        // Only a whole 2xx picture takes the file's name, in one rename.
        const bool success = answer.received && answer.status >= 200 && answer.status <= 299
            && answer.body.getSize() > 0 && isPicture (answer.body)
            && Ferrox::Platform::replaceFileContent (
                   targetLocation.getFullPathName().toRawUTF8(), answer.body.getData(), answer.body.getSize(), 0600)
                == 0;

        httpCode = answer.status;
        downloaded = (juce::int64) answer.body.getSize();
        contentLength = downloaded;
        error = !success;
        finished = true;
        ended.store (true, std::memory_order_release);
        owner.finished (this, success);
    }

    std::shared_ptr<RequestCancellation> cancellation;
    std::atomic<bool> ended { false };
    std::thread worker;
};

std::shared_ptr<ProfileImageCache> ProfileImageCache::getInstance()
{
    static juce::SpinLock holderLock;
    static std::weak_ptr<ProfileImageCache> holder;

    const juce::SpinLock::ScopedLockType guard (holderLock);
    if (auto living = holder.lock())
        return living;
    std::shared_ptr<ProfileImageCache> made (new ProfileImageCache());
    holder = made;
    ProcessExit::endAtExit<ProfileImageCache> (made, &ProfileImageCache::endDownloads);
    return made;
}

ProfileImageCache::~ProfileImageCache()
{
    endDownloads();
}

void ProfileImageCache::endDownloads()
{
    // A task that is ending finds no entry and leaves the cache alone.
    decltype (downloads) stopping;
    {
        const std::lock_guard<std::mutex> guard (lock);
        closing = true;
        stopping.swap (downloads);
    }
    for (auto& [name, task] : stopping)
        if (task != nullptr)
            static_cast<Download&> (*task).cancel();
    stopping.clear();
}

bool ProfileImageCache::isPictureWithinLimits (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (bytes == nullptr)
        return false;
    auto found = pngSize (bytes, size);
    if (!found.has_value())
        found = jpegSize (bytes, size);
    if (!found.has_value())
        found = gifSize (bytes, size);
    return found.has_value() && found->width > 0 && found->height > 0 && found->width <= (std::uint32_t) maxPictureSide
        && found->height <= (std::uint32_t) maxPictureSide;
}

juce::Image ProfileImageCache::decodePicture (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (bytes == nullptr || size < 8)
        return {};
    if (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
        return decodePng (data, size);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return decodeJpeg (data, size);
    if (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0)
        return juce::ImageFileFormat::loadFrom (data, size);
    return {};
}

juce::StringArray ProfileImageCache::getPictureHosts()
{
    auto hosts = juce::StringArray::fromTokens (FERROX_SHARELANE_PICTURE_HOSTS, ",", {});
    hosts.trim();
    hosts.removeEmptyStrings();
    return hosts;
}

std::string ProfileImageCache::makeSafeFileName (const std::string& imageName)
{
    // Letters, digits, "-", "_" and inner dots stay; every other byte (and
    // "%" itself) becomes %XX, so different names never meet and no name
    // can be hidden, a path or a step to the parent folder.
    static const char* const hex = "0123456789ABCDEF";
    std::string safe;
    for (std::size_t i = 0; i < imageName.size(); ++i)
    {
        const auto c = (unsigned char) imageName[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || (c == '.' && i > 0 && i + 1 < imageName.size());
        if (plain)
            safe += (char) c;
        else
        {
            safe += '%';
            safe += hex[c >> 4];
            safe += hex[c & 15];
        }
    }
    if (safe.empty())
        return "%";

    // Too long for a file name: a prefix and the digest of the whole name
    // ("~" appears in no short form).
    constexpr std::size_t longest = 200;
    if (safe.size() > longest)
        safe = safe.substr (0, 100) + "~"
            + juce::SHA256 (imageName.data(), imageName.size()).toHexString().toStdString();
    return safe;
}

juce::File ProfileImageCache::getPictureFile (const juce::File& folder, const std::string& imageName)
{
    return folder.getChildFile (juce::String (makeSafeFileName (imageName)));
}

const juce::Image* ProfileImageCache::getImage (
    const std::string& imageName, const std::string& imageUrl, juce::ActionListener* listener, const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (closing || !Ferrox::Utf8::isValid (imageName) || !Ferrox::Utf8::isValid (imageUrl))
        return nullptr;

    if (!folder.isDirectory())
        preparePrivateFolder (folder);
    const auto file = getPictureFile (folder, imageName);

    if (const auto found = images.find (imageName); found != images.end())
        return &found->second;

    if (file.existsAsFile())
    {
        const auto running = downloads.find (imageName);
        const bool beingWritten = running != downloads.end() && running->second != nullptr
            && !static_cast<Download&> (*running->second).hasEnded();
        if (!beingWritten)
        {
            // Too large a picture is never decoded: it counts as one that
            // did not decode.
            const auto stored
                = images.emplace (imageName, fileHoldsPictureWithinLimits (file) ? decodeFile (file) : juce::Image())
                      .first;
            return &stored->second;
        }
    }

    if (listener != nullptr)
        addActionListener (listener);

    if (const auto entry = downloads.find (imageName); entry != downloads.end())
    {
        // A download that never started ends nothing later: its waiters are
        // told now.
        if (entry->second == nullptr && listener != nullptr)
            sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
        return nullptr;
    }

    std::unique_ptr<juce::URL::DownloadTask> task;
    try
    {
        task = std::make_unique<Download> (imageUrl, file, *this);
    }
    catch (const std::system_error&)
    {
        sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
    }
    downloads.emplace (imageName, std::move (task));
    return nullptr;
}

bool ProfileImageCache::isDownloading (const std::string& imageName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto entry = downloads.find (imageName);
    return entry != downloads.end() && entry->second != nullptr;
}

void ProfileImageCache::finished (juce::URL::DownloadTask* task, bool)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (closing)
        return;
    const auto entry = std::find_if (
        downloads.begin(), downloads.end(), [task] (const auto& item) { return item.second.get() == task; });
    if (entry == downloads.end())
        return;
    const auto imageName = entry->first;

    // Success or not, the waiters hear of the end: they ask again and get
    // the picture or nothing. The removal comes after the announcement.
    sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
    juce::MessageManager::callAsync (
        [cache = weak_from_this(), imageName]
        {
            if (auto living = cache.lock())
                living->removeDownload (imageName);
        });
}

void ProfileImageCache::removeDownload (const std::string& imageName)
{
    std::unique_ptr<juce::URL::DownloadTask> task;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto entry = downloads.find (imageName);
        if (entry == downloads.end() || entry->second == nullptr)
            return;
        task = std::move (entry->second);
        downloads.erase (entry);
    }
    // Its thread has announced its end; joining it waits for no transfer.
}
