#include "online/sharing/ProfileImageCache.h"

#include "core/Logger.h"
#include "core/ThreadStart.h"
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
#include <gif_lib.h>
#include <jpeglib.h>
#include <juce_cryptography/juce_cryptography.h>
#include <limits>
#include <memory>
#include <new>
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

/** GIF: the logical screen and the first image, as the GIF decoder reads
    them: extensions (a label, then data blocks up to an empty one) before
    the first image descriptor, and any other byte ends the records. */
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
        if (block == '!')
        {
            ++i; // the label
            while (i < size && p[i] != 0)
                i += 1u + p[i];
            ++i; // the empty block
            continue;
        }
        if (block != ',' || i + 9 > size)
            break;
        return PictureSize { std::max (screen.width, littleEndian16 (p + i + 4)),
            std::max (screen.height, littleEndian16 (p + i + 6)) };
    }
    return screen;
}

/** Takes the rows of a picture as they come and averages them into one of
    at most largestSide pixels either way (each target pixel the mean of the
    source pixels that fall on it), so that no full-size copy is made.
    Rows are premultiplied B, G, R, A bytes, or R, G, B bytes. */
class RowReducer
{
public:
    RowReducer (int sourceWidth, int sourceHeight, int largestSide, bool withAlpha)
        : width (sourceWidth)
        , height (sourceHeight)
        , targetWidth (largestSide > 0 ? std::min (sourceWidth, largestSide) : sourceWidth)
        , targetHeight (largestSide > 0 ? std::min (sourceHeight, largestSide) : sourceHeight)
        , channels (withAlpha ? 4 : 3)
        , image (makeImage (withAlpha, targetWidth, targetHeight))
        , columnOf ((std::size_t) sourceWidth)
        , columnWidths ((std::size_t) targetWidth)
        , sums ((std::size_t) targetWidth * (std::size_t) channels)
    {
        for (int x = 0; x < width; ++x)
        {
            columnOf[(std::size_t) x] = (int) ((std::int64_t) x * targetWidth / width);
            ++columnWidths[(std::size_t) columnOf[(std::size_t) x]];
        }
    }

    void addRow (const std::uint8_t* row)
    {
        if (nextRow >= height)
            return;
        const int target = (int) ((std::int64_t) nextRow * targetHeight / height);
        if (target != currentTarget)
            flush();
        currentTarget = target;
        const auto n = (std::size_t) channels;
        for (std::size_t x = 0; x < (std::size_t) width; ++x)
        {
            auto* sum = &sums[(std::size_t) columnOf[x] * n];
            for (std::size_t c = 0; c < n; ++c)
                sum[c] += row[x * n + c];
        }
        ++rowsAdded;
        ++nextRow;
    }

    /** The picture; rows never given stay black. */
    juce::Image finish()
    {
        flush();
        return image;
    }

private:
    /** Throws std::bad_alloc for a picture whose bytes a JUCE image cannot
        address (its offsets are ints) or that gets no memory. */
    static juce::Image makeImage (bool withAlpha, int width, int height)
    {
        const auto lineBytes = ((std::int64_t) width * (withAlpha ? 4 : 3) + 3) & ~(std::int64_t) 3;
        if (width <= 0 || height <= 0 || lineBytes * height > std::numeric_limits<int>::max())
            throw std::bad_alloc();
        juce::Image made (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
        if (juce::Image::BitmapData (made, juce::Image::BitmapData::readOnly).data == nullptr)
            throw std::bad_alloc();
        return made;
    }

    void flush()
    {
        if (rowsAdded == 0)
            return;
        const juce::Image::BitmapData bitmap (
            image, 0, currentTarget, targetWidth, 1, juce::Image::BitmapData::writeOnly);
        const auto n = (std::size_t) channels;
        for (int x = 0; x < targetWidth; ++x)
        {
            auto* sum = &sums[(std::size_t) x * n];
            const auto count = (std::uint64_t) columnWidths[(std::size_t) x] * (std::uint64_t) rowsAdded;
            const auto mean = [&] (std::size_t c) { return (std::uint8_t) ((sum[c] + count / 2) / count); };
            if (channels == 4)
                reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, 0))
                    ->setARGB (mean (3), mean (2), mean (1), mean (0));
            else
                reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, 0))
                    ->setARGB (255, mean (0), mean (1), mean (2));
            std::fill (sum, sum + n, 0);
        }
        rowsAdded = 0;
    }

    const int width, height, targetWidth, targetHeight, channels;
    juce::Image image;
    std::vector<int> columnOf, columnWidths;
    std::vector<std::uint64_t> sums;
    int nextRow = 0, currentTarget = 0, rowsAdded = 0;
};

