// The profile-image cache and the user picture helper against the test
// server: downloads, their failures, names on disk, waiting and drawing.
#include "framework/transport/ServiceTransport.h"
#include "online/services/client/SharelaneSession.h"
#include "online/sharing/CorvexSharelane.h"
#include "online/sharing/ProfileImageCache.h"
#include "online/sharing/UserImageHelper.h"
#include "online/sharing/UserProfileEditor.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/GifBytes.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/MessageGapTimer.h"
#include "tests/support/ScopedFifo.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestServer.h"
#include "tests/support/ui/GuiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using FerroxGuiTest::runMessageLoop;
using FerroxTest::TestServer;

namespace
{
// This runs during static initialisation, before the tests start. GoogleTest takes ownership of
// the environment; the variable exists to carry the call.
const auto* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::none));

// Two calls with one colour have to give the same bytes, as the download test compares the stored
// file with a fresh encoding.
std::string pictureBytes (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The length is passed along, since a PNG holds zero bytes that would end a C string early.
    return std::string ((const char*) out.getData(), out.getDataSize());
}

/** Large pictures of one colour as the image libraries write them, row by
    row from one row buffer: an 8-bit PNG, a 16-bit interlaced PNG (every
    row written once per pass) and a progressive JPEG. */
enum class LargePicture
{
    png,
    interlacedPng16,
    progressiveJpeg
};

void appendPngBytes (png_structp png, png_bytep data, png_size_t length)
{
    // The pointer that libpng hands back is the string given to png_set_write_fn, so every chunk
    // is appended to the result of largePngBytes.
    static_cast<std::string*> (png_get_io_ptr (png))->append (reinterpret_cast<const char*> (data), length);
}

// There is nothing to flush in a string. The function is still needed: given a null one, libpng
// falls back to its own, which takes the stream pointer for a FILE.
void flushNothing (png_structp) { }

std::string largePngBytes (int side, int bitDepth, bool interlaced, juce::Colour colour)
{
    const int bytesPerSample = bitDepth / 8;
    std::vector<png_byte> row ((std::size_t) side * 3u * (std::size_t) bytesPerSample);
    const std::uint8_t rgb[] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
    // With 8 bits the row reads R G B R G B. With 16 bits each value fills two bytes, R R G G B B:
    // byte 4 gives 4 / 2 = 2, which is blue.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = rgb[(i / (std::size_t) bytesPerSample) % 3]; // 16-bit samples: both bytes alike
    std::string out;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // An error inside libpng jumps back to this point and ends in an empty string. The row and the
    // output are constructed before it, so the jump skips no destructor.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        return {};
    }
    png_set_write_fn (png, &out, appendPngBytes, flushNothing);
    png_set_IHDR (png, info, (png_uint_32) side, (png_uint_32) side, bitDepth, PNG_COLOR_TYPE_RGB,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // sRGB said outright: without it libpng takes 16-bit samples for linear.
    png_set_sRGB (png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info (png, info);
    // Adam7 takes seven passes, and every row is offered in each: a side of 4096 means 28672 calls
    // of png_write_row. Without interlacing there is one pass.
    const int passes = interlaced ? png_set_interlace_handling (png) : 1;
    // One row buffer serves the whole picture because all rows are alike, so the encoder never
    // needs the full image in memory.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < side; ++y)
            png_write_row (png, row.data());
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return out;
}

/** A progressive JPEG of one colour, in colour or in grey, as libjpeg's
    simple progression writes it. */
std::string progressiveJpegBytes (int side, juce::Colour colour, bool grey = false)
{
    // A grey picture has one sample a pixel, taken from the colour's green channel.
    const std::size_t components = grey ? 1u : 3u;
    const JSAMPLE samples[] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
    std::vector<JSAMPLE> row ((std::size_t) side * components);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = grey ? colour.getGreen() : samples[i % 3];
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no error path is needed
    // here.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) side;
    info.image_height = (JDIMENSION) side;
    info.input_components = (int) components;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the component count and colour space set above, and the progression
    // on the components that the defaults set up, so these calls cannot change places.
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 90, TRUE);
    jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    std::string out (reinterpret_cast<const char*> (buffer), size);
    jpeg_destroy_compress (&info);
    // jpeg_mem_dest allocated the buffer and leaves freeing it to the caller. The bytes were
    // copied into the string before.
    std::free (buffer);
    return out;
}

/** A grey progressive JPEG whose first band of AC coefficients is sent again
    and again until the file holds the number of scans given: every scan a
    few bytes, and a walk over every block of the picture for the decoder
    (which warns of the repeated band and goes on). */
std::string manyScanJpegBytes (int side, int scans)
{
    auto out = progressiveJpegBytes (side, juce::Colour (0x80, 0x80, 0x80), true);

    // The second scan, from its marker to the marker after its data.
    const auto byte = [&] (std::size_t i) { return (std::uint8_t) out[i]; };
    // Inside scan data FF 00 is a plain FF byte and FF D0 to FF D7 are restart markers, so neither
    // ends the scan. D3 & F8 is D0 and is passed over; DA & F8 is D8 and counts as a marker.
    const auto isMarker
        = [&] (std::size_t i) { return byte (i) == 0xFF && byte (i + 1) != 0 && (byte (i + 1) & 0xF8) != 0xD0; };
    std::size_t first = 0, end = 0;
    int ownScans = 0;
    // The walk starts after the two bytes that open the file and goes from segment to segment
    // until the end marker, FF D9.
    for (std::size_t i = 2; i + 4 <= out.size() && byte (i + 1) != 0xD9;)
    {
        // The length is stored high byte first and counts its own two bytes but not the marker's:
        // a length of 17 puts the next segment 19 bytes on.
        std::size_t next = i + 2 + (std::size_t) ((byte (i + 2) << 8) | byte (i + 3));
        if (byte (i + 1) == 0xDA)
        {
            // The compressed data after a scan header has no length of its own, so its end has to
            // be found by looking for the next marker.
            while (next + 1 < out.size() && !isMarker (next))
                ++next;
            // The range is kept as [first, end). The loop still runs to the end of the file,
            // because the total number of scans is needed below.
            if (++ownScans == 2)
                first = i, end = next;
        }
        i = next;
    }
    const std::string again = out.substr (first, end - first);
    std::string copies;
    // The file's own scans count towards the number asked for: one with 6 of them, asked for 1000,
    // gets 994 copies.
    for (int i = ownScans; i < scans; ++i)
        copies += again;
    // The copies go directly behind the scan they repeat, so the scans that refine the band still
    // come after it.
    return out.insert (end, copies);
}

/** A GIF of one colour, side by side pixels: its LZW codes each stand for a
    run one longer than the one before, from a cleared table each time the
    table is full. */
std::string largeGifBytes (int side, juce::Colour colour)
{
    // GIF stores its numbers low byte first: 4096, hexadecimal 1000, becomes 00 10.
    const auto le = [] (int v) { return std::string { (char) (v & 255), (char) (v >> 8) }; };
    // The flag byte 80 announces a colour table of two entries. The explicit length keeps the zero
    // bytes, at which a plain literal would end.
    std::string out = "GIF89a" + le (side) + le (side) + std::string ("\x80\0\0", 3);
    out += std::string { (char) colour.getRed(), (char) colour.getGreen(), (char) colour.getBlue(), 0, 0, 0 };
    // The zero says that the image has no table of its own and is not interlaced. The 2 is the
    // initial code size, from which the control codes 4 and 5 and the first free code 6 follow.
    out += "," + le (0) + le (0) + le (side) + le (side) + std::string ("\0\x02", 2);
    std::string codes;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&] (int code, int width)
    {
        // Codes are packed from the lowest bit up. The codes 4, 0 and 6 at three bits each give 4
        // + 0 + 384 = 388: the byte 132 goes out and one bit stays for the next call.
        bits |= (std::uint32_t) code << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            codes += (char) (bits & 255);
    };
    const int clear = 4, end = 5;
    std::int64_t left = (std::int64_t) side * side;
    while (left > 0)
    {
        put (clear, 3);
        int next = 6, width = 3;
        for (std::int64_t run = 1; left > 0 && next < 4096; ++run)
        {
            const auto taken = std::min (run, left);
            // A run of one pixel is the plain colour index 0. A run of two is code 6, of three
            // code 7, and so on, because each code written adds the next longer run to the table.
            put (taken == 1 ? 0 : 6 + (int) taken - 2, width);
            left -= taken;
            // The width follows the decoder's table. After the third code next is 9, more than the
            // 8 that three bits can tell apart, so the fourth code, 8, is written with four bits.
            // Twelve bits are the format's limit.
            if (++next > (1 << width) && width < 12)
                ++width;
        }
    }
    put (end, 12);
    if (count > 0)
        codes += (char) (bits & 255);
    // GIF carries the codes in blocks of at most 255 bytes, each led by its length: 600 bytes
    // become blocks of 255, 255 and 90.
    for (std::size_t i = 0; i < codes.size(); i += 255)
    {
        const auto block = codes.substr (i, 255);
        out += (char) block.size() + block;
    }
    // An empty block ends the image data and the semicolon ends the file; both bytes have to be
    // there, hence the explicit length.
    return out + std::string ("\0;", 2);
}

