/*
 * Scans a folder for cabinet archives and loads each one on demand, either on the calling thread
 * or ahead of time on a few reading threads. The scan fixes an index for each file, and the
 * references, cabinets and load tasks all line up on that index. readAhead() queues a reading and
 * keeps its future; loadCabinet() waits for that future or else reads the archive itself, and
 * storeCabinet() records the outcome. The reading threads share only the task queue and the quit
 * flag, under readerLock; load states, cabinets and pending futures have no lock and stay with the
 * calling thread.
 */
#include "dsp/cabinet/CorvexCabinetManager.h"

#include "core/HeapBlock.h"
#include "core/HeapPrefault.h"
#include "core/ThreadStart.h"
#include "core/ZipFile.h"
#include "core/platform/FileSystem.h"
#include "programs/PluginProperties.h"

#include <algorithm>
#include <exception>
#include <future>
#include <utility>
#include <vector>

using Ferrox::File;
using Ferrox::Result;
using Ferrox::String;

namespace
{
/** Reads a whole regular file of at most maxSize bytes; false for anything
    else (missing, a folder, a FIFO or a device, too large, a short read). */
bool readRegularFile (const String& path, std::int64_t maxSize, Ferrox::HeapBlock<std::uint8_t>& bytes)
{
    if (path.isNullOrEmpty())
        return false;
    const auto opened = Ferrox::Platform::openRegularFileForReading (path.toCString(), maxSize);
    if (opened.descriptor < 0)
        return false;

    // An empty file counts as unreadable, as does one whose bytes find no memory. From here on the
    // code falls through to the close below, so the descriptor is released on failure too.
    bool ok = opened.size > 0 && bytes.setCapacity (opened.size);
    std::int64_t done = 0;
    while (ok && done < opened.size)
    {
        const auto n = Ferrox::Platform::readSome (opened.descriptor, bytes.getData() + done, opened.size - done);
        // One read may deliver fewer bytes than asked for, so the loop goes on from done. Zero or
        // a negative count before the full size ends it as a failure, for example when the file
        // shrank after it was opened.
        ok = n > 0;
        done += ok ? n : 0;
    }
    Ferrox::Platform::closeDescriptor (opened.descriptor);
    return ok;
}
} // namespace

//==============================================================================
std::int32_t CorvexCabinetManager::CabinetReference::NameComparator::compare (
    const CabinetReference& a, const CabinetReference& b) const
{
    return a.name.compare (b.name, 0);
}

bool CorvexCabinetManager::CabinetReference::NameComparator::equals (
    const CabinetReference& a, const CabinetReference& b) const
{
    return a.name == b.name;
}

const CorvexCabinetManager::CabinetReference::NameComparator&
CorvexCabinetManager::CabinetReference::NameComparator::getInstance()
{
    static const NameComparator comparator;
    return comparator;
}

//==============================================================================
CorvexCabinetManager::CorvexCabinetManager()
    : CorvexCabinetManager (
        PluginProperties::getInstance().getCabinetFolder(), PluginProperties::getInstance().getCabinetFileExtension())
{
}

CorvexCabinetManager::CorvexCabinetManager (const File& folder, const String& fileExtension)
    : cabinetFolder (folder), cabinetFileExtension (fileExtension)
{
    // The scan has to come first: the tasks hold plain indices, which are settled only once the
    // references are sorted.
    scanStatus = scanCabinetFolder();
    for (int i = 0; i < references.size(); ++i)
        loadTasks.add (new CabinetLoadTask (*this, i));
}

CorvexCabinetManager::~CorvexCabinetManager()
{
    // The readings still queued or running end first.
    {
        // The flag changes under the lock so that a reader which has just found nothing to do
        // cannot miss the wake-up and sleep on through the joins.
        const std::lock_guard<std::mutex> guard (readerLock);
        readersQuit = true;
    }
    readerWake.notify_all();
    for (auto& reader : readers)
        reader.join();
}

void CorvexCabinetManager::startReaders()
{
    std::call_once (readersStarted,
        [this]
        {
            try
            {
                // With the room reserved, the push_back below cannot throw. A started thread that
                // failed to get into the vector would be destroyed unjoined, which terminates the
                // process.
                readers.reserve (numReaders);
            }
            catch (...)
            {
                return; // no memory: loading reads every archive
            }
            // Fewer threads (or none: loading reads every archive).
            for (int n = 0; n < numReaders; ++n)
            {
                std::thread reader;
                if (!Ferrox::startThread (reader, "a cabinet reading thread",
                        n == 0 ? "the cabinets are read as they are loaded" : "fewer cabinets are read at once",
                        [this] { runReader(); }))
                    break;
                readers.push_back (std::move (reader));
            }
        });
}

