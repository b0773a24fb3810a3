#pragma once

// Named renders of fixed inputs, written by one build and compared with
// another's: a check that a change to the processing moves its output by
// rounding only. The programs that use this take
//
//   <program> render <file> [narrow|wide|fused]   (the lane kernels allowed)
//   <program> compare <reference> <file>
//   <program> profile <name> [narrow|wide|fused]  (renders that case only)
//
// FERROX_RENDER_NUDGED=1 makes every input sample one unit in the last place
// larger: the difference that gives is the floor rounding alone reaches.

#include "dsp/toolkit/solvers/LaneVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace FerroxBench
{

using Renders = std::map<std::string, std::vector<double>>;

/** The factor the inputs are scaled by: 1, or one unit in the last place
    above it with FERROX_RENDER_NUDGED set. */
inline double inputNudge()
{
    static const double factor = std::getenv ("FERROX_RENDER_NUDGED") != nullptr ? 1.0 + std::ldexp (1.0, -52) : 1.0;
    return factor;
}

inline bool writeRenders (const Renders& renders, const char* path)
{
    std::ofstream out (path, std::ios::binary);
    for (const auto& [name, samples] : renders)
    {
        const auto nameLength = static_cast<std::uint32_t> (name.size());
        const std::uint64_t count = samples.size();
        out.write (reinterpret_cast<const char*> (&nameLength), sizeof nameLength);
        out.write (name.data(), nameLength);
        out.write (reinterpret_cast<const char*> (&count), sizeof count);
        out.write (
            reinterpret_cast<const char*> (samples.data()), static_cast<std::streamsize> (count * sizeof (double)));
    }
    return static_cast<bool> (out);
}

inline bool readRenders (Renders& renders, const char* path)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        return false;
    for (;;)
    {
        std::uint32_t nameLength = 0;
        if (!in.read (reinterpret_cast<char*> (&nameLength), sizeof nameLength))
            return true;
        std::string name (nameLength, ' ');
        std::uint64_t count = 0;
        in.read (name.data(), nameLength);
        in.read (reinterpret_cast<char*> (&count), sizeof count);
        std::vector<double> samples (count);
        if (!in.read (reinterpret_cast<char*> (samples.data()), static_cast<std::streamsize> (count * sizeof (double))))
            return false;
        renders[name] = std::move (samples);
    }
}

/** Prints, per render, its rms, the largest difference and that in dB re
    the rms, and how many samples differ at all. */
inline int compareRenders (const char* referencePath, const char* path)
{
    Renders reference, other;
    if (!readRenders (reference, referencePath) || !readRenders (other, path))
    {
        std::fprintf (stderr, "cannot read the renders\n");
        return 2;
    }
    double worst = -400.0;
    std::size_t differingRenders = 0;
    std::printf ("%-40s %12s %12s %10s %10s\n", "render", "rms", "max diff", "dB re rms", "differing");
    for (const auto& [name, a] : reference)
    {
        const auto found = other.find (name);
        if (found == other.end() || found->second.size() != a.size())
        {
            std::printf ("%-40s missing or of another length\n", name.c_str());
            worst = 0.0;
            continue;
        }
        const auto& b = found->second;
        double sum = 0.0, maxDiff = 0.0;
        std::size_t differing = 0;
        bool finite = true;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            sum += a[i] * a[i];
            finite = finite && std::isfinite (b[i]);
            differing += std::memcmp (&a[i], &b[i], sizeof (double)) != 0 ? 1 : 0;
            maxDiff = std::max (maxDiff, std::fabs (a[i] - b[i]));
        }
        const double rms = std::sqrt (sum / static_cast<double> (std::max<std::size_t> (1, a.size())));
        const double db = maxDiff > 0.0 ? 20.0 * std::log10 (maxDiff / rms) : -400.0;
        worst = std::max (worst, finite ? db : 0.0);
        differingRenders += differing > 0 ? 1 : 0;
        std::printf ("%-40s %12.4g %12.4g %10.1f %10zu%s\n", name.c_str(), rms, maxDiff, db, differing,
            finite ? "" : " NOT FINITE");
    }
    std::printf ("%zu of %zu renders differ; worst: %.1f dB re rms\n", differingRenders, reference.size(), worst);
    return 0;
}

/** The command line above: render (wanted) renders the case of that name
    (every case for an empty name). */
inline int renderToolMain (int argc, char** argv, const std::function<Renders (const std::string& wanted)>& render)
{
    using Ferrox::Lanes::Kernels;
    if (argc == 4)
        Ferrox::Lanes::limitKernels (std::strcmp (argv[3], "narrow") == 0 ? Kernels::narrow
                : std::strcmp (argv[3], "wide") == 0                      ? Kernels::wide
                                                                          : Kernels::fused);
    if ((argc == 3 || argc == 4) && std::strcmp (argv[1], "render") == 0)
        return writeRenders (render (std::string()), argv[2]) ? 0 : 1;
    if ((argc == 3 || argc == 4) && std::strcmp (argv[1], "profile") == 0)
        return render (argv[2]).empty() ? 1 : 0;
    if (argc == 4 && std::strcmp (argv[1], "compare") == 0)
        return compareRenders (argv[2], argv[3]);
    std::fprintf (stderr,
        "usage: %s render <file> [narrow|wide|fused] | compare <reference> <file> | profile <name> "
        "[narrow|wide|fused]\n",
        argv[0]);
    return 2;
}

} // namespace FerroxBench
