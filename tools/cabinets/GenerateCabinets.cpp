// Writes cabinet archives from a physical model of a closed-back 4x12
// cabinet and a microphone in front of one speaker.
//
// Every grid point is the response of: the cone and box resonance (a peak
// over a second-order high-pass), the cone's presence peak, the cone's
// high-frequency roll-off, which comes down as the microphone moves off the
// cone centre and turns off axis, the proximity bass boost close to the
// grille, the microphone's own voicing, and the reflection from the floor,
// whose delay and level follow the distance. The two halves of the speaker
// differ slightly. Everything is deterministic.

#include "dsp/cabinet/VicanekFilter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>
#include <zip.h>

namespace
{
using Section = Ferrox::VicanekFilter<double>;

constexpr int sampleRate = 48000;
constexpr int irLength = 2048;
constexpr int radialPoints = 5;
constexpr int distancePoints = 3;
constexpr int anglePoints = 3;
constexpr int onset = 16;                // samples before the direct sound
constexpr double minimumDistance = 0.02; // metres from the grille at Z = 0
constexpr double maximumDistance = 1.0;
constexpr double speakerHeight = 0.5; // metres above the floor
constexpr double speedOfSound = 343.1;
// Every response plays guitar-band pink noise (80 Hz to 6 kHz) this much
// louder. The rig plays a cabinet's level from -36 to 0 dB, its default (the
// editor's 0 dB) at -18 dB: there, switching a cabinet in takes 2 dB off the
// guitar band, and the default program stays within 12 dB of a DI's level.
constexpr double guitarBandLowHz = 80.0;
constexpr double guitarBandHighHz = 6000.0;
constexpr double guitarBandGainDb = 16.0;

struct Speaker
{
    const char* cabinet;
    double resonanceHz;
    double resonanceGainDb;
    double presenceHz;
    double presenceGainDb;
    double rollOffHz; // on the cone centre, on axis
    double loads[11];
};

struct Microphone
{
    const char* name;
    double lowCutHz;
    double voicingHz;
    double voicingGainDb;
    double topHz;
    double proximityDb; // bass boost at the grille
};

const Speaker speakers[] = {
    { "4x12 Cali Rect V30 TL", 95.0, 6.0, 2600.0, 5.0, 6500.0,
        { 32.0, 0.9425, 63.685, 8.84, 3.75, 14382.0, 0.0105, 0.00044, 0.0004875, 0.00275, 0.003 } },
    { "4x12 Gasoline V30", 105.0, 5.0, 2800.0, 5.5, 7000.0,
        { 30.5, 0.95, 61.0, 8.6, 3.7, 14382.0, 0.0105, 0.00042, 0.00048, 0.0027, 0.0029 } },
    { "4x12 Brit G12M TL", 78.0, 7.0, 2100.0, 3.0, 5000.0,
        { 35.0, 0.9, 70.0, 9.4, 3.9, 14382.0, 0.0105, 0.00052, 0.00051, 0.0029, 0.0032 } },
};

const Microphone microphones[] = {
    { "Dyn 57", 90.0, 5500.0, 4.0, 14000.0, 8.0 },
    { "Dyn 201", 60.0, 8000.0, 2.5, 17000.0, 5.0 },
};

struct Archive
{
    const Speaker& speaker;
    const Microphone& microphone;
};

const Archive archives[] = {
    { speakers[0], microphones[0] },
    { speakers[0], microphones[1] },
    { speakers[1], microphones[0] },
    { speakers[2], microphones[0] },
};

Section section (int type, double hz, double q, double gainDb = 0.0)
{
    Section s;
    s.type = type;
    s.sampleRate = (float) sampleRate;
    s.frequency = (float) hz;
    s.q = (float) q;
    s.gain = (float) std::pow (10.0, gainDb / 20.0);
    s.updateCoefficients();
    return s;
}

/** The RMS gain of the response for pink noise of the guitar band, 80 Hz
    to 6 kHz: the mean of |H|^2 over frequencies equally spaced in octaves. */
double guitarBandGain (const std::vector<double>& ir)
{
    constexpr int points = 200;
    double sum = 0.0;
    for (int k = 0; k < points; ++k)
    {
        const double hz = guitarBandLowHz * std::pow (guitarBandHighHz / guitarBandLowHz, (k + 0.5) / points);
        const double step = 2.0 * std::numbers::pi * hz / sampleRate;
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < ir.size(); ++i)
        {
            re += ir[i] * std::cos (step * (double) i);
            im -= ir[i] * std::sin (step * (double) i);
        }
        sum += re * re + im * im;
    }
    return std::sqrt (sum / points);
}

