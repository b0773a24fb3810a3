#pragma once

#include "core/AbstractComparator.h"
#include "core/Array.h"
#include "core/File.h"
#include "core/Result.h"
#include "core/Runnable.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Uncopyable.h"
#include "dsp/cabinet/CorvexCabinet.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** The process-wide catalogue of the cabinet archives in the product's
    cabinet folder. The folder is scanned once, at construction; an archive
    is loaded into a CorvexCabinet on its first request and kept until the
    process ends, so handed-out cabinets stay valid. Wherever a cabinet is
    missing or fails to load, the transparent cabinet stands in.

    All operations run on one thread at a time (the message thread). */
class CorvexCabinetManager : public Ferrox::Singleton<CorvexCabinetManager>, private Ferrox::Uncopyable
{
public:
    /** Load states of a reference. 2, 3 and 4 are final. */
    enum LoadState
    {
        notLoaded = 0,
        loading = 1,
        loaded = 2,
        unreadable = 3,
        invalidContent = 4
    };

    /** One archive file of the folder. */
    struct CabinetReference
    {
        /** The file name without its extension: the cabinet's identity. */
        Ferrox::String name;
        Ferrox::String text { "TBA" };
        std::int32_t loadState = notLoaded;

        bool operator== (const CabinetReference& other) const { return name == other.name; }

        /** Byte order of the names (upper case before lower case). */
        class NameComparator : public Ferrox::AbstractComparator<CabinetReference>
        {
        public:
            std::int32_t compare (const CabinetReference& a, const CabinetReference& b) const override;
            bool equals (const CabinetReference& a, const CabinetReference& b) const override;
            static const NameComparator& getInstance();
        };
    };

    /** Loads the cabinet of its index when run. */
    class CabinetLoadTask : public Ferrox::Runnable
    {
    public:
        CabinetLoadTask (CorvexCabinetManager& managerToUse, int indexToLoad)
            : manager (managerToUse), index (indexToLoad)
        {
        }
        void run() override { manager.loadCabinet (index); }

    private:
        CorvexCabinetManager& manager;
        int index;
    };

    /** The process's manager, scanning the product's cabinet folder on first use. */
    static CorvexCabinetManager& getInstance() { return Ferrox::Singleton<CorvexCabinetManager>::getInstance(); }

    /** A manager over any folder and archive extension (without or with its dot). */
    CorvexCabinetManager (const Ferrox::File& cabinetFolder, const Ferrox::String& fileExtension);
    ~CorvexCabinetManager();

    bool hasCabinet (const Ferrox::String& name) const;
    /** The first reference of exactly this name; -1 when none. */
    int getCabinetIndex (const Ferrox::String& name) const;

    /** Loads the cabinet of the index unless that was done or failed before. */
    Ferrox::Result loadCabinet (int index);
    /** loadCabinet() of each of these cabinets (names not in the catalogue are
        skipped), the archives read by the reading threads at the same time:
        one program's two cabinets take as long to load as one. What a reading
        throws (out of memory) goes on once each of them is loaded or failed. */
    void loadCabinets (const Ferrox::String* names, int count);
    /** Starts reading the archives of these cabinets on the manager's reading
        threads and returns at once (names not in the catalogue, and cabinets
        loaded, failed or being read, are skipped); loading one of them then
        waits for its reading instead of reading it again. Without reading
        threads the reading is left to loading. */
    void readAhead (const Ferrox::String* names, int count);
    /** Starts the reading threads (once; readAhead does otherwise): no
        thread can start while a library loads, and the first reading loads
        the archive library. */
    void startReaders();
    /** Loads the archive library on a reading thread, once its other work is
        taken; the first archive does otherwise. */
    void loadArchiveLibraryAhead();

    /** The loaded cabinet, loading it when needed; the transparent cabinet
        when it cannot be loaded. The manager keeps ownership. */
    CorvexCabinet& getCabinet (int index);
    CorvexCabinet& getDefaultCabinet();

    /** The next (previous) index that is not failed, with wrap-around, trying
        at most every index once and the current one last; loads each
        candidate first when load is set. -1 when there is none. */
    int getNextCabinetIndex (int current, bool load);
    int getPreviousCabinetIndex (int current, bool load);

    int getNumCabinets() const noexcept { return references.size(); }
    const CabinetReference& getReference (int index) const { return references[index]; }
    const Ferrox::Result& getScanStatus() const noexcept { return scanStatus; }

    /** The largest archive file that is read. */
    static constexpr std::int64_t maxArchiveSize = 256 * 1024 * 1024;

private:
    friend class Ferrox::Singleton<CorvexCabinetManager>;
    CorvexCabinetManager();

    Ferrox::Result scanCabinetFolder();
    /** The archive of a reference as a cabinet, or null when the file cannot
        be read. */
    CorvexCabinet* readCabinet (int index) const;
    Ferrox::File getArchiveFile (int index) const;
    /** An archive file as a cabinet, or null when it cannot be read; any thread. */
    static std::unique_ptr<CorvexCabinet> readArchive (const Ferrox::File& archiveFile);
    /** Records a read cabinet (null: the file was unreadable). */
    Ferrox::Result storeCabinet (int index, CorvexCabinet* cabinet);
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < references.size(); }
    bool isFailed (int index) const;

    Ferrox::Array<CabinetReference> references;
    Ferrox::OwnedPointersArray<CorvexCabinet> cabinets;
    Ferrox::OwnedPointersArray<CabinetLoadTask> loadTasks;
    Ferrox::File cabinetFolder;
    Ferrox::String cabinetFileExtension;
    Ferrox::Result scanStatus { false, "Not initialized", 0 };
    /** Runs the task on a reading thread; false when there is none (or no
        memory for the task). */
    bool runOnReader (std::function<void()> task);
    void runReader();

    /** As many as one program has cabinets, and one for the archive library. */
    static constexpr int numReaders = 3;
    std::once_flag readersStarted;
    std::mutex readerLock;
    std::condition_variable readerWake;
    std::deque<std::function<void()>> readerTasks;
    bool readersQuit = false;
    /** Joined by the destructor once every task has run. */
    std::vector<std::thread> readers;
    /** Readings started by readAhead and not yet loaded, by index. */
    std::vector<std::pair<int, std::future<std::unique_ptr<CorvexCabinet>>>> readsAhead;
};
