/*
 * Times cabinet processing at three levels: a plain convolver, the velvet-noise kernel and the
 * whole microphone cabinet. Each benchmark builds its processor and 48000 samples of test signal
 * before the timed loop, then processes one block per iteration and derives a real-time factor
 * from the block size. The read position advances through the signal and wraps, while the
 * processor object is kept from one block to the next.
 */
#include "bench/dsp/cabinet/BenchImpulseResponse.h"
#include "bench/dsp/utilities/BenchCommon.h"
#include "dsp/cabinet/Azimut4.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "dsp/cabinet/FFTConvolver.h"
#include "dsp/cabinet/VelvetNoiseReverbProcessor.h"
#include "framework/ProcessorDispatch.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
// The convolver alone, mono, for the response length and block size given.
void BM_Convolver (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto ir = FerroxBench::impulseResponse (length);
    Ferrox::FFTConvolver<float, 1> convolver (ir.data(), length, blockSize, 0.0f);
    const auto signal = FerroxBench::guitarLikeSignal (48000);
    std::vector<float> output ((std::size_t) blockSize);

    std::size_t position = 0;
    for (auto _ : state)
    {
        convolver.process (signal.data() + position, output.data(), blockSize);
        // The modulus is the signal length less one block, so a whole block can be read from every
        // position. With 512-sample blocks, 47104 is followed by 47616 % 47488 = 128, so later
        // passes start at shifted offsets.
        position = (position + (std::size_t) blockSize) % (signal.size() - (std::size_t) blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_Convolver)->Args ({ 2048, 64 })->Args ({ 20000, 512 });

// The late reflections' 400 ms velvet-noise kernel alone, as the cabinet runs
// it at 48 kHz in 64-sample blocks.
void BM_LateReflectionsKernel (benchmark::State& state)
{
    constexpr int blockSize = 64;
    Ferrox::VelvetNoiseFFTConvolver velvet ((float) FerroxBench::sampleRate);
    velvet.length = 400.0f;
    velvet.decay = 0.23f;
    // The length and decay are set before update() and the block size before the kernel is
    // fetched; all of it happens ahead of the loop, so only process() is timed.
    velvet.update();
    velvet.setBlockSize (blockSize);
    auto& kernel = velvet.takeCurrent();
    const auto signal = FerroxBench::guitarLikeSignal (48000);
    std::vector<float> output (blockSize);

    std::size_t position = 0;
    for (auto _ : state)
    {
        kernel.process (signal.data() + position, output.data(), blockSize);
        position = (position + (std::size_t) blockSize) % (signal.size() - (std::size_t) blockSize);
        benchmark::DoNotOptimize (output.data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_LateReflectionsKernel);

// Looks the cabinet up by name and gives null when the index is negative. The manager is static,
// so it is constructed on the first call only and still exists while the benchmarks use the
// handler taken from it.
const Ferrox::RadialIR4DCabinetProcessor::IRHandler* benchCabinet()
{
    static CorvexCabinetManager manager (Ferrox::File (FERROX_STAGED_CABINET_FOLDER), "zvk");
    const int index = manager.getCabinetIndex ("4x12 Cali Rect V30 TL - Dyn 57");
    return index >= 0 ? manager.getCabinet (index).getIRHandler() : nullptr;
}

// The whole microphone-position cabinet, mono in and stereo out at 48 kHz in
// 64-sample blocks, with one peak band on; argument 0 moves the microphone
// every block (a sweep) when 1, argument 1 switches the late reflections on.
void BM_MicrophoneCabinet (benchmark::State& state)
{
    constexpr int blockSize = 64;
    const bool sweep = state.range (0) != 0;
    const bool late = state.range (1) != 0;
    Ferrox::Azimut4 cabinet (benchCabinet(), (float) FerroxBench::sampleRate);
    cabinet.setBlockSize (blockSize);
    cabinet.setParameterValue (Ferrox::Azimut4::lateReflectionsParameter, late ? 0.5f : 0.0f);
    cabinet.setParameterValue (Ferrox::Azimut4::peak2GainParameter, 0.6f);
    cabinet.setParameterValue (Ferrox::Azimut4::xParameter, 0.7f);
    const auto signal = FerroxBench::guitarLikeSignal (48000);
    std::vector<float> left (blockSize), right (blockSize);
    // Let the first rebuild land.
    for (int i = 0; i < 200; ++i)
    {
        Ferrox::ProcessorDispatch::run<float> (
            cabinet, Ferrox::ChannelMode::MonoToStereo, signal.data(), nullptr, left.data(), right.data(), blockSize);
        // The pauses spread the 200 warm-up blocks over at least 20 ms of wall time, before timing
        // starts.
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    std::size_t position = 0;
    int block = 0;
    for (auto _ : state)
    {
        // The position climbs from 0.5 to just under 1 in 1500 blocks (two seconds of audio) and
        // then jumps back: block 750 gives 0.75 and block 1500 gives 0.5 again. The parameter call
        // is part of the measured time.
        if (sweep)
            cabinet.setParameterValue (Ferrox::Azimut4::xParameter, 0.5f + 0.5f * (float) ((block++ % 1500) / 1500.0));
        Ferrox::ProcessorDispatch::run<float> (cabinet, Ferrox::ChannelMode::MonoToStereo, signal.data() + position,
            nullptr, left.data(), right.data(), blockSize);
        position = (position + (std::size_t) blockSize) % (signal.size() - (std::size_t) blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize);
}
BENCHMARK (BM_MicrophoneCabinet)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 0 })->Args ({ 1, 0 });
} // namespace