double distanceAt (double z)
{
    return minimumDistance + (maximumDistance - minimumDistance) * z;
}

/** The response at radius r (0 centre ... 1 edge), half h (0 or 1), distance z and angle w (0 ... 1). */
std::vector<float> response (const Archive& a, double r, int half, double z, double w)
{
    const Speaker& s = a.speaker;
    const Microphone& m = a.microphone;
    const double detune = half == 0 ? 1.0 : 1.03; // the two halves of the cone differ a little
    const double rollOff = s.rollOffHz * (1.0 - 0.55 * r) * (1.0 - 0.45 * w) * (half == 0 ? 1.0 : 0.97);
    const double proximity = m.proximityDb * (1.0 - z) * (1.0 - z) * (1.0 - 0.3 * w);

    std::vector<Section> chain = {
        section (Section::HighPass, 0.75 * s.resonanceHz * detune, 0.7),
        section (Section::Peak, s.resonanceHz * detune, 1.4, s.resonanceGainDb),
        section (Section::Peak, s.presenceHz * (half == 0 ? 1.0 : 1.04), 1.2, s.presenceGainDb * (1.0 - 0.4 * w)),
        section (Section::LowPass, rollOff, 0.8),
        section (Section::LowPass, 1.6 * rollOff, 0.6),
        section (Section::LowShelf, 180.0, 0.7, proximity),
        section (Section::HighPass, m.lowCutHz, 0.6),
        section (Section::Peak, m.voicingHz, 1.5, m.voicingGainDb),
        section (Section::LowPass, m.topHz, 0.7),
    };

    // Direct sound plus the floor reflection, which travels further and loses highs.
    const double d = distanceAt (z);
    const double path = std::sqrt (d * d + 4.0 * speakerHeight * speakerHeight);
    const double delay = (path - d) / speedOfSound * sampleRate;
    const double reflection = 0.6 * d / path;
    std::vector<double> source (irLength, 0.0);
    source[onset] = 1.0;
    const int k = (int) std::floor (delay);
    const double frac = delay - k;
    double smoothed = 0.0;
    for (int i = 0; i < irLength; ++i)
    {
        double r0 = 0.0;
        const int j = i - onset - k;
        if (j == 0)
            r0 = reflection * (1.0 - frac);
        else if (j == 1)
            r0 = reflection * frac;
        smoothed = 0.55 * smoothed + 0.45 * r0; // the floor absorbs highs
        source[(std::size_t) i] += smoothed;
    }

    std::vector<double> raw (irLength);
    for (int i = 0; i < irLength; ++i)
    {
        double x = source[(std::size_t) i];
        for (auto& sec : chain)
            x = sec.processSample (x);
        raw[(std::size_t) i] = x;
    }
    // The same guitar-band level everywhere: levels across the grid come from
    // the render settings.
    const double scale = std::pow (10.0, guitarBandGainDb / 20.0) / guitarBandGain (raw);
    std::vector<float> ir (irLength);
    for (int i = 0; i < irLength; ++i)
        ir[(std::size_t) i] = (float) (raw[(std::size_t) i] * scale);
    return ir;
}

void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}

void put16 (std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back ((std::uint8_t) v);
    out.push_back ((std::uint8_t) (v >> 8));
}

