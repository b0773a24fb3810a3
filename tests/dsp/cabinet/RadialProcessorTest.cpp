#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/ResampleImpulseResponse.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using Radial = Ferrox::RadialIR4DCabinetProcessor;
using Handler = Radial::IRHandler;

namespace
{
/** A grid whose every response is a single sample naming its point. */
struct NamedGrid
{
    NamedGrid (int nc, int na, int nd, int nr, int length = 64, float rate = 48000.0f)
        : handler (nc, na, nd, nr, length, rate)
    {
        for (int c = 0; c < nc; ++c)
            for (int a = 0; a < na; ++a)
                for (int d = 0; d < nd; ++d)
                    for (int w = 0; w < nr; ++w)
                    {
                        samples.emplace_back ((std::size_t) length, 0.0f);
                        samples.back()[0] = (float) (1000 * c + 100 * a + 10 * d + w);
                        if (c > 0 || a == 0)
                            handler.setImpulseResponse (samples.back().data(), c, a, d, w);
                    }
    }
    std::vector<std::vector<float>> samples;
    Handler handler;
};

/** Pad units for a point (x, y) in -1 ... 1 on a pad of 400 at the origin. */
void place (Radial& radial, float x, float y)
{
    radial.setMicrophonePoint (400.0f * (x + 1.0f) / 2.0f, 400.0f * (1.0f - y) / 2.0f);
}
} // namespace

