/*
 * Solves one power pentode in its circuit as a static problem and turns the result into lookup
 * curves. The base constructor finds the idle state first, because the loaded solve measures its
 * output loads from the idle cathode and plate voltages. computeSmallSignalParameters then derives
 * resistances and input capacitance and, when asked, sweeps the drive both ways and samples the
 * curves with the same Newton solver. Each solve starts from the voltages already in its
 * PentodeOperatingPoint, so successive drives should lie close together.
 */
#include "dsp/toolkit/devices/PentodeStage.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace Ferrox
{

//==============================================================================
PentodeStageTable::PentodeStageTable (const double* x, const double* y, int count)
    : PentodeStageTable (std::vector<double> (x, x + count), std::vector<double> (y, y + count))
{
}

PentodeStageTable::PentodeStageTable (std::vector<double>&& x, std::vector<double>&& y)
    : spline (std::move (x), std::move (y))
{
    computeLines();
}

// Reads the knots back from the spline because the constructor has moved the input vectors into
// it, so this has to run after the spline is built.
void PentodeStageTable::computeLines()
{
    const double* x = spline.getAbscissae();
    const double* y = spline.getOrdinates();
    const int n = spline.getCount();
    assert (n >= 2);

    const auto line = [] (double x0, double y0, double x1, double y1, double& slope, double& intercept)
    {
        // For the points (1, 3) and (2, 5) the slope is -2 / -1 = 2 and the intercept (1 * 5 - 2 *
        // 3) / -1 = 1. Two equal abscissae would divide by zero.
        slope = (y0 - y1) / (x0 - x1);
        intercept = (x0 * y1 - x1 * y0) / (x0 - x1);
    };

    const int low = CubicInterpolator::lowerKnotOffset;
    const int high = n - 1 + CubicInterpolator::upperKnotOffset;
    lowKnot = x[low];
    highKnot = x[high];
    line (x[0], y[0], x[1], y[1], lowSlope, lowIntercept);
    line (x[n - 2], y[n - 2], x[n - 1], y[n - 1], highSlope, highIntercept);
}

//==============================================================================
BasePentodeStage::BasePentodeStage (const PentodeTubes& t, const PentodeStageCircuit& c, double rate)
    : tubes (&t)
    , circuit (c)
    , gridStopperConductance (1.0 / c.gridStopperResistance)
    , screenConductance (1.0 / c.screenResistance)
    , plateLoadConductance (1.0 / c.plateLoadResistance)
    , cathodeConductance (1.0 / c.cathodeResistance)
    , plateOutputConductance (1.0 / c.plateOutputLoad)
    , cathodeOutputConductance (1.0 / c.cathodeOutputLoad)
{
    BasePentodeStage::setSampleRate (rate);

    // The starting guess is a tube that carries no current: cathode at ground, screen and plate at
    // their supplies. The unloaded solve is used because the loaded one needs the quiescent
    // voltages being found here.
    quiescentPoint.inputVoltage = quiescentInputVoltage;
    quiescentPoint.gridVoltage = quiescentInputVoltage;
    quiescentPoint.cathodeVoltage = 0.0;
    quiescentPoint.screenVoltage = circuit.screenSupplyVoltage;
    quiescentPoint.plateVoltage = circuit.plateSupplyVoltage;
    solveOperatingPoint (quiescentInputVoltage, quiescentPoint);
    workingPoints[0] = workingPoints[1] = quiescentPoint;
}

void BasePentodeStage::setSampleRate (double rate)
{
    sampleRate = rate;
}

void BasePentodeStage::reset()
{
    onReset();
}

double BasePentodeStage::getOutputResistance() const
{
    return 0.0;
}

double BasePentodeStage::getInputCapacitance() const
{
    return inputCapacitance;
}

void BasePentodeStage::solveOperatingPoint (double inputVoltage, PentodeOperatingPoint& point) const
{
    solve<false> (inputVoltage, point);
}

void BasePentodeStage::solveLoadedOperatingPoint (double inputVoltage, PentodeOperatingPoint& point) const
{
    solve<true> (inputVoltage, point);
}

namespace
{
// Solves a x = b in place by Gaussian elimination with partial pivoting.
void solveLinear4 (double a[4][4], double b[4], double x[4])
{
    // Both a and b are overwritten, so the caller refills them for each solve. Taking the largest
    // remaining entry of a column as pivot avoids dividing by a zero or tiny diagonal; a singular
    // matrix still yields non-finite values, which solve() tests for.
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs (a[row][col]) > std::fabs (a[pivot][col]))
                pivot = row;
        if (pivot != col)
        {
            for (int k = 0; k < 4; ++k)
                std::swap (a[col][k], a[pivot][k]);
            std::swap (b[col], b[pivot]);
        }
        for (int row = col + 1; row < 4; ++row)
        {
            const double factor = a[row][col] / a[col][col];
            for (int k = col; k < 4; ++k)
                a[row][k] -= factor * a[col][k];
            b[row] -= factor * b[col];
        }
    }
    for (int row = 3; row >= 0; --row)
    {
        double sum = b[row];
        for (int k = row + 1; k < 4; ++k)
            sum -= a[row][k] * x[k];
        x[row] = sum / a[row][row];
    }
}
} // namespace

