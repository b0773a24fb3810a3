#pragma once

#include "framework/transport/ServiceTransport.h"

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <thread>

/** Asks the version service once per process for the latest version of the
    product, on a thread of its own started with the first getInstance(),
    and tells whether the running version is older. A failed check counts as
    up to date, so nothing is shown and nothing waits for it. The answer is
    published once; any thread may read it. */
class CorvexVersionChecker
{
public:
    struct Settings
    {
        /** The version service, "https://..." ("http://" to 127.0.0.1 or
            [::1] only); empty: no request. */
        juce::String serviceAddress;
        /** Where the installers lie, ending in "/"; only "https://" links on
            its host are opened. */
        juce::String downloadAddress;
        juce::String productId;
        juce::String productName;
        juce::String installedVersion;
    };

    /** Sends one request; by default the product's transport. */
    using Transport = std::function<ServiceAnswer (const ServiceRequest&)>;
    /** Opens a link in the browser; false when it could not. */
    using LinkOpener = std::function<bool (const juce::URL&)>;

    static constexpr int timeoutMs = 5000;
    static constexpr int maximumRedirects = 5;

    /** The built-in addresses (FERROX_VERSION_SERVICE_ADDRESS,
        FERROX_INSTALLER_DOWNLOAD_ADDRESS) and the product's identity. */
    static Settings getProductSettings();

    /** The process's checker; the first call starts the check. */
    static CorvexVersionChecker& getInstance();

    /** A checker of its own (tests); start() runs the check. */
    CorvexVersionChecker (Settings settings, Transport transport, LinkOpener opener);
    /** Stops a request under way and joins the thread. */
    ~CorvexVersionChecker();

    CorvexVersionChecker (const CorvexVersionChecker&) = delete;
    CorvexVersionChecker& operator= (const CorvexVersionChecker&) = delete;

    /** Starts the check on the checker's thread (once). */
    void start();
    /** Runs the request on the calling thread: "" on success, else the
        error text. The answer is kept only from the first success. */
    juce::String fetchLatestVersion();
    /** Waits for the checker's thread (tests). */
    void waitForCheck();

    /** Without a known latest version, or when the installed one is not
        older (numeric comparison, part by part). */
    bool isUpToDate() const;
    /** Empty until a version came. */
    juce::String getLatestVersion() const;
    const juce::String& getInstalledVersion() const noexcept { return settings.installedVersion; }
    /** The installer link: download address + name + " " + latest +
        " Installer.exe", every space a "+". */
    juce::String getDownloadUrl() const;
    /** Opens the download link when it is an "https://" link on the
        download host; false otherwise. */
    bool openDownloadUrl() const;

    /** Negative, zero or positive as a is older, the same or newer than b:
        dotted parts compared as numbers, missing parts as 0. */
    static int compareVersions (const juce::String& a, const juce::String& b);
    /** Digits and dots only, starting and ending with a digit. */
    static bool isVersionText (const juce::String& text);

private:
    Settings settings;
    Transport transport;
    LinkOpener opener;
    std::shared_ptr<RequestCancellation> cancellation;
    juce::String latestVersion;
    std::atomic<bool> fetched { false };
    std::atomic<bool> started { false };
    std::thread thread;
};
