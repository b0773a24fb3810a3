/*
 * Turns an archive holding Config.json and one WAV per microphone position into the grid of
 * impulse responses that a cabinet plays, or builds a minimal grid from a single unit impulse. The
 * config is read first because it fixes the grid's size, the response length, the speaker load and
 * the render settings; the digits in each WAV's name then choose its grid point. The handler
 * refers to sample memory kept by the cabinet, so that memory has to outlive it. The first problem
 * found stops the loading and stays in status.
 */
#include "dsp/cabinet/CorvexCabinet.h"

#include "core/HeapBlock.h"
#include "core/JSON.h"
#include "core/MemoryOutputStream.h"
#include "core/Variant.h"
#include "dsp/cabinet/ResampleImpulseResponse.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

using Ferrox::Result;
using Ferrox::String;
using Ferrox::Variant;

namespace
{
constexpr int transparentLength = 64;

int readInteger (const Variant& object, const char* key)
{
    return Ferrox::getMember (object, key).getInt();
}

// A value that Variant does not hold as an integer is refused rather than rounded.
bool isIntegerAtLeast (const Variant& object, const char* key, int minimum)
{
    const Variant& v = Ferrox::getMember (object, key);
    return v.isInt() && v.getInt() >= minimum;
}

double readNumber (const Variant& object, const char* key)
{
    return Ferrox::getMember (object, key).asDouble();
}

/** The key holds a number that is finite in the given precision. */
template <typename T> bool isFiniteNumber (const Variant& object, const char* key)
{
    const Variant& v = Ferrox::getMember (object, key);
    // NaN fails the comparison and infinity exceeds the maximum. With T = float, 1e39 is refused
    // too, although it is finite as a double, because it would not survive the later cast.
    return v.isNumeric() && std::fabs (v.asDouble()) <= static_cast<double> (std::numeric_limits<T>::max());
}

/** The energy of an impulse response against a unit impulse's, outside of
    which a response is broken (silent, or louder than any speaker): -80 dB
    to +40 dB. */
constexpr double quietestEnergy = 1e-8;
constexpr double loudestEnergy = 1e4;
} // namespace

// Starts from the typical load, which stays in place if loading fails before the config's load
// section is read. The Result is dropped here, so success has to be read from status.
CorvexCabinet::CorvexCabinet (Ferrox::ZipFile& archive)
    : speakerLoad (Ferrox::SpeakerLoad::typical()), status (true, "Not initialized", 0)
{
    loadFromArchive (archive);
}

CorvexCabinet::CorvexCabinet() : status (true, "Transparent Cabinet", 0)
{
    speakerLoad = Ferrox::SpeakerLoad::transparent();

    unitImpulse = std::make_unique<float[]> (transparentLength);
    std::memset (unitImpulse.get(), 0, sizeof (float) * transparentLength);
    unitImpulse[0] = 1.0f;

    // Two points per axis is the least the loader accepts as well. All 16 points share the one
    // buffer, so the microphone position makes no difference to the response, and unitImpulse must
    // stay alive as long as the handler.
    irHandler
        = std::make_unique<Ferrox::RadialIR4DCabinetProcessor::IRHandler> (2, 2, 2, 2, transparentLength, 44100.0f);
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                    irHandler->setImpulseResponse (unitImpulse.get(), c, a, d, w);
}

CorvexCabinet::~CorvexCabinet()
{
    // The handler points into the decoded files: it goes first.
    irHandler.reset();
}

CorvexCabinet& CorvexCabinet::getTransparentCabinet()
{
    // Built on the first call, then shared by all callers until the process exits.
    static CorvexCabinet transparent;
    return transparent;
}

// Reads at most two characters from position first, so "0512" gives 5. A null or short name, or
// text without a leading number, gives 0, which callers cannot tell from a real index 0.
int CorvexCabinet::parseIndex (const char* name, int first)
{
    if (name == nullptr || (int) std::strlen (name) < first)
        return 0;
    std::istringstream stream (std::string (name + first, strnlen (name + first, 2)));
    int value = 0;
    stream >> value;
    return stream.fail() ? 0 : value;
}