// Newton iteration on four node voltages, indexed 0 grid, 1 cathode, 2 screen, 3 plate in f, in
// the columns of j and in step. Each f is the current imbalance at its node and is zero at the
// solution. No status is returned: after maxIterations or a non-finite step, point holds the last
// iterate.
template <bool loaded> void BasePentodeStage::solve (double vin, PentodeOperatingPoint& point) const
{
    const auto& grid = *tubes->gridModel;
    const auto& screen = *tubes->screenModel;
    const auto& plate = *tubes->plateModel;
    // Copied before point is written, because the constructor passes quiescentPoint itself as
    // point.
    const double vk0 = quiescentPoint.cathodeVoltage;
    const double vp0 = quiescentPoint.plateVoltage;

    double vg1 = point.gridVoltage;
    double vk = point.cathodeVoltage;
    double vg2 = point.screenVoltage;
    double vp = point.plateVoltage;

    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        // Currents and their derivatives by (vg1, vk, vg2, vp).
        const double is = screen.getCurrent (vg1, vk, vg2, vp);
        const double isG = screen.getGridDerivative (vg1, vk, vg2, vp);
        const double isK = screen.getCathodeDerivative (vg1, vk, vg2, vp);
        const double isS = screen.getScreenDerivative (vg1, vk, vg2, vp);
        const double isP = screen.getPlateDerivative (vg1, vk, vg2, vp);

        // These single-value calls take vg1, vk, vg2, vp for all three models. The plate model's
        // getCurrentAndDerivatives puts vp before vg2, so a switch to the combined calls has to
        // reorder its arguments.
        const double ip = plate.getCurrent (vg1, vk, vg2, vp);
        const double ipG = plate.getGridDerivative (vg1, vk, vg2, vp);
        const double ipK = plate.getCathodeDerivative (vg1, vk, vg2, vp);
        const double ipS = plate.getScreenDerivative (vg1, vk, vg2, vp);
        const double ipP = plate.getPlateDerivative (vg1, vk, vg2, vp);

        const double ig = grid.getCurrent (vg1, vk, vg2, vp);
        const double igG = grid.getGridDerivative (vg1, vk, vg2, vp);
        const double igK = grid.getCathodeDerivative (vg1, vk, vg2, vp);
        const double igS = grid.getScreenDerivative (vg1, vk, vg2, vp);
        const double igP = grid.getPlateDerivative (vg1, vk, vg2, vp);

        double f[4];
        double j[4][4];

        f[0] = (vin - vg1) * gridStopperConductance - ig;
        j[0][0] = -gridStopperConductance - igG;
        j[0][1] = -igK;
        j[0][2] = -igS;
        j[0][3] = -igP;

        // The sign runs the other way from the other three rows: current leaving through the
        // cathode resistor minus the three tube currents arriving.
        f[1] = vk * cathodeConductance - (ip + ig + is);
        j[1][0] = -(ipG + igG + isG);
        j[1][1] = cathodeConductance - (ipK + igK + isK);
        j[1][2] = -(ipS + igS + isS);
        j[1][3] = -(ipP + igP + isP);

        f[2] = (circuit.screenSupplyVoltage - vg2) * screenConductance - is;
        j[2][0] = -isG;
        j[2][1] = -isK;
        j[2][2] = -screenConductance - isS;
        j[2][3] = -isP;

        f[3] = (circuit.plateSupplyVoltage - vp) * plateLoadConductance - ip;
        j[3][0] = -ipG;
        j[3][1] = -ipK;
        j[3][2] = -ipS;
        j[3][3] = -plateLoadConductance - ipP;

        if constexpr (loaded)
        {
            // Both load terms vanish at the quiescent voltages, so the loaded and unloaded
            // solutions coincide at the quiescent drive. The signs differ because f[1] counts
            // current leaving its node as positive and f[3] current arriving.
            f[1] += (vk - vk0) * cathodeOutputConductance;
            j[1][1] += cathodeOutputConductance;
            f[3] -= (vp - vp0) * plateOutputConductance;
            j[3][3] -= plateOutputConductance;
        }

        // The step satisfies j * step = f, hence the subtraction from the voltages. It is applied
        // before the tolerance test, so the last small correction is part of the result.
        double step[4];
        solveLinear4 (j, f, step);

        vg1 -= step[0];
        vk -= step[1];
        vg2 -= step[2];
        vp -= step[3];

        const double largest = std::fmax (
            std::fmax (std::fabs (step[0]), std::fabs (step[1])), std::fmax (std::fabs (step[2]), std::fabs (step[3])));
        if (largest <= tolerance)
            break;
        if (!std::isfinite (step[0] + step[1] + step[2] + step[3]))
            break; // the iterate is lost; further steps cannot recover it
    }

    point.inputVoltage = vin;
    point.gridVoltage = vg1;
    point.cathodeVoltage = vk;
    point.screenVoltage = vg2;
    point.plateVoltage = vp;
    // Currents come from the resistor drops, so they agree with the stored voltages. With a 400 V
    // supply, 390 V at the plate and a 1000 ohm load the resistor carries 10 mA; the loaded case
    // subtracts the share that flows into the output load.
    point.screenCurrent = (circuit.screenSupplyVoltage - vg2) / circuit.screenResistance;
    point.plateCurrent = (circuit.plateSupplyVoltage - vp) / circuit.plateLoadResistance;
    if constexpr (loaded)
        point.plateCurrent -= (vp - vp0) / circuit.plateOutputLoad;
    point.gridCurrent = (vin - vg1) / circuit.gridStopperResistance;
}

