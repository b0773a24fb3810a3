/*
 * Reads bank files from a folder, either on the calling thread or on a loader thread whose result
 * is merged into the bank list later. Both routes share one scan that appends to a vector given by
 * the caller, so the loader thread fills its own vector and leaves the bank list alone. Taking
 * over waits for that thread, moves its vector out, adds and upgrades the banks, then stores the
 * current and pending programs again. Starting another asynchronous load first stops the earlier
 * one and drops its banks.
 */
#include "framework/juce_ext/AudioApplicationBankLoader.h"

#include "core/ThreadStart.h"

namespace Ferrox::juce_ext
{

void AudioApplication::loadBankFiles (
    const File& folder, const String& extension, const Program& templateProgram, std::vector<ProgramBank>& into)
{
    if (!folder.isDirectory())
        return;

    Array<File> entries;
    auto iterator = folder.getDirectoryIterator();
    while (iterator.hasNext())
    {
        // JUCE answers false here on a thread it did not start, so the same check serves the
        // loader thread and a direct call.
        if (juce::Thread::currentThreadShouldExit())
            return;
        const File entry = iterator.next();
        if (!entry.isDotOrDotDot())
            entries.add (entry);
    }
    if (entries.size() > 1)
        entries.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0, entries.size() - 1, true);

    // The entry's extension is asked for in the form the caller used, so ".bank" and "bank" pick
    // the same files.
    const bool withDot = extension.startsWithChar ('.');
    for (const auto& entry : entries)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;
        if (!(entry.getFileExtension (withDot) == extension))
            continue;

        if (entry.isDirectory())
            continue;
        ProgramBank bank ("Default", templateProgram, descriptor);
        // One result carries both steps: a refused file is never loaded, and a bank whose load
        // failed is dropped here instead of joining the list half read.
        Result loaded = persistenceManager->canLoad (entry, templateProgram, compatibilityHandler.get());
        if (loaded.wasOk())
            loaded = persistenceManager->load (entry, bank, compatibilityHandler.get());
        if (loaded.failed())
        {
            // One that went away since the listing has nothing to say.
            if (entry.exists())
                userNotices.report (entry.getFullPathName(),
                    String ("The bank file \"") + entry.getFullPathName() + "\" cannot be read (" + loaded.getMessage()
                        + "): its presets are not in the preset menu, and the file is left as it is.");
            continue;
        }
        userNotices.clear (entry.getFullPathName());
        // The hook sees each program before the sort and before the bank is copied into the
        // vector, so what it changes is in the copy.
        for (int p = 0; p < bank.getNumPrograms(); ++p)
            programReceived (bank.getProgram (p));
        bank.sortPrograms();
        into.push_back (bank);
    }
}

void AudioApplication::loadProgramBanks (const File& folder, const String& extension, const String& bankName,
    const Program& templateProgram, bool createDefault)
{
    synchroniseParameters();

    std::vector<ProgramBank> loaded;
    loadBankFiles (folder, extension, templateProgram, loaded);
    for (const auto& bank : loaded)
        banks.addBank (bank, false);

    const int named = banks.getBankIndex (bankName);
    if (named >= 0)
        banks.setCurrentBankIndex (named);
    // Banks that were in the list before this call count too: the default is made only when the
    // list is still empty.
    if (banks.getNumBanks() == 0 && createDefault)
        banks.addBank (ProgramBank (bankName, templateProgram, descriptor), true);

    programBanksLoaded();
}

void AudioApplication::loadProgramBanksAsync (const File& folder, const String& extension, const String& bankName,
    const Program& templateProgram, bool createDefault)
{
    if (createDefault)
    {
        // Waiting values must reach the program that is current now, before another bank is added.
        // The default bank goes in at once, so the list is not empty while files are still being
        // read.
        synchroniseParameters();
        banks.addBank (ProgramBank (bankName, templateProgram, descriptor), true);
    }

    stopLoaderThread();
    loaderThread
        = std::make_unique<AsyncProgramBanksLoaderThread> (*this, folder, extension, bankName, templateProgram);
    if (!loaderThread->startThread())
    {
        // The banks are loaded here; they are taken over as if loaded apart.
        logThreadNotStarted ("the bank loader", "the banks are loaded on the calling thread");
        loaderThread->run();
    }
}

// True until the result is taken over or dropped, even if the thread has already run to its end.
bool AudioApplication::isLoadingBanksAsync() const
{
    return loaderThread != nullptr;
}

void AudioApplication::stopLoaderThread()
{
    if (loaderThread == nullptr)
        return;
    // The signal has to precede the wait, which has no time limit. The object is destroyed only
    // once run() has returned, since run() uses its members.
    loaderThread->signalThreadShouldExit();
    loaderThread->waitForThreadToExit (-1);
    loaderThread.reset();
}

void AudioApplication::finishLoaderThread()
{
    if (loaderThread != nullptr)
        takeOverLoadedBanks();
}

void AudioApplication::takeOverLoadedBanks()
{
    loaderThread->waitForThreadToExit (-1);
    // Read before the thread object goes. A stopped load still hands over the banks it had read,
    // but the pending program is then not stored.
    const bool stopped = loaderThread->threadShouldExit();
    const std::vector<ProgramBank> loaded = std::move (loaderThread->loadedBanks);
    loaderThread.reset();

    synchroniseParameters();
    for (const auto& bank : loaded)
        banks.addBank (bank, false);
    upgradeProgramBanks();

    if (auto* current = getCurrentProgramIfAny())
    {
        // A copy is passed because storeProgram may write flags and a name into its argument while
        // it changes the bank this program lives in.
        Program copy (*current);
        storeProgram (copy);
    }
    if (!stopped && pendingProgram != nullptr)
    {
        Program copy (*pendingProgram);
        storeProgram (copy);
    }
    programBanksLoaded();
}

AudioApplication::AsyncProgramBanksLoaderThread::AsyncProgramBanksLoaderThread (AudioApplication& owner,
    const File& folderToLoad, const String& extensionToLoad, const String& nameOfBank, const Program& templateToUse)
    : juce::Thread ("AsyncProgramBanksLoaderThread")
    , application (owner)
    , folder (folderToLoad)
    , extension (extensionToLoad)
    , bankName (nameOfBank)
    , templateProgram (templateToUse)
{
}

void AudioApplication::AsyncProgramBanksLoaderThread::run()
{
    application.loadBankFiles (folder, extension, templateProgram, loadedBanks);
    for (auto& bank : loadedBanks)
    {
        if (threadShouldExit())
            break;
        application.compatibilityHandler->upgradeBank (bank);
    }
    // Set after the last write to loadedBanks, also when the loop was left early. The release
    // store pairs with the acquire load in hasFinished.
    finished.store (true, std::memory_order_release);
}

} // namespace Ferrox::juce_ext
