// The whole application with the build's models: a program text loaded as a
// preset file imported into a bank, as a bank file, as a host state chunk or
// as a preset record of the sharing service (the first byte chooses), then
// one second of a guitar-level test signal at 48 kHz. The output stays
// finite and within +12 dBFS, and processing allocates nothing.
#include "app/CorvexModuleRegistry.h"
#include "online/sharing/CorvexSharelaneImpl.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
/** +12 dBFS. */
const float ceiling = std::pow (10.0f, 12.0f / 20.0f);

enum Kind
{
    presetFile = 0,
    bankFile,
    stateChunk,
    presetRecord,
    numKinds
};

const char* const bankName = "Fuzzed";

std::filesystem::path banksFolder()
{
    return std::filesystem::path (std::getenv ("FERROX_DOCUMENTS_DIR")) / "Varro/Mirelle/Oskel Varden/Banks";
}

/** Special folders below the scratch folder, the data the build stages
    (resource archives and cabinets) as the installed data, and JUCE's
    message thread, for the whole process. */
struct Process
{
    Process()
    {
        (void) FerroxFuzz::scratchFolder();
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_STAGED_DATA_DIR, 1);
        ::setenv ("DISPLAY", ":65535", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        app = makeApplication (rate, blockSize, getModuleRegistrations());
        impl = std::make_unique<CorvexSharelaneImpl> (*app);
        juce::MemoryBlock block;
        app->getStateInformation (block);
        initialState = block;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexSharelaneImpl> impl;
    juce::MemoryBlock initialState;
};

Process& process()
{
    static Process instance;
    return instance;
}

juce::MemoryBlock blockOf (const std::string& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

void reloadBanks (CorvexAudioApplication& app)
{
    const auto& templateProgram = app.getProgramBankAggregator().getCurrentBank().getTemplateProgram();
    const Ferrox::Program copy (templateProgram);
    app.loadProgramBanks (
        Ferrox::File (String (banksFolder().string())), String (".bank"), String ("Default"), copy, true);
}

/** Back to the state the process started with: no bank but the default one. */
void reset (Process& p)
{
    std::error_code ec;
    std::filesystem::remove_all (banksFolder(), ec);
    reloadBanks (*p.app);
    p.app->setStateInformation (p.initialState.getData(), static_cast<int> (p.initialState.getSize()));
}

void selectBank (CorvexAudioApplication& app)
{
    auto& banks = app.getProgramBankAggregator();
    if (banks.containsBank (String (bankName)))
        app.selectBankAndProgram (banks.getBankIndex (String (bankName)), 0, true);
}

void load (Process& p, int kind, const std::string& text)
{
    auto& app = *p.app;
    switch (kind)
    {
    case presetFile:
        if (auto record = p.impl->createProgram (blockOf (text), CorvexSharelaneImpl::entityType))
        {
            const auto name = p.impl->getProgramName (*record);
            const auto imported
                = p.impl->importPresetIntoBank (*record, bankName, name, CorvexSharelaneImpl::entityType);
            FUZZ_CHECK (imported.wasOk() || imported.getErrorMessage().isNotEmpty());
            if (imported.wasOk())
            {
                // Read back from the file it was saved in.
                reloadBanks (app);
                selectBank (app);
            }
        }
        break;
    case bankFile:
    {
        std::filesystem::create_directories (banksFolder());
        std::ofstream (banksFolder() / (std::string (bankName) + ".bank"), std::ios::binary) << text;
        reloadBanks (app);
        selectBank (app);
        break;
    }
    case stateChunk:
        app.setStateInformation (text.data(), static_cast<int> (text.size()));
        break;
    case presetRecord:
        if (auto record = p.impl->createProgram (blockOf (text), CorvexSharelaneImpl::entityType))
        {
            const auto loaded = p.impl->loadPreset (*record);
            FUZZ_CHECK (loaded.wasOk() || loaded.getErrorMessage().isNotEmpty());
        }
        break;
    default:
        break;
    }
    // Changes the message thread hands over, and the cabinets' renderings.
    pumpMessages (1);
    settle (app);
}

/** One second of a 110 Hz tone at half scale into both inputs, processed
    block by block as a host does. */
void play (CorvexAudioApplication& app)
{
    static juce::AudioBuffer<float> buffer (2, blockSize);
    static juce::MidiBuffer midi;
    const int numBlocks = static_cast<int> (rate) / blockSize;
    double phase = 0.0;
    float peak = 0.0f;
    bool finite = true;
    std::int64_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int b = 0; b < numBlocks; ++b)
        {
            fillSine (buffer, 110.0, rate, 0.5f, 2, &phase);
            midi.clear();
            app.processBlock (buffer, midi);
            finite = finite && allFinite (buffer);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }
        allocations = counter.getNumAllocations();
    }
    FUZZ_CHECK (finite);
    FUZZ_CHECK (peak <= ceiling);
    FUZZ_CHECK (allocations == 0);
}

std::string stateOf (CorvexAudioApplication& app)
{
    juce::MemoryBlock block;
    app.getStateInformation (block);
    return block.toString().toStdString();
}

std::string programText (const Ferrox::Program& program)
{
    Variant json (Variant::Type::Object);
    program.writeToVariant (json);
    return Ferrox::JSON::toString (json).toStdString();
}

std::string bankText (const Ferrox::ProgramBank& bank)
{
    Variant json (Variant::Type::Object);
    bank.writeToVariant (json);
    return Ferrox::JSON::toString (json).toStdString();
}

std::string withKind (int kind, const std::string& text)
{
    return std::string (1, static_cast<char> (kind)) + text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto& p = process();
    reset (p);
    const std::string text (reinterpret_cast<const char*> (data) + 1, size - 1);
    load (p, data[0] % numKinds, text);
    play (*p.app);
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    auto& p = process();
    auto& app = *p.app;
    reset (p);
    const std::string initial = stateOf (app);
    seeds.add ("initial.state", withKind (stateChunk, initial));

    // Every slot filled, in three rounds of the model lists, with the host
    // parameters at their defaults, at 0 and at 1 (the gate's threshold
    // aside: at its maximum it mutes); each setting comes as another of the
    // ways in, and the bank holds all three.
    for (int round = 0; round < 3; ++round)
    {
        reset (p);
        if (!fillEverySlot (app, round))
            continue;
        const std::string name = "full-" + std::to_string (round);
        auto& current = app.getProgramBankAggregator().getCurrentBank();
        Ferrox::ProgramBank bank (String (bankName), current.getTemplateProgram(), current.getApplicationDescriptor());
        const struct
        {
            const char* name;
            int kind;
        } settings[] = { { "default", presetFile }, { "min", presetRecord }, { "max", stateChunk } };
        for (const auto& setting : settings)
        {
            const std::string s (setting.name);
            if (s != "default")
                for (int i = 0; i < CorvexAudioApplication::numHostParameters; ++i)
                    app.getParameters()[i]->setValueNotifyingHost (
                        s == "min" || i == CorvexAudioApplication::gateThresholdParameter ? 0.0f : 1.0f);
            settle (app);
            const std::string stem = name + "-" + s;
            auto program = app.getProgramBankAggregator().getCurrentBank().getCurrentProgram();
            program.setName (String (stem));
            bank.addProgram (program, false);
            if (setting.kind == stateChunk)
                seeds.add (stem + ".state", withKind (stateChunk, stateOf (app)));
            else
                seeds.add (stem + (setting.kind == presetFile ? ".preset" : ".record"),
                    withKind (setting.kind, programText (program)));
        }
        seeds.add (name + ".bank", withKind (bankFile, bankText (bank)));
    }
    reset (p);
}