std::string largePictureBytes (LargePicture kind, juce::Colour colour, int side = 4096)
{
    switch (kind)
    {
    case LargePicture::png:
        return largePngBytes (side, 8, false, colour);
    case LargePicture::interlacedPng16:
        return largePngBytes (side, 16, true, colour);
    case LargePicture::progressiveJpeg:
        return progressiveJpegBytes (side, colour);
    }
    return {};
}

TestServer::Answer picture (juce::Colour colour = juce::Colours::red)
{
    TestServer::Answer answer;
    answer.body = pictureBytes (colour);
    answer.contentType = "image/png";
    return answer;
}

/** Delivers messages until the condition holds; false after the time-out. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 15000)
{
    // The time is counted in turns of 10 ms and not by the clock, so a slow machine waits longer.
    // The check after the loop still sees a condition that came true during the last turn.
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        runMessageLoop (10);
    }
    return condition();
}

// Action messages arrive on the message thread, where the tests read the list too, so no lock is
// needed. A listener has to be removed from the cache, or outlive it, before it is destroyed.
struct Announcements : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

struct TestProcessor : CorvexSharingProcessor
{
    explicit TestProcessor (Ferrox::juce_ext::AudioApplication& a) : application (a) { }
    Ferrox::juce_ext::AudioApplication& getSharingApplication() noexcept override { return application; }
    void loadProgram (const Ferrox::Program&) override { }
    int getAmplifierModel() const noexcept override { return -1; }
    Ferrox::juce_ext::AudioApplication& application;
};

/** The product's side with the test server's address and the test's cache. */
struct TestImpl : CorvexSharelaneImpl
{
    TestImpl (CorvexSharingProcessor& p, std::string address, juce::File cacheFolder)
        : CorvexSharelaneImpl (p), baseAddress (std::move (address)), imageCache (std::move (cacheFolder))
    {
    }
    SharelaneClient::Settings getClientSettings() override
    {
        // The product name, session file and database file stay those of the product's settings;
        // the address, the versions and the picture folder are the test's.
        auto settings = CorvexSharelaneImpl::getClientSettings();
        return SharelaneClient::Settings ("mirelle_oskel_varden", juce::String (baseAddress), settings.productName,
            "1.2.2", "1.2.2", juce::File (settings.sessionFilePath), juce::File (settings.databaseFilePath),
            imageCache);
    }
    std::string baseAddress;
    juce::File imageCache;
};

struct PictureButton : UserImageHelperButton
{
    using UserImageHelperButton::UserImageHelperButton;
    // Drawing the picture and nothing else gives the tests a real component through which the
    // helper's drawing can be run.
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        drawUserImage (g, getLocalBounds().toFloat(), juce::Colours::transparentBlack);
    }
};

/** Runs the work in a child process of its own: "exit N" or "signal N". */
std::string inChildProcess (const std::function<void()>& work)
{
    // Text still buffered would be copied into the child along with its memory and could come out
    // twice.
    std::fflush (nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child has the calling thread alone, so the work must not wait for the message loop,
        // the server or any other thread.
        work();
        // Leaving this way skips exit handlers and static destructors, which would otherwise run
        // on the child's copy of the test program.
        std::_Exit (0);
    }
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return "no child";
    // Work that returns gives "exit 0"; work that calls abort gives "signal 6" on Linux. The test
    // itself survives either way.
    return WIFSIGNALED (status) ? "signal " + std::to_string (WTERMSIG (status))
                                : "exit " + std::to_string (WEXITSTATUS (status));
}

std::size_t countOf (const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search goes on one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++count;
    return count;
}

std::vector<std::string> filesIn (const juce::File& folder)
{
    std::vector<std::string> names;
    // A folder that does not exist gives an empty list, like an empty one. The order of the names
    // is that of the file system, so comparing whole lists is sound for one name at most.
    if (folder.isDirectory())
        for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
            names.push_back (entry.path().filename().string());
    return names;
}

class ProfilePictures : public ::testing::Test
{
protected:
    ~ProfilePictures() override
    {
        // The override outlives a test, even one left by a fatal assertion, so it is cleared here
        // for the next one.
        ServiceRequestLimits::setTimeoutOverrideMs (0);
        // The manager holds the cache as well, so it goes first and the reset after it lets go of
        // the last hold. The loop then delivers what was still posted, while the server and the
        // folder exist.
        manager.reset();
        cache.reset();
        runMessageLoop (20);
    }

    std::string address (const std::string& path) const { return server.getBaseAddress() + path; }

    /** The picture of a name, once the cache has it at hand (decoded off
        this thread, or downloaded). */
    std::optional<juce::Image> imageWhenReady (const std::string& name, const std::string& url)
    {
        Announcements announcements;
        // The first request registers the listener and starts the work; after the announcement a
        // second one fetches the result. A picture that did not decode comes back as an invalid
        // image; no value means that the wait ran out.
        auto image = cache->getImage (name, url, &announcements, cacheFolder);
        if (!image.has_value() && waitUntil ([&] { return announcements.received.contains (juce::String (name)); }))
            image = cache->getImage (name, url, nullptr, cacheFolder);
        // The listener lives on this function's stack, so the cache must forget it before the
        // return, also when the wait has failed.
        cache->removeActionListener (&announcements);
        return image;
    }

    SharelaneManager& getManager()
    {
        // The manager is made on first use, so a test of the cache alone has no second holder of
        // it.
        if (manager == nullptr)
            manager = std::make_unique<SharelaneManager> (
                std::make_unique<TestImpl> (processor, server.getBaseAddress(), cacheFolder));
        return *manager;
    }

    TestServer server;
    FerroxTest::TemporaryFolder folder;
    // The member order counts: this path is built from the temporary folder above, and further
    // down the application needs the descriptor and the processor the application. The folder is
    // named here, not created.
    juce::File cacheFolder = juce::File (juce::String (folder.getPath().string())).getChildFile ("img_cache");
    std::shared_ptr<ProfileImageCache> cache = ProfileImageCache::getInstance();
    Ferrox::AudioApplicationDescriptor descriptor;
    FerroxTest::TestApplication application { &descriptor };
    TestProcessor processor { application };
    std::unique_ptr<SharelaneManager> manager;
};
} // namespace

TEST_F (ProfilePictures, OneCacheIsSharedAndMadeAgainAfterTheLastHolder)
{
    EXPECT_EQ (ProfileImageCache::getInstance(), cache);
    EXPECT_EQ (getManager().getProfileImageCache(), cache);
    // A weak pointer shows that the old cache is gone. Comparing addresses would not, as a new
    // cache may be placed where the old one was.
    const std::weak_ptr<ProfileImageCache> first = cache;
    manager.reset();
    cache.reset();
    EXPECT_TRUE (first.expired());
    cache = ProfileImageCache::getInstance();
    EXPECT_NE (cache, nullptr);
}