bool isStopped (const std::atomic<bool>* stop)
{
    return stop != nullptr && stop->load (std::memory_order_relaxed);
}

/** The bytes of a picture as a stdio stream, whose reads fail once the stop
    is set: libpng reads its pixel data as it decodes it, a chunk at a time,
    and so gives up within one chunk. */
class StoppableBytes
{
public:
    StoppableBytes (const void* data, std::size_t size, const std::atomic<bool>* stop)
        : bytes (static_cast<const char*> (data)), size (size), stop (stop)
    {
        cookie_io_functions_t functions {};
        functions.read = &StoppableBytes::read;
        file = ::fopencookie (this, "rb", functions);
    }
    ~StoppableBytes()
    {
        if (file != nullptr)
            std::fclose (file);
    }
    StoppableBytes (const StoppableBytes&) = delete;
    StoppableBytes& operator= (const StoppableBytes&) = delete;

    std::FILE* get() const noexcept { return file; }

private:
    static ssize_t read (void* cookie, char* buffer, std::size_t wanted)
    {
        auto& self = *static_cast<StoppableBytes*> (cookie);
        if (isStopped (self.stop))
            return -1;
        const auto n = std::min (wanted, self.size - self.position);
        std::memcpy (buffer, self.bytes + self.position, n);
        self.position += n;
        return (ssize_t) n;
    }

    const char* const bytes;
    const std::size_t size;
    const std::atomic<bool>* const stop;
    std::size_t position = 0;
    std::FILE* file = nullptr;
};

juce::Image decodePng (const void* data, std::size_t size, int largestSide, const std::atomic<bool>* stop)
{
    // The simplified interface keeps libpng's error jumps inside libpng.
    const StoppableBytes bytes (data, size, stop);
    png_image png;
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (bytes.get() == nullptr || png_image_begin_read_from_stdio (&png, bytes.get()) == 0)
    {
        png_image_free (&png);
        return {};
    }
    // An opaque picture comes as RGB: a quarter less to hold, nothing to
    // premultiply.
    const bool withAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_RGB;
    const int width = (int) png.width, height = (int) png.height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
    {
        png_image_free (&png);
        return {};
    }
    const std::size_t channels = withAlpha ? 4u : 3u;
    const auto rowBytes = (std::size_t) width * channels;
    std::optional<RowReducer> reducer;
    std::vector<png_byte> pixels;
    try
    {
        reducer.emplace (width, height, largestSide, withAlpha);
        pixels.resize (rowBytes * (std::size_t) height);
    }
    catch (const std::bad_alloc&)
    {
        png_image_free (&png);
        throw;
    }
    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }
    for (int y = 0; y < height; ++y)
    {
        if (isStopped (stop))
            return {};
        auto* row = &pixels[(std::size_t) y * rowBytes];
        if (withAlpha)
            for (std::size_t i = 0; i < rowBytes; i += 4)
                if (const unsigned alpha = row[i + 3]; alpha != 255)
                    for (std::size_t c = 0; c < 3; ++c)
                        row[i + c] = (png_byte) ((row[i + c] * alpha + 127) / 255);
        reducer->addRow (row);
    }
    return reducer->finish();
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

/** Called by libjpeg for every row of blocks it reads or writes out: ends the
    decode, as an error, past the last scan allowed or once the stop is set. */
struct JpegProgress
{
    jpeg_progress_mgr manager;
    const std::atomic<bool>* stop;
};

