/*
 * Carries out one HTTP request at a time on the calling thread, which blocks until libcurl
 * finishes, times out or is cancelled. The address, thread, cancellation and headers are checked
 * first, and a request that fails a check returns a default answer with nothing sent. The running
 * exchange is listed in a registry shared by all threads, through which another thread can flag it
 * and wake its poll. Static callbacks collect headers and body into a per-request Transfer, from
 * which the answer is built after the libcurl handles are released. The address rules are also
 * offered separately, for addresses a server hands out.
 */
#include "framework/transport/ServiceTransport.h"

#include "core/Utf8.h"
#include "framework/transport/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <juce_events/juce_events.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Zero means no override, so each request's own timeout applies.
std::atomic<int> timeoutOverrideMs { 0 };
std::atomic<std::size_t> maxAnswerBytes { ServiceRequestLimits::defaultMaxAnswerBytes };

// JUCE's form writer (multipart with its boundary, or URL-encoded fields, and
// the default content type) is a private member; this names it legally.
using FormWriter = void (*) (const juce::URL&, juce::String&, juce::MemoryBlock&, bool);
FormWriter getFormWriter();
// Access rules do not apply to the arguments of an explicit instantiation, so the private member
// can be named there. Instantiating the template also defines the friend getFormWriter declared
// above, which returns that pointer.
template <FormWriter writer> struct FormWriterAccess
{
    friend FormWriter getFormWriter() { return writer; }
};
template struct FormWriterAccess<&juce::WebInputStream::createHeadersAndPostData>;

// Lives on the sending thread's stack while the registry holds a pointer to it, so it must be
// removed from there before it or its multi handle goes away. The two owners are the request's own
// cancellation and that of the thread's current Scope; either may be null.
struct ActiveExchange
{
    CURLM* multi = nullptr;
    const RequestCancellation* owner = nullptr;
    const RequestCancellation* scopeOwner = nullptr;
    std::atomic<bool> cancelled { false };

    bool belongsTo (const RequestCancellation& c) const noexcept { return owner == &c || scopeOwner == &c; }
};

/** The running exchanges, so that an owner can end its own. */
class ExchangeRegistry
{
public:
    static ExchangeRegistry& get()
    {
        static ExchangeRegistry registry;
        return registry;
    }

    // The cancelled state is read under the lock, after listing. cancelAll sets its flag before it
    // takes the same lock, so a cancellation racing with this call is either seen here or finds
    // the exchange in the list.
    void add (ActiveExchange& exchange)
    {
        const std::lock_guard<std::mutex> guard (lock);
        active.push_back (&exchange);
        if ((exchange.owner != nullptr && exchange.owner->isCancelled())
            || (exchange.scopeOwner != nullptr && exchange.scopeOwner->isCancelled()))
            exchange.cancelled = true;
    }

    void remove (ActiveExchange& exchange)
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::erase (active, &exchange);
    }

    // The wake-up happens under the lock because the sender must take that lock to remove its
    // exchange before it cleans up the multi handle. The library pointer is not null here: an
    // exchange is listed only after the sender has obtained it.
    void cancelOwner (const RequestCancellation& owner)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto* e : active)
            if (e->belongsTo (owner))
            {
                e->cancelled = true;
                Ferrox::CurlLibrary::get()->multi_wakeup (e->multi);
            }
    }

private:
    std::mutex lock;
    std::vector<ActiveExchange*> active;
};

