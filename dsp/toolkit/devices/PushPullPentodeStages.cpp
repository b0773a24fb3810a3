/*
 * Pairs two pentode stages as a push-pull output and manages the curves they run on. A tube set
 * owns its current models and the records that point to them, and the stages keep those pointers,
 * so the set has to outlive its stages. Curves come from a stage's own sweep, from prebuilt data
 * or from a process-wide registry shared by equal circuits and variants. Once curves are in place,
 * the output filter is primed with the idle difference of the two transfer curves.
 */
#include "dsp/toolkit/devices/PushPullPentodeStages.h"

#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

namespace Ferrox
{

//==============================================================================
BasePentodeCoupledStages::BasePentodeCoupledStages (double rate) : outputFilter (1.0, 44100.0)
{
    BasePentodeCoupledStages::setSampleRate (rate);
    outputFilter.setCutoffFrequency (10.0);
}

void BasePentodeCoupledStages::setSampleRate (double rate)
{
    sampleRate = rate;
    outputFilter.setSampleRate (rate);
}

void BasePentodeCoupledStages::reset()
{
    outputFilter.restoreState();
    onReset();
}

void BasePentodeCoupledStages::saveState()
{
    outputFilter.storeState();
}

//==============================================================================
PushPullPentodeCoupledStages::PushPullPentodeCoupledStages (const PushPullPentodeTubes& tubes,
    const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, double rate, bool buildTables)
    : BasePentodeCoupledStages (rate)
{
    // The stage stores the address of *tubes.tubeA, so the tubes must stay alive and in place as
    // long as the stage is used. With buildTables false, transfer tables have to be installed
    // before processTransfer is called.
    stageA = std::make_unique<PushPullPentodeStage> (*tubes.tubeA, circuitA, rate);
    stageA->computeSmallSignalParameters (buildTables);
    stageB = std::make_unique<PushPullPentodeStage> (*tubes.tubeB, circuitB, rate);
    stageB->computeSmallSignalParameters (buildTables);
}

PushPullPentodeCoupledStages::~PushPullPentodeCoupledStages() = default;

void PushPullPentodeCoupledStages::setSampleRate (double rate)
{
    BasePentodeCoupledStages::setSampleRate (rate);
    stageA->setSampleRate (rate);
    stageB->setSampleRate (rate);
}

void PushPullPentodeCoupledStages::onReset()
{
    stageA->reset();
    stageB->reset();
}

void PushPullPentodeCoupledStages::primeOutputFilter (double inputA, double inputB)
{
    // processTransfer does not check its pointer, so both transfer tables must be installed.
    // Outputs of 300 V and 296 V prime the filter with 4; identical curves at equal inputs give 0.
    outputFilter.setState (stageA->processTransfer (inputA) - stageB->processTransfer (inputB), 0.0, true);
}

//==============================================================================
namespace
{
struct VariantTubeValues
{
    double internalPlateResistance, gridCathodeCapacitance, gridPlateCapacitance, plateCathodeCapacitance;
};

// The row index is the same variant number that selects the set in makePentodeTubeParameters, so
// the two orders have to stay in step.
constexpr VariantTubeValues variantTubeValues[ParametricPushPullPentodeCoupledStages::numVariants] = {
    { 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 4700.0, 1.65e-11, 1e-12, 9e-12 },
    { 4700.0, 1e-11, 6e-13, 5.1e-12 },
    { 1000.0, 1.4e-11, 8.5e-13, 1.2e-11 },
    { 16000.0, 1.5e-11, 1e-11, 1.3e-12 },
};

// Only the addresses of the models are kept. The factor scales resistance and capacitances alike:
// 1000 ohms becomes 1025 for tube A and 975 for tube B.
PentodeTubes makeTubes (const PentodeGridCurrentModel& grid, const PentodeScreenCurrentModel& screen,
    const PentodePlateCurrentModel& plate, int variant, double factor)
{
    const auto& v = variantTubeValues[variant];
    return { &grid, &screen, &plate, v.internalPlateResistance * factor, v.gridCathodeCapacitance * factor,
        v.gridPlateCapacitance * factor, v.plateCathodeCapacitance * factor };
}
} // namespace

PushPullPentodeTubeSet::PushPullPentodeTubeSet (int variant)
    : PushPullPentodeTubeSet (variant, makePentodeTubeParameters (variant, pentodeTubeAFactor),
        makePentodeTubeParameters (variant, pentodeTubeBFactor))
{
}

// The model records are taken as given, and the factors here apply only to the small-signal
// values. tubeA, tubeB and pair hold addresses of members of this object, so a memberwise copy or
// move would still point into the source.
PushPullPentodeTubeSet::PushPullPentodeTubeSet (
    int variant, const PentodeTubeParameters& a, const PentodeTubeParameters& b)
    : plateA (a.plate)
    , plateB (b.plate)
    , screenA (a.screen)
    , screenB (b.screen)
    , gridA (a.grid)
    , gridB (b.grid)
    , tubeA (makeTubes (gridA, screenA, plateA, variant, pentodeTubeAFactor))
    , tubeB (makeTubes (gridB, screenB, plateB, variant, pentodeTubeBFactor))
    , pair { &tubeA, &tubeB }
{
}

//==============================================================================
PushPullPentodeTables PushPullPentodeTables::build (
    const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, int variant)
{
    // Tubes and stages are temporary, while the tables live on through shared ownership. The solve
    // is static, so the rate given here does not influence the curves. A grid-current pointer is
    // null when no knot passed the threshold.
    const PushPullPentodeTubeSet tubes (variant);
    const PushPullPentodeCoupledStages stages (tubes.pair, circuitA, circuitB, 44100.0, true);

    PushPullPentodeTables tables;
    tables.transferA = stages.getStageA().getTransferTable();
    tables.transferB = stages.getStageB().getTransferTable();
    tables.auxiliaryA = stages.getStageA().getAuxiliaryTable();
    tables.auxiliaryB = stages.getStageB().getAuxiliaryTable();
    tables.gridCurrentA = stages.getStageA().getGridCurrentTable();
    tables.gridCurrentB = stages.getStageB().getGridCurrentTable();
    return tables;
}

PushPullPentodeTables PushPullPentodeTables::fromData (const PushPullPentodeTableData& data)
{
    const auto table = [] (const PushPullPentodeTableData::Curve& curve) -> TablePointer
    {
        // A table needs two knots for its end lines, so a shorter curve counts as absent.
        if (curve.count < 2)
            return nullptr;
        return std::make_shared<const PentodeStageTable> (curve.x, curve.y, curve.count);
    };
    PushPullPentodeTables tables;
    tables.transferA = table (data.transferA);
    tables.transferB = table (data.transferB);
    tables.auxiliaryA = table (data.auxiliaryA);
    tables.auxiliaryB = table (data.auxiliaryB);
    tables.gridCurrentA = table (data.gridCurrentA);
    tables.gridCurrentB = table (data.gridCurrentB);
    return tables;
}

std::shared_ptr<const PushPullPentodeTables> PushPullPentodeTables::getShared (const PentodeStageCircuit& circuitA,
    const PentodeStageCircuit& circuitB, int variant, const PushPullPentodeTableData* prebuilt)
{
    struct Entry
    {
        PentodeStageCircuit circuitA, circuitB;
        int variant;
        std::once_flag built;
        std::shared_ptr<const PushPullPentodeTables> tables;
    };

    static std::mutex registryLock;
    static std::vector<std::shared_ptr<Entry>> registry;

    std::shared_ptr<Entry> entry;
    {
        // The lock covers only the lookup. Building runs under the entry's once_flag, so callers
        // with the same key wait for one build while other keys proceed. Circuits are compared by
        // exact double equality, so the slightest difference in a resistor makes a new entry.
        const std::lock_guard<std::mutex> lock (registryLock);
        for (const auto& e : registry)
            if (e->variant == variant && e->circuitA == circuitA && e->circuitB == circuitB)
                entry = e;
        if (entry == nullptr)
        {
            entry = std::make_shared<Entry>();
            entry->circuitA = circuitA;
            entry->circuitB = circuitB;
            entry->variant = variant;
            registry.push_back (entry);
        }
    }

    // Only the caller that runs the build has its prebuilt data considered, and then only if it
    // describes this key; otherwise the curves are solved. If the build throws, the flag stays
    // unset and the next caller tries again.
    std::call_once (entry->built,
        [&]
        {
            const bool usable = prebuilt != nullptr && prebuilt->describes (circuitA, circuitB, variant);
            entry->tables = std::make_shared<const PushPullPentodeTables> (
                usable ? fromData (*prebuilt) : build (entry->circuitA, entry->circuitB, entry->variant));
        });
    return entry->tables;
}

//==============================================================================
ParametricPushPullPentodeCoupledStages::ParametricPushPullPentodeCoupledStages (const PentodeStageCircuit& a,
    const PentodeStageCircuit& b, int selected, double biasVoltage, double gain, double rate, bool buildTables)
    : sampleRate (rate), bias (biasVoltage), inverterGain (gain), selectedVariant (selected), circuitA (a), circuitB (b)
{
    assert (selected >= 0 && selected < numVariants);
    for (int v = 0; v < numVariants; ++v)
    {
        // The tubes come first because the stages keep pointers into the set, whose address the
        // unique_ptr holds fixed. With buildTables set, all variants are swept and tabulated, not
        // just the selected one.
        variants[v].tubes = std::make_unique<PushPullPentodeTubeSet> (v);
        variants[v].stages = std::make_unique<PushPullPentodeCoupledStages> (
            variants[v].tubes->pair, circuitA, circuitB, rate, buildTables);
    }
    updateOperatingPoints();
}

ParametricPushPullPentodeCoupledStages::~ParametricPushPullPentodeCoupledStages() = default;

void ParametricPushPullPentodeCoupledStages::prepare (double rate)
{
    sampleRate = rate;
    for (auto& v : variants)
        if (v.stages != nullptr)
            v.stages->setSampleRate (rate);
}

void ParametricPushPullPentodeCoupledStages::reset()
{
    for (auto& v : variants)
        if (v.stages != nullptr)
            v.stages->reset();
}

PushPullPentodeCoupledStages* ParametricPushPullPentodeCoupledStages::getStage (int variant) const noexcept
{
    if (variant < 0 || variant >= numVariants)
        return nullptr;
    return variants[variant].stages.get();
}

void ParametricPushPullPentodeCoupledStages::updateOperatingPoints()
{
    for (int v = 0; v < numVariants; ++v)
    {
        auto* stages = variants[v].stages.get();
        if (stages == nullptr)
            continue;
        const auto& a = stages->getStageA();
        const auto& b = stages->getStageB();
        // Variants constructed without tables are passed over here, since priming reads the
        // transfer curves. A null grid-current table does not prevent priming.
        if (a.getTransferTable() == nullptr || a.getAuxiliaryTable() == nullptr || b.getTransferTable() == nullptr
            || b.getAuxiliaryTable() == nullptr)
            continue;
        const double offset = biasOffsets[v];
        // Both tubes idle at the same grid voltage: a bias of -45 with an offset of 3 would prime
        // them at -42.
        stages->primeOutputFilter (bias + offset, bias + offset);
    }
}

void ParametricPushPullPentodeCoupledStages::installSharedTables (const PushPullPentodeTableData* prebuilt)
{
    // Only the selected variant receives the shared tables. A null grid-current pointer is
    // installed as well and removes an earlier table. Priming comes last because its start value
    // is read from the new transfer curves.
    const auto tables = PushPullPentodeTables::getShared (circuitA, circuitB, selectedVariant, prebuilt);
    auto& stages = *variants[selectedVariant].stages;
    auto& a = stages.getStageA();
    auto& b = stages.getStageB();
    a.setGridCurrentTable (tables->gridCurrentA);
    b.setGridCurrentTable (tables->gridCurrentB);
    a.setAuxiliaryTable (tables->auxiliaryA);
    b.setAuxiliaryTable (tables->auxiliaryB);
    a.setTransferTable (tables->transferA);
    b.setTransferTable (tables->transferB);
    updateOperatingPoints();
}

} // namespace Ferrox