TEST_F (ProfilePictures, AMissingPictureIsDownloadedOnceAnnouncedAndThenKept)
{
    // A signed-in session gives the checks below something to look for: without a token, its
    // absence from the request and from the file would prove nothing.
    interactiveSession.setFromToken (juce::String (TestServer::makeToken ("user-1", 4102444800)), "a@b.c", "player");
    // Slow enough that the three requests come while it runs.
    auto slow = picture();
    slow.delayMs = 1000;
    server.script ("GET", "/pictures/a.png", slow);
    Announcements first, second;
    const auto url = address ("/pictures/a.png");

    EXPECT_FALSE (cache->getImage ("a.png", url, &first, cacheFolder).has_value());
    EXPECT_FALSE (cache->getImage ("a.png", url, &second, cacheFolder).has_value()) << "downloading";
    // This registers the second listener once more while the download runs. The single message it
    // has received below shows that it was not added twice.
    EXPECT_FALSE (cache->getImage ("a.png", url, &second, cacheFolder).has_value());
    ASSERT_TRUE (waitUntil ([&] { return first.received.size() == 1 && second.received.size() == 1; }));
    EXPECT_EQ (first.received[0], "a.png");
    EXPECT_EQ (second.received[0], "a.png") << "a listener is registered once";
    EXPECT_EQ (server.countRequests ("/pictures/a.png"), 1u);

    const auto image = cache->getImage ("a.png", url, nullptr, cacheFolder);
    ASSERT_TRUE (image.has_value());
    ASSERT_TRUE (image->isValid());
    EXPECT_EQ (image->getPixelAt (3, 3), juce::Colours::red);
    // Two JUCE images are equal when they share the same pixel data, so this holds only if the
    // picture was not decoded a second time.
    EXPECT_EQ (cache->getImage ("a.png", url, nullptr, cacheFolder), image) << "decoded once, kept by name";

    // A plain GET: no token, no product headers; the folder holds the
    // picture alone, private to the user, and no token.
    const auto requests = server.getRequests ("/pictures/a.png");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_FALSE (requests[0].hasHeader ("authorization"));
    EXPECT_FALSE (requests[0].hasHeader ("varro-product-name"));
    EXPECT_EQ (filesIn (cacheFolder), std::vector<std::string> { "a.png" });
    // The mask leaves the permission bits alone, and the result must be exactly read, write and
    // enter for the owner, with nothing for group or others.
    EXPECT_EQ (std::filesystem::status (cacheFolder.getFullPathName().toStdString()).permissions()
            & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    const auto stored = cacheFolder.getChildFile ("a.png");
    juce::MemoryBlock bytes;
    stored.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString().indexOf (interactiveSession.getToken()), -1);
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), pictureBytes (juce::Colours::red));
    // The session is not a member of the fixture, so leaving it signed in would carry the token
    // into later tests.
    interactiveSession.clear();

    // The next process (a new cache) loads the file without the network.
    cache.reset();
    cache = ProfileImageCache::getInstance();
    const auto again = imageWhenReady ("a.png", url);
    ASSERT_TRUE (again.has_value());
    EXPECT_TRUE (again->isValid());
    EXPECT_EQ (server.countRequests ("/pictures/a.png"), 1u);
}

TEST_F (ProfilePictures, AFileThatDoesNotDecodeStaysAnInvalidPicture)
{
    ASSERT_TRUE (cacheFolder.createDirectory());
    ASSERT_TRUE (ProfileImageCache::getPictureFile (cacheFolder, "broken").replaceWithText ("not a picture"));
    // A picture that failed to decode is an answer too: the optional has a value whose image is
    // invalid. A missing value would instead mean that the work is still under way.
    const auto image = imageWhenReady ("broken", address ("/pictures/broken"));
    ASSERT_TRUE (image.has_value());
    EXPECT_FALSE (image->isValid());
    EXPECT_EQ (cache->getImage ("broken", address ("/pictures/broken"), nullptr, cacheFolder), image);
    // The unreadable file is not replaced by a download, so the address is never asked for.
    EXPECT_EQ (server.countRequests ("/pictures/broken"), 0u);
}

