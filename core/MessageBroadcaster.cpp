#include "core/MessageBroadcaster.h"

namespace Ferrox
{

MessageBroadcaster::MessageBroadcaster() = default;

MessageBroadcaster::~MessageBroadcaster() = default;

void MessageBroadcaster::addListener (MessageListener* listener)
{
    listeners.add (listener);
}

void MessageBroadcaster::removeListener (MessageListener* listener)
{
    const int index = listeners.indexOf (listener);
    if (index < 0)
        return;

    listeners.remove (index);

    // The listeners behind the removed one move down one place: every
    // delivery that has reached or passed it steps back with them.
    for (Delivery* d = deliveries; d != nullptr; d = d->outer)
        if (d->index >= index)
            --d->index;
}

void MessageBroadcaster::broadcastMessage (std::int32_t type, const char* source, void* payload)
{
    const Message message { type, source, payload };
    Delivery delivery { 0, deliveries };
    deliveries = &delivery;

    for (; delivery.index < listeners.size(); ++delivery.index)
        listeners[delivery.index]->handleMessage (this, message);

    deliveries = delivery.outer;
}

} // namespace Ferrox
