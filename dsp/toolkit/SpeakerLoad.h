#pragma once

namespace Ferrox
{

/** The electrical load of a speaker cabinet as the power amp sees it: the
    resistances, the capacitance and the inductances of the speaker network,
    in the order of the "Load" object of a cabinet's "Config.json". */
struct SpeakerLoad
{
    static constexpr int numValues = 11;

    /** The keys of the values, in field order. */
    static constexpr const char* keys[numValues] = { "R0", "R1", "R2", "R3", "R4", "RP", "RX", "C1", "L1", "L2", "L3" };

    double R0 = 0.0;
    double R1 = 0.0;
    double R2 = 0.0;
    double R3 = 0.0;
    double R4 = 0.0;
    double RP = 0.0;
    double RX = 0.0;
    double C1 = 0.0;
    double L1 = 0.0;
    double L2 = 0.0;
    double L3 = 0.0;

    /** Value i in field order; i is 0 to 10. */
    double& operator[] (int i) noexcept { return this->*fields[i]; }
    double operator[] (int i) const noexcept { return this->*fields[i]; }

    bool operator== (const SpeakerLoad&) const = default;

    /** The load of a typical guitar cabinet; also what a cabinet holds
        before its own file is read. */
    static constexpr SpeakerLoad typical() noexcept
    {
        return { 32.0, 0.9425, 63.685, 8.84, 3.75, 14382.0, 0.0105, 0.00044, 0.0004875, 0.00275, 0.003 };
    }

    /** A nearly resistive load, for when no cabinet could be found. */
    static constexpr SpeakerLoad transparent() noexcept
    {
        return { 0.0, 4.0, 0.001, 0.001, 0.001, 14382.0, 0.0105, 1e-12, 1e-12, 1e-12, 1e-12 };
    }

    /** a x (1 - weight) + b x weight, field by field. */
    static SpeakerLoad mix (const SpeakerLoad& a, const SpeakerLoad& b, double weight) noexcept
    {
        SpeakerLoad result;
        for (int i = 0; i < numValues; ++i)
            result[i] = a[i] * (1.0 - weight) + b[i] * weight;
        return result;
    }

private:
    static constexpr double SpeakerLoad::*fields[numValues]
        = { &SpeakerLoad::R0, &SpeakerLoad::R1, &SpeakerLoad::R2, &SpeakerLoad::R3, &SpeakerLoad::R4, &SpeakerLoad::RP,
              &SpeakerLoad::RX, &SpeakerLoad::C1, &SpeakerLoad::L1, &SpeakerLoad::L2, &SpeakerLoad::L3 };
};

} // namespace Ferrox
