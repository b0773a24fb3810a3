// The online layer in a program that destroys it only after main returned:
//   ferrox_online_exit_program <folder>
// With an exit handler of its own registered first, it makes the shared
// account session and the usage-report handler on the files in the folder
// (no account, so nothing is sent), files three seconds of usage records of
// one instance, waits until the handler has taken them and returns from
// main. Its exit handler destroys them after the libraries' own exit
// handlers (the TLS library's, registered once the database was opened)
// have run; the process must still end with status 0.
#include "online/services/reports/ReportHandler.h"
#include "online/services/storage/DbStorage.h"
#include "tests/online/services/AccountTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
struct Online
{
    explicit Online (const juce::File& folder)
        : account (folder.getChildFile (".account"), std::make_unique<HttpAccountServiceClient> (""))
        , plugin ("", folder, account)
    {
    }

    AccountManager account;
    FerroxTest::TestPlugin plugin;
    std::shared_ptr<AutoLoginManager> manager = AutoLoginManager::getInstance (plugin);
    std::shared_ptr<ReportHandler> handler = ReportHandler::getInstance (manager);
    std::unique_ptr<IPluginProcReportHandler::Producer> producer = handler->makeProducer();
};

Online* online = nullptr;

void destroyOnline()
{
    delete online;
    online = nullptr;
    juce::shutdownJuce_GUI();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::atexit (destroyOnline);
    // Shut down by the exit handler too.
    juce::initialiseJuce_GUI();

    online = new Online (juce::File (juce::String::fromUTF8 (argv[1])));
    const auto id = online->handler->nextPluginInstanceId();
    for (int second = 0; second < 3; ++second)
    {
        PluginProcReport report;
        report.userEmail.assign ("exit@example.com");
        report.packName.assign ("Lead");
        report.sampleRate = 48000;
        report.numSamples = 48000;
        report.pluginInstanceId = id;
        report.timestamp = 1000 + second;
        online->handler->pushReport (*online->producer, report);
    }
    for (int waited = 0; online->handler->getNumWaitingRecords() > 0 || !online->handler->getDatabase().isOpen();
         ++waited)
    {
        if (waited == 6000)
            return 1;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    std::printf ("filed\n");
    return 0;
}
