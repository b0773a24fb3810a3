#include "app/CorvexModuleFactory.h"

#include "programs/ParameterDescriptor.h"

using Corvex::Model::Value;
using Finish = CorvexModuleAdjustments::Finish;
using Ferrox::ParameterRange;

namespace
{
/** Refused from the host and kept out of program files. */
constexpr std::uint64_t lockFlags = Ferrox::ParameterFlags::notStored | Ferrox::ParameterFlags::locked;

CorvexModuleAdjustments amplifier (std::vector<CorvexModuleAdjustments::IndexedValue> defaults, int circuitMode)
{
    CorvexModuleAdjustments a;
    a.defaults = std::move (defaults);
    a.finish = Finish::restoreReferenceProgram;
    a.locked = { circuitMode };
    return a;
}

const CorvexModuleAdjustments& none()
{
    static const CorvexModuleAdjustments adjustments;
    return adjustments;
}

const CorvexModuleAdjustments& zudodEdovez()
{
    static const CorvexModuleAdjustments adjustments = amplifier (
        {
            { 0, 1.0f },   // Status
            { 1, 0.5f },   // Channel
            { 6, 0.5f },   // Ch2 Gain
            { 7, 0.5f },   // Ch2 Bass
            { 8, 0.5f },   // Ch2 Mid
            { 9, 0.5f },   // Ch2 Treble
            { 10, 0.5f },  // Ch2 Volume
            { 11, 1.0f },  // Ch2 Mode
            { 12, 0.5f },  // Ch3 Gain
            { 13, 0.5f },  // Ch3 Bass
            { 14, 0.5f },  // Ch3 Mid
            { 15, 0.5f },  // Ch3 Treble
            { 16, 0.5f },  // Ch3 Volume
            { 17, 0.0f },  // unnamed
            { 18, 0.0f },  // unnamed
            { 19, 0.5f },  // unnamed
            { 20, 0.0f },  // Master Select
            { 21, 0.25f }, // Master 1
            { 22, 0.25f }, // Master 2
            { 23, 0.5f },  // Presence
            { 24, 0.5f },  // Deep
        },
        25);
    return adjustments;
}

const CorvexModuleAdjustments& driftwoodPurpleNightmare()
{
    static const CorvexModuleAdjustments adjustments = amplifier (
        {
            { 0, 1.0f },   // Status
            { 1, 1.0f },   // Channel
            { 2, 0.0f },   // Boost Status
            { 3, 0.5f },   // Boost Gain
            { 4, 0.5f },   // Boost Tone
            { 5, 0.5f },   // Boost Volume
            { 6, 1.0f },   // Clean Mode
            { 7, 0.5f },   // Clean Gain
            { 8, 0.5f },   // Clean Bass
            { 9, 0.5f },   // Clean Mid
            { 10, 0.5f },  // Clean Treble
            { 11, 0.5f },  // Clean Volume
            { 12, 1.0f },  // unnamed
            { 13, 0.5f },  // Lead Gain
            { 14, 0.5f },  // Lead Bass
            { 15, 0.5f },  // Lead Mid
            { 16, 0.5f },  // Lead Treble
            { 17, 0.5f },  // Lead Volume
            { 18, 0.0f },  // Master Select
            { 19, 0.25f }, // Master 1
            { 20, 0.25f }, // Master 2
            { 21, 0.5f },  // Sharp
            { 22, 0.5f },  // Rumble
            { 23, 0.5f },  // SharpCap
        },
        24);
    return adjustments;
}

const CorvexModuleAdjustments& zaraZoraver()
{
    static const CorvexModuleAdjustments adjustments = amplifier (
        {
            { 0, 1.0f },  // Status
            { 1, 0.6f },  // Gain
            { 2, 0.5f },  // Bass
            { 3, 0.5f },  // Middle
            { 4, 0.5f },  // Treble
            { 5, 0.25f }, // Volume
            { 6, 0.5f },  // Presence
            { 7, 0.0f },  // Hot Mod Gain
            { 8, 0.0f },  // Hot Mod Deep
        },
        9);
    return adjustments;
}

const CorvexModuleAdjustments& digitalDelay()
{
    static const CorvexModuleAdjustments adjustments = []
    {
        CorvexModuleAdjustments a;
        a.ranges = {
            { 8, ParameterRange (20.0f, 400.0f) },    // HPF Frequency
            { 9, ParameterRange (800.0f, 22000.0f) }, // LPF Frequency
        };
        a.finish = Finish::storeCurrentProgram;
        a.locked = { 13 }; // Modulation Type
        return a;
    }();
    return adjustments;
}

const CorvexModuleAdjustments& digitalReverb()
{
    static const CorvexModuleAdjustments adjustments = []
    {
        CorvexModuleAdjustments a;
        a.values = {
            { 6, 0.05f }, // Early Reflections
            { 7, 0.65f }, // Damping
            { 8, 0.25f }, // Density
            { 10, 0.0f }, // Modulation Depth
            { 11, 0.5f }, // Modulation Rate
        };
        a.ranges = { { 9, ParameterRange (0.45f, 0.75f) } }; // Time
        a.finish = Finish::storeCurrentProgram;
        a.locked = { 6, 7, 8 };
        return a;
    }();
    return adjustments;
}
} // namespace

void CorvexModuleAdjustments::applyTo (CorvexModule::Processor& processor1, CorvexModule::Processor& processor2) const
{
    for (auto* processor : { &processor1, &processor2 })
    {
        for (const auto& v : values)
            processor->setParameterValue (v.index, v.value);
        for (const auto& r : ranges)
            processor->setParameterRange (r.index, r.range);
        for (const auto& d : defaults)
            processor->setParameterDefault (d.index, d.value);
    }

    for (auto* processor : { &processor1, &processor2 })
    {
        if (finish == Finish::restoreReferenceProgram)
            processor->restoreReferenceProgram();
        else if (finish == Finish::storeCurrentProgram)
            processor->storeCurrentProgram();
    }

    for (const int index : locked)
        processor1.addParameterFlags (index, lockFlags);
}

const CorvexModuleAdjustments& getModuleAdjustments (Value model)
{
    switch (model)
    {
    case Corvex::Model::ZudodEdovez:
        return zudodEdovez();
    case Corvex::Model::DriftwoodPurpleNightmare:
        return driftwoodPurpleNightmare();
    case Corvex::Model::ZaraZoraver:
        return zaraZoraver();
    case Corvex::Model::DigitalDelay:
        return digitalDelay();
    case Corvex::Model::DigitalReverb:
        return digitalReverb();
    default:
        return none();
    }
}