TEST_F (ProfilePictures, DamagedPicturesDecodeAsInvalidAndSoundOnesAsThemselves)
{
    const auto jpegBytes = [] (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 16, 8, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (image, out);
        return std::string ((const char*) out.getData(), out.getDataSize());
    };
    const auto png = pictureBytes (juce::Colours::red.withAlpha (0.5f));
    const auto jpeg = jpegBytes (juce::Colours::blue);
    // A damaged critical chunk once ended the process inside the PNG reader.
    std::string badCrc = png;
    // The checksum of the header chunk begins at byte 29: 8 bytes of signature, 4 of length, 4 of
    // chunk name and 13 of data come before it. The exclusive or is sure to change the byte.
    badCrc[29] = (char) (badCrc[29] ^ 0x5a);
    std::string badFrame = jpeg;
    const auto frame = badFrame.find ("\xFF\xC0");
    ASSERT_NE (frame, std::string::npos);
    // After the two marker bytes come two of length and one of precision, so the height stands at
    // offsets 5 and 6.
    badFrame[frame + 5] = 0; // a height of zero
    badFrame[frame + 6] = 0;
    // A width of 0 marks a row whose bytes must give an invalid image, which reports 0 for both of
    // its sides.
    const struct
    {
        const char* what;
        std::string bytes;
        int width, height;
    } cases[] = {
        { "PNG", png, 8, 8 },
        { "JPEG", jpeg, 16, 8 },
        { "PNG with a wrong header checksum", badCrc, 0, 0 },
        { "PNG cut in its pixels", png.substr (0, png.size() - 20), 0, 0 },
        { "JPEG with a frame of no height", badFrame, 0, 0 },
        { "JPEG cut in its tables", jpeg.substr (0, 100), 0, 0 },
        { "neither", "GIF", 0, 0 },
    };
    ASSERT_TRUE (cacheFolder.createDirectory());
    for (const auto& c : cases)
    {
        const auto decoded = ProfileImageCache::decodePicture (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (decoded.isValid(), c.width > 0) << c.what;
        EXPECT_EQ (decoded.getWidth(), c.width) << c.what;
        EXPECT_EQ (decoded.getHeight(), c.height) << c.what;

        // The same from the cache folder.
        const std::string name = std::string ("case-") + c.what;
        ASSERT_TRUE (
            ProfileImageCache::getPictureFile (cacheFolder, name).replaceWithData (c.bytes.data(), c.bytes.size()));
        // The file is already in the folder under this name, so the address is a mere placeholder
        // and need not lead to a picture.
        const auto image = imageWhenReady (name, address ("/pictures/none"));
        ASSERT_TRUE (image.has_value()) << c.what;
        EXPECT_EQ (image->getWidth(), c.width) << c.what;
    }
    // The colours survive (JPEG approximately, a half-transparent PNG to the
    // rounding of premultiplied pixels), the alpha as well.
    const auto red = ProfileImageCache::decodePicture (png.data(), png.size()).getPixelAt (3, 3);
    EXPECT_NEAR (red.getRed(), 255, 5);
    EXPECT_EQ (red.getGreen(), 0);
    EXPECT_NEAR (red.getAlpha(), 128, 1);
    const auto blue = ProfileImageCache::decodePicture (jpeg.data(), jpeg.size()).getPixelAt (5, 5);
    EXPECT_GT (blue.getBlue(), 240);
    EXPECT_LT (blue.getRed(), 15);
}

TEST_F (ProfilePictures, EveryPictureNameGivesItsOwnFileInsideTheFolder)
{
    // The names come in sets that a careless mapping would merge: "a/b" beside its escaped form,
    // and two of 400 characters or more that differ at the very end, where cutting alone would
    // make them equal. The last has a zero byte inside, kept by its explicit length.
    const std::vector<std::string> names { "a.png", "../up.png", "..", ".", "", "/etc/passwd", "a/b", "a%2Fb", "a%2Fb%",
        "C:\\x", "con:", ".hidden", "trailing.", "name with spaces", "\xc3\xa9t\xc3\xa9", std::string (400, 'x'),
        std::string (400, 'x') + "y", std::string (300, '/'), std::string ("nul\0byte", 8) };
    // Equal file names fall together in a set, so a collision shows as a size smaller than the
    // number of names.
    std::set<std::string> files;
    for (const auto& name : names)
    {
        const auto file = ProfileImageCache::getPictureFile (cacheFolder, name);
        EXPECT_EQ (file.getParentDirectory(), cacheFolder) << name;
        const auto fileName = file.getFileName().toStdString();
        EXPECT_FALSE (fileName.empty());
        // With no leading dot, the names "." and ".." can mean neither the folder itself nor its
        // parent, and no picture becomes a hidden file.
        EXPECT_NE (fileName.front(), '.') << name;
        EXPECT_LE (fileName.size(), 200u + 65u);
        EXPECT_EQ (fileName.find_first_of ("/\\:*?\"<>| "), std::string::npos) << name;
        EXPECT_EQ (ProfileImageCache::getPictureFile (cacheFolder, name), file) << "the same name, the same file";
        files.insert (fileName);
    }
    EXPECT_EQ (files.size(), names.size()) << "no two names share a file";

    // A downloaded picture with such a name lands inside the folder.
    server.script ("GET", "/pictures/up", picture());
    Announcements announcements;
    cache->getImage ("../../up.png", address ("/pictures/up"), &announcements, cacheFolder);
    ASSERT_TRUE (waitUntil ([&] { return announcements.received.size() == 1; }));
    EXPECT_EQ (
        filesIn (cacheFolder), std::vector<std::string> { ProfileImageCache::makeSafeFileName ("../../up.png") });
    EXPECT_FALSE (std::filesystem::exists (folder.getPath() / "up.png"));
}

TEST_F (ProfilePictures, AFailedDownloadLeavesNoFileAndIsAnnounced)
{
    // Half a second is the limit for this test: the answer held for 2000 ms runs into it.
    ServiceRequestLimits::setTimeoutOverrideMs (500);
    auto html = [] (int status)
    {
        TestServer::Answer answer;
        answer.status = status;
        answer.body = "<html><body><h1>Error</h1></body></html>";
        answer.contentType = "text/html";
        return answer;
    };
    // A picture (its format's header first) over the cap.
    auto oversized = picture();
    oversized.body.resize (ProfileImageCache::maxPictureBytes + 1024, '\0');
    auto streamed = picture();
    streamed.kind = TestServer::Answer::Kind::oversized;
    streamed.oversizedBytes = ProfileImageCache::maxPictureBytes + 1024;
    auto slow = picture();
    slow.delayMs = 2000;
    // The body is a sound picture, so the status alone has to make this download fail. The dropped
    // answer starts from a sound picture too.
    auto serverError = picture();
    serverError.status = 500;
    auto dropped = picture();
    dropped.kind = TestServer::Answer::Kind::dropped;
    auto redirect = html (302);
    // The redirect leads to a picture that the server would really deliver, so the request count
    // for that path shows whether anybody followed it.
    redirect.headers = { { "Location", address ("/pictures/good") } };
    server.script ("GET", "/pictures/good", picture());

    struct Case
    {
        const char* name;
        std::optional<TestServer::Answer> answer;
        std::string url;
    };
    const std::vector<Case> cases {
        { "404", html (404), "" },
        { "500", serverError, "" },
        { "html page", html (200), "" },
        { "oversized", oversized, "" },
        { "oversized stream", streamed, "" },
        { "slow", slow, "" },
        { "dropped", dropped, "" },
        { "redirect", redirect, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case name becomes the path with its spaces replaced: "html page" is served at
        // /pictures/html-page.
        const std::string path = "/pictures/" + juce::String (c.name).replaceCharacter (' ', '-').toStdString();
        if (c.answer)
            server.script ("GET", path, *c.answer);
        const auto url = c.url.empty() ? address (path) : c.url;

        PictureButton waiting (getManager());
        Announcements announcements;
        // The helper registers itself, not this listener, so the list is attached to the cache
        // directly and hears every announcement, which makes a repeated one visible.
        cache->addActionListener (&announcements);
        waiting.setUserImage (c.name, url);
        EXPECT_FALSE (waiting.isResolved());
        EXPECT_TRUE (waitUntil ([&] { return waiting.isResolved(); })) << "the waiter is released";
        EXPECT_EQ (announcements.received, juce::StringArray (c.name));
        // A failed download resolves the helper without a picture, so code that waits must check
        // for null after isResolved.
        EXPECT_EQ (waiting.getPicture(), nullptr);
        // The announcement may come before the download is off the cache's books; the folder is
        // looked at after that.
        EXPECT_TRUE (waitUntil ([&] { return !cache->isDownloading (c.name); }));
        cache->removeActionListener (&announcements);
        EXPECT_EQ (filesIn (cacheFolder), std::vector<std::string>());
    }
    EXPECT_EQ (server.countRequests ("/pictures/good"), 0u) << "redirects are not followed";

    // Nobody listening.
    Announcements down;
    EXPECT_FALSE (cache->getImage ("down", "http://127.0.0.1:1/pictures/down", &down, cacheFolder).has_value());
    EXPECT_TRUE (waitUntil ([&] { return down.received == juce::StringArray ("down"); }));
    EXPECT_EQ (filesIn (cacheFolder), std::vector<std::string>());
}

TEST_F (ProfilePictures, PictureAddressesStayOnTheServiceHost)
{
    // A service at https on this machine: the picture address that its
    // answer names may not reach a plain-http service beside it.
    SharelaneManager elsewhere (std::make_unique<TestImpl> (processor, "https://127.0.0.1:1", cacheFolder));
    server.script ("GET", "*", picture());
    // The last entry names the service's own host, so its name has to be the reason: C0 80 is an
    // overlong form of the zero character and not valid UTF-8.
    for (const auto& [name, url] : std::vector<std::pair<std::string, std::string>> {
             { "local.png", address ("/pictures/local.png") }, { "other.png", "http://192.0.2.1/pictures/x.png" },
             { "file.png", "file:///etc/hostname" }, { "\xC0\x80name", "https://127.0.0.1:1/pictures/x.png" } })
    {
        PictureButton helper (elsewhere);
        helper.setUserImage (name, url);
        // The answer is there without running the message loop: a refused address resolves the
        // helper within setUserImage and starts nothing.
        EXPECT_TRUE (helper.isResolved()) << url << ": nothing to fetch";
        EXPECT_EQ (helper.getPicture(), nullptr);
        EXPECT_FALSE (cache->isDownloading (name));
    }
    EXPECT_EQ (server.getRequests().size(), 0u);

    // The test server's own pictures, for a service at its address.
    PictureButton helper (getManager());
    // The very name and address refused above are accepted here, because this manager's service
    // lives at that address.
    helper.setUserImage ("local.png", address ("/pictures/local.png"));
    EXPECT_TRUE (waitUntil ([&] { return helper.isResolved(); }));
    EXPECT_NE (helper.getPicture(), nullptr);
}

TEST_F (ProfilePictures, PicturesLargerThanTheLimitAreNeverDecoded)
{
    const auto encoded = [] (juce::ImageFileFormat&& format, int width, int height)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (juce::Image (juce::Image::RGB, width, height, true), out);
        return std::string ((const char*) out.getData(), out.getDataSize());
    };
    const auto png = [&] (int w, int h) { return encoded (juce::PNGImageFormat(), w, h); };
    const auto jpeg = [&] (int w, int h) { return encoded (juce::JPEGImageFormat(), w, h); };
    // A logical screen, a graphic control extension, then the first image.
    const auto gif = [] (int screenWidth, int screenHeight, int width, int height)
    {
        const auto le = [] (int v) { return std::string { (char) (v & 255), (char) (v >> 8) }; };
        // The screen and the image carry sizes of their own, so each can be made too large while
        // the other stays small. The explicit lengths keep the zero bytes in the string.
        return "GIF89a" + le (screenWidth) + le (screenHeight) + std::string ("\0\0\0", 3)
            + std::string ("!\xF9\x04\0\0\0\0\0", 8) + "," + le (0) + le (0) + le (width) + le (height)
            + std::string ("\0\x02\x02\x44\x01\0;", 7);
    };
    // A graphic control extension whose first data block is the empty one
    // that ends it, then a wide image.
    const auto afterEmptyControl = [] (int width)
    {
        const auto le = [] (int v) { return std::string { (char) (v & 255), (char) (v >> 8) }; };
        // The zero after the label F9 ends the extension at once, three bytes in all. A reader
        // that skipped the usual eight would land inside the image descriptor and take the wrong
        // bytes for the width.
        return "GIF89a" + le (10) + le (10) + std::string ("\0\0\0!\xF9\0", 6) + "," + le (0) + le (0) + le (width)
            + le (10) + std::string ("\0\x02\x02\x44\x01\0;", 7);
    };
    // The limit is 4096 for either side, inclusive, and not one of area: 4096 x 1 passes, 4097 x 1
    // does not. The PNG cut at 20 bytes still has its width, which ends there, but no height.
    const struct
    {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        { "small PNG", png (8, 8), true },
        { "PNG at the limit", png (4096, 1), true },
        { "wide PNG", png (4097, 1), false },
        { "tall PNG", png (1, 4097), false },
        { "small JPEG", jpeg (16, 16), true },
        { "wide JPEG", jpeg (4097, 1), false },
        { "small GIF", gif (10, 10, 10, 10), true },
        { "GIF with a tall image", gif (10, 10, 10, 5000), false },
        { "GIF with a wide screen", gif (5000, 10, 10, 10), false },
        { "GIF with a small image after an empty control block", afterEmptyControl (10), true },
        { "GIF with a wide image after an empty control block", afterEmptyControl (5000), false },
        { "PNG cut before its size", png (8, 8).substr (0, 20), false },
        { "not a picture", "<html></html>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProfileImageCache::isPictureWithinLimits (c.bytes.data(), c.bytes.size()), c.accepted) << c.what;

    // Downloaded: announced, but never stored as the picture.
    TestServer::Answer wide;
    wide.body = png (4097, 1);
    wide.contentType = "image/png";
    server.script ("GET", "/pictures/wide.png", wide);
    Announcements announcements;
    // The download itself succeeds and the listener hears of it; the size in the header is what
    // keeps the file out of the folder.
    EXPECT_FALSE (
        cache->getImage ("wide.png", address ("/pictures/wide.png"), &announcements, cacheFolder).has_value());
    ASSERT_TRUE (waitUntil ([&] { return announcements.received.size() == 1; }));
    EXPECT_FALSE (ProfileImageCache::getPictureFile (cacheFolder, "wide.png").exists());

    // Found on disk: kept as a picture that did not decode.
    const auto file = ProfileImageCache::getPictureFile (cacheFolder, "old-wide.png");
    ASSERT_TRUE (file.replaceWithData (wide.body.data(), wide.body.size()));
    const auto image = imageWhenReady ("old-wide.png", address ("/pictures/old-wide.png"));
    ASSERT_TRUE (image.has_value());
    EXPECT_FALSE (image->isValid());
}

TEST_F (ProfilePictures, TheHelperResolvesFromMemoryTheCacheOrNothing)
{
    // Nothing to fetch: resolved at once, no request.
    for (const auto& [name, url] :
        std::vector<std::pair<std::string, std::string>> { { "", address ("/pictures/x") }, { "x", "" } })
    {
        PictureButton helper (getManager());
        helper.setUserImage (name, url);
        EXPECT_TRUE (helper.isResolved());
        EXPECT_EQ (helper.getPicture(), nullptr);
    }
    EXPECT_EQ (server.getRequests().size(), 0u);

    // Two helpers waiting for one download both get the picture.
    auto slow = picture (juce::Colours::blue);
    // The second of delay keeps the download running while both helpers register, so the second
    // one has to join it instead of finding the picture ready.
    slow.delayMs = 1000;
    server.script ("GET", "/pictures/b.png", slow);
    PictureButton first (getManager()), second (getManager());
    first.setUserImage ("b.png", address ("/pictures/b.png"));
    second.setUserImage ("b.png", address ("/pictures/b.png"));
    // Calling the listener directly stands for what the shared cache does: it announces every
    // picture to all who listen, and each helper has to pick out its own name.
    first.actionListenerCallback ("another.png");
    EXPECT_FALSE (first.isResolved()) << "another picture's announcement is ignored";
    ASSERT_TRUE (waitUntil ([&] { return first.isResolved() && second.isResolved(); }));
    for (auto* helper : { &first, &second })
    {
        ASSERT_NE (helper->getPicture(), nullptr);
        EXPECT_TRUE (helper->getPicture()->isValid());
    }
    EXPECT_EQ (server.countRequests ("/pictures/b.png"), 1u);

    // Already loaded: at hand at once, nothing downloaded.
    PictureButton third (getManager());
    third.setUserImage ("b.png", address ("/pictures/b.png"));
    // No message loop runs in between: a picture in memory is handed over within setUserImage.
    EXPECT_TRUE (third.isResolved());
    ASSERT_NE (third.getPicture(), nullptr);
    EXPECT_EQ (server.countRequests ("/pictures/b.png"), 1u);
}

TEST_F (ProfilePictures, WaitingEndsOnAWorkerAndNeverHoldsTheMessageThread)
{
    auto slow = picture();
    slow.delayMs = 300;
    server.script ("GET", "/pictures/c.png", slow);
    PictureButton helper (getManager());
    helper.setUserImage ("c.png", address ("/pictures/c.png"));

    const auto started = std::chrono::steady_clock::now();
    // The picture is still on its way here, as the server holds it for 300 ms, so false means "not
    // waited for", not "no picture".
    EXPECT_FALSE (helper.waitForImage());
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5))
        << "the message thread delivers the announcement: it never waits";

    std::atomic<int> outcome { -1 };
    // The value -1 stands for a wait that has not ended, so the loop below can tell it from the
    // results 0 and 1.
    std::thread worker ([&] { outcome = helper.waitForImage (30000) ? 1 : 0; });
    // This thread has to deliver messages while the worker waits. Joining at once would hold back
    // the very announcement that releases it.
    const bool ended = waitUntil ([&] { return outcome.load() >= 0; }, 30000);
    worker.join();
    EXPECT_TRUE (ended);
    EXPECT_EQ (outcome.load(), 1);
    EXPECT_NE (helper.getPicture(), nullptr);

    // A download that never ends: the wait gives up after its limit.
    auto never = picture();
    never.delayMs = 2000;
    server.script ("GET", "/pictures/never.png", never);
    PictureButton stuck (getManager());
    stuck.setUserImage ("never.png", address ("/pictures/never.png"));
    std::atomic<int> stuckOutcome { -1 };
    // The limit of 100 ms is far below the 2000 ms the server takes, so the wait must end by
    // itself and report false.
    std::thread stuckWorker ([&] { stuckOutcome = stuck.waitForImage (100) ? 1 : 0; });
    EXPECT_TRUE (waitUntil ([&] { return stuckOutcome.load() >= 0; }, 30000));
    stuckWorker.join();
    EXPECT_EQ (stuckOutcome.load(), 0);
}

TEST_F (ProfilePictures, NothingReachesADeletedHelperOrCache)
{
    // A helper gone while its download runs is not called back.
    auto slow = picture();
    slow.delayMs = 300;
    server.script ("GET", "/pictures/d.png", slow);
    Announcements announcements;
    {
        PictureButton helper (getManager());
        helper.setUserImage ("d.png", address ("/pictures/d.png"));
        // This listener outlives the helper and joins the same download. Its message marks the
        // moment at which the deleted helper would have been called as well.
        cache->getImage ("d.png", address ("/pictures/d.png"), &announcements, cacheFolder);
    }
    ASSERT_TRUE (waitUntil ([&] { return announcements.received.size() == 1; }));

    // The last holder lets go while a transfer runs: the transfer ends.
    manager.reset();
    auto stalled = picture();
    stalled.delayMs = 3000;
    server.script ("GET", "/pictures/e.png", stalled);
    Announcements late;
    cache->getImage ("e.png", address ("/pictures/e.png"), &late, cacheFolder);
    // The request has to have reached the server first, or the cache might end before there was a
    // transfer to stop.
    ASSERT_TRUE (server.waitForRequests ("/pictures/e.png", 1, std::chrono::seconds (10)));
    cache.reset();
    runMessageLoop (100);
    EXPECT_TRUE (late.received.isEmpty());
    EXPECT_FALSE (ProfileImageCache::getPictureFile (cacheFolder, "e.png").exists());

    // ... and after a transfer ended, before its removal job ran.
    cache = ProfileImageCache::getInstance();
    server.script ("GET", "/pictures/f.png", picture());
    cache->getImage ("f.png", address ("/pictures/f.png"), &late, cacheFolder);
    const auto file = ProfileImageCache::getPictureFile (cacheFolder, "f.png");
    // This sleeps without running the message loop on purpose: the file appears while the
    // announcement stays undelivered, which is the state in which the cache has to end here.
    for (int waited = 0; waited < 15000 && !file.existsAsFile(); waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (file.existsAsFile());
    cache.reset();
    runMessageLoop (100);
    EXPECT_TRUE (late.received.isEmpty());
}

TEST_F (ProfilePictures, ThePictureIsDrawnRoundAndTheDiscStaysPlainWithoutOne)
{
    auto draw = [] (UserImageHelperBase& helper)
    {
        // The odd side makes pixel 50 the centre of a circle with a radius of 50.5. Pixel (24, 24)
        // is about 37 from the centre and inside; (1, 1) is about 69 away and outside.
        juce::Image canvas (juce::Image::ARGB, 101, 101, true);
        juce::Graphics g (canvas);
        helper.drawUserImage (g, { 0.0f, 0.0f, 101.0f, 101.0f }, juce::Colours::transparentBlack);
        return canvas;
    };
    const auto disc = juce::Colour (0xff222222);
    juce::Image red (juce::Image::ARGB, 16, 16, true);
    red.clear (red.getBounds(), juce::Colours::red);

    PictureButton helper (getManager());
    // A picture can be set before the helper is resolved, but it is not drawn until then. The two
    // draws on either side of setUserImage show the difference.
    helper.setPicture (CachedResampledImage::create (red));
    auto canvas = draw (helper);
    EXPECT_EQ (canvas.getPixelAt (50, 50), disc) << "the owner's picture waits for resolution";
    EXPECT_EQ (canvas.getPixelAt (24, 24), disc) << "no badge in the lookup: a plain disc";
    EXPECT_EQ (canvas.getPixelAt (1, 1).getAlpha(), 0) << "clipped to the circle";
    EXPECT_EQ (canvas.getPixelAt (99, 99).getAlpha(), 0);

    // Empty names leave nothing to fetch, so this resolves the helper at once and keeps the
    // picture set above.
    helper.setUserImage ("", "");
    canvas = draw (helper);
    EXPECT_EQ (canvas.getPixelAt (50, 50), juce::Colours::red);
    EXPECT_EQ (canvas.getPixelAt (50, 3), juce::Colours::red) << "stretched over the whole square";
    EXPECT_EQ (canvas.getPixelAt (3, 50), juce::Colours::red);
    EXPECT_EQ (canvas.getPixelAt (1, 1).getAlpha(), 0);

    // A picture object around an empty image is not the same as none, and drawing has to treat it
    // like none.
    helper.setPicture (CachedResampledImage::create (juce::Image()));
    EXPECT_EQ (draw (helper).getPixelAt (50, 50), disc) << "an invalid picture leaves the disc";
}

TEST_F (ProfilePictures, AFeedOfLargePicturesDecodesOffTheMessageThreadAndKeepsEachAtTheSizeItIsShownAt)
{
    const struct
    {
        const char* name;
        LargePicture kind;
        juce::Colour colour;
    } kinds[] = {
        { "png", LargePicture::png, juce::Colour (0xff3080c0) },
        { "png16", LargePicture::interlacedPng16, juce::Colour (0xffc04020) },
        { "jpeg", LargePicture::progressiveJpeg, juce::Colour (0xff20a040) },
    };
    // Each arrives twice: downloaded, and found in the folder from an
    // earlier run.
    ASSERT_TRUE (cacheFolder.createDirectory());
    struct Arrival
    {
        std::string name;
        juce::Colour colour;
    };
    std::vector<Arrival> feed;
    for (const auto& k : kinds)
    {
        const auto bytes = largePictureBytes (k.kind, k.colour);
        ASSERT_TRUE (ProfileImageCache::isPictureWithinLimits (bytes.data(), bytes.size())) << k.name;
        TestServer::Answer answer;
        answer.body = bytes;
        answer.contentType = k.kind == LargePicture::progressiveJpeg ? "image/jpeg" : "image/png";
        server.script ("GET", std::string ("/pictures/") + k.name, answer);
        feed.push_back ({ k.name, k.colour });
        // The second name is known to the folder and not to the server, so this picture can come
        // from the disk alone. Three kinds arriving in two ways make a feed of six.
        const auto onDisk = std::string (k.name) + "-found";
        ASSERT_TRUE (
            ProfileImageCache::getPictureFile (cacheFolder, onDisk).replaceWithData (bytes.data(), bytes.size()));
        feed.push_back ({ onDisk, k.colour });
    }

    // The reading is taken after the encoded pictures and the server's answers were made, so that
    // they do not count as memory kept by the cache.
    const auto heapBefore = (std::int64_t) FerroxTest::heapBytesInUse();
    // The meter starts before the first helper, so the starting of the work is measured like
    // everything after it.
    FerroxTest::MessageGapTimer gaps (5);
    std::vector<std::unique_ptr<PictureButton>> helpers;
    for (const auto& arrival : feed)
    {
        helpers.push_back (std::make_unique<PictureButton> (getManager()));
        // The size is set before the picture is asked for, so that the helper already has bounds
        // when the picture comes.
        helpers.back()->setSize (90, 90);
        helpers.back()->setUserImage (arrival.name, address ("/pictures/" + arrival.name));
    }
    EXPECT_TRUE (waitUntil ([&]
        { return std::all_of (helpers.begin(), helpers.end(), [] (const auto& h) { return h->isResolved(); }); },
        60000));
    for (std::size_t i = 0; i < feed.size(); ++i)
    {
        SCOPED_TRACE (feed[i].name);
        auto* picture = helpers[i]->getPicture();
        ASSERT_NE (picture, nullptr);
        ASSERT_TRUE (picture->isValid());
        // The cache itself is asked again, because the helper's picture is wrapped for drawing. No
        // listener is needed, as the picture must be at hand.
        const auto kept = cache->getImage (feed[i].name, address ("/pictures/" + feed[i].name), nullptr, cacheFolder);
        ASSERT_TRUE (kept.has_value());
        EXPECT_EQ (kept->getWidth(), ProfileImageCache::keptSide);
        EXPECT_EQ (kept->getHeight(), ProfileImageCache::keptSide);
        const auto pixel = kept->getPixelAt (90, 90);
        // Four steps either way leave room for the losses of JPEG and for the rounding when the
        // picture is reduced.
        EXPECT_NEAR (pixel.getRed(), feed[i].colour.getRed(), 4);
        EXPECT_NEAR (pixel.getGreen(), feed[i].colour.getGreen(), 4);
        EXPECT_NEAR (pixel.getBlue(), feed[i].colour.getBlue(), 4);
        juce::Image canvas (juce::Image::ARGB, 90, 90, true);
        juce::Graphics g (canvas);
        // Painting belongs to the measured work: the meter is read after this loop, not before it.
        helpers[i]->paintEntireComponent (g, false);
    }
    const auto maxGapMs = gaps.getMaxGapMs();
    const auto maxBusyMs = gaps.getMaxBusyMs();
    // The decoders' memory is given back; what stays is the kept size.
    const auto kept = (std::int64_t) feed.size() * ProfileImageCache::keptSide * ProfileImageCache::keptSide * 4;
    // Six pictures at four bytes a pixel are expected to stay. Twice that and a mebibyte more
    // leave room for the helpers' own objects, whereas one decoded original alone takes 4096 x
    // 4096 x 4 = 67108864 bytes.
    EXPECT_LT ((std::int64_t) FerroxTest::heapBytesInUse() - heapBefore, 2 * kept + 1024 * 1024);
    // The message thread's own work between two ticks stays under 20 ms
    // (sanitized builds draw several times slower); the gaps a loaded
    // machine's scheduling adds (a parallel test run) are bounded loosely,
    // well below what a decode of these pictures on the thread took.
    EXPECT_LT (maxBusyMs, FerroxTest::sanitizedBuild ? 100.0 : 20.0);
    EXPECT_LT (maxGapMs, 400.0);
}

TEST_F (ProfilePictures, TheCacheKeepsABoundedSetOfPicturesTheLeastRecentlyUsedGoingFirst)
{
    ASSERT_TRUE (cacheFolder.createDirectory());
    const auto name = [] (int i) { return "p" + std::to_string (i); };
    const auto url = [&] (int i) { return address ("/pictures/" + name (i)); };
    const auto write = [&] (int i, int side)
    {
        juce::Image image (juce::Image::ARGB, side, side, true);
        // The number of the picture is its colour, so its blue channel names it: picture 1 has a
        // blue of 1, which the test reads back later.
        image.clear (image.getBounds(), juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) i)));
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return ProfileImageCache::getPictureFile (cacheFolder, name (i))
            .replaceWithData (out.getData(), out.getDataSize());
    };

    // More small pictures than the count allows; the first stays in use.
    const int many = (int) ProfileImageCache::maxCachedPictures + 6;
    for (int i = 0; i < many; ++i)
    {
        ASSERT_TRUE (write (i, 8));
        ASSERT_TRUE (imageWhenReady (name (i), url (i)).has_value()) << i;
        // Asking for the first picture after each new one keeps it among the recently used,
        // although it is the oldest.
        EXPECT_TRUE (cache->getImage (name (0), url (0), nullptr, cacheFolder).has_value()) << i;
    }
    EXPECT_EQ (cache->getNumCachedPictures(), ProfileImageCache::maxCachedPictures);
    // Six pictures too many were loaded and number 0 was kept in use, so numbers 1 to 6 are the
    // ones that went.
    EXPECT_FALSE (cache->getImage (name (1), url (1), nullptr, cacheFolder).has_value()) << "the least recent went";
    const auto again = imageWhenReady (name (1), url (1));
    ASSERT_TRUE (again.has_value()) << "asked again, it is decoded again";
    EXPECT_EQ (again->getPixelAt (4, 4).getBlue(), 1);
    // Dropping a picture from memory leaves its file in place, so loading it again needs no
    // download.
    EXPECT_EQ (server.getRequests().size(), 0u);

    // Pictures at the kept size: the bytes bound the set.
    for (int i = many; i < many + 40; ++i)
    {
        ASSERT_TRUE (write (i, ProfileImageCache::keptSide));
        ASSERT_TRUE (imageWhenReady (name (i), url (i)).has_value()) << i;
        // The bound has to hold after every single picture, not just at the end.
        EXPECT_LE (cache->getCachedBytes(), ProfileImageCache::maxCachedBytes) << i;
    }
    EXPECT_TRUE (cache->getImage (name (many + 39), url (many + 39), nullptr, cacheFolder).has_value());
    // Fewer pictures than the count allows are left, so it was the limit on bytes that removed the
    // others.
    EXPECT_LT (cache->getNumCachedPictures(), ProfileImageCache::maxCachedPictures);
}