// What the callbacks gather for one request. libcurl calls them from within multi_perform on the
// sending thread, so apart from the atomic cancelled flag nothing here needs a lock.
struct Transfer
{
    std::size_t cap = 0;
    bool tooLarge = false;
    bool malformed = false;
    std::string body; // grows geometrically: answers arrive in many small pieces
    juce::StringPairArray headers;
    const ActiveExchange* exchange = nullptr;
    CURL* curl = nullptr;

    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto n = size * count;
        // The declared length is asked for while no body has been stored, since the headers have
        // been read by then.
        if (t.body.empty() && t.declaresMoreThanTheCap())
            t.tooLarge = true;
        // With a cap of 100 and 90 bytes stored, a piece of 10 is taken and one of 20 is refused
        // whole.
        if (t.tooLarge || t.body.size() + n > t.cap)
        {
            t.tooLarge = true;
            // Taking fewer bytes than offered makes libcurl end the transfer with a write error;
            // tooLarge tells that apart from other failures.
            return 0;
        }
        t.body.append (data, n);
        return n;
    }

    // An answer whose declared length is over the cap is refused before its
    // body is read.
    bool declaresMoreThanTheCap() const
    {
        // libcurl reports -1 for an unknown length, which never exceeds the cap; such a body is
        // measured as it arrives.
        curl_off_t length = -1;
        return curl != nullptr
            && Ferrox::CurlLibrary::get()->easy_getinfo (curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
            && length > (curl_off_t) cap;
    }

    static size_t header (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto n = size * count;
        // JUCE sizes a string by decoding it: only valid text becomes one.
        juce::String line;
        if (!Ferrox::Utf8::toJuceString (data, n, line))
        {
            t.malformed = true;
            // Claiming the whole line lets the transfer run on; the flag is acted on once it has
            // ended.
            return n;
        }
        line = line.trimCharactersAtEnd ("\r\n");
        // A status line starts a new set of headers, so those of an interim response such as 100
        // do not mix with the final ones.
        if (line.startsWithIgnoreCase ("HTTP/"))
            t.headers.clear();
        else if (line.contains (": "))
        {
            const auto key = line.upToFirstOccurrenceOf (": ", false, false);
            const auto value = line.fromFirstOccurrenceOf (": ", false, false);
            // Repeated headers are joined in order of arrival: values a and b under one name
            // become "a,b".
            const auto previous = t.headers[key];
            t.headers.set (key, previous.isNotEmpty() ? previous + "," + value : value);
        }
        return n;
    }

    // A non-zero return makes libcurl abort the transfer.
    static int progress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*> (user)->exchange->cancelled.load() ? 1 : 0;
    }
};

// The innermost Scope's cancellation on this thread, null outside any. The pointer does not own;
// the Scope's shared pointer keeps the object alive.
thread_local RequestCancellation* scopeCancellation = nullptr;

// A failed query of the scheduling policy counts as not real-time.
bool onRealTimeThread()
{
    int policy = 0;
    sched_param parameters {};
    return pthread_getschedparam (pthread_self(), &policy, &parameters) == 0
        && (policy == SCHED_FIFO || policy == SCHED_RR);
}

// Asks without creating a message manager; where none exists, no thread counts as the message
// thread.
bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

