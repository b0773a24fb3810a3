#pragma once

#include "dsp/toolkit/devices/PentodeModels.h"
#include "dsp/toolkit/devices/PentodeStage.h"
#include "dsp/toolkit/filters/RCHighPassFilter.h"

#include <memory>

namespace Ferrox
{

/** The two tubes of a push-pull pair (not owned). */
struct PushPullPentodeTubes
{
    const PentodeTubes* tubeA;
    const PentodeTubes* tubeB;
};

/** Coupled output stages: sample rate and the output high-pass. */
class BasePentodeCoupledStages
{
public:
    explicit BasePentodeCoupledStages (double sampleRate);
    virtual ~BasePentodeCoupledStages() = default;

    BasePentodeCoupledStages (const BasePentodeCoupledStages&) = delete;
    BasePentodeCoupledStages& operator= (const BasePentodeCoupledStages&) = delete;

    virtual void setSampleRate (double sampleRate);
    /** Puts the output filter back to its saved state, then calls onReset(). */
    virtual void reset();
    /** Saves the output filter's state as the one reset() restores. */
    virtual void saveState();
    virtual void onReset() { }

    const RCHighPassFilter& getOutputFilter() const noexcept { return outputFilter; }
    double getSampleRate() const noexcept { return sampleRate; }

protected:
    double sampleRate = 0.0;
    RCHighPassFilter outputFilter;
};

/** Two pentode stages read as transfer curves; their output voltages are
    subtracted and passed through a 10 Hz high-pass. */
class PushPullPentodeCoupledStages final : public BasePentodeCoupledStages
{
public:
    /** Builds stage A and then stage B and runs their small-signal step; with
        buildTables each stage also computes its own tables. */
    PushPullPentodeCoupledStages (const PushPullPentodeTubes& tubes, const PentodeStageCircuit& circuitA,
        const PentodeStageCircuit& circuitB, double sampleRate, bool buildTables);
    ~PushPullPentodeCoupledStages() override;

    void setSampleRate (double sampleRate) override;
    void onReset() override;

    /** The transfer tables of both stages must be installed. */
    double processSample (double inputA, double inputB) noexcept
    {
        return outputFilter.processSample (stageA->processTransfer (inputA) - stageB->processTransfer (inputB));
    }

    /** Presets the output filter to the steady state for these drives, and
        saves it as the state reset() restores. */
    void primeOutputFilter (double inputA, double inputB);

    bool hasTransferTables() const noexcept
    {
        return stageA->getTransferTable() != nullptr && stageB->getTransferTable() != nullptr;
    }

    PushPullPentodeStage& getStageA() noexcept { return *stageA; }
    PushPullPentodeStage& getStageB() noexcept { return *stageB; }
    const PushPullPentodeStage& getStageA() const noexcept { return *stageA; }
    const PushPullPentodeStage& getStageB() const noexcept { return *stageB; }

private:
    std::unique_ptr<PushPullPentodeStage> stageA;
    std::unique_ptr<PushPullPentodeStage> stageB;
};

/** The models and values of one tube variant's mismatched pair: tube A with
    every value times 1.025, tube B times 0.975. */
struct PushPullPentodeTubeSet
{
    explicit PushPullPentodeTubeSet (int variant);
    PushPullPentodeTubeSet (const PushPullPentodeTubeSet&) = delete;
    PushPullPentodeTubeSet& operator= (const PushPullPentodeTubeSet&) = delete;

    KorenPentodePlateCurrentModel plateA, plateB;
    KorenPentodeScreenCurrentModel screenA, screenB;
    ZoelzerPentodeGridCurrentModel gridA, gridB;
    PentodeTubes tubeA, tubeB;
    PushPullPentodeTubes pair;

private:
    PushPullPentodeTubeSet (int variant, const PentodeTubeParameters& a, const PentodeTubeParameters& b);
};

/** The six tables of one circuit and variant as constant data, written at
    build time (tools/pentodetables) so that no placement computes them. */
struct PushPullPentodeTableData
{
    /** count 0: no table. */
    struct Curve
    {
        const double* x;
        const double* y;
        int count;
    };

    PentodeStageCircuit circuitA, circuitB;
    int variant;
    Curve transferA, transferB;
    Curve auxiliaryA, auxiliaryB;
    Curve gridCurrentA, gridCurrentB;