TEST_F (ProfilePictures, AJpegOfTooManyScansIsRefusedAtItsBoundAndThePicturesBehindItWaitNoLonger)
{
    // A side of 4096 has 512 x 512 = 262144 blocks, so 1000 scans ask for some 262 million visits
    // to a block from a file of less than 128 KiB. The size in the header gives no hint of that
    // work.
    const auto tooMany = manyScanJpegBytes (4096, 1000);
    const auto atTheBound = manyScanJpegBytes (4096, ProfileImageCache::maxJpegScans);
    EXPECT_LT (tooMany.size(), 128u * 1024u);
    ASSERT_TRUE (ProfileImageCache::isPictureWithinLimits (tooMany.data(), tooMany.size())) << "the header passes";
    EXPECT_FALSE (
        ProfileImageCache::decodePicture (tooMany.data(), tooMany.size(), ProfileImageCache::keptSide).isValid());
    // The bound is inclusive: a file with exactly maxJpegScans scans still decodes, and the
    // repeated band does not alter its grey.
    const auto allowed
        = ProfileImageCache::decodePicture (atTheBound.data(), atTheBound.size(), ProfileImageCache::keptSide);
    ASSERT_TRUE (allowed.isValid());
    EXPECT_EQ (allowed.getWidth(), ProfileImageCache::keptSide);
    EXPECT_NEAR (allowed.getPixelAt (90, 90).getGreen(), 0x80, 2);

    // In the folder: an invalid picture, and the one queued behind it comes
    // once the decoder has given up.
    ASSERT_TRUE (cacheFolder.createDirectory());
    ASSERT_TRUE (
        ProfileImageCache::getPictureFile (cacheFolder, "scans").replaceWithData (tooMany.data(), tooMany.size()));
    const auto small = pictureBytes (juce::Colours::blue);
    ASSERT_TRUE (
        ProfileImageCache::getPictureFile (cacheFolder, "behind").replaceWithData (small.data(), small.size()));
    Announcements announcements;
    // The clock starts before both requests, so the time covers the refused picture and the one
    // queued behind it.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE (cache->getImage ("scans", address ("/pictures/scans"), &announcements, cacheFolder).has_value());
    EXPECT_FALSE (cache->getImage ("behind", address ("/pictures/behind"), &announcements, cacheFolder).has_value());
    ASSERT_TRUE (waitUntil ([&] { return announcements.received.contains ("behind"); }));
    const auto waitedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count();
    cache->removeActionListener (&announcements);
    EXPECT_LT (waitedMs, FerroxTest::sanitizedBuild ? 3000.0 : 1000.0);
    // The order counts as well: the refusal is announced before the next picture, so the two were
    // worked off one after the other.
    EXPECT_EQ (announcements.received, juce::StringArray ({ "scans", "behind" }));
    const auto refused = cache->getImage ("scans", address ("/pictures/scans"), nullptr, cacheFolder);
    ASSERT_TRUE (refused.has_value());
    EXPECT_FALSE (refused->isValid());
    const auto behind = cache->getImage ("behind", address ("/pictures/behind"), nullptr, cacheFolder);
    ASSERT_TRUE (behind.has_value());
    EXPECT_TRUE (behind->isValid());
}