// Fields sit at fixed positions: distance at 3, a letter at 7, radial at 8, angle at 12.
// "P_D03__R05_W01.wav" gives distance 3, angular 0, radial 5 and angle 1. A name too short for the
// letter gets angular 1.
CorvexCabinet::GridPoint CorvexCabinet::parseIRName (const String& entryName)
{
    const char* name = entryName.toCString();
    GridPoint point;
    point.distance = parseIndex (name, 3);
    const char letter = name != nullptr && std::strlen (name) > 7 ? name[7] : '\0';
    point.angular = (letter == 'R' || letter == 'C') ? 0 : 1;
    point.radial = parseIndex (name, 8);
    point.angle = parseIndex (name, 12);
    return point;
}

// Records the failure and returns it, so that a loading step can report and leave in one
// statement.
Result CorvexCabinet::fail (const String& message)
{
    status = Result (false, message, 0);
    return status;
}

Result CorvexCabinet::loadFromArchive (Ferrox::ZipFile& archive)
{
    const auto* configEntry = archive.findEntry ("Config.json");
    if (configEntry == nullptr)
        return fail ("Error retrieving Cabinet config file, content may be corrupted");

    Ferrox::HeapBlock<std::uint8_t> configBytes;
    {
        Ferrox::MemoryOutputStream stream (configBytes);
        if (archive.extractEntry (configEntry->index, stream).failed())
            return fail ("Error reading cabinet file");
    }

    Variant root { Variant::Type::Object };
    // The length is the smaller of the declared size and the block's capacity: with 900 declared
    // and 600 held, 600 bytes are read, which keeps the read inside the block.
    const String text (reinterpret_cast<const char*> (configBytes.getData()), 0,
        (std::int64_t) std::min<std::uint64_t> (
            configEntry->uncompressedSize, (std::uint64_t) configBytes.getCapacity()));
    if (Ferrox::JSON::parse (text, root).failed() || !root.isObject())
        return fail ("Error parsing Cabinet config file");

    if (!Ferrox::hasMember (root, "IRs") || !Ferrox::hasMember (root, "Load") || !Ferrox::hasMember (root, "Render"))
        return fail ("Cabinet config file is missing mandatory data");

    const Variant& irs = Ferrox::getMember (root, "IRs");
    const Variant& load = Ferrox::getMember (root, "Load");
    const Variant& render = Ferrox::getMember (root, "Render");
    if (!irs.isObject() || !load.isObject() || !render.isObject())
        return fail ("Cabinet config file is missing mandatory data");

    // The processors read two neighbours on every axis and every sample of
    // every grid point: refuse a grid they could not play.
    const double sampleRate = readNumber (irs, "sr");
    // Written as a negation so that a NaN rate is refused as well.
    if (!isIntegerAtLeast (irs, "nc", 2) || !isIntegerAtLeast (irs, "na", 2) || !isIntegerAtLeast (irs, "nd", 2)
        || !isIntegerAtLeast (irs, "nr", 2) || !isIntegerAtLeast (irs, "ns", 1) || !(sampleRate > 0.0))
        return fail ("Cabinet config file describes an invalid impulse-response grid");

    // A grid recorded at another rate is converted at every microphone move:
    // a rate far from the audio rates would take minutes or not fit.
    if (!Ferrox::isImpulseResponseRate (sampleRate))
        return fail ("Cabinet config file gives an impulse-response sample rate outside 8 kHz to 768 kHz");

    const int irLength = readInteger (irs, "ns");
    irHandler = std::make_unique<Ferrox::RadialIR4DCabinetProcessor::IRHandler> (readInteger (irs, "nc"),
        readInteger (irs, "na"), readInteger (irs, "nd"), readInteger (irs, "nr"), irLength, (float) sampleRate);
    // The counts were checked only against minimums, so the handler is asked whether it obtained
    // memory for a grid of this size.
    if (!irHandler->hasStorage())
        return fail ("Cabinet config file describes an invalid impulse-response grid");

    // A load with a value missing is no load: the amplifiers cannot solve a
    // network with a section of neither resistance nor inductance.
    speakerLoadGiven = true;
    for (const char* key : Ferrox::SpeakerLoad::keys)
        speakerLoadGiven = speakerLoadGiven && isFiniteNumber<double> (load, key);
    for (int i = 0; i < Ferrox::SpeakerLoad::numValues; ++i)
        speakerLoad[i] = readNumber (load, Ferrox::SpeakerLoad::keys[i]);
    // One bad value discards the whole set, so given and default values never mix. The cabinet
    // still loads.
    if (!speakerLoadGiven)
        speakerLoad = Ferrox::SpeakerLoad::transparent();

    // Only a number too large for float is an error here; a missing or non-numeric setting passes.
    for (const char* key : { "zmin", "zmax", "rgl", "zgl", "wgl" })
        if (Ferrox::getMember (render, key).isNumeric() && !isFiniteNumber<float> (render, key))
            return fail ("Cabinet config file gives render settings that are not finite numbers");

    Ferrox::RadialIR4DCabinetProcessor::IRHandler::RenderSettings settings;
    settings.distanceDelayOn = Ferrox::getMember (render, "sdd").getBool();
    settings.distanceMinimum = (float) readNumber (render, "zmin");
    settings.distanceMaximum = (float) readNumber (render, "zmax");
    settings.radialAttenuation = (float) readNumber (render, "rgl");
    settings.distanceAttenuation = (float) readNumber (render, "zgl");
    settings.angleAttenuation = (float) readNumber (render, "wgl");
    settings.baseLevel = 0.0f;

    // Entries that do not match, Config.json among them, are skipped without an error.
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (!entry->name.startsWith ("P") || !entry->name.endsWith (".wav"))
            continue;

        // Parsing ahead of the length check is harmless, as short names yield zeros. The minimum
        // of 18 bytes is 14 for the fields plus 4 for ".wav".
        const GridPoint point = parseIRName (entry->name);
        // The indices live at fixed positions before ".wav" (position 14 at the earliest).
        if (entry->name.getNumBytes() < 18
            || !irHandler->contains (point.radial, point.angular, point.distance, point.angle))
            return fail (String ("IR entry outside the cabinet grid: ") + entry->name);

        Ferrox::HeapBlock<std::uint8_t> bytes;
        {
            Ferrox::MemoryOutputStream stream (bytes);
            if (archive.extractEntry (entry->index, stream).failed())
                return fail ("Error extracting IR, data may be corrupted");
        }

        auto* file = new Ferrox::AudioFile();
        // Added before decoding, so the file is already held by the cabinet when a later check
        // returns early.
        irFiles.add (file);
        const int decoded = file->loadFromMemory (
            reinterpret_cast<const char*> (bytes.getData()), (unsigned) entry->uncompressedSize, 0, 0, 0);
        if (decoded != 0)
            return fail ("Error loading IR, data may be corrupted");
        // The handler is given a pointer without a length, so a short file would be read past its
        // end. A longer one is accepted, and only its first irLength samples are checked.
        if (file->getNumSamples() < irLength)
            return fail (String ("IR entry shorter than the cabinet's IR length: ") + entry->name);

        const float* samples = file->getChannelData (0, false);
        double energy = 0.0;
        for (int k = 0; k < irLength; ++k)
        {
            if (!std::isfinite (samples[k]))
                return fail (String ("IR entry holds samples that are not finite: ") + entry->name);
            // Summed in double, where squares of finite floats cannot overflow.
            energy += static_cast<double> (samples[k]) * samples[k];
        }
        if (!(energy >= quietestEnergy && energy <= loudestEnergy))
            return fail (String ("IR entry level is far outside that of a cabinet: ") + entry->name);

        irHandler->setImpulseResponse (
            file->getChannelData (0, false), point.radial, point.angular, point.distance, point.angle);
    }

    irHandler->render = settings;

    // Catches grid points that no entry filled: a 2 x 2 x 2 x 2 grid needs 16 responses, and 15
    // are refused.
    if (!irHandler->isPlayable())
        return fail ("Cabinet grid is incomplete: every grid point needs an IR");

    return status;
}
