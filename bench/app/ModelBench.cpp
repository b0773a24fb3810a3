// One real-time factor per registered model, at its slot's rate, with the
// module's default values: both processors, 64-sample blocks.
#include "bench/support/RealTimeFactor.h"
#include "tests/app/ModelLoop.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 64;

void runModel (benchmark::State& state, const FerroxTest::RegisteredModel& model)
{
    FerroxTest::ModuleDriver driver (model.registration, blockSize);
    for (auto _ : state)
    {
        driver.fillSine (0.3);
        driver.process();
        benchmark::DoNotOptimize (driver.getLeft().data());
        benchmark::DoNotOptimize (driver.getRight().data());
    }
    FerroxBench::setRealTimeFactor (state, blockSize, FerroxTest::getSlotSampleRate (model.registration.model));
}

const bool registered = []
{
    for (const auto& model : FerroxTest::getModelsUnderTest (false))
        benchmark::RegisterBenchmark (("Model/" + model.name).c_str(), runModel, model);
    return true;
}();
} // namespace