    bool describes (const PentodeStageCircuit& a, const PentodeStageCircuit& b, int v) const noexcept
    {
        return variant == v && circuitA == a && circuitB == b;
    }
};

/** The six tables of one amplifier circuit and tube variant, as buildTables
    computes them. Grid-current tables are null for a tube that never draws
    grid current over its range. */
struct PushPullPentodeTables
{
    using TablePointer = BaseUnbypassedCathodePentodeStage::TablePointer;

    TablePointer transferA, transferB;
    TablePointer auxiliaryA, auxiliaryB;
    TablePointer gridCurrentA, gridCurrentB;

    /** Computes the tables (tens of milliseconds). */
    static PushPullPentodeTables build (
        const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, int variant);

    /** The tables of the data (microseconds). */
    static PushPullPentodeTables fromData (const PushPullPentodeTableData& data);

    /** The tables for these circuits and this variant, made once per process
        on first request and shared read-only afterwards: from the prebuilt
        data when it describes them, else computed. Thread-safe; a second
        caller waits for the first one's. */
    static std::shared_ptr<const PushPullPentodeTables> getShared (const PentodeStageCircuit& circuitA,
        const PentodeStageCircuit& circuitB, int variant, const PushPullPentodeTableData* prebuilt = nullptr);
};

/** The push-pull power stage with its seven tube variants, of which the one
    selected at construction is processed. */
class ParametricPushPullPentodeCoupledStages
{
public:
    static constexpr int numVariants = numPentodeTubeParameterSets;

    /** Builds the seven variants (each with copies of both circuits) and primes
        those that already hold tables. */
    ParametricPushPullPentodeCoupledStages (const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB,
        int selectedVariant, double bias, double inverterGain, double sampleRate, bool buildTables);
    virtual ~ParametricPushPullPentodeCoupledStages();

    ParametricPushPullPentodeCoupledStages (const ParametricPushPullPentodeCoupledStages&) = delete;
    ParametricPushPullPentodeCoupledStages& operator= (const ParametricPushPullPentodeCoupledStages&) = delete;

    void prepare (double sampleRate);
    void reset();

    /** Drives the selected variant: tube A with x + bias + offset, tube B with
        inverterGain x + bias + offset. Source and destination may be the same
        array. A variant without tables yields silence. */
    template <typename Sample> void process (const Sample* source, Sample* destination, int count) noexcept
    {
        if (count <= 0)
            return;

        auto* stages = variants[selectedVariant].stages.get();
        if (stages == nullptr || !stages->hasTransferTables())
        {
            for (int i = 0; i < count; ++i)
                destination[i] = Sample (0);
            return;
        }

        const double offset = biasOffsets[selectedVariant];
        for (int i = 0; i < count; ++i)
        {
            const double x = static_cast<double> (source[i]);
            destination[i]
                = static_cast<Sample> (stages->processSample (x + bias + offset, inverterGain * x + bias + offset));
        }
    }

    PushPullPentodeCoupledStages* getStage (int variant) const noexcept;

    /** Primes the output filter of every variant whose stages hold transfer
        and auxiliary tables to the steady state of zero drive. */
    void updateOperatingPoints();

    /** Installs the process-wide shared tables of these circuits on the
        selected variant (grid-current, auxiliary, transfer; A before B) and
        primes it. The first call in the process makes them, from prebuilt
        when it describes these circuits, else by computing them. */
    void installSharedTables (const PushPullPentodeTableData* prebuilt = nullptr);

    int getSelectedVariant() const noexcept { return selectedVariant; }
    double getBias() const noexcept { return bias; }
    double getInverterGain() const noexcept { return inverterGain; }
    double getBiasOffset (int variant) const noexcept { return biasOffsets[variant]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    struct Variant
    {
        std::unique_ptr<PushPullPentodeTubeSet> tubes;
        std::unique_ptr<PushPullPentodeCoupledStages> stages; // destroyed before the tubes it reads
    };

    double sampleRate;
    double bias;
    double inverterGain;
    int selectedVariant;
    PentodeStageCircuit circuitA, circuitB;
    Variant variants[numVariants];
    double biasOffsets[numVariants] = { 0.0, 0.0, -12.0, 8.0, 0.0, 0.0, 0.0 };
};

} // namespace Ferrox