TEST_F (ProfilePictures, EndingTheCacheStopsTheDecodeUnderWayAndNeverWaitsOnAFifo)
{
    ASSERT_TRUE (cacheFolder.createDirectory());
    // Ends the last hold of the cache, on this (the message) thread.
    const auto endCacheMs = [&]
    {
        const auto started = std::chrono::steady_clock::now();
        // No manager exists in this test, so the fixture's pointer is the last hold and the cache
        // ends within this call, which is what gets timed.
        cache.reset();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
    };

    // Decodes of a few hundred milliseconds each (the whole decode timed
    // first), ended some way in: the end takes a small part of the decode.
    const struct
    {
        const char* name;
        std::string bytes;
    } slow[] = {
        { "jpeg", manyScanJpegBytes (4096, ProfileImageCache::maxJpegScans) },
        { "png16", largePictureBytes (LargePicture::interlacedPng16, juce::Colours::green) },
        { "gif", largeGifBytes (4096, juce::Colours::green) },
    };
    for (const auto& c : slow)
    {
        SCOPED_TRACE (c.name);
        // The same bytes are first decoded to the end, on this machine and in this build, so the
        // bound below needs no fixed number of milliseconds.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (
            ProfileImageCache::decodePicture (c.bytes.data(), c.bytes.size(), ProfileImageCache::keptSide).isValid());
        const auto decodeMs
            = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        // A shorter decode might be over after the pause of 40 ms below, and then there would be
        // nothing left to stop.
        ASSERT_GT (decodeMs, 80.0);

        // The round before ended the cache, so a new one has to be made for this one.
        cache = ProfileImageCache::getInstance();
        ASSERT_TRUE (
            ProfileImageCache::getPictureFile (cacheFolder, c.name).replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE (cache->getImage (c.name, address ("/pictures/none"), nullptr, cacheFolder).has_value());
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
        EXPECT_TRUE (cache->isPending (c.name)) << "still decoding";
        // For a decode that took 400 ms the end may take 100. Waiting for the rest of the decode
        // would take much longer.
        EXPECT_LT (endCacheMs(), decodeMs / 4);
    }

    // A FIFO at a picture's name is a picture that does not decode, at once;
    // the one behind it follows.
    cache = ProfileImageCache::getInstance();
    // Opening a FIFO to read normally blocks until somebody opens it to write, and nobody does
    // here. A plain open would hold up the picture behind it and the end of the cache.
    const FerroxTest::ScopedFifo fifo (
        ProfileImageCache::getPictureFile (cacheFolder, "fifo").getFullPathName().toStdString());
    ASSERT_TRUE (fifo.wasCreated());
    const auto small = pictureBytes (juce::Colours::blue);
    ASSERT_TRUE (
        ProfileImageCache::getPictureFile (cacheFolder, "behind").replaceWithData (small.data(), small.size()));
    Announcements announcements;
    cache->getImage ("fifo", address ("/pictures/fifo"), &announcements, cacheFolder);
    cache->getImage ("behind", address ("/pictures/behind"), &announcements, cacheFolder);
    EXPECT_TRUE (waitUntil ([&] { return announcements.received.size() == 2; }, 2000));
    cache->removeActionListener (&announcements);
    const auto fromFifo = cache->getImage ("fifo", address ("/pictures/fifo"), nullptr, cacheFolder);
    EXPECT_TRUE (fromFifo.has_value() && !fromFifo->isValid());
    EXPECT_LT (endCacheMs(), 100.0);
    EXPECT_FALSE (fifo.releasedAReader());
    EXPECT_EQ (server.getRequests().size(), 0u);
}