void jpegProgress (j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr> (info);
    if (decompress->input_scan_number > ProfileImageCache::maxJpegScans
        || isStopped (reinterpret_cast<JpegProgress*> (info->progress)->stop))
        info->err->error_exit (info);
}

/** Where the decoded rows of a JPEG go: made by the caller, so that no object
    with a destructor lives in the frame that libjpeg's errors jump to. */
struct JpegRows
{
    int largestSide = 0;
    const std::atomic<bool>* stop = nullptr;
    std::optional<RowReducer> reducer;
};

/** RGB rows into the sink, decoded at the smallest scale libjpeg offers
    that still covers the largest side; false for any error. */
bool decodeJpegRows (const unsigned char* data, unsigned long size, JpegRows* sink)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.output_message = jpegOutputMessage;
    JpegProgress progress;
    std::memset (&progress, 0, sizeof (progress));
    progress.manager.progress_monitor = jpegProgress;
    progress.stop = sink->stop;
    unsigned char* volatile row = nullptr;
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        std::free (row);
        return false;
    }
    jpeg_create_decompress (&info);
    info.progress = &progress.manager;
    jpeg_mem_src (&info, data, size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0
        || info.image_width > 65535 || info.image_height > 65535)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 1;
    if (sink->largestSide > 0)
    {
        const auto covers = [&] (unsigned side, unsigned denom)
        { return (side + denom - 1) / denom >= std::min (side, (unsigned) sink->largestSide); };
        for (const unsigned denom : { 8u, 4u, 2u })
            if (covers (info.image_width, denom) && covers (info.image_height, denom))
            {
                info.scale_denom = denom;
                break;
            }
    }
    jpeg_start_decompress (&info);
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    row = static_cast<unsigned char*> (std::malloc ((std::size_t) info.output_width * 3u));
    bool made = row != nullptr;
    if (made)
    {
        try
        {
            sink->reducer.emplace ((int) info.output_width, (int) info.output_height, sink->largestSide, false);
        }
        catch (...)
        {
            made = false;
        }
    }
    if (!made)
    {
        jpeg_destroy_decompress (&info);
        std::free (row);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[] = { row };
        if (jpeg_read_scanlines (&info, rows, 1) != 1)
            break;
        sink->reducer->addRow (row);
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    std::free (row);
    return true;
}

juce::Image decodeJpeg (const void* data, std::size_t size, int largestSide, const std::atomic<bool>* stop)
{
    JpegRows rows;
    rows.largestSide = largestSide;
    rows.stop = stop;
    if (size > 0x7fffffff || !decodeJpegRows (static_cast<const unsigned char*> (data), (unsigned long) size, &rows))
        return {};
    return rows.reducer->finish();
}

/** A GIF's bytes as giflib reads them: no byte once the stop is set, which
    giflib takes for the end of a cut file. */
struct GifSource
{
    const std::uint8_t* bytes;
    std::size_t size, position;
    const std::atomic<bool>* stop;
};

int readGifBytes (GifFileType* gif, GifByteType* buffer, int wanted)
{
    auto& source = *static_cast<GifSource*> (gif->UserData);
    if (wanted <= 0 || isStopped (source.stop))
        return 0;
    const auto n = std::min ((std::size_t) wanted, source.size - source.position);
    std::memcpy (buffer, source.bytes + source.position, n);
    source.position += n;
    return (int) n;
}

struct GifCloser
{
    void operator() (GifFileType* gif) const { DGifCloseFile (gif, nullptr); }
};

/** The first image of a GIF, decoded by giflib (which bounds its LZW table,
    code sizes and prefix chains): its own size and pixels, with its local
    colour table or else the global one, and the transparent index of the
    graphic control extension before it (then ARGB, else RGB). Indexes past
    the colour table are black. Invalid for a file without an image or a
    colour table, or whose image does not decode whole. */