template void BasePentodeStage::solve<false> (double, PentodeOperatingPoint&) const;
template void BasePentodeStage::solve<true> (double, PentodeOperatingPoint&) const;

//==============================================================================
BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage (
    const PentodeTubes& t, const PentodeStageCircuit& c, double rate)
    : BasePentodeStage (t, c, rate)
{
}

double BaseUnbypassedCathodePentodeStage::getOutputResistance() const
{
    return outputSelection == 0 ? plateOutputResistance : cathodeOutputResistance;
}

void BaseUnbypassedCathodePentodeStage::computeSmallSignalParameters (bool buildTablesNow)
{
    const double mu = tubes->plateModel->getAmplificationFactor();
    const double rl = circuit.plateLoadResistance;
    const double rk = circuit.cathodeResistance;
    const double rp = tubes->internalPlateResistance;

    // The unbypassed cathode resistor counts (mu + 1) times. For mu = 9, rl = 4000, rk = 100 and
    // rp = 1000 the gain is 36000 / 6000 = 6, and the Miller effect then multiplies the grid-plate
    // capacitance by seven.
    const double gain = mu * rl / ((mu + 1.0) * rk + rl + rp);
    inputCapacitance = (gain + 1.0) * (tubes->gridPlateCapacitance + circuit.extraGridPlateCapacitance)
        + tubes->gridCathodeCapacitance;

    const auto parallel = [] (double a, double b) { return a * b / (a + b); };
    plateOutputResistance = parallel (rl, rk * (1.0 + mu) + rp);
    cathodeOutputResistance = parallel (rk, (rp + rl) / (1.0 + mu));

    if (!buildTablesNow)
        return;

    // Both sweeps start from the idle state. The downward one leaves workingPoints[0] near the
    // lower limit, where buildTables picks it up as the guess for its first knot.
    workingPoints[0] = workingPoints[1] = quiescentPoint;
    const double lower = sweepToLimit (quiescentInputVoltage, workingPoints[0], -0.1);
    const double upper = sweepToLimit (quiescentInputVoltage, workingPoints[1], 0.1);
    buildTables (lower, upper, 0.1);
}

