#pragma once

#include "core/ReferenceCountedObject.h"

namespace Ferrox
{

/** A heap-held event with a shared payload, consumed (and deleted) by the
    application's event handling. */
class Event
{
public:
    /** Base of event payloads. */
    class Payload : public ReferenceCountedObject<Payload>
    {
    };

    /** Takes one reference to the payload (which may be null). */
    Event (const char* name, Payload* payload);

    /** Releases the payload. */
    virtual ~Event();

    Event (const Event&) = delete;
    Event& operator= (const Event&) = delete;

    const char* getName() const { return name; }
    Payload* getPayload() const { return payload; }

private:
    Payload* payload;
    const char* name;
};

} // namespace Ferrox