juce::Image decodeGif (const void* data, std::size_t size, int largestSide, const std::atomic<bool>* stop)
{
    GifSource source { static_cast<const std::uint8_t*> (data), size, 0, stop };
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif (DGifOpen (&source, readGifBytes, &error));
    if (gif == nullptr)
        return {};

    int transparent = NO_TRANSPARENT_COLOR;
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;)
    {
        if (DGifGetRecordType (gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return {};
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension (gif.get(), &code, &block) == GIF_ERROR)
            return {};
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr
            && DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
        while (block != nullptr)
            if (DGifGetExtensionNext (gif.get(), &block) == GIF_ERROR)
                return {};
    }
    if (DGifGetImageDesc (gif.get()) == GIF_ERROR)
        return {};

    const auto& image = gif->Image;
    const int width = image.Width, height = image.Height;
    const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (width <= 0 || height <= 0 || map == nullptr || map->Colors == nullptr)
        return {};

    // Every byte an index of the palette: B, G, R, A premultiplied, or R, G, B.
    const bool withAlpha = transparent >= 0 && transparent <= 255;
    const std::size_t channels = withAlpha ? 4u : 3u;
    std::uint8_t palette[256][4] = {};
    for (int i = 0; i < 256; ++i)
    {
        auto* entry = palette[i];
        const bool known = i < std::min (map->ColorCount, 256);
        const auto r = known ? map->Colors[i].Red : 0, g = known ? map->Colors[i].Green : 0,
                   b = known ? map->Colors[i].Blue : 0;
        if (!withAlpha)
        {
            entry[0] = r, entry[1] = g, entry[2] = b;
        }
        else if (i != transparent)
        {
            entry[0] = b, entry[1] = g, entry[2] = r, entry[3] = 255;
        }
    }

    RowReducer reducer (width, height, largestSide, withAlpha);
    // Interlaced rows come in four passes: the indexes are kept until the
    // last, then the rows go in order.
    std::vector<GifPixelType> indexes ((std::size_t) width * (std::size_t) (image.Interlace ? height : 1));
    std::vector<std::uint8_t> row ((std::size_t) width * channels);
    const auto addRow = [&] (const GifPixelType* line)
    {
        for (std::size_t x = 0; x < (std::size_t) width; ++x)
            std::memcpy (&row[x * channels], palette[line[x]], channels);
        reducer.addRow (row.data());
    };
    if (image.Interlace)
    {
        static constexpr int firstRow[] = { 0, 4, 2, 1 }, step[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (int y = firstRow[pass]; y < height; y += step[pass])
                if (isStopped (stop)
                    || DGifGetLine (gif.get(), &indexes[(std::size_t) y * (std::size_t) width], width) == GIF_ERROR)
                    return {};
        for (int y = 0; y < height; ++y)
            addRow (&indexes[(std::size_t) y * (std::size_t) width]);
    }
    else
        for (int y = 0; y < height; ++y)
        {
            if (isStopped (stop) || DGifGetLine (gif.get(), indexes.data(), width) == GIF_ERROR)
                return {};
            addRow (indexes.data());
        }
    return reducer.finish();
}

/** A decode and what it came to: refused when the bytes are no PNG, JPEG
    or GIF within the limits that decodes, not when the stop ended the
    decode or memory ran out. */
struct Decoded
{
    juce::Image image;
    bool refused = false;
};

Decoded decodeBytes (const void* data, std::size_t size, int largestSide, const std::atomic<bool>* stop)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (bytes == nullptr || size < 8)
        return { {}, true };
    juce::Image image;
    try
    {
        if (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8) == 0)
            image = decodePng (data, size, largestSide, stop);
        else if (bytes[0] == 0xFF && bytes[1] == 0xD8)
            image = decodeJpeg (data, size, largestSide, stop);
        else if (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0)
            image = decodeGif (data, size, largestSide, stop);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
    if (isStopped (stop))
        return {};
    return { image, !image.isValid() };
}

/** The picture of a file in the folder, reduced to the kept size: an
    invalid image for a file that is too large, beyond the limits, not a
    picture or not a regular file (a FIFO there is refused without waiting
    for a writer); refused when the whole file was read and is no picture.
    Reads at most one byte more than a picture may hold. */