double BaseUnbypassedCathodePentodeStage::sweepToLimit (double a, PentodeOperatingPoint& point, double step) const
{
    // The supply voltage bounds the sweep both ways: a tube that never
    // settles in double precision must not keep a downward sweep going.
    const double limit = circuit.plateSupplyVoltage;
    double previous = 0.0;

    while (a <= limit && a >= -limit)
    {
        solveLoadedOperatingPoint (a, point);
        const double output = selectOutput (point);
        // The comparison is exact: the sweep ends when a further step no longer changes the output
        // in double precision. A NaN compares unequal, so a moves once more before the break.
        if (output != previous)
            a += step;
        if (std::isnan (output) || output == previous)
            break;
        previous = output;
    }

    solveLoadedOperatingPoint (a, point);
    // Once the output has settled, a is one step past the drive that first gave the final value.
    // Truncation goes toward zero and so narrows the range on both sides: 12.3 becomes 12 and
    // -97.6 becomes -97.
    return std::trunc (a - step);
}

void BaseUnbypassedCathodePentodeStage::buildTables (double lower, double upper, double step)
{
    // Rounding is needed because 0.1 has no exact double, and a quotient just under 1090 must not
    // be cut to 1089. A range from -97 to 12 gives 1090 steps and 1091 knots.
    const int n = static_cast<int> (std::nearbyint (std::fabs (upper - lower) / step));
    const auto count = static_cast<size_t> (n) + 1;

    std::vector<double> x (count), transfer (count), auxiliary (count);
    std::vector<double> gridX, gridY;
    auto& point = workingPoints[0];

    double input = lower;
    for (size_t k = 0; k < count; ++k)
    {
        if (k > 0)
            input += step;

        solveLoadedOperatingPoint (input, point);
        x[k] = input;
        transfer[k] = selectOutput (point);
        auxiliary[k] = point.screenCurrent;

        const double gridCurrent = point.gridCurrent;
        // The negated comparison also skips a NaN.
        if (!(gridCurrent > gridCurrentThreshold))
            continue;
        if (gridX.empty())
        {
            // At the first knot with grid current, a zero knot one step earlier is put in front,
            // so the table has at least two knots. The capacity is the remaining count - k knots
            // plus that one.
            gridX.reserve (count - k + 1);
            gridY.reserve (count - k + 1);
            gridX.push_back (input - step);
            gridY.push_back (0.0);
        }
        gridX.push_back (input);
        gridY.push_back (gridCurrent);
    }

    auto xCopy = x;
    setTransferTable (std::make_shared<const PentodeStageTable> (std::move (xCopy), std::move (transfer)));
    setAuxiliaryTable (std::make_shared<const PentodeStageTable> (std::move (x), std::move (auxiliary)));
    // Without grid current the pointer is left as it was, which is null on a stage that never had
    // such a table.
    if (!gridX.empty())
        setGridCurrentTable (std::make_shared<const PentodeStageTable> (std::move (gridX), std::move (gridY)));
}

void BaseUnbypassedCathodePentodeStage::setTransferTable (const double* x, const double* y, int count)
{
    setTransferTable (std::make_shared<const PentodeStageTable> (x, y, count));
}

void BaseUnbypassedCathodePentodeStage::setAuxiliaryTable (const double* x, const double* y, int count)
{
    setAuxiliaryTable (std::make_shared<const PentodeStageTable> (x, y, count));
}

void BaseUnbypassedCathodePentodeStage::setGridCurrentTable (const double* x, const double* y, int count)
{
    setGridCurrentTable (std::make_shared<const PentodeStageTable> (x, y, count));
}

void BaseUnbypassedCathodePentodeStage::setTransferTable (TablePointer table)
{
    transferTable = std::move (table);
}

void BaseUnbypassedCathodePentodeStage::setAuxiliaryTable (TablePointer table)
{
    auxiliaryTable = std::move (table);
}

void BaseUnbypassedCathodePentodeStage::setGridCurrentTable (TablePointer table)
{
    gridCurrentTable = std::move (table);
}

} // namespace Ferrox
