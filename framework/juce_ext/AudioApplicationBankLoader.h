/*
 * Declares the loader thread, which fills a bank vector of its own and then raises an atomic flag
 * for other threads to read.
 */
#pragma once

#include "framework/juce_ext/AudioApplication.h"

#include <atomic>
#include <vector>

namespace Ferrox::juce_ext
{

/** Loads bank files on its own thread; the message thread takes them over. */
class AudioApplication::AsyncProgramBanksLoaderThread : public juce::Thread
{
public:
    AsyncProgramBanksLoaderThread (AudioApplication& owner, const File& folder, const String& extension,
        const String& bankName, const Program& templateProgram);

    void run() override;

    bool hasFinished() const noexcept { return finished.load (std::memory_order_acquire); }

private:
    friend class AudioApplication;

    AudioApplication& application;
    File folder;
    String extension;
    String bankName;
    Program templateProgram;
    // Filled by run(); the owner moves it out only after waiting for the thread to end.
    std::vector<ProgramBank> loadedBanks;
    std::atomic<bool> finished { false };
};

} // namespace Ferrox::juce_ext