Decoded decodeFile (const juce::File& file, const std::atomic<bool>& stop)
{
    const auto opened = Ferrox::Platform::openRegularFileForReading (
        file.getFullPathName().toRawUTF8(), (std::int64_t) ProfileImageCache::maxPictureBytes);
    if (opened.descriptor < 0)
        return {};
    // One byte more than its size then: a file that grew shows it.
    std::vector<char> bytes ((std::size_t) opened.size + 1);
    std::size_t size = 0;
    std::int64_t n = 1;
    while (n > 0 && size < bytes.size())
    {
        n = Ferrox::Platform::readSome (opened.descriptor, bytes.data() + size, (std::int64_t) (bytes.size() - size));
        size += n > 0 ? (std::size_t) n : 0u;
    }
    Ferrox::Platform::closeDescriptor (opened.descriptor);
    if (n < 0 || size > (std::size_t) opened.size)
        return {};
    if (!ProfileImageCache::isPictureWithinLimits (bytes.data(), size))
        return { {}, true };
    return decodeBytes (bytes.data(), size, ProfileImageCache::keptSide, &stop);
}
} // namespace

/** One transfer on a thread of its own; destroying it ends the transfer at
    once and waits for the thread. */
class ProfileImageCache::Download : public juce::URL::DownloadTask
{
public:
    /** Without a thread it never ends (said in the log when logFailure). */
    Download (std::string address, const juce::File& target, ProfileImageCache& owner, bool logFailure)
        : cancellation (std::make_shared<RequestCancellation>())
    {
        targetLocation = target;
        Ferrox::startThread (
            worker, "a picture download", "pictures are not downloaded",
            [this, address = std::move (address), &owner] { run (address, owner); }, logFailure);
    }

    ~Download() override
    {
        cancel();
        if (worker.joinable())
            worker.join();
    }

