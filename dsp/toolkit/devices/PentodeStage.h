#pragma once

#include "dsp/toolkit/devices/CubicInterpolator.h"
#include "dsp/toolkit/devices/DeviceModelInterfaces.h"

#include <memory>
#include <vector>

namespace Ferrox
{

/** A power tube: its three current laws (not owned) and small-signal values. */
struct PentodeTubes
{
    const PentodeGridCurrentModel* gridModel;
    const PentodeScreenCurrentModel* screenModel;
    const PentodePlateCurrentModel* plateModel;
    double internalPlateResistance; // ohms
    double gridCathodeCapacitance;  // farads
    double gridPlateCapacitance;
    double plateCathodeCapacitance;
};

/** The circuit around one output tube. */
struct PentodeStageCircuit
{
    double plateSupplyVoltage;        // V, feeds the plate through the plate load
    double screenSupplyVoltage;       // V, feeds the screen grid
    double gridStopperResistance;     // ohms, drive to control grid
    double screenResistance;          // ohms, screen supply to screen grid
    double plateLoadResistance;       // ohms, plate supply to plate
    double cathodeResistance;         // ohms, cathode to ground
    double plateOutputLoad;           // ohms, plate to its quiescent voltage
    double cathodeOutputLoad;         // ohms, cathode to its quiescent voltage
    double extraGridPlateCapacitance; // F, added to the tube's grid-plate capacitance

    bool operator== (const PentodeStageCircuit&) const = default;
};

/** One solved state of a stage. */
struct PentodeOperatingPoint
{
    double inputVoltage = 0.0;
    double gridVoltage = 0.0;
    double cathodeVoltage = 0.0;
    double screenVoltage = 0.0;
    double plateVoltage = 0.0;
    double screenCurrent = 0.0;
    double plateCurrent = 0.0;
    double gridCurrent = 0.0;
};

/** A curve sampled on equally spaced knots: a natural cubic spline between
    the first and the last knot, straight lines through the two end knots
    beyond them. Immutable; may be shared by any number of readers. */
class PentodeStageTable
{
public:
    /** Copies count values from both arrays; count must be at least 2. */
    PentodeStageTable (const double* x, const double* y, int count);
    PentodeStageTable (std::vector<double>&& x, std::vector<double>&& y);

    double evaluate (double x) const noexcept
    {
        if (x <= lowKnot)
            return lowSlope * x + lowIntercept;
        if (x >= highKnot)
            return highSlope * x + highIntercept;
        return spline.evaluate (x);
    }

    const CubicInterpolator& getInterpolator() const noexcept { return spline; }
    int getCount() const noexcept { return spline.getCount(); }
    double getFirstKnot() const noexcept { return lowKnot; }
    double getLastKnot() const noexcept { return highKnot; }
    double getLowSlope() const noexcept { return lowSlope; }
    double getLowIntercept() const noexcept { return lowIntercept; }
    double getHighSlope() const noexcept { return highSlope; }
    double getHighIntercept() const noexcept { return highIntercept; }

private:
    void computeLines();

    CubicInterpolator spline;
    double lowKnot = 0.0, highKnot = 0.0;
    double lowSlope = 0.0, lowIntercept = 0.0;
    double highSlope = 0.0, highIntercept = 0.0;
};

/** One output tube in its circuit, solved as a static transfer curve. */
class BasePentodeStage
{
public:
    BasePentodeStage (const PentodeTubes& tubes, const PentodeStageCircuit& circuit, double sampleRate);
    virtual ~BasePentodeStage() = default;

    BasePentodeStage (const BasePentodeStage&) = delete;
    BasePentodeStage& operator= (const BasePentodeStage&) = delete;

    virtual void setSampleRate (double sampleRate);
    virtual void reset();
    virtual double getOutputResistance() const;
    virtual double getInputCapacitance() const;
    virtual void onReset() { }

    /** Newton solve of the four node equations at the given drive; the point's
        voltages are the starting guess and the result. */
    void solveOperatingPoint (double inputVoltage, PentodeOperatingPoint& point) const;
    /** As solveOperatingPoint, with the output loads to the quiescent voltages. */
    void solveLoadedOperatingPoint (double inputVoltage, PentodeOperatingPoint& point) const;

