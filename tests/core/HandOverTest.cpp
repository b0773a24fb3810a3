/*
 * Tests three ways of passing data between threads: a value the reader takes when it wants, a
 * pointer whose old targets are freed later, and a listener list that can change during a call.
 * Single-threaded tests pin the exact steps of each, and stress tests run an editing main thread
 * against a second thread. That second thread reports trouble through an atomic flag, which the
 * main thread checks after join().
 */
#include "core/AtomicSnapshot.h"
#include "core/ConcurrentListenerList.h"
#include "core/ConcurrentObject.h"
#include "tests/support/AllocationCounter.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
// Every value follows from the sequence, so a record put together from two writes gives itself
// away: make (3) fills 3, 6, 9 up to 21, and with sequence 4 beside them isConsistent() expects 4
// first and returns false.
struct Record
{
    std::int64_t sequence = 0;
    std::array<double, 7> values {};

    static Record make (std::int64_t s)
    {
        Record r;
        r.sequence = s;
        for (size_t i = 0; i < r.values.size(); ++i)
            r.values[i] = static_cast<double> (s) * static_cast<double> (i + 1);
        return r;
    }

    bool isConsistent() const
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] != static_cast<double> (sequence) * static_cast<double> (i + 1))
                return false;
        return true;
    }
};
} // namespace

TEST (ConcurrentObject, ReaderSeesInitialValueUntilAPublicationIsTaken)
{
    Ferrox::ConcurrentObject<int> object (7);
    EXPECT_EQ (object.getCurrent(), 7);
    EXPECT_FALSE (object.hasPending());
    EXPECT_FALSE (object.take());

    object.publish (8);
    // publish() alone leaves the reader's value in place; only take() switches it, and its result
    // says whether anything new was there.
    EXPECT_EQ (object.getCurrent(), 7);
    EXPECT_TRUE (object.take());
    EXPECT_EQ (object.getCurrent(), 8);
    EXPECT_FALSE (object.take());
}

TEST (ConcurrentObject, OnlyTheNewestPublicationSurvives)
{
    Ferrox::ConcurrentObject<int> object (0);
    for (int i = 1; i <= 5; ++i)
        object.publish (i);
    EXPECT_TRUE (object.take());
    EXPECT_EQ (object.getCurrent(), 5);
    EXPECT_FALSE (object.take());

    object.publish (6);
    object.publish (7);
    EXPECT_TRUE (object.take());
    EXPECT_EQ (object.getCurrent(), 7);
}

TEST (ConcurrentObject, PublishingAndTakingAllocateNothing)
{
    Ferrox::ConcurrentObject<Record> object;
    // Created after the object, so that only publish() and take() are measured and not the
    // construction.
    FerroxTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        object.publish (Record::make (i));
        object.take();
    }
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (ConcurrentObjectStress, ReaderNeverSeesATornOrOlderRecord)
{
    Ferrox::ConcurrentObject<Record> object (Record::make (0));
    constexpr std::int64_t last = 200000;
    std::atomic<bool> failed { false };

    std::thread reader (
        [&]
        {
            std::int64_t seen = 0;
            // The reader may skip records but has to reach the last one, which works because the
            // newest publication stays available until it is taken. Losing it would leave this
            // loop running and join() waiting for good.
            while (seen < last)
            {
                object.take();
                const auto& r = object.getCurrent();
                // An equal sequence is fine, since take() may have found nothing new; only a step
                // back counts as older.
                if (!r.isConsistent() || r.sequence < seen)
                {
                    failed = true;
                    return;
                }
                seen = r.sequence;
            }
        });

    for (std::int64_t s = 1; s <= last; ++s)
        object.publish (Record::make (s));

    reader.join();
    EXPECT_FALSE (failed);
}

TEST (AtomicSnapshot, OldValuesAreFreedOnlyAfterTheAudioThreadFinishesABlock)
{
    Ferrox::AudioBlockCounter counter;
    Ferrox::AtomicSnapshot<int> snapshot (counter, std::make_unique<int> (1));
    EXPECT_EQ (*snapshot.get(), 1);

    snapshot.publish (std::make_unique<int> (2));
    EXPECT_EQ (*snapshot.get(), 2);
    EXPECT_EQ (snapshot.getNumRetired(), 1u);

    // No block has finished since the value was replaced, so a reader could still hold the old
    // pointer and reclaim() has to keep it.
    snapshot.reclaim();
    EXPECT_EQ (snapshot.getNumRetired(), 1u);

    counter.blockFinished();
    snapshot.reclaim();
    EXPECT_EQ (snapshot.getNumRetired(), 0u);
}