/** A mono 32-bit float WAV file. */
std::vector<std::uint8_t> wav (const std::vector<float>& samples)
{
    std::vector<std::uint8_t> out;
    const auto dataBytes = (std::uint32_t) (samples.size() * 4);
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    put32 (out, 36 + dataBytes);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (out, 16);
    put16 (out, 3);
    put16 (out, 1);
    put32 (out, sampleRate);
    put32 (out, sampleRate * 4);
    put16 (out, 4);
    put16 (out, 32);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    put32 (out, dataBytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (samples.data());
    out.insert (out.end(), bytes, bytes + dataBytes);
    return out;
}

/** Indices at fixed positions: distance at 3-4, angular letter at 7, radial at 8-9, angle at 12-13. */
std::string entryName (int radial, char letter, int distance, int angle)
{
    char name[32];
    std::snprintf (name, sizeof (name), "P_D%02d__%c%02d_W%02d.wav", distance, letter, radial, angle);
    return name;
}

std::string number (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.10g", v);
    return text;
}

std::string config (const Archive& a)
{
    static const char* const keys[11] = { "R0", "R1", "R2", "R3", "R4", "RP", "RX", "C1", "L1", "L2", "L3" };
    std::string load;
    for (int i = 0; i < 11; ++i)
        load += std::string (i == 0 ? "" : ", ") + "\"" + keys[i] + "\": " + number (a.speaker.loads[i]);
    return "{\n  \"IRs\": {\"nc\": " + std::to_string (radialPoints)
        + ", \"na\": 2, \"nd\": " + std::to_string (distancePoints) + ", \"nr\": " + std::to_string (anglePoints)
        + ", \"ns\": " + std::to_string (irLength) + ", \"sr\": " + std::to_string (sampleRate) + "},\n  \"Load\": {"
        + load + "},\n  \"Render\": {\"sdd\": true, \"zmin\": " + number (minimumDistance)
        + ", \"zmax\": " + number (maximumDistance) + ", \"rgl\": 1.5, \"zgl\": 9, \"wgl\": 2}\n}\n";
}

/** What goes with the archive: its cabinet, microphone and model figures. */
std::string companion (const Archive& a)
{
    return "{\n  \"Cabinet\": \"" + std::string (a.speaker.cabinet) + "\",\n  \"Microphone\": \"" + a.microphone.name
        + "\",\n  \"ResonanceHz\": " + number (a.speaker.resonanceHz) + ",\n  \"PresenceHz\": "
        + number (a.speaker.presenceHz) + ",\n  \"RollOffHz\": " + number (a.speaker.rollOffHz) + "\n}\n";
}

bool add (zip_t* zip, const std::string& name, const std::vector<std::uint8_t>& bytes,
    std::vector<std::vector<std::uint8_t>>& keep)
{
    keep.push_back (bytes);
    zip_source_t* source = zip_source_buffer (zip, keep.back().data(), keep.back().size(), 0);
    if (source == nullptr)
        return false;
    const zip_int64_t index = zip_file_add (zip, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0)
    {
        zip_source_free (source);
        return false;
    }
    // Stored: impulse responses hardly compress (by 6 %), and inflating them
    // would be most of the time a first instance waits for its cabinets.
    zip_set_file_compression (zip, (zip_uint64_t) index, ZIP_CM_STORE, 0);
    zip_file_set_mtime (zip, (zip_uint64_t) index, 1704067200, 0); // fixed, for reproducible archives
    return true;
}

bool writeArchive (const std::filesystem::path& path, const Archive& a)
{
    std::filesystem::remove (path);
    int error = 0;
    zip_t* zip = zip_open (path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        return false;

    std::vector<std::vector<std::uint8_t>> keep;
    keep.reserve (1 + radialPoints * 2 * distancePoints * anglePoints);
    const std::string text = config (a);
    bool ok = add (zip, "Config.json", std::vector<std::uint8_t> (text.begin(), text.end()), keep);
    for (int c = 0; c < radialPoints && ok; ++c)
        for (int half = 0; half < (c == 0 ? 1 : 2) && ok; ++half)
            for (int d = 0; d < distancePoints && ok; ++d)
                for (int w = 0; w < anglePoints && ok; ++w)
                {
                    const double r = (double) c / (radialPoints - 1);
                    const auto ir
                        = response (a, r, half, (double) d / (distancePoints - 1), (double) w / (anglePoints - 1));
                    ok = add (zip, entryName (c, c == 0 ? 'C' : (half == 0 ? 'R' : 'L'), d, w), wav (ir), keep);
                }
    if (!ok)
    {
        zip_discard (zip);
        return false;
    }
    return zip_close (zip) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <cabinet folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder (argv[1]);
    std::filesystem::create_directories (folder);
    for (const auto& a : archives)
    {
        const std::string base = std::string (a.speaker.cabinet) + " - " + a.microphone.name;
        if (!writeArchive (folder / (base + ".zvk"), a))
        {
            std::fprintf (stderr, "cannot write %s.zvk\n", base.c_str());
            return 1;
        }
        std::ofstream (folder / (base + ".zvl")) << companion (a);
    }
    return 0;
}
