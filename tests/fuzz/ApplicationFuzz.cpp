// The whole application with the build's models: a program text loaded as a
// preset file imported into a bank, as a bank file, as a host state chunk or
// as a preset record of the sharing service (the first byte chooses), then
// an input signal the next bytes choose (silence, a tone, and over it NaN,
// infinities, huge or denormal values or raw sample bits), then a clean
// guitar-level tone. The output stays finite and within +12 dBFS and
// processing allocates nothing; the signal plays as it would with every
// sample that is not finite or lies beyond +40 dBFS made 0; and the clean
// tone after it is not much quieter than the same tone from clean state.
// libFuzzer's search plays 30 ms of audio per input; the replay of the
// corpus in the test builds plays a second.
#include "app/CorvexModuleRegistry.h"
#include "core/Logger.h"
#include "online/sharing/CorvexSharelaneImpl.h"
#include "tests/app/AppTestSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace FerroxTest;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
/** 64 ms: the values of a new program have nearly ended their glides. */
constexpr int warmUpBlocks = 24;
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
        // Made first, the console outlives what the process holds, whose
        // destructors may still log when the fuzzer exits.
        (void) Ferrox::ConsoleLogger::getInstance();
        (void) FerroxFuzz::scratchFolder();
        ::setenv ("FERROX_COMMON_APPLICATION_DATA_DIR", FERROX_STAGED_DATA_DIR, 1);
        ::setenv ("DISPLAY", ":65535", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        app = makeApplication (rate, blockSize, getModuleRegistrations());
        impl = std::make_unique<CorvexSharelaneImpl> (*app);
        juce::MemoryBlock block;
        app->getStateInformation (block);
        initialState = block;
        initialBank = app->getProgramBankAggregator().getCurrentBankIndex();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexSharelaneImpl> impl;
    juce::MemoryBlock initialState;
    int initialBank = 0;
    /** Known to be in the initial state: the next reset does nothing. */
    bool atInitialState = false;
    /** Blocks played since a program was last applied. */
    int settledBlocks = 0;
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
    if (p.atInitialState)
        return;
    std::error_code ec;
    std::filesystem::remove_all (banksFolder(), ec);
    reloadBanks (*p.app);
    p.app->setStateInformation (p.initialState.getData(), static_cast<int> (p.initialState.getSize()));
    p.atInitialState = true;
    p.settledBlocks = 0;
}

/** After an input: whether it left the state as it found it (most
    mutations are refused), so that the next needs no reset. */
void noteState (Process& p)
{
    juce::MemoryBlock block;
    p.app->getStateInformation (block);
    std::error_code ec;
    p.atInitialState = block == p.initialState && !std::filesystem::exists (banksFolder(), ec)
        && p.app->getProgramBankAggregator().getCurrentBankIndex() == p.initialBank;
    if (!p.atInitialState)
        p.settledBlocks = 0;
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

/** The signal before the clean tone, as the input's second to ninth bytes
    give it (missing bytes count as 0). */
struct Signal
{
    enum Kind
    {
        silence = 0,
        tone,
        notANumber,
        plusInfinity,
        minusInfinity,
        huge,
        denormal,
        raw,
        numKinds
    };

    static constexpr int headerSize = 8;

    explicit Signal (const std::uint8_t* header, const std::string& text) : bits (text)
    {
        kind = header[0] % numKinds;
        start = header[1] * 7;
        length = (1 << (header[2] % 12)) + header[2] / 12;
        channels = 1 + header[3] % 3;
        amplitude = static_cast<float> (std::pow (10.0, -(header[4] % 61) / 20.0));
        // 10 to 1e38, either sign: the bound of +40 dBFS lies inside.
        magnitude = static_cast<float> (std::pow (10.0, 1 + header[5] % 38)) * (header[5] & 0x80 ? -1.0f : 1.0f);
        frequency = 55.0 * (1 << (header[6] % 5));
        numBlocks = 1 + header[7] % 4;
    }

    /** The value of sample i of the bad stretch. */
    float badValue (int i) const
    {
        switch (kind)
        {
        case notANumber:
            return std::numeric_limits<float>::quiet_NaN();
        case plusInfinity:
            return std::numeric_limits<float>::infinity();
        case minusInfinity:
            return -std::numeric_limits<float>::infinity();
        case huge:
            return magnitude;
        case denormal:
            return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (1 + i % 1000);
        case raw:
        {
            if (bits.size() < 4)
                return 0.0f;
            float x;
            std::memcpy (&x, bits.data() + (4 * static_cast<std::size_t> (i)) % (bits.size() - 3), sizeof (x));
            return x;
        }
        default:
            return 0.0f;
        }
    }

    /** Sample t of channel c; cleaned, as the input stage takes it. */
    float sample (int t, int c, bool cleaned) const
    {
        float x = kind == silence
            ? 0.0f
            : amplitude * static_cast<float> (std::sin (2.0 * 3.141592653589793 * frequency * t / rate));
        if (kind > tone && t >= start && t < start + length && ((channels >> c) & 1) != 0)
            x = badValue (t - start);
        return cleaned && !(std::abs (x) <= 100.0f) ? 0.0f : x;
    }

    /** Whether any sample is one that the input stage makes 0. */
    bool hasBadSamples() const
    {
        for (int t = start; t < std::min (start + length, numBlocks * blockSize); ++t)
            for (int c = 0; c < 2; ++c)
                if (sample (t, c, true) != sample (t, c, false))
                    return true;
        return false;
    }

    int kind, start, length, channels, numBlocks;
    float amplitude, magnitude;
    double frequency;
    const std::string& bits;
};

/** The clean tone: 220 Hz at -20 dBFS in both inputs. */
float cleanTone (int t)
{
    return 0.1f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * t / rate));
}