void CorvexCabinetManager::runReader()
{
    for (;;)
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock (readerLock);
            readerWake.wait (lock, [this] { return readersQuit || !readerTasks.empty(); });
            // Quitting alone does not end a reader: it leaves only when the queue is empty too, so
            // tasks queued before the destructor still run.
            if (readerTasks.empty())
                return;
            task = std::move (readerTasks.front());
            readerTasks.pop_front();
        }
        // The task runs outside the lock, so other readers can take work and the calling thread
        // can queue more meanwhile.
        task();
    }
}

bool CorvexCabinetManager::runOnReader (std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> guard (readerLock);
        // A task queued with no reader would never run, and waiting for its future would block
        // forever. Refusing it tells the caller to do the work itself.
        if (readers.empty())
            return false;
        try
        {
            readerTasks.push_back (std::move (task));
        }
        catch (...)
        {
            return false;
        }
    }
    readerWake.notify_one();
    return true;
}

void CorvexCabinetManager::loadArchiveLibraryAhead()
{
    // This has an effect only after startReaders() or readAhead() has started a thread; the
    // refusal is ignored otherwise.
    runOnReader ([] { Ferrox::ZipFile::loadLibrary(); });
}

Result CorvexCabinetManager::scanCabinetFolder()
{
    if (!cabinetFolder.exists() || !cabinetFolder.isDirectory())
        return Result (false, "Cabinet folder does not exist", 0);

    // The extension of each file is asked for in the same form as the configured one, with or
    // without the dot, so that the two strings can be compared directly.
    const bool withDot = cabinetFileExtension.startsWithChar ('.');
    for (auto it = cabinetFolder.getDirectoryIterator(); it.hasNext();)
    {
        const File file = it.next();
        if (file.isDotOrDotDot() || !file.existsAsFile())
            continue;
        if (!(file.getFileExtension (withDot) == cabinetFileExtension))
            continue;

        CabinetReference reference;
        reference.name = file.getFileName (false);
        references.add (reference);
    }

    // Sorting gives the indices their final meaning and sets the order in which the next and
    // previous searches step. Nothing may reorder the references afterwards.
    if (references.size() > 1)
        references.sort (CabinetReference::NameComparator::getInstance(), 0, references.size() - 1, true);

    // Each reference gets an empty slot now, so that storeCabinet() can later fill the slot of the
    // same index in whatever order cabinets are loaded.
    for (int i = 0; i < references.size(); ++i)
        cabinets.add (nullptr);

    return Result (true, "OK", 0);
}

bool CorvexCabinetManager::hasCabinet (const String& name) const
{
    return getCabinetIndex (name) >= 0;
}

int CorvexCabinetManager::getCabinetIndex (const String& name) const
{
    for (int i = 0; i < references.size(); ++i)
        if (references[i].name == name)
            return i;
    return -1;
}

bool CorvexCabinetManager::isFailed (int index) const
{
    // The index is not checked here; callers must pass a valid one.
    const int state = references[index].loadState;
    return state == unreadable || state == invalidContent;
}

Result CorvexCabinetManager::loadCabinet (int index)
{
    if (!isValidIndex (index))
        return Result (false, "KO", 0);

    auto& reference = references[index];
    if (reference.loadState == unreadable || reference.loadState == invalidContent)
        return Result (false, "KO", 0);
    if (reference.loadState == loaded)
        return Result (true, "OK", 0);

    // If the reading throws, the state stays at loading. That state is not final, so a later call
    // tries the archive again, whereas a recorded failure is never retried.
    reference.loadState = loading;
    const auto ahead = std::find_if (
        readsAhead.begin(), readsAhead.end(), [index] (const auto& reading) { return reading.first == index; });
    if (ahead == readsAhead.end())
        return storeCabinet (index, readCabinet (index));
    // The future is taken out of the list before get(), because get() works only once and may
    // throw. A later call then finds no entry and reads the archive directly.
    auto reading = std::move (ahead->second);
    readsAhead.erase (ahead);
    // What the reading threw goes on here, as if it had been read here.
    return storeCabinet (index, reading.get().release());
}

File CorvexCabinetManager::getArchiveFile (int index) const
{
    return cabinetFolder.getChildFile (references[index].name + "." + cabinetFileExtension);
}

CorvexCabinet* CorvexCabinetManager::readCabinet (int index) const
{
    return readArchive (getArchiveFile (index)).release();
}

