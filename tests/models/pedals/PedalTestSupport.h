#pragma once

#include "tests/dsp/toolkit/filters/FilterTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace FerroxTest
{

inline double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** |H(j 2 pi f)| in dB of an analog transfer function of order n. */
template <typename T> double analogDecibels (const T* den, const T* num, int n, double f)
{
    const std::complex<double> s (0.0, 2.0 * std::numbers::pi * f);
    return decibels (std::abs (evaluatePolynomial (num, n, s) / evaluatePolynomial (den, n, s)));
}

/** |H(e^jw)| in dB of a digital transfer function of order n at f hertz. */
template <typename T> double digitalDecibels (const T* den, const T* num, int n, double f, double fs)
{
    return decibels (std::abs (digitalResponse (den, num, n, f, fs)));
}

/** The gain in dB at f hertz of a linear block routine process (in, out, n),
    measured with a sine: after settle samples, the Hann-windowed component at
    f of the output over that of the input. */
template <typename Process>
double sineGainDecibels (Process&& process, double f, double fs, int settle = 44100, int measure = 44100)
{
    const int total = settle + measure;
    std::vector<double> x (static_cast<std::size_t> (total));
    std::vector<double> y (x.size());
    for (int i = 0; i < total; ++i)
        x[static_cast<std::size_t> (i)] = 0.5 * std::sin (2.0 * std::numbers::pi * f / fs * i);
    for (int start = 0; start < total; start += 64)
    {
        const int n = std::min (64, total - start);
        process (x.data() + start, y.data() + start, n);
    }
    std::complex<double> in = 0.0;
    std::complex<double> out = 0.0;
    for (int i = 0; i < measure; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / measure);
        const auto e = std::polar (w, -2.0 * std::numbers::pi * f / fs * (settle + i));
        in += x[static_cast<std::size_t> (settle + i)] * e;
        out += y[static_cast<std::size_t> (settle + i)] * e;
    }
    return decibels (std::abs (out) / std::abs (in));
}

/** The quietest of the consecutive windows of y from sample `from` on, its
    RMS over the RMS of them all: near 1 for a signal that keeps its level, 0
    where it broke off. */
inline double quietestWindowShare (const std::vector<double>& y, std::size_t from, std::size_t window)
{
    double total = 0.0, quietest = HUGE_VAL;
    std::size_t windows = 0;
    for (std::size_t start = from; start + window <= y.size(); start += window, ++windows)
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += y[i] * y[i];
        total += energy;
        quietest = std::min (quietest, energy);
    }
    return windows == 0 || total <= 0.0 ? 0.0 : std::sqrt (quietest / (total / static_cast<double> (windows)));
}

/** The largest first difference of y over [from, to). */
inline double largestStep (const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, y.size()); ++i)
        largest = std::max (largest, std::abs (y[i] - y[i - 1]));
    return largest;
}

/** The loudest window of y above 4 kHz (an eighth-order Butterworth
    high-pass) over [from, to), as the RMS in dB of full scale; the filter
    runs from the start of y. */
inline double loudestHighBandDecibels (
    const std::vector<double>& y, double rate, std::size_t from, std::size_t to, std::size_t window)
{
    std::vector<double> high (y);
    const double w0 = 2.0 * std::numbers::pi * 4000.0 / rate;
    for (double q : { 2.5629154477415055, 0.8999762231364156, 0.6013448869350453, 0.5097955791041592 })
    {
        const double alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0), a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        double s1 = 0.0, s2 = 0.0; // transposed direct form II
        for (double& v : high)
        {
            const double x = v;
            v = b0 * x + s1;
            s1 = b1 * x - a1 * v + s2;
            s2 = b0 * x - a2 * v;
        }
    }
    double loudest = 0.0;
    for (std::size_t start = from; start + window <= std::min (to, high.size()); start += window / 4)
    {
        double energy = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            energy += high[i] * high[i];
        loudest = std::max (loudest, energy / static_cast<double> (window));
    }
    return 10.0 * std::log10 (std::max (loudest, 1e-30));
}

} // namespace FerroxTest