    void cancel() { cancellation->cancelAll(); }
    bool hasEnded() const noexcept { return ended.load (std::memory_order_acquire); }
    bool hasStarted() const noexcept { return worker.joinable(); }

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
    // A task that is ending finds no entry and leaves the cache alone; the
    // decoder gives up the file it is decoding.
    decltype (downloads) stopping;
    {
        const std::lock_guard<std::mutex> guard (lock);
        closing = true;
        stopDecoding.store (true, std::memory_order_relaxed);
        stopping.swap (downloads);
        decodeQueue.clear();
    }
    decodeWanted.notify_all();
    for (auto& [name, task] : stopping)
        if (task != nullptr)
            static_cast<Download&> (*task).cancel();
    stopping.clear();
    if (decoder.joinable() && decoder.get_id() != std::this_thread::get_id())
        decoder.join();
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

juce::Image ProfileImageCache::decodePicture (
    const void* data, std::size_t size, int largestSide, const std::atomic<bool>* stop)
{
    return decodeBytes (data, size, largestSide, stop).image;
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

std::optional<juce::Image> ProfileImageCache::getImage (
    const std::string& imageName, const std::string& imageUrl, juce::ActionListener* listener, const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (closing || !Ferrox::Utf8::isValid (imageName) || !Ferrox::Utf8::isValid (imageUrl))
        return std::nullopt;

    if (const auto found = images.find (imageName); found != images.end())
    {
        recency.splice (recency.begin(), recency, found->second.recency);
        return found->second.image;
    }

    if (!folder.isDirectory())
        preparePrivateFolder (folder);
    const auto file = getPictureFile (folder, imageName);
    if (listener != nullptr)
        addActionListener (listener);
    if (decoding.count (imageName) != 0)
        return std::nullopt;

    const auto running = downloads.find (imageName);
    const bool beingWritten = running != downloads.end() && running->second != nullptr
        && !static_cast<Download&> (*running->second).hasEnded();
    if (file.existsAsFile() && !beingWritten)
    {
        if (!queueDecode (imageName, file))
        {
            keep (imageName, {});
            sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
        }
        return std::nullopt;
    }

    if (running != downloads.end())
    {
        // A download that never started ends nothing later: its waiters are
        // told now.
        if (running->second == nullptr && listener != nullptr)
            sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
        return std::nullopt;
    }

    auto download = std::make_unique<Download> (imageUrl, file, *this, !downloadFailureLogged);
    std::unique_ptr<juce::URL::DownloadTask> task;
    if (download->hasStarted())
        task = std::move (download);
    else
    {
        downloadFailureLogged = true;
        sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
    }
    downloads.emplace (imageName, std::move (task));
    return std::nullopt;
}

void ProfileImageCache::keep (const std::string& imageName, juce::Image image)
{
    if (const auto found = images.find (imageName); found != images.end())
    {
        cachedBytes -= found->second.bytes;
        recency.erase (found->second.recency);
        images.erase (found);
    }
    const auto bytes = image.isValid() ? (std::size_t) image.getWidth() * (std::size_t) image.getHeight()
            * (image.getFormat() == juce::Image::RGB ? 3u : 4u)
                                       : 0u;
    recency.push_front (imageName);
    images.emplace (imageName, Cached { std::move (image), recency.begin(), bytes });
    cachedBytes += bytes;
    while (images.size() > maxCachedPictures || (cachedBytes > maxCachedBytes && images.size() > 1))
    {
        const auto oldest = images.find (recency.back());
        cachedBytes -= oldest->second.bytes;
        images.erase (oldest);
        recency.pop_back();
    }
}

bool ProfileImageCache::queueDecode (const std::string& imageName, const juce::File& file)
{
    if (!decoder.joinable()
        && !Ferrox::startThread (
            decoder, "the picture decoder", "pictures in the folder are not shown", [this] { decodeFiles(); },
            !decoderFailureLogged))
    {
        decoderFailureLogged = true;
        return false;
    }
    decodeQueue.emplace_back (imageName, file);
    decoding.insert (imageName);
    decodeWanted.notify_one();
    return true;
}

void ProfileImageCache::decodeFiles()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        decodeWanted.wait (guard, [this] { return closing || !decodeQueue.empty(); });
        if (closing)
            return;
        auto [imageName, file] = std::move (decodeQueue.front());
        decodeQueue.pop_front();

        // Decoded without the lock: the message thread never waits for it.
        guard.unlock();
        Decoded decoded;
        try
        {
            decoded = decodeFile (file, stopDecoding);
        }
        catch (const std::exception&)
        {
            // No memory to read the file: a picture that did not decode.
        }
        // A refused file is said once and goes: no later start decodes it
        // again. No download of the name starts while it is decoding.
        if (decoded.refused)
        {
            Ferrox::Platform::removeFile (file.getFullPathName().toRawUTF8());
            Ferrox::logError ("Picture refused: ", Ferrox::String (file.getFileName().toRawUTF8()),
                " is no PNG, JPEG or GIF picture within the limits that decodes; its file is removed");
        }
        guard.lock();
        decoding.erase (imageName);
        if (closing)
            return;
        keep (imageName, std::move (decoded.image));
        sendActionMessage (Ferrox::Utf8::toJuceStringRepaired (imageName));
    }
}

bool ProfileImageCache::isDownloading (const std::string& imageName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto entry = downloads.find (imageName);
    return entry != downloads.end() && entry->second != nullptr;
}

bool ProfileImageCache::isPending (const std::string& imageName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto entry = downloads.find (imageName);
    return decoding.count (imageName) != 0
        || (entry != downloads.end() && entry->second != nullptr
            && !static_cast<const Download&> (*entry->second).hasEnded());
}

std::size_t ProfileImageCache::getNumCachedPictures() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return images.size();
}

std::size_t ProfileImageCache::getCachedBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cachedBytes;
}

void ProfileImageCache::finished (juce::URL::DownloadTask* task, bool success)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (closing)
        return;
    const auto entry = std::find_if (
        downloads.begin(), downloads.end(), [task] (const auto& item) { return item.second.get() == task; });
    if (entry == downloads.end())
        return;
    const auto imageName = entry->first;

    // The waiters hear of a failure now, and of a picture once the decoder
    // has it: they ask again and get the picture or nothing.
    if (!success || !queueDecode (imageName, task->getTargetLocation()))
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