TEST_F (ProfilePictures, CraftedGifsAreRefusedWhereverTheyComeFromAndThePicturesAfterThemAreShown)
{
    const auto crafted = FerroxTest::craftedGifs();
    // The decoder first, in a child process: one that trusts the codes ends
    // the process.
    ASSERT_EQ (inChildProcess (
                   [&]
                   {
                       // Both forms of the call are run, at full size and reduced to the kept
                       // size, as either may be used on such a picture.
                       for (const auto& c : crafted)
                       {
                           (void) ProfileImageCache::decodePicture (c.bytes.data(), c.bytes.size());
                           (void) ProfileImageCache::decodePicture (
                               c.bytes.data(), c.bytes.size(), ProfileImageCache::keptSide);
                       }
                   }),
        "exit 0");

    ASSERT_TRUE (cacheFolder.createDirectory());
    const auto chosenFolder = juce::File (juce::String (folder.getPath().string())).getChildFile ("chosen");
    ASSERT_TRUE (chosenFolder.createDirectory());
    const auto good = pictureBytes (juce::Colours::blue);
    const auto goodFile = chosenFolder.getChildFile ("good.png");
    ASSERT_TRUE (goodFile.replaceWithData (good.data(), good.size()));
    for (const auto& c : crafted)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (ProfileImageCache::isPictureWithinLimits (c.bytes.data(), c.bytes.size())) << "the header passes";
        EXPECT_FALSE (ProfileImageCache::decodePicture (c.bytes.data(), c.bytes.size()).isValid());

        // Downloaded, kept in the folder by an earlier run, and chosen.
        TestServer::Answer answer;
        answer.body = c.bytes;
        answer.contentType = "image/gif";
        const auto downloaded = c.name + ".gif", kept = c.name + "-kept.gif";
        server.script ("GET", "/pictures/" + downloaded, answer);
        ASSERT_TRUE (
            ProfileImageCache::getPictureFile (cacheFolder, kept).replaceWithData (c.bytes.data(), c.bytes.size()));
        // The name ends in .png although the bytes are a GIF, so the contents have to decide and
        // not the extension.
        const auto chosen = chosenFolder.getChildFile (juce::String (c.name + "-chosen.png"));
        ASSERT_TRUE (chosen.replaceWithData (c.bytes.data(), c.bytes.size()));
        // The form is made anew for every picture, so hasImageChanged starts without the effect of
        // the one before.
        UserProfileEditor form (SharelaneUserInfo(), getManager());

        // The capture spans all three ways in, and the text can be taken once only, so it is read
        // after the last of them.
        testing::internal::CaptureStdout();
        for (const auto& name : { downloaded, kept })
        {
            const auto image = imageWhenReady (name, address ("/pictures/" + name));
            ASSERT_TRUE (image.has_value()) << name;
            EXPECT_FALSE (image->isValid()) << name;
            // Unlike a file that is no picture at all in the test further up, a refused one has to
            // be gone from the folder afterwards.
            EXPECT_FALSE (ProfileImageCache::getPictureFile (cacheFolder, name).exists()) << name << " is not kept";
        }
        form.pictureChosen (chosen);
        const auto log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE (form.hasImageChanged());
        EXPECT_EQ (form.getPicture(), nullptr);
        EXPECT_EQ (countOf (log, "Picture refused: "), 3u) << log;
        // The space after the name ends the match, so that one name cannot be counted inside a
        // longer one.
        for (const auto& name : { downloaded, kept, c.name + "-chosen.png" })
            EXPECT_EQ (countOf (log, "Picture refused: " + name + " "), 1u) << log;

        // The pictures after them are shown.
        server.script ("GET", "/pictures/" + c.name + "-after.png", picture (juce::Colours::blue));
        const auto after = imageWhenReady (c.name + "-after.png", address ("/pictures/" + c.name + "-after.png"));
        ASSERT_TRUE (after.has_value() && after->isValid());
        EXPECT_EQ (after->getPixelAt (4, 4), juce::Colours::blue);
        // The good file goes into the same form that has just refused one, so a refusal must not
        // leave it unable to take another picture.
        form.pictureChosen (goodFile);
        EXPECT_TRUE (form.hasImageChanged());
        ASSERT_NE (form.getPicture(), nullptr);
        EXPECT_TRUE (form.getPicture()->isValid());
    }
    // Every round leaves one file, its "-after.png". The downloaded and the kept GIF are gone, and
    // the chosen files lie in another folder.
    EXPECT_EQ (filesIn (cacheFolder).size(), crafted.size()) << "the pictures shown after them alone";

    // A FIFO chosen is no picture, at once: its open never waits for a writer.
    const FerroxTest::ScopedFifo fifo (chosenFolder.getChildFile ("fifo.png").getFullPathName().toStdString());
    ASSERT_TRUE (fifo.wasCreated());
    UserProfileEditor form (SharelaneUserInfo(), getManager());
    form.pictureChosen (chosenFolder.getChildFile ("fifo.png"));
    EXPECT_FALSE (fifo.releasedAReader());
    EXPECT_FALSE (form.hasImageChanged());
}