bool isPortText (const std::string& text)
{
    return !text.empty() && text.size() <= 5
        && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

/** The parts of an address that decide where it goes. */
struct Authority
{
    std::string scheme; // lower case
    std::string host;   // lower case, brackets kept around an IPv6 address
    std::string port;   // empty for the scheme's own
};

/** Scheme, host and port; nothing for an address with white space, control
    characters, user information or a port that is not a number. */
std::optional<Authority> parseAuthority (const juce::String& address)
{
    const std::string text = address.toStdString();
    // The cast keeps bytes from 0x80 up from being negative, which would make them look like
    // control characters where char is signed.
    if (std::any_of (text.begin(), text.end(), [] (char c) { return (unsigned char) c <= ' ' || c == 127; }))
        return std::nullopt;

    const auto schemeEnd = text.find ("://");
    if (schemeEnd == std::string::npos)
        return std::nullopt;
    Authority parsed;
    parsed.scheme = juce::String (text.substr (0, schemeEnd)).toLowerCase().toStdString();
    const auto rest = text.substr (schemeEnd + 3);
    // Cutting at the first slash, question mark or hash comes before the search for '@', so one in
    // a path or query is not taken for user information.
    const auto authority = rest.substr (0, rest.find_first_of ("/?#"));
    if (authority.empty() || authority.find ('@') != std::string::npos)
        return std::nullopt;

    bool hasPort = false;
    // An IPv6 address contains colons itself, so the port is looked for after the bracket:
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (authority.front() == '[')
    {
        const auto close = authority.find (']');
        if (close == std::string::npos)
            return std::nullopt;
        parsed.host = authority.substr (0, close + 1);
        const auto after = authority.substr (close + 1);
        if (!after.empty())
        {
            if (after.front() != ':')
                return std::nullopt;
            hasPort = true;
            parsed.port = after.substr (1);
        }
    }
    else
    {
        // An IPv6 address without brackets fails below: "fe80::1" splits into host "fe80" and port
        // ":1", which is not all digits.
        const auto colon = authority.find (':');
        parsed.host = authority.substr (0, colon);
        if (colon != std::string::npos)
        {
            hasPort = true;
            parsed.port = authority.substr (colon + 1);
        }
    }
    if (parsed.host.empty() || (hasPort && !isPortText (parsed.port)))
        return std::nullopt;
    parsed.host = juce::String (parsed.host).toLowerCase().toStdString();
    return parsed;
}

// Compares the literal addresses, so the name localhost does not qualify.
bool isLoopbackHttp (const Authority& a)
{
    return a.scheme == "http" && (a.host == "127.0.0.1" || a.host == "[::1]");
}

/** The text's bytes up to its terminator, read without decoding: a string
    made from malformed UTF-8 is walked safely. */
std::string_view bytesOf (const juce::String& text) noexcept
{
    const char* bytes = text.getCharPointer().getAddress();
    return { bytes, std::strlen (bytes) };
}

/** In UTF-8 a control character is a byte of its own, and no byte of a
    longer sequence is below 0x80, so the bytes tell it without decoding. */
bool hasControlCharacter (std::string_view bytes) noexcept
{
    return std::any_of (bytes.begin(), bytes.end(),
        [] (char c)
        {
            const auto byte = (unsigned char) c;
            return byte < 0x20 || byte == 0x7f;
        });
}
} // namespace

// Permits https to any host that parses, and plain http to this machine alone.
bool isPermittedServiceAddress (const juce::String& address)
{
    const auto parsed = parseAuthority (address);
    return parsed.has_value() && (parsed->scheme == "https" || isLoopbackHttp (*parsed));
}

// An https address must name the service's own host or one of furtherHosts, compared without
// regard to case. Plain http passes when both addresses are loopback with the same host and port;
// ports are compared as text, so an omitted port and ":80" differ.
bool isPermittedServerChosenAddress (
    const juce::String& address, const juce::String& serviceAddress, const juce::StringArray& furtherHosts)
{
    const auto chosen = parseAuthority (address);
    const auto service = parseAuthority (serviceAddress);
    if (!chosen.has_value() || !service.has_value() || !isPermittedServiceAddress (serviceAddress))
        return false;
    if (chosen->scheme == "https")
        return chosen->host == service->host
            || std::any_of (furtherHosts.begin(), furtherHosts.end(),
                [&] (const juce::String& host)
                { return host.isNotEmpty() && host.toLowerCase().toStdString() == chosen->host; });
    return isLoopbackHttp (*service) && chosen->scheme == "http" && chosen->host == service->host
        && chosen->port == service->port;
}

// Refusing control characters keeps a carriage return or line feed in a value from starting
// another header line. UTF-8 validity is tested too, as the header text is later handled by JUCE
// functions that assume it.
bool isPermittedHeaderValue (const juce::String& text)
{
    const auto bytes = bytesOf (text);
    return Ferrox::Utf8::isValid (bytes) && !hasControlCharacter (bytes);
}

// Saves the outer Scope's cancellation before replacing it, so Scopes nest and must end in reverse
// order on the thread that made them. A null cancellation hides the outer one until this Scope
// ends.
RequestCancellation::Scope::Scope (std::shared_ptr<RequestCancellation> cancellation)
    : held (std::move (cancellation)), previous (scopeCancellation)
{
    scopeCancellation = held.get();
}

RequestCancellation::Scope::~Scope()
{
    scopeCancellation = previous;
}