    const PentodeOperatingPoint& getQuiescentPoint() const noexcept { return quiescentPoint; }
    const PentodeStageCircuit& getCircuit() const noexcept { return circuit; }
    const PentodeTubes& getTubes() const noexcept { return *tubes; }
    double getSampleRate() const noexcept { return sampleRate; }

    static constexpr int maxIterations = 100;
    static constexpr double tolerance = 1e-6;
    static constexpr double quiescentInputVoltage = -45.0;

protected:
    template <bool loaded> void solve (double inputVoltage, PentodeOperatingPoint& point) const;

    const PentodeTubes* tubes;
    PentodeStageCircuit circuit;
    double gridStopperConductance, screenConductance, plateLoadConductance, cathodeConductance;
    double plateOutputConductance, cathodeOutputConductance;
    double sampleRate = 0.0;
    PentodeOperatingPoint quiescentPoint;
    PentodeOperatingPoint workingPoints[2];
    double inputCapacitance = 0.0;
};

/** A pentode stage whose cathode resistor is not bypassed, so the cathode
    voltage is one of the solved voltages. Holds the transfer table (output
    voltage against drive), the auxiliary table (screen current) and the
    grid-current table. Tables are immutable and may be shared between stages. */
class BaseUnbypassedCathodePentodeStage : public BasePentodeStage
{
public:
    using TablePointer = std::shared_ptr<const PentodeStageTable>;

    BaseUnbypassedCathodePentodeStage (
        const PentodeTubes& tubes, const PentodeStageCircuit& circuit, double sampleRate);

    double getOutputResistance() const override;

    /** Quiescent point and small-signal values; with buildTables, also sweeps
        the drive to both limits and builds the three tables. */
    void computeSmallSignalParameters (bool buildTables);

    /** Steps the drive from start until the output stops changing; returns the
        last changing drive, truncated to whole volts. A downward sweep stops
        at minus the plate supply voltage at the latest. */
    double sweepToLimit (double start, PentodeOperatingPoint& point, double step) const;
    /** Solves the stage on the grid lower, lower + step, ..., upper and installs
        the transfer, auxiliary and grid-current tables. */
    void buildTables (double lower, double upper, double step);

    void setTransferTable (const double* x, const double* y, int count);
    void setAuxiliaryTable (const double* x, const double* y, int count);
    void setGridCurrentTable (const double* x, const double* y, int count);
    void setTransferTable (TablePointer table);
    void setAuxiliaryTable (TablePointer table);
    void setGridCurrentTable (TablePointer table);

    const TablePointer& getTransferTable() const noexcept { return transferTable; }
    const TablePointer& getAuxiliaryTable() const noexcept { return auxiliaryTable; }
    const TablePointer& getGridCurrentTable() const noexcept { return gridCurrentTable; }
    bool hasGridCurrentTable() const noexcept { return gridCurrentTable != nullptr; }

    /** The transfer table at drive x; the table must be installed. */
    double processTransfer (double x) const noexcept { return transferTable->evaluate (x); }

    double getPlateOutputResistance() const noexcept { return plateOutputResistance; }
    double getCathodeOutputResistance() const noexcept { return cathodeOutputResistance; }
    int getOutputSelection() const noexcept { return outputSelection; }

    /** Grid current below which a knot does not enter the grid-current table. */
    static constexpr double gridCurrentThreshold = 1e-18;

protected:
    double selectOutput (const PentodeOperatingPoint& point) const noexcept
    {
        return outputSelection == 0 ? point.plateVoltage : point.cathodeVoltage;
    }

    TablePointer transferTable;
    TablePointer gridCurrentTable;
    TablePointer auxiliaryTable;
    int outputSelection = 0; // 0 plate, 1 cathode
    double plateOutputResistance = 0.0;
    double cathodeOutputResistance = 0.0;
};

/** Each tube of a push-pull pair. */
class PushPullPentodeStage final : public BaseUnbypassedCathodePentodeStage
{
public:
    using BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage;
};

} // namespace Ferrox