TEST_F (ProfilePictures, AGifDecodesToItsFirstImageInItsColours)
{
    using FerroxTest::GifPicture;
    const std::vector<std::array<std::uint8_t, 3>> colours { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    GifPicture base;
    base.width = 5; // odd sizes: the interlace passes differ in length
    base.height = 11;
    base.colours = colours;
    // The colour changes from pixel to pixel and shifts from row to row: row 0 starts 0 1 2, row 1
    // starts 2 0 1, row 2 starts 1 2 0. An interlaced row put in the wrong neighbouring place
    // therefore shows.
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x)
            base.indexes.push_back ((std::uint8_t) ((x + 2 * y) % 3));
    // Each case is a copy of the base with one change, so the expected pixels can always be worked
    // out from the base's indexes.
    const auto with = [&] (auto change)
    {
        auto picture = base;
        change (picture);
        return picture;
    };
    const struct
    {
        const char* what;
        GifPicture picture;
    } cases[] = {
        { "plain", base },
        { "interlaced", with ([] (GifPicture& p) { p.interlaced = true; }) },
        { "local table before a global one",
            with (
                [] (GifPicture& p)
                {
                    p.localTable = true;
                    // The global table has near-black entries that the expected colours do not
                    // contain, so using it in place of the local one fails at the first pixel.
                    p.globalColours = { { 9, 9, 9 }, { 8, 8, 8 } };
                }) },
        { "transparent", with ([] (GifPicture& p) { p.transparent = 1; }) },
        { "indexes past the table", with ([] (GifPicture& p) { p.colours.resize (2); }) },
        { "interlaced and transparent",
            with (
                [] (GifPicture& p)
                {
                    p.interlaced = true;
                    p.transparent = 2;
                }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = FerroxTest::gifBytes (c.picture);
        const auto image = ProfileImageCache::decodePicture (bytes.data(), bytes.size());
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), base.width);
        ASSERT_EQ (image.getHeight(), base.height);
        EXPECT_EQ (image.hasAlphaChannel(), c.picture.transparent >= 0);
        for (int y = 0; y < base.height; ++y)
            for (int x = 0; x < base.width; ++x)
            {
                const auto index = base.indexes[(std::size_t) (y * base.width + x)];
                // Black is what an index without a table entry must give. With the table cut to
                // two colours, every pixel of index 2 takes this value.
                auto expected = juce::Colours::black;
                if (index < c.picture.colours.size())
                {
                    const auto& rgb = c.picture.colours[index];
                    expected = juce::Colour (rgb[0], rgb[1], rgb[2]);
                }
                // Transparency is applied last and wins over the table's colour. The index is a
                // byte, so a negative transparent value matches no pixel.
                if (index == c.picture.transparent)
                    expected = juce::Colours::transparentBlack;
                ASSERT_EQ (image.getPixelAt (x, y), expected) << x << ", " << y;
            }
    }

    // Reduced to the kept size, interlaced: the halves keep their colours.
    GifPicture halves;
    // The source is wider than high, but the kept picture is square: the whole image is scaled to
    // it, each side by its own factor, and the boundary between the halves stays in the middle.
    halves.width = 360;
    halves.height = 200;
    halves.interlaced = true;
    for (int y = 0; y < halves.height; ++y)
        for (int x = 0; x < halves.width; ++x)
            halves.indexes.push_back (x < 180 ? 0 : 1);
    const auto halvesBytes = FerroxTest::gifBytes (halves);
    const auto kept
        = ProfileImageCache::decodePicture (halvesBytes.data(), halvesBytes.size(), ProfileImageCache::keptSide);
    ASSERT_TRUE (kept.isValid());
    EXPECT_EQ (kept.getWidth(), ProfileImageCache::keptSide);
    EXPECT_EQ (kept.getHeight(), ProfileImageCache::keptSide);
    EXPECT_EQ (kept.getPixelAt (40, 90), juce::Colours::red);
    // The second probe lies low in the picture, so the last interlaced rows must have arrived as
    // well.
    EXPECT_EQ (kept.getPixelAt (140, 179), juce::Colours::blue);

    // Damaged or without what a picture needs: invalid.
    const auto sound = FerroxTest::gifBytes (base);
    auto noTable = base;
    noTable.colours.clear();
    const struct
    {
        const char* what;
        std::string bytes;
    } damaged[] = {
        { "cut in its pixels", sound.substr (0, sound.size() - 8) },
        { "no image", sound.substr (0, 13 + 4 * 3) + ";" },
        { "no colour table", FerroxTest::gifBytes (noTable) },
        { "an empty image", FerroxTest::gifBytes (with ([] (GifPicture& p) { p.width = 0; })) },
    };
    for (const auto& c : damaged)
        EXPECT_FALSE (ProfileImageCache::decodePicture (c.bytes.data(), c.bytes.size()).isValid()) << c.what;
}
