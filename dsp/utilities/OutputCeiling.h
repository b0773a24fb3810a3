#pragma once

namespace Ferrox
{

/** The last guard before the host: no sample leaves louder than the ceiling.
    A peak limiter without look-ahead whose gain drops at once to what keeps
    the loudest sample of the channels at the ceiling and recovers over the
    release time; while nothing comes near the ceiling it is not there at all
    (gain exactly 1, samples untouched). One gain serves every channel, so the
    stereo image stays. Audio thread only; allocates nothing. */
class OutputCeiling
{
public:
    /** +12 dBFS. */
    static constexpr float ceiling = 3.98107171f;
    static constexpr float releaseMilliseconds = 100.0f;

    void prepare (float sampleRate) noexcept;
    void reset() noexcept { reduction = 0.0f; }

    /** Limits the channels in place; right may be null. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** 1 while inactive. */
    float getGain() const noexcept { return 1.0f - reduction; }

private:
    void limit (float* left, float* right, int numSamples) noexcept;

    /** 1 - gain: it decays towards 0 exactly, where a gain near 1 would
        round to a standstill short of it. */
    float reduction = 0.0f;
    float release = 0.0f;
};

} // namespace Ferrox
