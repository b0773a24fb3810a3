#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace FerroxTest
{

/** length samples uniform in [-1, 1), the same for the same seed. */
inline std::vector<double> noise (std::size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x (length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

/** A unit sine starting at phase 0. */
inline std::vector<double> sine (std::size_t length, double cyclesPerSample)
{
    std::vector<double> x (length);
    for (std::size_t i = 0; i < length; ++i)
        x[i] = std::sin (2.0 * std::numbers::pi * cyclesPerSample * (double) i);
    return x;
}

/** n samples of what circulates through a slightly lossy averaging loop
    holding one period of a string (Karplus-Strong). */
inline std::vector<double> circulate (std::vector<double> loop, int n)
{
    const auto period = loop.size();
    std::vector<double> x (static_cast<std::size_t> (n));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const auto k = i % period;
        const auto next = (i + 1) % period;
        x[i] = loop[k];
        loop[k] = 0.996 * 0.5 * (loop[k] + loop[next]);
    }
    return x;
}

/** A plucked string (Karplus-Strong): a burst of noise of amplitude 0.5
    circulating through a slightly lossy averaging loop of one period. */
inline std::vector<double> pluckedString (double hz, double rate, int n)
{
    const int period = static_cast<int> (std::lround (rate / hz));
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    std::vector<double> loop (static_cast<std::size_t> (period));
    for (auto& v : loop)
        v = dist (rng);
    return circulate (loop, n);
}

/** A string plucked at pluckPoint of its length (0 to 1) by a pick
    (Karplus-Strong): its triangular shape, peak 0.5 less its mean,
    circulating through the loop of pluckedString. */
inline std::vector<double> pickedString (double hz, double rate, int n, double pluckPoint)
{
    const int period = static_cast<int> (std::lround (rate / hz));
    std::vector<double> loop (static_cast<std::size_t> (period));
    double mean = 0.0;
    for (int i = 0; i < period; ++i)
    {
        const double t = static_cast<double> (i) / period;
        loop[static_cast<std::size_t> (i)] = t < pluckPoint ? t / pluckPoint : (1.0 - t) / (1.0 - pluckPoint);
        mean += loop[static_cast<std::size_t> (i)] / period;
    }
    for (auto& v : loop)
        v = 0.5 * (v - mean);
    return circulate (loop, n);
}

/** Pink noise of the guitar band, 80 Hz to 6 kHz: equal-amplitude sines at
    log-spaced frequencies (equal power per octave), random phases, about
    0.1 RMS. */
inline std::vector<float> guitarBandPinkNoise (int n, double rate)
{
    constexpr int tones = 240;
    std::vector<double> sum (static_cast<std::size_t> (n), 0.0);
    unsigned seed = 12345;
    for (int k = 0; k < tones; ++k)
    {
        const double hz = 80.0 * std::pow (6000.0 / 80.0, (k + 0.5) / tones);
        seed = seed * 1664525u + 1013904223u;
        const double phase = 2.0 * std::numbers::pi * (seed >> 8) / double (1 << 24);
        for (int i = 0; i < n; ++i)
            sum[static_cast<std::size_t> (i)] += std::sin (2.0 * std::numbers::pi * hz * i / rate + phase);
    }
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)]
            = static_cast<float> (0.1 * sum[static_cast<std::size_t> (i)] / std::sqrt (tones / 2.0));
    return x;
}

/** The peak of the DI brought to -12 dBFS. */
inline std::vector<float> atMinus12dBFS (const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max (peak, std::fabs (v));
    std::vector<float> di (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        di[i] = static_cast<float> (x[i] / peak * std::pow (10.0, -12.0 / 20.0));
    return di;
}

/** A plucked-guitar DI: four strings struck one second apart (Karplus-Strong),
    at -12 dBFS peak. */
inline std::vector<float> pluckedGuitar (double rate)
{
    const int second = static_cast<int> (rate);
    std::vector<double> x (static_cast<std::size_t> (4 * second), 0.0);
    int start = 0;
    for (const double hz : { 82.41, 110.0, 146.83, 196.0 })
    {
        const auto note = pluckedString (hz, rate, second);
        for (int i = 0; i < second; ++i)
            x[static_cast<std::size_t> (start + i)] += note[static_cast<std::size_t> (i)];
        start += second;
    }
    return atMinus12dBFS (x);
}

/** Four chords one second apart, each strummed with a pick across six
    strings 6 ms apart, at -12 dBFS peak. */
inline std::vector<float> strummedChords (double rate)
{
    const int second = static_cast<int> (rate);
    const int strum = static_cast<int> (0.006 * rate);
    const double chords[4][6] = {
        { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 }, // E
        { 110.0, 164.81, 220.0, 277.18, 329.63, 440.0 },   // A
        { 98.0, 146.83, 196.0, 246.94, 293.66, 392.0 },    // G
        { 146.83, 220.0, 293.66, 369.99, 440.0, 587.33 },  // D
    };
    std::vector<double> x (static_cast<std::size_t> (4 * second), 0.0);
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 6; ++s)
        {
            const int start = c * second + s * strum;
            const auto note = pickedString (chords[c][s], rate, second - s * strum, 0.2);
            for (std::size_t i = 0; i < note.size(); ++i)
                x[static_cast<std::size_t> (start) + i] += note[i];
        }
    return atMinus12dBFS (x);
}

} // namespace FerroxTest