struct Played
{
    /** dB RMS of the left output over the last blocks. */
    double level;
    std::vector<float> left;
};

/** From clean state: the signal (none when null), then the clean tone up to
    numBlocks blocks in all, block by block as a host does; the output
    finite, within +12 dBFS, and made without allocation. */
Played play (CorvexAudioApplication& app, const Signal* signal, bool cleaned, int numBlocks, int measuredBlocks)
{
    static juce::AudioBuffer<float> buffer (2, blockSize);
    static juce::MidiBuffer midi;
    Played played;
    played.left.resize (static_cast<std::size_t> (numBlocks * blockSize));
    // Playing starts again, as a host starts it.
    app.prepareToPlay (rate, blockSize);
    const int signalBlocks = signal != nullptr ? signal->numBlocks : 0;
    float peak = 0.0f;
    bool finite = true;
    std::int64_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const int t = b * blockSize + i;
                    buffer.setSample (c, i, b < signalBlocks ? signal->sample (t, c, cleaned) : cleanTone (t));
                }
            midi.clear();
            app.processBlock (buffer, midi);
            finite = finite && allFinite (buffer);
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
            std::memcpy (played.left.data() + b * blockSize, buffer.getReadPointer (0), blockSize * sizeof (float));
        }
        allocations = counter.getNumAllocations();
    }
    FUZZ_CHECK (finite);
    FUZZ_CHECK (peak <= ceiling);
    FUZZ_CHECK (allocations == 0);

    double sum = 0.0;
    const int first = (numBlocks - measuredBlocks) * blockSize;
    for (int i = first; i < numBlocks * blockSize; ++i)
        sum += static_cast<double> (played.left[(std::size_t) i]) * played.left[(std::size_t) i];
    played.level = 10.0 * std::log10 (sum / (measuredBlocks * blockSize) + 1e-30);
    return played;
}

/** The signal, then the clean tone, against the same with what the input
    stage makes 0 already 0, and the clean tone against itself from clean
    state. */
