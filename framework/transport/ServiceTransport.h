#pragma once

#include <atomic>
#include <cstddef>
#include <juce_core/juce_core.h>
#include <memory>

/** True when requests may go to the address: "https://" with a host, or
    "http://" to 127.0.0.1 or [::1] only; never with user information in the
    authority. TLS peer and host checks are libcurl's defaults and stay on. */
bool isPermittedServiceAddress (const juce::String& address);

/** True when an address that an answer names (a picture, a download link)
    may be fetched: "https://" on the host of the service address that gave
    it or on one of the further hosts (letter case ignored), or "http://" on
    the very host and port of the service address when that address is
    itself plain http to loopback (the test server). */
bool isPermittedServerChosenAddress (
    const juce::String& address, const juce::String& serviceAddress, const juce::StringArray& furtherHosts = {});

/** True when the text may stand in a header line: valid UTF-8 without a
    control character (below 0x20, or 0x7F), so that it can never start a
    line of its own. Read on the text's bytes, so a string made from
    malformed UTF-8 is refused, never read past its end. */
bool isPermittedHeaderValue (const juce::String& text);

/** Lets an owner stop its requests: cancelAll() ends every request that
    runs with it and makes later ones fail at once. */
class RequestCancellation
{
public:
    /** While a scope lives, the requests its thread makes also end when its
        cancellation fires (for work that reaches requests of other owners). */
    class Scope
    {
    public:
        explicit Scope (std::shared_ptr<RequestCancellation> cancellation);
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        std::shared_ptr<RequestCancellation> held;
        RequestCancellation* previous;
    };

    void cancelAll();
    bool isCancelled() const noexcept { return cancelled.load (std::memory_order_acquire); }

private:
    std::atomic<bool> cancelled { false };
};

/** What every request obeys: the deadline of the whole exchange (connection,
    upload and answer) and the cap on an answer body. Tests may shorten the
    deadline for the process; the client settings keep their own time-out. */
struct ServiceRequestLimits
{
    static constexpr std::size_t defaultMaxAnswerBytes = 8 * 1024 * 1024;

    /** A deadline that replaces every request's own time-out; 0 for none. */
    static void setTimeoutOverrideMs (int timeoutMs);
    static int getTimeoutOverrideMs();
    static void setMaxAnswerBytes (std::size_t bytes);
    static std::size_t getMaxAnswerBytes();
};

/** One HTTP exchange as JUCE's URL facility sends it. */
struct ServiceRequest
{
    juce::URL url;
    /** Parameters (form fields and file parts) travel in the body. */
    bool parametersInBody = false;
    /** "PUT", "GET"...; empty for the framework's choice. */
    juce::String command;
    /** Header lines joined by line feeds. */
    juce::String headers;
    /** Deadline of the whole exchange. */
    int timeoutMs = 10000;
    std::shared_ptr<RequestCancellation> cancellation;
    /** A cap on the answer's body below the process's; 0 for that one. */
    std::size_t maxAnswerBytes = 0;
};

struct ServiceAnswer
{
    /** An answer came whole within the deadline. */
    bool received = false;
    /** The answer's body was larger than the cap (received stays false). */
    bool tooLarge = false;
    /** A header of the answer was not valid UTF-8 (received stays false). */
    bool malformed = false;
    /** 0 when no status came. */
    int status = 0;
    /** Looked up without regard to letter case. */
    juce::StringPairArray headers;
    juce::MemoryBlock body;
};

/** Sends the request with libcurl: address, headers and body as JUCE's URL
    facility makes them (its form writer, its default content type), every
    response header kept (JUCE 7's own curl stream loses the first one).
    Redirects are not followed, an address that isPermittedServiceAddress
    refuses is not contacted, nor is any request whose headers are not
    valid UTF-8 or whose header lines hold a control character, loopback
    traffic bypasses proxies, and a
    request made on the message thread or on a real-time (audio) thread is
    refused. Never logs anything. Blocks the calling thread. */
ServiceAnswer sendServiceRequest (const ServiceRequest& request);