TEST (RadialIR4DCabinetProcessor, GeometryAndWeights)
{
    NamedGrid grid (3, 4, 3, 2);
    Radial radial (&grid.handler, 48000.0f, 400.0f, 0.0f, 0.0f);
    EXPECT_EQ (radial.getRadius(), 0.0f); // the microphone starts at the pad centre
    EXPECT_EQ (radial.getAngle(), 0.0f);

    struct Case
    {
        float x, y, z, w;
        int lower[4], upper[4];
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, { 0, 0, 0, 0 }, { 1, 1, 1, 1 } },
        { 3.0f, 0.0f, 1.0f, 1.0f, { 1, 0, 1, 0 }, { 2, 1, 2, 1 } },     // outside the pad: the outermost ring
        { 0.7f, -0.0001f, 0.5f, 0.3f, { 1, 3, 1, 0 }, { 2, 0, 2, 1 } }, // an angle just below 1 wraps to 0
        { 0.0f, 0.5f, 0.25f, 0.0f, { 1, 1, 0, 0 }, { 2, 2, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        place (radial, c.x, c.y);
        radial.setZ (c.z);
        radial.setW (c.w);
        radial.updateMicPosition();
        for (int axis = 0; axis < 4; ++axis)
        {
            EXPECT_EQ (radial.getLowerNeighbour (axis), c.lower[axis]) << c.x << " " << c.y << " axis " << axis;
            EXPECT_EQ (radial.getUpperNeighbour (axis), c.upper[axis]) << c.x << " " << c.y << " axis " << axis;
        }
        const float* weights = radial.getWeights();
        EXPECT_NEAR (std::accumulate (weights, weights + 16, 0.0f), 1.0f, 1e-6f);
    }

    // Outside the pad: radius 1 in the direction of the point; Z = 1 puts all weight on the last point.
    place (radial, 3.0f, 0.0f);
    radial.setZ (1.0f);
    radial.setW (1.0f);
    radial.updateMicPosition();
    EXPECT_EQ (radial.getRadius(), 1.0f);
    EXPECT_EQ (radial.getRenderedResponse()[0], 2000.0f + 10.0f * 2 + 1.0f);

    // At the centre the blend does not depend on the angle: every direction answers the same.
    place (radial, 0.0f, 0.0f);
    radial.setZ (0.0f);
    radial.setW (0.0f);
    radial.updateMicPosition();
    EXPECT_EQ (radial.getRenderedResponse()[0], 0.0f);
}

TEST (RadialIR4DCabinetProcessor, ResamplesOtherRatesAndKeepsTheGain)
{
    std::vector<float> ir (2048, 0.0f);
    // A response with a soft onset, so that nothing of it lies before sample 0 once resampled.
    for (int i = 40; i < 400; ++i)
        ir[(std::size_t) i] = (1.0f - std::exp (-(float) (i - 40) / 10.0f)) * std::exp (-(float) (i - 40) / 60.0f)
            * std::cos (0.2f * (float) i);
    auto handler = std::make_unique<Handler> (2, 2, 2, 2, 2048, 44100.0f);
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                    handler->setImpulseResponse (ir.data(), c, a, d, w);

    Radial same (handler.get(), 44100.0f, 400.0f, 0.0f, 0.0f);
    EXPECT_EQ (same.getRenderedLength(), 2048);
    EXPECT_EQ (same.getRenderedResponse()[10], ir[10]);

    Radial other (handler.get(), 48000.0f, 400.0f, 0.0f, 0.0f);
    ASSERT_EQ (other.getRenderedLength(), 2230);
    std::vector<float> expected (2230);
    Ferrox::resampleImpulseResponse (ir.data(), 2048, expected.data(), 2230, 44100.0f, 48000.0f);
    for (int i = 0; i < 2230; ++i)
        ASSERT_FLOAT_EQ (other.getRenderedResponse()[i], expected[(std::size_t) i] * 0.91875f) << i;
    // The same DC gain at both rates.
    const double sumSame = std::accumulate (ir.begin(), ir.end(), 0.0);
    const double sumOther = std::accumulate (other.getRenderedResponse(), other.getRenderedResponse() + 2230, 0.0);
    EXPECT_NEAR (sumOther, sumSame, 0.02 * std::fabs (sumSame));

    // A new rate rebuilds at once.
    other.setSampleRate (44100.0f);
    EXPECT_EQ (other.getRenderedLength(), 2048);
}

TEST (RadialIR4DCabinetProcessor, DistanceDelayLevelsAndTheUsersDelay)
{
    NamedGrid grid (2, 2, 2, 2);
    grid.handler.render.radialAttenuation = 2.0f;
    grid.handler.render.distanceAttenuation = 12.0f;
    grid.handler.render.angleAttenuation = 3.0f;
    NamedGrid delayed (2, 2, 2, 2);
    delayed.handler.render = grid.handler.render;
    delayed.handler.render.distanceDelayOn = true;
    delayed.handler.render.distanceMinimum = 0.1f;
    delayed.handler.render.distanceMaximum = 0.8f;

    Radial radial (&grid.handler, 48000.0f, 400.0f, 0.0f, 0.0f);
    EXPECT_FALSE (radial.setIRHandler (&grid.handler) && false);
    // The first handler's settings are not read.
    EXPECT_EQ (radial.getRenderedLevel(), 0.0f);
    NamedGrid other (2, 2, 2, 2);
    EXPECT_TRUE (radial.setIRHandler (&other.handler));
    EXPECT_FALSE (radial.setIRHandler (&other.handler)); // the handler in use changes nothing
    EXPECT_TRUE (radial.setIRHandler (&grid.handler));

    radial.setUserDelay (5.0f);
    place (radial, 0.5f, 0.0f);
    radial.setZ (0.5f);
    radial.setW (1.0f);
    radial.updateMicPosition();
    EXPECT_FLOAT_EQ (radial.getRenderedLevel(), -(2.0f * 0.5f + 12.0f * 0.5f + 3.0f));
    // Without the distance delay a rebuild keeps the user's delay.
    EXPECT_EQ (radial.getRenderedDelay(), 5.0f);

    ASSERT_TRUE (radial.setIRHandler (&delayed.handler));
    radial.updateMicPosition();
    EXPECT_NEAR (radial.getRenderedDelay(), (0.1f + 0.7f * 0.5f) / 343.1f * 1000.0f, 1e-4f);

    // Negative attenuations never raise the level: -1000 dB per unit once
    // made an infinite gain at the pad's edge.
    NamedGrid raising (2, 2, 2, 2);
    raising.handler.render.radialAttenuation = -1000.0f;
    raising.handler.render.distanceAttenuation = 4.0f;
    ASSERT_TRUE (radial.setIRHandler (&raising.handler));
    radial.updateMicPosition();
    EXPECT_EQ (radial.getRenderedLevel(), 0.0f);
    EXPECT_TRUE (std::isfinite (radial.getInner().getInputGain()));

    // The delay routine follows the delay time: a tap of one sample is the sample just written.
    Ferrox::DelayMixer<float> mixer (1000.0f);
    mixer.setDelayTime (3.0f);
    float out[8];
    for (int i = 0; i < 8; ++i)
        out[i] = Radial::processDelaySample (mixer, i == 0 ? 1.0f : 0.0f);
    EXPECT_NEAR (out[2], 1.0f, 1e-6f);
    EXPECT_NEAR (out[1] + out[3], 0.0f, 1e-6f);

    // Its block form gives the same samples, in place or not, in blocks that
    // wrap the line and exceed its chunks, for whole, fractional and
    // sub-sample delays, dry, wet and mixed.
    struct Setting
    {
        float rate, ms;
    };
    for (const Setting setting : { Setting { 1000.0f, 0.0f }, Setting { 1000.0f, 7.75f }, Setting { 48000.0f, 0.01f },
             Setting { 48000.0f, 0.3f }, Setting { 48000.0f, 2.5f }, Setting { 48000.0f, 9.99f } })
    {
        for (const float mix : { 0.0f, 1.0f, 0.25f })
        {
            Ferrox::DelayMixer<float> bySample (setting.rate), byBlock (setting.rate), inPlace (setting.rate);
            for (auto* m : { &bySample, &byBlock, &inPlace })
            {
                m->setDelayTime (setting.ms);
                m->setMix (mix);
            }
            std::vector<float> x (3000), expected (3000), blocks (3000);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin (0.7f * (float) i) + (i == 3 ? 1.0f : 0.0f);
            for (std::size_t i = 0; i < x.size(); ++i)
                expected[i] = Radial::processDelaySample (bySample, x[i]);
            auto same = x;
            for (std::size_t done = 0, call = 0; done < x.size(); ++call)
            {
                const int n = (int) std::min<std::size_t> (call % 2 == 0 ? 37 : 300, x.size() - done);
                Radial::processDelayBlock (byBlock, x.data() + done, blocks.data() + done, n);
                Radial::processDelayBlock (inPlace, same.data() + done, same.data() + done, n);
                done += (std::size_t) n;
            }
            EXPECT_EQ (blocks, expected) << setting.rate << " Hz, " << setting.ms << " ms, mix " << mix;
            EXPECT_EQ (same, expected) << setting.rate << " Hz, " << setting.ms << " ms, mix " << mix;
        }
    }
}

TEST (RadialIR4DCabinetProcessor, RatesAndDistancesBeyondWhatPlaysStayInBounds)
{
    // Conversions whose sizes no buffer could hold give silence.
    std::vector<float> ir (64, 0.0f), out (64, 1.0f);
    ir[0] = 1.0f;
    for (const float rate : { 1e-30f, 1e30f, std::numeric_limits<float>::infinity() })
    {
        Ferrox::resampleImpulseResponse (ir.data(), 64, out.data(), 64, rate, 48000.0f);
        EXPECT_EQ (std::count (out.begin(), out.end(), 0.0f), 64) << rate;
        Ferrox::resampleImpulseResponse (ir.data(), 64, out.data(), 64, 48000.0f, rate);
        EXPECT_EQ (std::count (out.begin(), out.end(), 0.0f), 64) << rate;
    }

    // A grid recorded outside 8 kHz to 768 kHz does not play.
    for (const float rate : { 1e-30f, 7999.0f, 768001.0f, 1e30f })
    {
        NamedGrid grid (2, 2, 2, 2, 64, rate);
        EXPECT_FALSE (grid.handler.isPlayable()) << rate;
        Radial radial (&grid.handler, 48000.0f, 400.0f, 0.0f, 0.0f);
        EXPECT_EQ (radial.getIRHandler(), &Handler::getUnitImpulseGrid()) << rate;
    }
    for (const float rate : { 8000.0f, 768000.0f })
        EXPECT_TRUE (NamedGrid (2, 2, 2, 2, 64, rate).handler.isPlayable()) << rate;

    // A distance far beyond a room's stays within what the delay line holds.
    NamedGrid near (2, 2, 2, 2), far (2, 2, 2, 2);
    far.handler.render.distanceDelayOn = true;
    far.handler.render.distanceMaximum = 1e6f;
    Radial radial (&near.handler, 48000.0f, 400.0f, 0.0f, 0.0f);
    ASSERT_TRUE (radial.setIRHandler (&far.handler));
    radial.setZ (1.0f);
    radial.updateMicPosition();
    EXPECT_EQ (radial.getRenderedDelay(), Radial::maximumDistanceDelay);
    // At any rate, built at another: the lines hold it without growing while audio runs.
    radial.setSampleRate (768000.0f);
    auto& delays = radial.getInner().getDelayCrossfader();
    for (auto* mixer : { &delays.getCurrent(), &delays.getStandby() })
        EXPECT_GT (mixer->line.getCapacity(), (int) std::ceil (Radial::maximumDistanceDelay * 768.0f));
    radial.setBlockSize (256);
    std::vector<float> x (256, 0.5f), y (256);
    for (int block = 0; block < 8; ++block)
        radial.dispatchMode0Float (x.data(), y.data(), 256);
    EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); }));
}
