/*
 * Times zita-convolver on the response, signal and block sizes that the plain convolver benchmark
 * uses, so that the two real-time factors can be compared. Configuration, impulse data and
 * start-up come first, in that order, and a failure in any of them skips the run.
 */
#include "bench/dsp/cabinet/BenchImpulseResponse.h"
#include "bench/dsp/utilities/BenchCommon.h"

#include <cstring>
#include <vector>
#include <zita-convolver.h>

namespace
{
// The reference convolver for the same responses and blocks: one partition
// size equal to the block, so that everything runs in the calling thread.
void BM_ZitaConvolver (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    auto ir = FerroxBench::impulseResponse (length);
    Convproc convolver;
    if (convolver.configure (
            1, 1, (unsigned) length, (unsigned) blockSize, (unsigned) blockSize, (unsigned) blockSize, 0.0f)
            != 0
        || convolver.impdata_create (0, 0, 1, ir.data(), 0, length) != 0 || convolver.start_process (0, 0) != 0)
    {
        state.SkipWithError ("zita-convolver refused the set-up");
        return;
    }
    const auto signal = FerroxBench::guitarLikeSignal (48000);
    std::vector<float> output ((std::size_t) blockSize);

    std::size_t position = 0;
    for (auto _ : state)
    {
        // The library's buffer pointers move on with each processed block, so they are fetched
        // anew every time: the input is filled before process() and the output read after it. Both
        // copies count in the measured time.
        std::memcpy (convolver.inpdata (0), signal.data() + position, sizeof (float) * (std::size_t) blockSize);
        convolver.process (true);
        std::memcpy (output.data(), convolver.outdata (0), sizeof (float) * (std::size_t) blockSize);
        position = (position + (std::size_t) blockSize) % (signal.size() - (std::size_t) blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    // Processing is stopped before cleanup() releases the buffers.
    convolver.stop_process();
    convolver.cleanup();
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_ZitaConvolver)->Args ({ 2048, 64 })->Args ({ 20000, 512 });
} // namespace
