#pragma once

#include "core/Array.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/ZipFile.h"
#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/toolkit/SpeakerLoad.h"
#include "dsp/utilities/AudioFile.h"

#include <memory>

/** One speaker cabinet ready for the microphone-position processors: its grid
    of impulse responses, the speaker load it puts on the amplifier, and the
    outcome of loading it. A cabinet never changes after construction. */
class CorvexCabinet
{
public:
    /** Reads the cabinet from an opened archive; the archive is read only
        here. The status tells whether the cabinet is usable. */
    explicit CorvexCabinet (Ferrox::ZipFile& archive);
    virtual ~CorvexCabinet();

    CorvexCabinet (const CorvexCabinet&) = delete;
    CorvexCabinet& operator= (const CorvexCabinet&) = delete;

    /** The built-in cabinet: a unit impulse at every point of a 2x2x2x2 grid,
        64 samples at 44100 Hz, and a nearly resistive load. One per process. */
    static CorvexCabinet& getTransparentCabinet();

    const Ferrox::Result& getStatus() const noexcept { return status; }

    /** The grid; null when the archive gave none. The cabinet keeps it. */
    Ferrox::RadialIR4DCabinetProcessor::IRHandler* getIRHandler() const noexcept { return irHandler.get(); }

    /** The load the amplifier sees: the archive's "Load" when it gives all
        eleven values, else the transparent cabinet's (no load). */
    const Ferrox::SpeakerLoad& getSpeakerLoad() const noexcept { return speakerLoad; }
    /** The archive's "Load" gave all eleven values. */
    bool hasSpeakerLoad() const noexcept { return speakerLoadGiven; }

    /** Reads a decimal index the way a stream extraction of an int reads the
        two characters at position first: leading blanks skipped, stopping at
        the first non-digit; 0 when no number starts there. */
    static int parseIndex (const char* name, int first);

    struct GridPoint
    {
        int radial = 0;
        int angular = 0;
        int distance = 0;
        int angle = 0;
    };

    /** The grid point an impulse-response entry name encodes (see the archive
        format in loadFromArchive). */
    static GridPoint parseIRName (const Ferrox::String& entryName);

private:
    CorvexCabinet();

    /** "Config.json" holds the objects "IRs" (nc, na, nd, nr, ns, sr), "Load"
        (R0 ... L3) and "Render" (sdd, zmin, zmax, rgl, zgl, wgl). Every entry
        named "P....wav" is one grid point: distance digits at 3-4, angular
        letter at 7 ("R" or "C" give 0, anything else 1), radial digits at
        8-9, angle digits at 12-13. */
    Ferrox::Result loadFromArchive (Ferrox::ZipFile& archive);

    Ferrox::Result fail (const Ferrox::String& message);

    Ferrox::OwnedPointersArray<Ferrox::AudioFile> irFiles;
    Ferrox::SpeakerLoad speakerLoad;
    bool speakerLoadGiven = false;
    std::unique_ptr<Ferrox::RadialIR4DCabinetProcessor::IRHandler> irHandler;
    Ferrox::Result status;
    std::unique_ptr<float[]> unitImpulse;
};
