/*
 * Loads generated cabinets from a folder fixed at build time and checks them in two steps. The
 * first test verifies that the archives load with the expected grid of positions. The second
 * measures single responses with Fourier sums and compares their peaks with the resonance and
 * presence figures in the JSON file beside each archive. It then compares positions with each
 * other through band level differences, which do not depend on overall loudness.
 */
#include "core/JSON.h"
#include "dsp/cabinet/Azimut4.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "tests/support/FileContent.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

using Ferrox::String;

namespace
{
const char* const stagedFolder = FERROX_STAGED_CABINET_FOLDER;

/** Magnitude in dB at hz of the response's first n samples. */
double levelDb (const float* ir, int n, double hz, double rate)
{
    // A Fourier sum at one frequency, which need not fall on a transform bin: at 48000 Hz, a 12000
    // Hz probe turns a quarter circle per sample.
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) ir[i] * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
    // The small offset keeps the logarithm finite, so a silent response reads -240 dB.
    return 20.0 * std::log10 (std::abs (sum) + 1e-12);
}

// Averages power, not decibels, at frequencies 5 % apart, so each octave weighs about the same.
// From 100 to 250 Hz that is 19 points. The lower limit must be positive and not above the upper
// one, or there is no usable average.
double bandDb (const float* ir, int n, double from, double to, double rate)
{
    double sum = 0.0;
    int count = 0;
    for (double hz = from; hz <= to; hz *= 1.05, ++count)
        sum += std::pow (10.0, levelDb (ir, n, hz, rate) / 10.0);
    return 10.0 * std::log10 (sum / count);
}

// Steps by 1 %, which is fine enough for the 15 and 20 % tolerances below. Equal levels keep the
// lower frequency, and a response that only rises or falls gives an end of the range.
double peakHz (const float* ir, int n, double from, double to, double rate)
{
    double best = from, bestDb = -1e9;
    for (double hz = from; hz <= to; hz *= 1.01)
    {
        const double db = levelDb (ir, n, hz, rate);
        if (db > bestDb)
        {
            bestDb = db;
            best = hz;
        }
    }
    return best;
}
} // namespace

TEST (GeneratedCabinets, TheStagedArchivesLoadWithTheirFullGrid)
{
    CorvexCabinetManager manager (Ferrox::File (stagedFolder), "zvk");
    for (const char* name : { "4x12 Cali Rect V30 TL - Dyn 57", "4x12 Cali Rect V30 TL - Dyn 201",
             "4x12 Gasoline V30 - Dyn 57", "4x12 Brit G12M TL - Dyn 57" })
    {
        const int index = manager.getCabinetIndex (name);
        // A negative index means the name was not found; the test has to stop here because the
        // index is used next.
        ASSERT_GE (index, 0) << name;
        const auto status = manager.loadCabinet (index);
        ASSERT_TRUE (status.wasOk()) << name << ": " << status.getMessage().toStdString();
        const auto* grid = manager.getCabinet (index).getIRHandler();
        EXPECT_TRUE (grid->isPlayable());
        EXPECT_EQ (grid->getRadialCount(), 5);
        EXPECT_EQ (grid->getDistanceCount(), 3);
        EXPECT_EQ (grid->getAngleCount(), 3);
        EXPECT_EQ (grid->getIRLength(), 2048);
        EXPECT_EQ (grid->getIRSampleRate(), 48000.0f);
        EXPECT_TRUE (grid->render.distanceDelayOn);
        EXPECT_TRUE (std::filesystem::exists (std::filesystem::path (stagedFolder) / (std::string (name) + ".zvl")));
    }
}

TEST (GeneratedCabinets, ResponsesFollowTheSpeakerAndMicrophoneModel)
{
    CorvexCabinetManager manager (Ferrox::File (stagedFolder), "zvk");
    for (const char* name : { "4x12 Cali Rect V30 TL - Dyn 57", "4x12 Brit G12M TL - Dyn 57" })
    {
        const int index = manager.getCabinetIndex (name);
        ASSERT_GE (index, 0);
        const auto* grid = manager.getCabinet (index).getIRHandler();
        ASSERT_NE (grid, nullptr);

        Ferrox::Variant model;
        ASSERT_TRUE (Ferrox::JSON::parse (
            FerroxTest::readFile (std::filesystem::path (stagedFolder) / (std::string (name) + ".zvl")).c_str(), model)
                         .wasOk());
        const double resonance = Ferrox::getMember (model, "ResonanceHz").asDouble();
        const double presence = Ferrox::getMember (model, "PresenceHz").asDouble();

        const int n = grid->getIRLength();
        const double rate = grid->getIRSampleRate();
        // The indices are radial position, half of the cone, distance and angle. All zeros is the
        // centre, close to the grille and on axis, the position the others are compared with.
        const float* onAxis = grid->getImpulseResponse (0, 0, 0, 0);
        // The separate search ranges keep the low resonance and the presence peak from being
        // mistaken for one another. A model value of 100 Hz would accept 85 to 115 Hz.
        EXPECT_NEAR (peakHz (onAxis, n, 50.0, 250.0, rate), resonance, 0.15 * resonance) << name;
        EXPECT_NEAR (peakHz (onAxis, n, 1200.0, 4500.0, rate), presence, 0.2 * presence) << name;

        // Darker off axis and towards the edge of the cone.
        const auto brightness = [&] (const float* ir)
        { return bandDb (ir, n, 3000.0, 8000.0, rate) - bandDb (ir, n, 300.0, 1000.0, rate); };
        // Subtracting the middle band cancels the level of the position, so a merely quieter
        // response does not pass as a darker one. The 3 dB margin is about a factor of two in
        // power.
        EXPECT_LT (brightness (grid->getImpulseResponse (0, 0, 0, 2)), brightness (onAxis) - 3.0) << name;
        EXPECT_LT (brightness (grid->getImpulseResponse (4, 0, 0, 0)), brightness (onAxis) - 3.0) << name;

        // More bass close to the grille.
        const auto bass = [&] (const float* ir)
        { return bandDb (ir, n, 100.0, 250.0, rate) - bandDb (ir, n, 600.0, 2000.0, rate); };
        EXPECT_GT (bass (onAxis), bass (grid->getImpulseResponse (0, 0, 2, 0)) + 3.0) << name;

        // The two halves of the cone differ slightly.
        const float* right = grid->getImpulseResponse (2, 0, 1, 1);
        const float* left = grid->getImpulseResponse (2, 1, 1, 1);
        double difference = 0.0;
        for (int i = 0; i < n; ++i)
            difference += std::fabs (right[i] - left[i]);
        // Summed over the whole response, this only proves that the halves do not share the same
        // data; it sets no upper limit.
        EXPECT_GT (difference, 1e-3) << name;
    }
}
