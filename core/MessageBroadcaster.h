#pragma once

#include "core/Array.h"

#include <cstdint>

namespace Ferrox
{

class MessageListener;

/** Delivers messages synchronously, on the sender's thread, to its
    listeners in the order they first registered. Listeners are not owned and
    are not told when the broadcaster goes. */
class MessageBroadcaster
{
public:
    /** Built by the sender for one delivery; listeners never keep it. */
    struct Message
    {
        /** Chosen by the sending class. */
        std::int32_t type;
        /** The sending class's name constant; listeners compare the pointer. */
        const char* source;
        /** Owned by the sender, valid during the delivery; may be null. */
        void* payload;
    };

    MessageBroadcaster();
    virtual ~MessageBroadcaster();

    MessageBroadcaster (const MessageBroadcaster&) = delete;
    MessageBroadcaster& operator= (const MessageBroadcaster&) = delete;

    /** A listener already registered is not added again. */
    virtual void addListener (MessageListener* listener);

    /** An unregistered listener is ignored. */
    virtual void removeListener (MessageListener* listener);

    /** Calls every listener once with the message. A listener added during
        the delivery receives it too; one removed during it is not called
        afterwards, and the others are all still called. */
    void broadcastMessage (std::int32_t type, const char* source, void* payload);

private:
    struct Delivery
    {
        int index;
        Delivery* outer;
    };

    PointersSet<MessageListener> listeners { 16 };
    // The deliveries in progress, innermost first.
    Delivery* deliveries = nullptr;
};

/** Receives the messages of the broadcasters it is registered with. */
class MessageListener
{
public:
    virtual ~MessageListener() = default;

    /** sender is the broadcaster part of the sending object. */
    virtual void handleMessage (MessageBroadcaster* sender, const MessageBroadcaster::Message& message) = 0;
};

} // namespace Ferrox
