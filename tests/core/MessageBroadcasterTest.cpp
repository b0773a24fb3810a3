/*
 * Checks in which order MessageBroadcaster calls its listeners, above all when a listener changes
 * the list or sends another message during a delivery. Recorders append to one shared log, so the
 * order across listeners can be read from a single vector. A callback set on a recorder runs in
 * the middle of the delivery and makes the change. The last test covers how Event holds and gives
 * up its counted payload.
 */
#include "core/MessageBroadcaster.h"

#include "core/Event.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Ferrox::MessageBroadcaster;

namespace
{
// One pointer for all tests: lastSource is compared by address and not by text.
const char* const testSource = "TestSender";

// Logs its name and the message type, so type 2 received by A gives "A2". The callback runs after
// the entry is made, which puts messages sent from inside it later in the log.
struct Recorder : Ferrox::MessageListener
{
    Recorder (std::string n, std::vector<std::string>& l) : name (std::move (n)), log (l) { }

    void handleMessage (MessageBroadcaster* sender, const MessageBroadcaster::Message& message) override
    {
        log.push_back (name + std::to_string (message.type));
        lastSender = sender;
        lastSource = message.source;
        lastPayload = message.payload;
        if (onMessage)
            onMessage();
    }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onMessage;
    MessageBroadcaster* lastSender = nullptr;
    const char* lastSource = nullptr;
    void* lastPayload = nullptr;
};

struct Fixture : ::testing::Test
{
    // Declared before the recorders, which keep a reference to it.
    std::vector<std::string> log;
    MessageBroadcaster broadcaster;
    Recorder a { "A", log }, b { "B", log }, c { "C", log }, d { "D", log };

    void addABC()
    {
        broadcaster.addListener (&a);
        broadcaster.addListener (&b);
        broadcaster.addListener (&c);
    }
};
} // namespace

using MessageBroadcasterTest = Fixture;

// a is added twice but called once. Removing d, which was not added, leaves the others in place.
TEST_F (MessageBroadcasterTest, DeliversOnceToEachListenerInRegistrationOrder)
{
    addABC();
    broadcaster.addListener (&a);
    double sampleRate = 48000.0;
    broadcaster.broadcastMessage (2, testSource, &sampleRate);
    EXPECT_EQ (log, (std::vector<std::string> { "A2", "B2", "C2" }));
    EXPECT_EQ (a.lastSender, &broadcaster);
    EXPECT_EQ (c.lastSource, testSource);
    EXPECT_EQ (c.lastPayload, &sampleRate);

    broadcaster.removeListener (&d);
    broadcaster.removeListener (&b);
    broadcaster.broadcastMessage (3, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "A2", "B2", "C2", "A3", "C3" }));
}

TEST_F (MessageBroadcasterTest, RemovalsDuringADeliverySkipNoOtherListener)
{
    addABC();
    // When a leaves, b moves into the place just handled and must still get its turn.
    a.onMessage = [&] { broadcaster.removeListener (&a); };
    broadcaster.broadcastMessage (0, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "A0", "B0", "C0" }));

    log.clear();
    broadcaster.broadcastMessage (1, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "B1", "C1" }));

    // With B, C, A, D registered, C removes the listener before it and one
    // after it: D is still called, A is not.
    log.clear();
    // a was removed above, so adding it again puts it behind c and not back in front.
    broadcaster.addListener (&a);
    broadcaster.addListener (&d);
    c.onMessage = [&]
    {
        broadcaster.removeListener (&b);
        broadcaster.removeListener (&a);
    };
    broadcaster.broadcastMessage (2, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "B2", "C2", "D2" }));
}

// d joins after the delivery has begun and is still reached, at the end of the list.
TEST_F (MessageBroadcasterTest, ListenersAddedDuringADeliveryGetTheSameMessage)
{
    addABC();
    b.onMessage = [&]
    {
        broadcaster.addListener (&d);
        b.onMessage = nullptr;
    };
    broadcaster.broadcastMessage (5, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "A5", "B5", "C5", "D5" }));
}

// A gets 1 and sends 9, which reaches all three before the outer call goes on. A then removes
// itself, and the outer delivery continues with B and C, missing neither.
TEST_F (MessageBroadcasterTest, NestedDeliveriesKeepTheirPlace)
{
    addABC();
    a.onMessage = [&]
    {
        a.onMessage = nullptr;
        broadcaster.broadcastMessage (9, testSource, nullptr);
        broadcaster.removeListener (&a);
    };
    broadcaster.broadcastMessage (1, testSource, nullptr);
    EXPECT_EQ (log, (std::vector<std::string> { "A1", "A9", "B9", "C9", "B1", "C1" }));
}

TEST_F (MessageBroadcasterTest, WithoutListenersNothingHappens)
{
    // The payload points to no object, so it must not be dereferenced on the way.
    broadcaster.broadcastMessage (0, testSource, reinterpret_cast<void*> (0x1));
    broadcaster.removeListener (&a);
    EXPECT_TRUE (log.empty());
}

namespace
{
// Counts its deletions in a variable of the test, which can still be read once the object is gone.
struct CountedPayload : Ferrox::Event::Payload
{
    explicit CountedPayload (int& d) : deletions (d) { }
    ~CountedPayload() override { ++deletions; }
    int& deletions;
};
} // namespace

TEST (Event, ReleasesItsPayload)
{
    int deletions = 0;
    auto* payload = new CountedPayload (deletions);
    // The test holds a reference of its own. With the one held by the event the count is 2, and
    // when the event goes the payload survives until release drops the last reference and deletes
    // it.
    payload->incReferenceCount();
    {
        Ferrox::Event event ("Changed", payload);
        EXPECT_STREQ (event.getName(), "Changed");
        EXPECT_EQ (event.getPayload(), payload);
        EXPECT_EQ (payload->getReferenceCount(), 2);
    }
    EXPECT_EQ (deletions, 0);
    payload->release();
    EXPECT_EQ (deletions, 1);

    Ferrox::Event empty ("Nothing", nullptr);
    EXPECT_EQ (empty.getPayload(), nullptr);
}