// The flag must be set before the registry is walked: a request not listed yet then finds it when
// it is added. Those already listed are flagged and woken.
void RequestCancellation::cancelAll()
{
    cancelled.store (true, std::memory_order_release);
    ExchangeRegistry::get().cancelOwner (*this);
}

void ServiceRequestLimits::setTimeoutOverrideMs (int timeoutMs)
{
    timeoutOverrideMs.store (std::max (0, timeoutMs));
}

int ServiceRequestLimits::getTimeoutOverrideMs()
{
    return timeoutOverrideMs.load();
}

void ServiceRequestLimits::setMaxAnswerBytes (std::size_t bytes)
{
    maxAnswerBytes.store (bytes);
}

std::size_t ServiceRequestLimits::getMaxAnswerBytes()
{
    return maxAnswerBytes.load();
}

// Each early return hands back the answer as constructed, with received not set. Checks that can
// refuse the request come before any libcurl handle or list is made, so those returns have nothing
// to release.
ServiceAnswer sendServiceRequest (const ServiceRequest& request)
{
    ServiceAnswer answer;
    if (!isPermittedServiceAddress (request.url.toString (true)))
        return answer;
    // The network is never waited on by the message thread or an audio thread.
    if (onMessageThread() || onRealTimeThread())
    {
        jassertfalse;
        return answer;
    }
    // Spares the set-up for a request already cancelled; a cancellation after this point is caught
    // when the exchange is registered.
    if ((request.cancellation != nullptr && request.cancellation->isCancelled())
        || (scopeCancellation != nullptr && scopeCancellation->isCancelled()))
        return answer;

    // Without libcurl nothing is sent.
    const auto* lib = Ferrox::CurlLibrary::get();
    if (lib == nullptr)
        return answer;

    // A positive override wins over the request's own timeout; with neither set, 10000 ms applies.
    auto timeout = ServiceRequestLimits::getTimeoutOverrideMs();
    if (timeout <= 0)
        timeout = request.timeoutMs > 0 ? request.timeoutMs : 10000;

    // Address, headers and body as JUCE's URL facility makes them.
    const auto& url = request.url;
    const bool hasBody = request.parametersInBody || url.getPostDataAsMemoryBlock().getSize() > 0;
    // Parameters that go in the body are left out of the address.
    const auto address = url.toString (!request.parametersInBody).toStdString();
    // JUCE's text functions below assume well-formed UTF-8.
    if (!Ferrox::Utf8::isValid (bytesOf (request.headers)))
        return answer;
    auto headers = request.headers;
    // The form writer may append a header of its own, which must start on a new line.
    if (headers.isNotEmpty() && !headers.endsWithChar ('\n'))
        headers << "\r\n";
    juce::MemoryBlock body;
    if (hasBody)
        getFormWriter() (url, headers, body, request.parametersInBody);

    // Line feeds and carriage returns end lines; a line that still holds a
    // control character is not sent (the texts that go into headers are
    // checked where they come in).
    const auto lines = juce::StringArray::fromLines (headers);
    if (std::any_of (
            lines.begin(), lines.end(), [] (const juce::String& line) { return hasControlCharacter (bytesOf (line)); }))
        return answer;
    curl_slist* headerList = nullptr;
    for (const auto& line : lines)
        if (line.isNotEmpty())
            headerList = lib->slist_append (headerList, line.toRawUTF8());
    // A header name without a value removes libcurl's own Expect header, so a larger body is sent
    // without first waiting for a 100 response.
    headerList = lib->slist_append (headerList, "Expect:");

    Transfer transfer;
    // A request can lower the global cap but not raise it: with 1000 globally, 200 gives 200 and
    // 5000 gives 1000.
    transfer.cap = ServiceRequestLimits::getMaxAnswerBytes();
    if (request.maxAnswerBytes > 0)
        transfer.cap = std::min (transfer.cap, request.maxAnswerBytes);
    ActiveExchange exchange;
    exchange.owner = request.cancellation.get();
    exchange.scopeOwner = scopeCancellation;
    transfer.exchange = &exchange;

    CURL* curl = lib->easy_init();
    transfer.curl = curl;
    exchange.multi = lib->multi_init();
    const auto userAgent = std::string ("curl/") + lib->version_info (CURLVERSION_NOW)->version;
    lib->easy_setopt (curl, CURLOPT_URL, address.c_str());
    // Keeps libcurl from using signals for timeouts, which would disturb other threads of the
    // process.
    lib->easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as the answer, since its target has not been through the address check
    // above.
    lib->easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib->easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Loopback traffic never goes through a proxy of the environment.
    lib->easy_setopt (curl, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
    lib->easy_setopt (curl, CURLOPT_USERAGENT, userAgent.c_str());
    lib->easy_setopt (curl, CURLOPT_HTTPHEADER, headerList);
    lib->easy_setopt (curl, CURLOPT_TIMEOUT_MS, (long) timeout);
    lib->easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) timeout);
    lib->easy_setopt (curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    lib->easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    lib->easy_setopt (curl, CURLOPT_HEADERFUNCTION, &Transfer::header);
    lib->easy_setopt (curl, CURLOPT_HEADERDATA, &transfer);
    lib->easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    lib->easy_setopt (curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only when this is off.
    lib->easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    if (hasBody)
    {
        lib->easy_setopt (curl, CURLOPT_POST, 1L);
        // libcurl keeps the pointer without copying the bytes, so body must outlive the transfer.
        lib->easy_setopt (curl, CURLOPT_POSTFIELDS, body.getData());
        lib->easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
    }
    // Only a method other than the one libcurl would pick itself needs naming, such as PUT with a
    // body or DELETE without one.
    if (request.command.isNotEmpty() && request.command != (hasBody ? "POST" : "GET"))
        lib->easy_setopt (curl, CURLOPT_CUSTOMREQUEST, request.command.toRawUTF8());
    lib->multi_add_handle (exchange.multi, curl);

    auto& registry = ExchangeRegistry::get();
    // Listed only once the multi handle exists, because a cancelling thread wakes that handle.
    registry.add (exchange);
    // Stands until libcurl reports completion, so leaving the loop early is not mistaken for
    // success.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running > 0 && !exchange.cancelled.load();)
    {
        if (lib->multi_perform (exchange.multi, &running) != CURLM_OK)
            break;
        // Returns on network activity, a due libcurl timeout, a wake-up or after one second. A
        // wake-up sent just before the call still ends it, so a cancellation between the loop's
        // test and the poll is not missed.
        if (running > 0)
            lib->multi_poll (exchange.multi, nullptr, 0, 1000, nullptr);
        int queued = 0;
        // Also runs in the round where running drops to 0, which is when the outcome is queued.
        while (auto* message = lib->multi_info_read (exchange.multi, &queued))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
    }
    // From here no other thread can reach the exchange, so its multi handle can be released.
    registry.remove (exchange);

    long status = 0;
    // Must be read before the easy handle is cleaned up; it stays 0 if no response arrived.
    lib->easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    // The easy handle leaves the multi handle before either is cleaned up, and the header list is
    // freed last because the easy handle refers to it.
    lib->multi_remove_handle (exchange.multi, curl);
    lib->easy_cleanup (curl);
    lib->multi_cleanup (exchange.multi);
    lib->slist_free_all (headerList);

    // Cancellation outranks every other outcome: even a complete answer is dropped.
    if (exchange.cancelled.load())
        return answer;
    // Tested before result, because a transfer with a bad header line can still end with CURLE_OK.
    // The status is passed on, but neither headers nor body.
    if (transfer.malformed)
    {
        answer.malformed = true;
        answer.status = (int) status;
        return answer;
    }
    if (transfer.tooLarge)
    {
        answer.tooLarge = true;
        answer.status = (int) status;
        return answer;
    }
    // Timeouts and connection failures end here, with no status set.
    if (result != CURLE_OK)
        return answer;
    // Means that a whole response arrived, whatever its status: a 404 or 500 gets here too.
    answer.received = true;
    answer.status = (int) status;
    answer.headers = transfer.headers;
    answer.body = juce::MemoryBlock (transfer.body.data(), transfer.body.size());
    return answer;
}