TEST (AtomicSnapshotStress, ReaderNeverTouchesAFreedValue)
{
    Ferrox::AudioBlockCounter counter;
    Ferrox::AtomicSnapshot<Record> snapshot (counter, std::make_unique<Record> (Record::make (0)));
    std::atomic<bool> done { false };
    std::atomic<bool> failed { false };

    std::thread audio (
        [&]
        {
            while (!done.load())
            {
                if (const auto* r = snapshot.get(); r == nullptr || !r->isConsistent())
                    failed = true;
                // Signalled after the last use of r: a finished block means that pointers fetched
                // during it are no longer in use.
                counter.blockFinished();
            }
        });

    for (std::int64_t s = 1; s <= 20000; ++s)
        snapshot.publish (std::make_unique<Record> (Record::make (s)));

    done = true;
    audio.join();
    // Comes after join(), when no thread still holds a pointer from get().
    snapshot.reclaimAll();
    EXPECT_FALSE (failed);
}

namespace
{
struct CountingListener
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> removed { false };
};
} // namespace

TEST (ConcurrentListenerList, CallsInOrderOfAddingAndRefusesDuplicates)
{
    Ferrox::ConcurrentListenerList<CountingListener> list;
    CountingListener a, b, c;
    list.add (&a);
    list.add (&b);
    // Adding a again changes nothing: it keeps its first place and the size ends at 3, not 4.
    list.add (&a);
    list.add (&c);
    EXPECT_EQ (list.size(), 3);

    std::vector<CountingListener*> order;
    list.call ([&] (CountingListener* l) { order.push_back (l); });
    EXPECT_EQ (order, (std::vector<CountingListener*> { &a, &b, &c }));

    list.remove (&b);
    list.remove (&b);
    order.clear();
    list.call ([&] (CountingListener* l) { order.push_back (l); });
    EXPECT_EQ (order, (std::vector<CountingListener*> { &a, &c }));
}

TEST (ConcurrentListenerList, CallingAllocatesNothing)
{
    Ferrox::ConcurrentListenerList<CountingListener> list;
    CountingListener a, b;
    list.add (&a);
    list.add (&b);

    FerroxTest::ScopedAllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
        list.call ([] (CountingListener* l) { ++l->calls; });
    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumDeallocations(), 0);
    EXPECT_EQ (a.calls, 1000);
}

TEST (ConcurrentListenerList, AListenerMayRemoveItselfWhileBeingCalled)
{
    Ferrox::ConcurrentListenerList<CountingListener> list;
    CountingListener a, b;
    list.add (&a);
    list.add (&b);

    // a leaves the list in the middle of the pass, yet b must still get its one call.
    list.call (
        [&] (CountingListener* l)
        {
            ++l->calls;
            if (l == &a)
                list.remove (&a);
        });
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (list.size(), 1);
}

TEST (ConcurrentListenerListStress, ARemovedListenerIsNeverCalledAgain)
{
    Ferrox::ConcurrentListenerList<CountingListener> list;
    // Keeps the list from running empty and shows through its count how far the audio thread has
    // come; the editing loop goes on until that reaches 20000.
    CountingListener permanent;
    list.add (&permanent);
    std::atomic<bool> done { false };
    std::atomic<bool> failed { false };

    std::thread audio (
        [&]
        {
            while (!done.load())
                list.call (
                    [&] (CountingListener* l)
                    {
                        if (l->removed.load())
                            failed = true;
                        ++l->calls;
                    });
        });

    // Keep editing until the audio thread has been calling for a while.
    for (int i = 0; i < 5000 || permanent.calls.load() < 20000; ++i)
    {
        auto transient = std::make_unique<CountingListener>();
        list.add (transient.get());
        list.remove (transient.get());
        // Set only after remove() has returned, so a call already under way while it ran is not
        // taken for a fault.
        transient->removed = true; // any later call is a fault; deleting it lets ASan see one
    }

    done = true;
    audio.join();
    EXPECT_FALSE (failed);
    EXPECT_GT (permanent.calls.load(), 0);
}
