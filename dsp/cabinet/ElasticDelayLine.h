#pragma once

#include "core/HeapBlock.h"
#include "core/Logger.h"
#include "dsp/cabinet/DelayLine.h"
#include "dsp/cabinet/ImpulseResponseRenderer.h"
#include "dsp/cabinet/ObjectHandOver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace Ferrox
{

/** A delay line whose memory follows the delay it plays, for delays that
    range over seconds: it holds about twice the delay asked for (never more
    than the longest delay it may be asked, setLongestDelay), not memory for
    its longest setting.

    The audio thread never allocates, frees or first touches memory. When a
    delay is asked that the memory cannot hold with room to spare (or, for two
    seconds, one that needs far less), the memory service, a background
    thread, makes a memory of the right size. The audio thread takes it up at
    the start of a block and carries the samples over into it a few thousand
    at a time, reading the old memory for what is not carried yet, so the
    echoes play on through the change. A delay that does not fit the memory
    in hand plays the longest that does until the new memory is there. The
    service commits the pages of a line that plays before they are written;
    a line that never plays costs address space only. When the service cannot
    make a memory, a line that plays says so in the log once (until it has
    had memory again), plays the longest delay it holds, and asks again every
    two seconds it plays.

    Distances count back from the write position: tap (1) is the sample
    written last. Samples are computed as T and stored as S.

    Threads: construction, setSampleRate and setLongestDelay while no block
    runs; expectDelay on any thread; everything else on the audio thread. */
template <typename T, typename S = T> class ElasticDelayLine : private ImpulseResponseRenderer::Client
{
public:
    using Storage = HeapBlock<S, ZeroPageAllocator>;

    /** A line for a delay of delaySamples (negative counts as 0), holding at
        most longestDelay samples of delay. Throws std::bad_alloc when its
        memory cannot be had. */
    ElasticDelayLine (float rate, int delaySamples, int longestDelay,
        ImpulseResponseRenderer& memoryService = ImpulseResponseRenderer::getSharedForMemories())
        : sampleRate (rate), longest (std::max (longestDelay, 0)), service (memoryService)
    {
        const int n = std::min (std::max (delaySamples, 0), getLongestDelay());
        service.add (*this);
        try
        {
            prepareMemory (n);
        }
        catch (...)
        {
            service.remove (*this);
            throw;
        }
        setDelaySamples (n);
    }

    ~ElasticDelayLine() override
    {
        service.remove (*this);
        delete previous;
        delete returning;
        delete current;
    }

    ElasticDelayLine (const ElasticDelayLine&) = delete;
    ElasticDelayLine& operator= (const ElasticDelayLine&) = delete;

    //==========================================================================
    // Set-up, while no block runs.

    /** The longest delay the line may be asked; a longer one is cut to it.
        This and setSampleRate throw std::bad_alloc when the memory for the
        delay cannot be had (the line then holds what it had, or nothing, and
        plays silence beyond it). */
    void setLongestDelay (int n)
    {
        longest.store (std::max (n, 0));
        if (delay > getLongestDelay() || wanted.load() > getLongestDelay())
        {
            prepareMemory (getLongestDelay());
            setDelaySamples (getLongestDelay());
        }
    }

    /** Keeps the duration: the delay becomes ceil (duration * rate / 1000)
        samples, in memory sized for it (cleared when it is replaced). */
    void setSampleRate (float rate)
    {
        if (rate == sampleRate)
            return;
        const double ms = delayMilliseconds;
        sampleRate = rate;
        const int n = std::min (samplesForMilliseconds (ms, rate), getLongestDelay());
        prepareMemory (n);
        setDelaySamples (n);
        setDurationFromSamples (n);
    }

    /** Lines that fall short of memory together (those of one effect) say so
        in the log once between them: this one as the other does, which
        must outlive it. */
    void sayShortageWith (ElasticDelayLine& other) noexcept { shortageNote = other.shortageNote; }

    /** False when the memory the line last asked for could not be had: it
        then holds what it had, or nothing (and plays silence). */
    bool hasMemory() const noexcept { return current != nullptr && !lastPreparationFailed.load(); }

    //==========================================================================
    // Any thread.

    /** While offline, a block that needs more memory waits for the service
        to make it (a second at most), so that every render is the same; once
        the service has failed, blocks do not wait until memory has been had. */
    void setOffline (bool offline) noexcept { rendersOffline.store (offline, std::memory_order_relaxed); }

    /** Tells the line that a delay of n is coming, so that its memory is
        prepared ahead (asked of the service only when it is needed). */
    void expectDelay (int n) noexcept
    {
        n = std::min (std::max (n, 0), getLongestDelay());
        wanted.store (n, std::memory_order_release);
        if (needsMoreThan (n, preparedCapacity.load (std::memory_order_acquire)))
            service.schedule (*this);
    }

    //==========================================================================
    // Audio thread.

    /** At the start of every block that plays the line: takes up new memory
        and carries samples over into it. */
    void beginBlock (int numSamples) noexcept
    {
        history = static_cast<int> (std::min<std::int64_t> (capacity, std::int64_t (history) + lastBlock));
        lastBlock = std::max (numSamples, 0);
        if (!playingAnnounced)
        {
            playingAnnounced = true;
            playing.store (true, std::memory_order_release);
            service.schedule (*this);
        }
        if (returning != nullptr && handOver.giveBack (returning))
        {
            returning = nullptr;
            service.schedule (*this);
        }
        if (rendersOffline.load (std::memory_order_relaxed))
            waitForMemory();
        if (lastPreparationFailed.load (std::memory_order_relaxed))
            askAgainWhileShort (numSamples);
        const int carry = std::max (4096, 16 * numSamples);
        if (previous != nullptr)
            carryOver (carry);
        if (previous == nullptr && returning == nullptr && handOver.hasDelivery() && handOver.canGiveBack())
        {
            adopt (handOver.take());
            if (previous != nullptr)
                carryOver (carry);
        }
        askToShrinkWhenIdle (numSamples);
    }

    /** A new delay (negative counts as 0), taking effect at the next sample
        by moving the read position; one that does not fit the memory in hand
        plays the longest that does. The duration follows n. */
    void setDelaySamples (int n) noexcept
    {
        const int m = std::min (n >= 1 ? n : 0, getLongestDelay());
        const int played = std::min (m, fittingDelay());
        if (played != delay)
        {
            delay = played;
            readPosition = wrap (writePosition - delay, capacity);
        }
        setDurationFromSamples (n);
    }

    /** Whether the line plays from one memory alone (no carry-over, memory
        in hand): the reads below may then be told to skip their test
        (Checked false) for a whole block. */
    bool isPlain() const noexcept { return plain; }

    template <bool Checked = true> T processSample (T x) noexcept
    {
        if (Checked && !plain)
            return processSampleAcross (x);
        data[writePosition] = static_cast<S> (x);
        written = true;
        const T y = data[readPosition];
        advance();
        return y;
    }

    /** The sample at the read position (distance getDelay()), without advancing. */
    template <bool Checked = true> T getOutput() const noexcept
    {
        return !Checked || plain ? T (data[readPosition]) : at (delay);
    }

    /** The sample d positions behind the write position, 0 <= d <= the delay + 1. */
    T tap (int d) const noexcept { return plain ? T (data[wrap (writePosition - d, capacity)]) : at (d); }

    /** Linear interpolation between tap (floor d) and tap (floor d + 1),
        0 <= d <= the delay. */
    template <bool Checked = true> T tapInterpolated (double d) const noexcept
    {
        const int k = static_cast<int> (d);
        const T fraction = static_cast<T> (d - static_cast<double> (k));
        if (Checked && !plain)
        {
            const T a = at (k), b = at (k + 1);
            return a + (b - a) * fraction;
        }
        const int index = wrap (writePosition - k, capacity);
        const T a = data[index];
        const T b = data[index == 0 ? capacity - 1 : index - 1];
        return a + (b - a) * fraction;
    }

    /** Silence: the memory cleared, the read position at the delay. */
    void reset() noexcept
    {
        retirePrevious();
        if (written && current != nullptr)
            current->samples.clearToZero();
        written = false;
        history = capacity;
        readPosition = 0;
        writePosition = capacity > 0 ? delay % capacity : 0;
        updatePlain();
    }

    /** Takes over the other line's most recent samples (as many as this one
        holds), and its delay as far as it fits when withPositions is set. */
    void copyFrom (const ElasticDelayLine& other, bool withPositions) noexcept
    {
        if (current == nullptr || this == &other)
            return;
        retirePrevious();
        if (other.written || written)
            for (int k = 1; k <= capacity; ++k)
                data[wrap (writePosition - k, capacity)] = static_cast<S> (other.at (k));
        written = written || other.written;
        history = std::min (capacity, other.history);
        if (withPositions)
            setDelaySamples (other.delay);
        updatePlain();
    }

    //==========================================================================
    int getDelay() const noexcept { return delay; }
    /** The longest delay the memory in hand plays. */
    int getLongestHeldDelay() const noexcept { return fittingDelay(); }
    /** Whether a delay of n waits for a memory that is on its way: it does not
        fit the memory in hand, and the service has not failed to make one. */
    bool awaitsMemoryFor (int n) const noexcept
    {
        return std::min (n, getLongestDelay()) > fittingDelay()
            && !lastPreparationFailed.load (std::memory_order_relaxed);
    }
    int getCapacity() const noexcept { return capacity; }
    int getLongestDelay() const noexcept { return longest.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate; }
    double getDelayMilliseconds() const noexcept { return delayMilliseconds; }
    void setDelayMilliseconds (double ms) noexcept { delayMilliseconds = ms; }
    /** The memory the audio thread plays (while no block runs), for checks. */
    const S* getData() const noexcept { return data; }
    /** How far back from the write position (at the start of the block) the
        line holds what was played into it, while that is less than its room:
        what lay further back was given up with a smaller memory, and reads
        as silence until the samples held age into it. INT32_MAX while the
        line holds all it has room for. */
    int getHeldHistory() const noexcept { return history >= capacity ? INT32_MAX : history; }
    /** Whether nothing was written since the line was built, reset or given
        a memory it did not carry over: it holds silence only. */
    bool isSilent() const noexcept { return !written; }
    /** Whether samples are still being carried over from an earlier memory. */
    bool isCarryingOver() const noexcept { return previous != nullptr; }

    /** ceil (ms * rate / 1000) when that lies in 1 .. 2^31 - 1, else 0 (as
        for a DelayLine). */
    static int samplesForMilliseconds (double ms, float rate) noexcept
    {
        return DelayLine<T, S>::samplesForMilliseconds (ms, rate);
    }

    /** The memory for a delay of n: room for twice its reach, in whole pages,
        at most what the longest delay needs. */
    static int capacityFor (int n, int longestDelay) noexcept
    {
        const auto pages
            = [] (std::int64_t entries) { return (entries + entriesPerPage - 1) / entriesPerPage * entriesPerPage; };
        const std::int64_t reach = static_cast<std::int64_t> (std::max (n, 0)) + reachBeyondDelay;
        const std::int64_t most = pages (static_cast<std::int64_t> (std::max (longestDelay, 0)) + reachBeyondDelay);
        return static_cast<int> (std::min ({ pages (2 * reach), most, static_cast<std::int64_t> (INT32_MAX) }));
    }

private:
    struct Memory
    {
        Storage samples;
        int capacity = 0;
        bool committed = false;
    };

    static constexpr int entriesPerPage = static_cast<int> (4096 / sizeof (S));
    /** Reads go one sample past the delay (the interpolation's neighbour). */
    static constexpr int reachBeyondDelay = 2;

    static int wrap (int index, int size) noexcept { return index < 0 ? index + size : index; }

    /** A delay of n wants more than a memory of this capacity gives with
        a quarter to spare. */
    static bool needsMoreThan (int n, int memoryCapacity) noexcept
    {
        return static_cast<std::int64_t> (n) + reachBeyondDelay > static_cast<std::int64_t> (memoryCapacity) * 3 / 4;
    }

    int fittingDelay() const noexcept { return std::max (capacity - reachBeyondDelay, 0); }

    void advance() noexcept
    {
        if (++readPosition >= capacity)
            readPosition = 0;
        if (++writePosition >= capacity)
            writePosition = 0;
    }

    void updatePlain() noexcept { plain = current != nullptr && previous == nullptr; }

    void setDurationFromSamples (int n) noexcept
    {
        const float ms = static_cast<float> (n) / sampleRate * 1000.0f;
        delayMilliseconds = ms > 0.0f ? ms : 0.0;
    }

    /** The sample at distance k, across the memory being carried over. */
    T at (int k) const noexcept
    {
        if (current == nullptr || k > capacity)
            return T();
        if (previous == nullptr || k <= fresh + carried)
            return data[wrap (writePosition - k, capacity)];
        const int j = k - fresh;
        return j <= previous->capacity ? T (previous->samples[wrap (previousWrite - j, previous->capacity)]) : T();
    }

    T processSampleAcross (T x) noexcept
    {
        if (current == nullptr)
            return T();
        data[writePosition] = static_cast<S> (x);
        written = true;
        if (++writePosition >= capacity)
            writePosition = 0;
        // The slots written now held carried samples once the memory went round.
        fresh = std::min (fresh + 1, capacity);
        carried = std::min (carried, capacity - fresh);
        readPosition = wrap (writePosition - 1 - delay, capacity);
        return at (delay + 1);
    }

    /** Moves up to count more samples of the earlier memory into the present
        one, each at the distance it has; lets the earlier memory go once
        everything it can still give is carried. */
    void carryOver (int count) noexcept
    {
        const int limit = std::min (previous->capacity, capacity - fresh);
        const int end = std::min (limit, carried + count);
        const int start = wrap (writePosition - fresh, capacity);
        const S* from = previous->samples.getData();
        for (int j = carried + 1; j <= end; ++j)
            data[wrap (start - j, capacity)] = from[wrap (previousWrite - j, previous->capacity)];
        carried = std::max (carried, end);
        if (carried >= limit)
            retirePrevious();
    }

    void retirePrevious() noexcept
    {
        if (previous == nullptr)
            return;
        giveBack (previous);
        previous = nullptr;
        fresh = carried = 0;
        if (current != nullptr)
            readPosition = wrap (writePosition - delay, capacity);
        updatePlain();
    }

    /** Hands a memory back for the service to free. The audio thread holds
        at most one besides the present one (a memory is taken only while one
        can go back), so a memory that cannot go back at once waits alone. */
    void giveBack (Memory* memory) noexcept
    {
        if (memory == nullptr)
            return;
        if (handOver.giveBack (memory))
            service.schedule (*this);
        else
            returning = memory;
    }

    void adopt (Memory* memory) noexcept
    {
        if (memory == nullptr)
            return;
        Memory* earlier = current;
        const bool carry = earlier != nullptr && written;
        current = memory;
        data = memory->samples.getData();
        capacity = memory->capacity;
        fresh = carried = 0;
        if (carry)
        {
            previous = earlier;
            previousWrite = writePosition;
            writePosition = 0;
            history = std::min (history, earlier->capacity);
        }
        else
        {
            giveBack (earlier);
            writePosition = 0;
            written = false;
            history = capacity;
        }
        delay = std::min (delay, fittingDelay());
        readPosition = wrap (writePosition - delay, capacity);
        updatePlain();
        offlineWaitsStopped = false;
    }

    /** Offline: makes sure the memory the wanted delay needs is there (or
        delivered), finishing a carry-over at once. It waits for one answer
        of the service, which takes back what was given back and makes the
        memory or fails; after a failure (or no answer within a second) it
        does not wait again until a memory has come. */
    void waitForMemory() noexcept
    {
        const int n = wanted.load (std::memory_order_acquire);
        if (!needsMoreThan (n, capacity) || capacityFor (n, getLongestDelay()) <= capacity || offlineWaitsStopped
            || !service.isRunning())
            return;
        if (lastPreparationFailed.load (std::memory_order_acquire))
        {
            offlineWaitsStopped = true;
            return;
        }
        if (previous != nullptr)
            carryOver (capacity);
        const unsigned ticket = asked.fetch_add (1, std::memory_order_acq_rel) + 1;
        service.schedule (*this);
        for (int i = 0; i < 2000 && static_cast<int> (answered.load (std::memory_order_acquire) - ticket) < 0; ++i)
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        if (returning != nullptr && handOver.giveBack (returning))
            returning = nullptr;
        offlineWaitsStopped = !handOver.hasDelivery();
    }

    /** A line short of memory asks again every two seconds it plays, without
        waiting (and with every delay asked that needs more). */
    void askAgainWhileShort (int numSamples) noexcept
    {
        shortSamples += numSamples;
        if (shortSamples >= 2 * static_cast<int> (sampleRate))
        {
            shortSamples = 0;
            if (needsMoreThan (
                    wanted.load (std::memory_order_relaxed), preparedCapacity.load (std::memory_order_acquire)))
                service.schedule (*this);
        }
    }

    /** A memory far larger than the delay for two seconds is given up for a
        smaller one. */
    void askToShrinkWhenIdle (int numSamples) noexcept
    {
        const int n = std::max (delay, wanted.load (std::memory_order_relaxed));
        if (current == nullptr || capacity <= 2 * capacityFor (n, getLongestDelay()))
        {
            oversizedSamples = 0;
            shrinkAsked = false;
            return;
        }
        oversizedSamples = std::min (oversizedSamples + numSamples, INT32_MAX / 2);
        if (!shrinkAsked && oversizedSamples >= 2 * static_cast<int> (sampleRate))
        {
            shrinkAsked = true;
            shrinkWanted.store (true, std::memory_order_release);
            service.schedule (*this);
        }
    }

    static std::unique_ptr<Memory> makeMemory (int entries) noexcept
    {
        std::unique_ptr<Memory> memory (new (std::nothrow) Memory());
        if (memory == nullptr || !memory->samples.setCapacity (entries))
            return nullptr;
        memory->capacity = entries;
        return memory;
    }

    static void commit (Memory& memory) noexcept
    {
        if (!memory.committed)
            memory.committed = ZeroPageAllocator::commit (
                memory.samples.getData(), static_cast<std::size_t> (memory.capacity) * sizeof (S));
    }

    /** Set-up: memory for a delay of n in place now (what was pending or
        being carried is dropped); throws std::bad_alloc when it cannot be had. */
    void prepareMemory (int n)
    {
        const std::lock_guard<std::mutex> guard (serviceLock);
        serviceRate = sampleRate;
        delete handOver.take();
        handOver.reclaim();
        delete previous;
        previous = nullptr;
        delete returning;
        returning = nullptr;
        fresh = carried = 0;
        wanted.store (n);

        const int target = capacityFor (n, getLongestDelay());
        const bool fits = current != nullptr && !needsMoreThan (n, capacity) && capacity <= 2 * target;
        bool failed = false;
        if (!fits)
        {
            if (auto memory = makeMemory (target))
            {
                if (playing.load())
                    commit (*memory);
                delete current;
                current = memory.release();
                data = current->samples.getData();
                capacity = current->capacity;
                written = false;
                writePosition = 0;
            }
            else
            {
                failed = true;
            }
        }
        // The caller says why when this throws.
        if (failed)
            lastPreparationFailed.store (true);
        else
            memoryHad();
        offlineWaitsStopped = failed;
        newest = current;
        history = capacity;
        preparedCapacity.store (capacity);
        delay = std::min (delay, fittingDelay());
        readPosition = capacity > 0 ? wrap (writePosition - delay, capacity) : 0;
        updatePlain();
        if (failed)
            throw std::bad_alloc();
    }

    /** The memory service's thread. */
    void renderPending() override
    {
        const std::lock_guard<std::mutex> guard (serviceLock);
        const unsigned ticket = asked.load (std::memory_order_acquire);
        handOver.reclaim();
        const int n = wanted.load (std::memory_order_acquire);
        const int have = preparedCapacity.load();
        const int target = capacityFor (n, getLongestDelay());
        const bool grow = needsMoreThan (n, have) && target > have;
        const bool shrink = shrinkWanted.exchange (false) && have > 2 * target;
        if (grow || shrink)
        {
            if (auto memory = makeMemory (target))
            {
                if (playing.load (std::memory_order_acquire))
                    commit (*memory);
                newest = memory.get();
                preparedCapacity.store (target);
                handOver.deliver (std::move (memory));
                memoryHad();
            }
            else
            {
                fallShort (n, have);
            }
        }
        else if (newest != nullptr && playing.load (std::memory_order_acquire))
        {
            // Pages the audio thread may be writing meanwhile: committing
            // changes no byte.
            commit (*newest);
        }
        answered.store (ticket, std::memory_order_release);
    }

    /** The service's thread: no memory for a delay of n, the memory in hand
        (or on its way) having this capacity. A line that plays says so the
        first time since it last had memory, unless a line it shares its
        note with (sayShortageWith) has said so and not had memory since. */
    void fallShort (int n, int have) noexcept
    {
        lastPreparationFailed.store (true, std::memory_order_release);
        if (saidShort || !playing.load (std::memory_order_acquire))
            return;
        saidShort = true;
        if (shortageNote->exchange (true))
            return;
        try
        {
            const auto seconds
                = [this] (int samples) { return String (static_cast<double> (samples) / serviceRate, "%.1f"); };
            logError ("Out of memory: ",
                String ("the memory for a delay of ") + seconds (n)
                    + String (" s could not be had; the line plays the longest delay it holds, ")
                    + seconds (std::max (have - reachBeyondDelay, 0)) + String (" s"),
                ", until it can be had");
        }
        catch (...)
        {
            // Nothing more can be said without memory.
        }
    }

    /** The service's thread, or set-up: a memory was had. */
    void memoryHad() noexcept
    {
        lastPreparationFailed.store (false, std::memory_order_release);
        if (saidShort)
        {
            saidShort = false;
            shortageNote->store (false, std::memory_order_release);
        }
    }

    float sampleRate;
    std::atomic<int> longest; // read by the service while set-up may change it
    ImpulseResponseRenderer& service;

    // The audio thread's.
    Memory* current = nullptr;
    S* data = nullptr;
    int capacity = 0;
    int readPosition = 0;
    int writePosition = 0;
    int delay = 0;
    double delayMilliseconds = 0.0;
    bool written = false;
    bool plain = false;
    Memory* previous = nullptr; // being carried over into current
    int previousWrite = 0;
    int history = 0;             // see getHeldHistory
    int lastBlock = 0;           // the samples the last block wrote
    int fresh = 0;               // samples written into current since it came
    int carried = 0;             // samples of previous carried into current
    Memory* returning = nullptr; // waiting to go back to the service
    bool playingAnnounced = false;
    bool offlineWaitsStopped = false;
    int shortSamples = 0;
    bool shrinkAsked = false;
    int oversizedSamples = 0;

    // Between the threads.
    std::atomic<int> wanted { 0 };
    std::atomic<int> preparedCapacity { 0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> shrinkWanted { false };
    std::atomic<bool> rendersOffline { false };
    std::atomic<unsigned> asked { 0 }, answered { 0 }; // offline waits for an answer of the service
    ObjectHandOver<Memory> handOver;

    // The service's, and set-up's.
    std::mutex serviceLock;
    Memory* newest = nullptr;
    std::atomic<bool> lastPreparationFailed { false };
    bool saidShort = false; // this shortage was said, by this line or one sharing its note
    float serviceRate = 0.0f;
    std::atomic<bool> ownShortageNote { false };
    std::atomic<bool>* shortageNote = &ownShortageNote; // a shortage was said and not had memory since
};

/** The same with single-precision samples: half the memory. */
template <typename T> using CompactElasticDelayLine = ElasticDelayLine<T, float>;

} // namespace Ferrox
