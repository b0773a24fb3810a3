#include "core/Event.h"

namespace Ferrox
{

Event::Event (const char* eventName, Payload* eventPayload) : payload (eventPayload), name (eventName)
{
    if (payload != nullptr)
        payload->incReferenceCount();
}

Event::~Event()
{
    if (payload != nullptr)
        payload->release();
}

} // namespace Ferrox
