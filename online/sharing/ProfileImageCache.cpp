#include "online/sharing/ProfileImageCache.h"

#include "core/platform/FileSystem.h"
#include "framework/transport/ServiceTransport.h"
#include "online/services/files/PrivateFiles.h"
#include "online/services/support/ProcessExit.h"

#include <algorithm>
#include <atomic>
#include <juce_cryptography/juce_cryptography.h>
#include <thread>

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
        return juce::ImageFileFormat::findImageFormatForStream (stream) != nullptr;
    }

    void run (const std::string& address, ProfileImageCache& owner)
    {
        ServiceRequest request;
        request.url = juce::URL (juce::String::fromUTF8 (address.c_str()));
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
    if (closing)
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
            const auto stored = images.emplace (imageName, juce::ImageFileFormat::loadFrom (file)).first;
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
            sendActionMessage (juce::String::fromUTF8 (imageName.c_str()));
        return nullptr;
    }

    std::unique_ptr<juce::URL::DownloadTask> task;
    try
    {
        task = std::make_unique<Download> (imageUrl, file, *this);
    }
    catch (const std::system_error&)
    {
        sendActionMessage (juce::String::fromUTF8 (imageName.c_str()));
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
    sendActionMessage (juce::String::fromUTF8 (imageName.c_str()));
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