void playSignal (Process& p, const Signal& signal)
{
    auto& app = *p.app;
    // 30 ms in the search; a second in the replay.
    const int numBlocks = FerroxFuzz::replaying ? static_cast<int> (rate) / blockSize : 12;
    const int measuredBlocks = FerroxFuzz::replaying ? 37 : 4;

    const bool bad = signal.hasBadSamples();
    if (bad)
    {
        // The two runs compared alike: past the gliding of the values of
        // the program last applied, which a start from clean state does not
        // cut short.
        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer midi;
        for (; p.settledBlocks < warmUpBlocks; ++p.settledBlocks)
        {
            silence.clear();
            app.processBlock (silence, midi);
        }
    }

    const auto played = play (app, &signal, false, numBlocks, measuredBlocks);
    p.settledBlocks += numBlocks;
    if (bad)
    {
        // A bad sample changes nothing beyond what a 0 there would (a state
        // gone bad gives tens of dB).
        const auto cleaned = play (app, &signal, true, numBlocks, measuredBlocks);
        FUZZ_CHECK (std::abs (played.level - cleaned.level) < 1.0);
    }
    // Quiet where the clean tone is not: a state gone bad (a loud signal
    // leaves a circuit's coupling charged for a while, never 20 dB).
    if (played.level < -40.0)
    {
        const auto clean = play (app, nullptr, false, numBlocks, measuredBlocks);
        FUZZ_CHECK (clean.level < -60.0 || played.level > clean.level - 20.0);
    }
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

/** A signal's header: its kind, where its bad stretch starts (times 7
    samples) and how long it is (2^(n % 12) + n / 12 samples), its channels
    (1 + n % 3: left, right, both), the tone's level (-n dB), the huge
    value's (10^(1 + n % 38), negative from 128), the tone's frequency
    (55 Hz x 2^(n % 5)) and the number of its blocks (1 + n % 4). */
std::string signalHeader (int kind, int start = 14, int length = 0, int channels = 2, int level = 20,
    int magnitude = 37, int frequency = 1, int blocks = 3)
{
    const int bytes[Signal::headerSize] = { kind, start, length, channels, level, magnitude, frequency, blocks };
    std::string header;
    for (const int b : bytes)
        header += static_cast<char> (b);
    return header;
}

/** An input: how the text comes in, the signal's header, the text. */
std::string withKind (int kind, const std::string& text, const std::string& signal = signalHeader (Signal::tone))
{
    return std::string (1, static_cast<char> (kind)) + signal + text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto& p = process();
    reset (p);
    std::uint8_t header[Signal::headerSize] {};
    const std::size_t headerBytes = std::min<std::size_t> (Signal::headerSize, size - 1);
    std::memcpy (header, data + 1, headerBytes);
    const std::string text (reinterpret_cast<const char*> (data) + 1 + headerBytes, size - 1 - headerBytes);
    load (p, data[0] % numKinds, text);
    noteState (p);
    playSignal (p, Signal (header, text));
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    auto& p = process();
    auto& app = *p.app;
    // The seeds change the state behind the back of reset().
    const auto fullReset = [&p]
    {
        p.atInitialState = false;
        reset (p);
    };
    fullReset();
    const std::string initial = stateOf (app);
    // The default program under every kind of signal.
    const struct
    {
        const char* name;
        std::string header;
    } signals[] = {
        { "silence", signalHeader (Signal::silence) },
        { "tone", signalHeader (Signal::tone, 0, 0, 2, 0) },
        { "nan", signalHeader (Signal::notANumber) },
        { "plus-infinity", signalHeader (Signal::plusInfinity, 14, 0, 0) },
        { "minus-infinity", signalHeader (Signal::minusInfinity, 14, 0, 1) },
        { "burst-1e38", signalHeader (Signal::huge, 10, 11, 2, 20, 37) },
        { "burst-minus-1e15", signalHeader (Signal::huge, 10, 11, 2, 20, 128 + 14) },
        { "burst-1e2", signalHeader (Signal::huge, 10, 11, 2, 20, 1) },
        { "denormal", signalHeader (Signal::denormal, 0, 11) },
        { "raw", signalHeader (Signal::raw, 0, 8) },
    };
    for (const auto& signal : signals)
        seeds.add (std::string ("initial-") + signal.name + ".state", withKind (stateChunk, initial, signal.header));

    // Every slot filled, in three rounds of the model lists, with the host
    // parameters at their defaults, at 0 and at 1 (the gate's threshold
    // aside: at its maximum it mutes); each setting comes as another of the
    // ways in, and the bank holds all three.
    for (int round = 0; round < 3; ++round)
    {
        fullReset();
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
            // A bad stretch of another kind for each.
            const auto header = signalHeader (Signal::notANumber + (round * 3 + (int) (&setting - settings)) % 6);
            if (setting.kind == stateChunk)
                seeds.add (stem + ".state", withKind (stateChunk, stateOf (app), header));
            else
                seeds.add (stem + (setting.kind == presetFile ? ".preset" : ".record"),
                    withKind (setting.kind, programText (program), header));
        }
        seeds.add (name + ".bank", withKind (bankFile, bankText (bank)));
    }
    fullReset();
}