std::unique_ptr<CorvexCabinet> CorvexCabinetManager::readArchive (const File& archiveFile)
{
    Ferrox::HeapBlock<std::uint8_t> bytes;
    if (!readRegularFile (archiveFile.getFullPathName(), maxArchiveSize, bytes))
        return nullptr;
    // The cabinet decodes about as many bytes as the archive holds: their
    // pages are written first, while the archive library may still load.
    constexpr std::int64_t largestPrefault = 16 * 1024 * 1024;
    // The size must be taken before the bytes are moved into the archive below. A 5 MiB archive
    // prefaults 5 MiB, a 40 MiB one only 16 MiB.
    const Ferrox::HeapPrefault decoded (static_cast<std::size_t> (std::min (bytes.getCapacity(), largestPrefault)),
        Ferrox::HeapPrefault::Toucher::callingThread);
    Ferrox::ZipFile archive (std::move (bytes));
    return std::make_unique<CorvexCabinet> (archive);
}

Result CorvexCabinetManager::storeCabinet (int index, CorvexCabinet* cabinet)
{
    auto& reference = references[index];
    if (cabinet == nullptr)
    {
        reference.loadState = unreadable;
        return Result (false, "KO", 0);
    }
    // A cabinet with a bad status is kept in its slot as well, but getCabinet() hands out only
    // those in the loaded state, for which the slot is never null.
    reference.loadState = cabinet->getStatus().wasOk() ? loaded : invalidContent;
    cabinets.set (index, cabinet);
    return cabinet->getStatus();
}

void CorvexCabinetManager::readAhead (const String* names, int count)
{
    startReaders();
    for (int n = 0; n < count; ++n)
    {
        const int index = getCabinetIndex (names[n]);
        if (!isValidIndex (index) || isFailed (index) || references[index].loadState == loaded
            || std::any_of (
                readsAhead.begin(), readsAhead.end(), [index] (const auto& reading) { return reading.first == index; }))
            continue;
        try
        {
            // A packaged task can only be moved while std::function needs something copyable,
            // hence the shared pointer. The file is captured by value, so the reading touches no
            // member of the manager.
            auto reading = std::make_shared<std::packaged_task<std::unique_ptr<CorvexCabinet>()>> (
                [file = getArchiveFile (index)] { return readArchive (file); });
            auto result = reading->get_future();
            // Room is made before the task is queued, so that storing the future cannot fail once
            // a reader may already be working on it.
            readsAhead.reserve (readsAhead.size() + 1);
            if (runOnReader ([reading] { (*reading)(); }))
                readsAhead.emplace_back (index, std::move (result));
        }
        catch (...)
        {
            // No memory for the reading: loading reads it.
        }
    }
}

void CorvexCabinetManager::loadCabinets (const String* names, int count)
{
    readAhead (names, count);
    std::exception_ptr failure;
    for (int n = 0; n < count; ++n)
    {
        try
        {
            // An unknown name gives index -1, which loadCabinet() turns down without touching
            // anything. Only the first exception is kept, and the remaining cabinets are still
            // loaded.
            loadCabinet (getCabinetIndex (names[n]));
        }
        catch (...)
        {
            if (failure == nullptr)
                failure = std::current_exception();
        }
    }
    if (failure != nullptr)
        std::rethrow_exception (failure);
}

CorvexCabinet& CorvexCabinetManager::getCabinet (int index)
{
    if (isValidIndex (index) && (references[index].loadState == loaded || loadCabinet (index).wasOk()))
        return *cabinets[index];
    return CorvexCabinet::getTransparentCabinet();
}

CorvexCabinet& CorvexCabinetManager::getDefaultCabinet()
{
    return CorvexCabinet::getTransparentCabinet();
}

int CorvexCabinetManager::getNextCabinetIndex (int current, bool load)
{
    const int n = references.size();
    if (n <= 0)
        return -1;

    // Anything outside the range starts at 0. With three cabinets and current 1, the candidates
    // are 2, 0 and then 1 itself.
    int candidate = current + 1 >= n || current + 1 < 0 ? 0 : current + 1;
    for (int tries = 0; tries < n; ++tries)
    {
        if (load)
            loadCabinet (candidate);
        // The result of loading is not needed, since a failure shows in the state. Without load, a
        // cabinet not tried yet counts as usable.
        if (!isFailed (candidate))
            return candidate;
        candidate = candidate + 1 >= n ? 0 : candidate + 1;
    }
    return -1;
}

int CorvexCabinetManager::getPreviousCabinetIndex (int current, bool load)
{
    const int n = references.size();
    if (n <= 0)
        return -1;

    // p is one past the candidate, so n stands for the last index. With four cabinets, current 2
    // gives 1, 0, 3, 2, and current 0 or an invalid index begins at 3.
    int p = current > 0 && current < n ? current : n;
    for (int tries = 0; tries < n; ++tries)
    {
        const int candidate = p - 1;
        if (load)
            loadCabinet (candidate);
        if (!isFailed (candidate))
            return candidate;
        p = p < 2 ? n : candidate;
    }
    return -1;
}
