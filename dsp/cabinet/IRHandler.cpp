/*
 * Keeps a four-axis grid of pointers to impulse responses in one flat table and answers which
 * response belongs to a grid point. Writing and reading share one bounds check and one index
 * formula, so a point outside the grid is ignored when set and gives null when read. Once filled,
 * the grid is asked separately whether it can be blended. A built-in grid with the same unit
 * impulse at each point can stand in for a real one.
 */
#include "dsp/cabinet/RadialIR4DCabinetProcessor.h"
#include "dsp/cabinet/ResampleImpulseResponse.h"

namespace Ferrox
{

RadialIR4DCabinetProcessor::IRHandler::IRHandler (
    int radialPoints, int angularPoints, int distancePoints, int anglePoints, int length, float rate)
    : radialCount (radialPoints)
    , angularCount (angularPoints)
    , distanceCount (distancePoints)
    , angleCount (anglePoints)
    , irLength (length)
    , irSampleRate (rate)
{
    const long long entries = (long long) radialPoints * angularPoints * distancePoints * anglePoints;
    // A refused size leaves the table empty, which contains() and isPlayable() both test. The
    // limit also keeps storage indices within int.
    if (radialPoints > 0 && angularPoints > 0 && distancePoints > 0 && anglePoints > 0 && entries < (1 << 24))
        table.assign ((std::size_t) entries, nullptr);
}

RadialIR4DCabinetProcessor::IRHandler::~IRHandler() = default;

bool RadialIR4DCabinetProcessor::IRHandler::contains (int radial, int angular, int distance, int angle) const noexcept
{
    return radial >= 0 && radial < radialCount && angular >= 0 && angular < angularCount && distance >= 0
        && distance < distanceCount && angle >= 0 && angle < angleCount && !table.empty();
}

int RadialIR4DCabinetProcessor::IRHandler::getStorageIndex (
    int radial, int angular, int distance, int angle) const noexcept
{
    // Angle runs fastest, radial slowest. With two points per axis, (1, 0, 1, 0) gives ((1 * 2 +
    // 0) * 2 + 1) * 2 + 0 = 10.
    return ((radial * angularCount + angular) * distanceCount + distance) * angleCount + angle;
}

// Stores the pointer, not the samples: the array must hold irLength floats and stay alive as long
// as the grid is read.
void RadialIR4DCabinetProcessor::IRHandler::setImpulseResponse (
    const float* samples, int radial, int angular, int distance, int angle)
{
    if (radial == 0)
    {
        // The pad centre has no direction: it answers for every angular index.
        for (int a = 0; a < angularCount; ++a)
            if (contains (0, a, distance, angle))
                table[(std::size_t) getStorageIndex (0, a, distance, angle)] = samples;
        return;
    }

    if (contains (radial, angular, distance, angle))
        table[(std::size_t) getStorageIndex (radial, angular, distance, angle)] = samples;
}

const float* RadialIR4DCabinetProcessor::IRHandler::getImpulseResponse (
    int radial, int angular, int distance, int angle) const noexcept
{
    return contains (radial, angular, distance, angle)
        ? table[(std::size_t) getStorageIndex (radial, angular, distance, angle)]
        : nullptr;
}

bool RadialIR4DCabinetProcessor::IRHandler::isPlayable() const noexcept
{
    // The cabinet blends a lower and an upper neighbour on each axis, hence two points at least;
    // with no null entry it can read responses unchecked.
    if (radialCount < 2 || angularCount < 2 || distanceCount < 2 || angleCount < 2 || irLength < 1
        || !isImpulseResponseRate (irSampleRate) || table.empty())
        return false;
    for (const float* entry : table)
        if (entry == nullptr)
            return false;
    return true;
}

std::unique_ptr<RadialIR4DCabinetProcessor::IRHandler> RadialIR4DCabinetProcessor::IRHandler::makeUniformGrid (
    const float* samples)
{
    auto grid = std::make_unique<IRHandler> (2, 2, 2, 2, 64, 44100.0f);
    for (int c = 0; c < 2; ++c)
        for (int a = 0; a < 2; ++a)
            for (int d = 0; d < 2; ++d)
                for (int w = 0; w < 2; ++w)
                    grid->setImpulseResponse (samples, c, a, d, w);
    return grid;
}

const RadialIR4DCabinetProcessor::IRHandler& RadialIR4DCabinetProcessor::IRHandler::getUnitImpulseGrid()
{
    // Static because the grid keeps pointing at it; its 64 samples match the length
    // makeUniformGrid() declares.
    static const float unit[64] = { 1.0f };
    static const auto grid = makeUniformGrid (unit);
    return *grid;
}

} // namespace Ferrox
