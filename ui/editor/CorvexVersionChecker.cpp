/*
 * Fetches a version number over HTTP on a background thread, keeps the first valid one and
 * compares it with the installed version. The first getInstance() call builds the checker, and
 * start() launches fetchLatestVersion(), which publishes the text behind an atomic flag. Readers
 * go through getLatestVersion(), so until that flag is set they see an empty string and
 * isUpToDate() answers true. The destructor has to cancel and join before the members go, because
 * the thread works on them.
 */
#include "ui/editor/CorvexVersionChecker.h"

#include "core/ThreadStart.h"
#include "framework/transport/AnswerJson.h"
#include "programs/PluginProperties.h"

#ifndef FERROX_VERSION_SERVICE_ADDRESS
#define FERROX_VERSION_SERVICE_ADDRESS ""
#endif
#ifndef FERROX_INSTALLER_DOWNLOAD_ADDRESS
#define FERROX_INSTALLER_DOWNLOAD_ADDRESS ""
#endif

namespace
{
const char* const serverError = "Server replied with error";
const char* const unexpectedAnswer = "Unexpected response from server";

juce::String hostOf (const juce::URL& url)
{
    return url.getDomain().toLowerCase();
}
} // namespace

CorvexVersionChecker::Settings CorvexVersionChecker::getProductSettings()
{
    const auto& properties = PluginProperties::getInstance();
    Settings s;
    s.serviceAddress = FERROX_VERSION_SERVICE_ADDRESS;
    s.downloadAddress = FERROX_INSTALLER_DOWNLOAD_ADDRESS;
    s.productId = properties.getServiceProductId().toJuceString();
    s.productName = properties.getName().toJuceString();
    s.installedVersion = properties.getReleaseVersion().toJuceString();
    return s;
}

CorvexVersionChecker& CorvexVersionChecker::getInstance()
{
    static CorvexVersionChecker checker (
        getProductSettings(), sendServiceRequest, [] (const juce::URL& url) { return url.launchInDefaultBrowser(); });
    checker.start();
    return checker;
}

CorvexVersionChecker::CorvexVersionChecker (Settings s, Transport t, LinkOpener o)
    : settings (std::move (s))
    , transport (std::move (t))
    , opener (std::move (o))
    , cancellation (std::make_shared<RequestCancellation>())
{
}

CorvexVersionChecker::~CorvexVersionChecker()
{
    // Cancelling comes first, otherwise join could wait for a request that is still running.
    cancellation->cancelAll();
    if (thread.joinable())
        thread.join();
}

void CorvexVersionChecker::start()
{
    // exchange returns the old value, so of several callers at once just the first sees false and
    // starts the thread; getInstance() can therefore call this each time.
    if (started.exchange (true))
        return;
    // Without the thread no newer version is known: the installed one counts
    // as up to date.
    Ferrox::startThread (
        thread, "the version check", "no newer version is looked for", [this] { fetchLatestVersion(); });
}

void CorvexVersionChecker::waitForCheck()
{
    if (thread.joinable())
        thread.join();
}

juce::String CorvexVersionChecker::fetchLatestVersion()
{
    if (settings.serviceAddress.isEmpty())
        return serverError;

    ServiceRequest request;
    request.url = juce::URL (settings.serviceAddress + "/license_service/api/version/" + settings.productId);
    request.command = "GET";
    request.headers = "Content-Type: application/json";
    request.timeoutMs = timeoutMs;
    request.cancellation = cancellation;

    ServiceAnswer answer = transport (request);
    // Redirects are followed here, and only to "https://" addresses.
    for (int redirects = 0; answer.received && answer.status >= 300 && answer.status < 400; ++redirects)
    {
        const juce::String location = answer.headers.getValue ("Location", {}).trim();
        // With maximumRedirects at 5, the first request may be followed by five more; if the sixth
        // answer is again a redirect, the check gives up. A missing Location is empty and fails
        // the prefix test too.
        if (redirects == maximumRedirects || !location.startsWithIgnoreCase ("https://"))
            return unexpectedAnswer;
        request.url = juce::URL (location);
        answer = transport (request);
    }

    // Tested before received, so a malformed answer is reported as unexpected even when it is not
    // marked as received.
    if (answer.malformed)
        return unexpectedAnswer;
    if (!answer.received)
        return serverError;
    if (answer.status != 200)
        return unexpectedAnswer;

    juce::var json;
    if (!AnswerJson::parse (answer.body, json))
        return unexpectedAnswer;
    // JUCE counts an array as an object too.
    if (json.getDynamicObject() == nullptr)
        return unexpectedAnswer;
    const juce::var version = json.getProperty ("version", juce::var());
    const juce::String text = version.isVoid() || version.isUndefined() ? juce::String() : version.toString();
    // A reply without a version is no error, yet nothing is published, so the installed version
    // still counts as up to date.
    if (text.isEmpty())
        return {};
    if (!isVersionText (text))
        return unexpectedAnswer;
    if (!fetched.load (std::memory_order_acquire))
    {
        // The text is written before the release store and not changed after it, so a reader whose
        // acquire load sees true can copy it without a lock.
        latestVersion = text;
        fetched.store (true, std::memory_order_release);
    }
    return {};
}

juce::String CorvexVersionChecker::getLatestVersion() const
{
    return fetched.load (std::memory_order_acquire) ? latestVersion : juce::String();
}

bool CorvexVersionChecker::isUpToDate() const
{
    const juce::String latest = getLatestVersion();
    return latest.isEmpty() || compareVersions (settings.installedVersion, latest) >= 0;
}

juce::String CorvexVersionChecker::getDownloadUrl() const
{
    return (settings.downloadAddress + settings.productName + " " + getLatestVersion() + " Installer.exe")
        .replace (" ", "+");
}

bool CorvexVersionChecker::openDownloadUrl() const
{
    const juce::String link = getDownloadUrl();
    const juce::URL url (link);
    const juce::URL base (settings.downloadAddress);
    // The link is joined from pieces of text, so its host is compared again: an address with no
    // slash after the host would run the product name into the host and be refused here.
    if (!link.startsWithIgnoreCase ("https://") || !settings.downloadAddress.startsWithIgnoreCase ("https://")
        || hostOf (url).isEmpty() || hostOf (url) != hostOf (base) || getLatestVersion().isEmpty())
        return false;
    return opener != nullptr && opener (url);
}

bool CorvexVersionChecker::isVersionText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && !text.startsWithChar ('.')
        && !text.endsWithChar ('.') && !text.contains ("..") && text.length() <= 32;
}

// For 1.10 against 1.9 the second parts have lengths 2 and 1, so the result is 1. For 2.0 against
// 2 both second parts are empty, one after trimming its zero and one because it is missing, so the
// two are equal.
int CorvexVersionChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray left, right;
    left.addTokens (a, ".", {});
    right.addTokens (b, ".", {});
    for (int i = 0; i < std::max (left.size(), right.size()); ++i)
    {
        // As numbers of any length: without leading zeros, the longer is larger.
        const juce::String x = (i < left.size() ? left[i] : juce::String()).trimCharactersAtStart ("0");
        const juce::String y = (i < right.size() ? right[i] : juce::String()).trimCharactersAtStart ("0");
        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;
        if (const int c = x.compare (y); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}
