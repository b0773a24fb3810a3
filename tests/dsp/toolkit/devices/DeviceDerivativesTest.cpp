// Every device model's derivatives against central finite differences of its
// current. The points avoid currents so small that log(1 + exp(u)) has lost
// its relative precision, where a difference quotient means nothing.
#include "dsp/toolkit/devices/PentodeModels.h"
#include "dsp/toolkit/devices/SharedDeviceModels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Ferrox;

namespace
{
using Voltages = std::vector<double>;

// One model at one operating point. Wrapping the calls in std::function over a voltage vector lets
// a single test body cover models with two, three or four terminals.
struct DerivativeCase
{
    std::string name;
    Voltages point;
    std::function<double (const Voltages&)> current;
    std::function<Voltages (const Voltages&)> derivatives; // same order as the voltages
};

// Adds two cases per point, one through the separate getters and one through the combined call.
// The lambdas hold the model by reference, so the model has to outlive the list.
void addDiodeCases (
    std::vector<DerivativeCase>& cases, const std::string& name, const DiodeCurrentModel& m, const Voltages& point)
{
    cases.push_back ({ name, point, [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1]); },
        [&m] (const Voltages& v) {
            return Voltages { m.getDerivativeA (v[0], v[1]), m.getDerivativeB (v[0], v[1]) };
        } });
    // The current is taken from the combined call too, so its derivatives are measured against the
    // current that the same call returns.
    cases.push_back ({ name + " combined", point,
        [&m] (const Voltages& v)
        {
            double i, a, b;
            m.getCurrentAndDerivatives (v[0], v[1], i, a, b);
            return i;
        },
        [&m] (const Voltages& v)
        {
            double i, a, b;
            m.getCurrentAndDerivatives (v[0], v[1], i, a, b);
            return Voltages { a, b };
        } });
}

// Triode models: voltages (vg, vk, vp).
template <typename Model>
void addTriodeCases (std::vector<DerivativeCase>& cases, const std::string& name, const Model& m, const Voltages& point)
{
    cases.push_back ({ name, point, [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1], v[2]); },
        [&m] (const Voltages& v)
        {
            return Voltages { m.getGridDerivative (v[0], v[1], v[2]), m.getCathodeDerivative (v[0], v[1], v[2]),
                m.getPlateDerivative (v[0], v[1], v[2]) };
        } });
    cases.push_back ({ name + " combined", point,
        [&m] (const Voltages& v)
        {
            double i, g, k, p;
            m.getCurrentAndDerivatives (v[0], v[1], v[2], i, g, k, p);
            return i;
        },
        [&m] (const Voltages& v)
        {
            double i, g, k, p;
            m.getCurrentAndDerivatives (v[0], v[1], v[2], i, g, k, p);
            return Voltages { g, k, p };
        } });
}

// Pentode models: voltages (vg1, vk, vg2, vp).
template <typename Model>
void addPentodeCases (
    std::vector<DerivativeCase>& cases, const std::string& name, const Model& m, const Voltages& point)
{
    cases.push_back ({ name, point, [&m] (const Voltages& v) { return m.getCurrent (v[0], v[1], v[2], v[3]); },
        [&m] (const Voltages& v)
        {
            return Voltages { m.getGridDerivative (v[0], v[1], v[2], v[3]),
                m.getCathodeDerivative (v[0], v[1], v[2], v[3]), m.getScreenDerivative (v[0], v[1], v[2], v[3]),
                m.getPlateDerivative (v[0], v[1], v[2], v[3]) };
        } });
    // The combined evaluation's current, then its derivatives in the order (vg1, vk, vg2, vp).
    const auto combined = [&m] (const Voltages& v)
    {
        double i, g, k, s, p;
        // Plate models take the plate voltage before the screen voltage and return the derivatives
        // in that order as well; the others do the reverse. Both the arguments and the outputs are
        // swapped here, so a point with screen 450 and plate 330 passes 330 first, yet the result
        // keeps the order of the case's voltages.
        if constexpr (std::is_base_of_v<PentodePlateCurrentModel, Model>)
            m.getCurrentAndDerivatives (v[0], v[1], v[3], v[2], i, g, k, p, s);
        else
            m.getCurrentAndDerivatives (v[0], v[1], v[2], v[3], i, g, k, s, p);
        return Voltages { i, g, k, s, p };
    };
    // Captured by value because the local lambda ends with this function; the copy still refers to
    // the caller's model.
    cases.push_back ({ name + " combined", point, [combined] (const Voltages& v) { return combined (v)[0]; },
        [combined] (const Voltages& v)
        {
            const auto all = combined (v);
            // Element 0 is the current, so the derivatives start at element 1.
            return Voltages (all.begin() + 1, all.end());
        } });
}

// Four-lane models: lane 1 is varied, the other lanes hold fixed voltages.
template <typename Model>
void addLaneCase (std::vector<DerivativeCase>& cases, const std::string& name, const Model& m, const Voltages& point)
{
    // Output 0 selects the current and 1 to 3 the grid, cathode and plate derivatives, read from
    // lane 1 only.
    const auto run = [&m] (const Voltages& v, int output)
    {
        // The neighbouring lanes hold other voltages, so a kernel that mixes lanes would give a
        // lane 1 result that no longer matches its difference quotient.
        alignas (16) double vg[4] = { -1.0, v[0], -2.0, 0.0 };
        alignas (16) double vk[4] = { 1.0, v[1], 1.0, 1.0 };
        alignas (16) double vp[4] = { 200.0, v[2], 150.0, 100.0 };
        alignas (16) double out[4][4];
        m.getCurrentsAndDerivatives (vg, vk, vp, out[0], out[1], out[2], out[3]);
        return out[output][1];
    };
    cases.push_back ({ name, point, [run] (const Voltages& v) { return run (v, 0); },
        [run] (const Voltages& v) {
            return Voltages { run (v, 1), run (v, 2), run (v, 3) };
        } });
}

// Built on the first call and then shared: the suite's range, the test names and the test body all
// index this one list, so its order must stay fixed during a run.
const std::vector<DerivativeCase>& allCases()
{
    // The models are static because the stored lambdas refer to them. Being constructed before the
    // list, they are also destroyed after it.
    static const AmplifierDeviceModels triodes;
    static const ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (
        { 4.1168128e-9, 17.515068693721172, 1.92e-7 });
    static const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (
        { 2.228224e-8, 17.691988579516337, 1.92e-7 });
    static const auto tube = makePentodeTubeParameters (1, pentodeTubeAFactor);
    static const auto tube4 = makePentodeTubeParameters (4, pentodeTubeBFactor);
    static const KorenPentodePlateCurrentModel plate (tube.plate), plate4 (tube4.plate);
    static const KorenPentodeScreenCurrentModel screen (tube.screen), screen4 (tube4.screen);
    static const ZoelzerPentodeGridCurrentModel grid (tube.grid);

    // The lambda needs no capture, since the models it uses have static storage.
    static const std::vector<DerivativeCase> cases = []
    {
        std::vector<DerivativeCase> c;
        // The voltage across the pair is B minus A: 0.35 V here and -0.7 V in the next case, which
        // covers both directions of conduction.
        addDiodeCases (c, "symmetric diodes forward", symmetric, { 0.1, 0.45 });
        addDiodeCases (c, "symmetric diodes reverse", symmetric, { 0.2, -0.5 });
        addDiodeCases (c, "asymmetric diodes forward", asymmetric, { 0.0, 0.4 });
        addDiodeCases (c, "asymmetric diodes reverse", asymmetric, { 0.0, -0.9 });

        addTriodeCases (c, "Koren plate", triodes.korenPlate, { -1.0, 1.2, 200.0 });
        addTriodeCases (c, "Koren plate low", triodes.korenPlate, { -1.0, 1.5, 90.0 });
        addTriodeCases (c, "Cohen plate", triodes.cohenPlate, { -1.0, 1.2, 200.0 });
        addTriodeCases (c, "Cohen plate low", triodes.cohenPlate, { -0.5, 1.5, 60.0 });
        addTriodeCases (c, "in-house plate", triodes.ferroxPlate, { -0.8, 1.1, 180.0 });
        addTriodeCases (c, "in-house plate mu 110", triodes.ferroxPlateMu110, { 0.4, 0.0, 60.0 });
        // The grid models get one point with the grid above the cathode and one below it, here 0.3
        // V and then -0.4 V.
        addTriodeCases (c, "Cohen grid", triodes.cohenGrid, { 0.3, 0.0, 120.0 });
        addTriodeCases (c, "Cohen grid below", triodes.cohenGrid, { -0.4, 0.0, 220.0 });
        addTriodeCases (c, "Zoelzer grid", triodes.zoelzerGrid, { 0.5, 0.0, 100.0 });
        addTriodeCases (c, "Zoelzer grid below", triodes.zoelzerGrid, { -0.6, 0.2, 100.0 });
        // Grid to cathode is 1.5 V here and 7.5 V in the next case, to reach both the curved and
        // the linear part of the law.
        addTriodeCases (c, "quadratic grid", triodes.quadraticGrid, { 2.0, 0.5, 100.0 });
        addTriodeCases (c, "quadratic grid linear", triodes.quadraticGrid, { 8.0, 0.5, 100.0 });

        addPentodeCases (c, "pentode plate", plate, { -30.0, 0.05, 450.0, 330.0 });
        addPentodeCases (c, "pentode plate saturated", plate, { -8.0, 0.3, 430.0, 45.0 });
        // The plate sits 6 V below the cathode, so the current is negative and the derivatives are
        // checked on that side as well.
        addPentodeCases (c, "pentode plate reverse", plate4, { -20.0, 0.0, 400.0, -6.0 });
        addPentodeCases (c, "pentode screen", screen, { -30.0, 0.05, 450.0, 330.0 });
        addPentodeCases (c, "pentode screen driven", screen4, { 4.0, 0.2, 300.0, 30.0 });
        addPentodeCases (c, "pentode grid", grid, { -0.7, 0.1, 450.0, 330.0 });
        addPentodeCases (c, "pentode grid conducting", grid, { 3.0, 0.1, 420.0, 60.0 });

        addLaneCase (c, "four-lane plate", triodes.vectorizedPlate, { -0.7, 1.0, 190.0 });
        addLaneCase (c, "four-lane plate mu 110", triodes.vectorizedPlateMu110, { -0.4, 1.0, 150.0 });
        addLaneCase (c, "four-lane grid", triodes.vectorizedGrid, { 2.5, 0.4, 100.0 });
        addLaneCase (c, "four-lane grid linear", triodes.vectorizedGrid, { 7.5, 0.4, 100.0 });
        return c;
    }();
    return cases;
}
} // namespace

// The parameter is an index into allCases(), not the case itself.
class DeviceDerivatives : public ::testing::TestWithParam<size_t>
{
};

TEST_P (DeviceDerivatives, AgreeWithCentralDifferences)
{
    const auto& c = allCases()[GetParam()];
    SCOPED_TRACE (c.name);

    const auto analytic = c.derivatives (c.point);
    // Stops before the loop below could index past the end of a derivative list that is too short.
    ASSERT_EQ (analytic.size(), c.point.size());
    // Compared by magnitude, since cathode derivatives are often negative. The result sets the
    // scale of the absolute tolerance below.
    const double largest = std::fabs (*std::max_element (
        analytic.begin(), analytic.end(), [] (double a, double b) { return std::fabs (a) < std::fabs (b); }));
    // A point where all derivatives vanish, as in cut-off, would match zero against zero and prove
    // nothing.
    ASSERT_GT (largest, 0.0);

    for (size_t k = 0; k < c.point.size(); ++k)
    {
        // The step is 1e-5 V up to 1 V and relative above that, so 450 V moves by 0.0045 V. A
        // fixed tiny step would drown in rounding at high voltages.
        const double h = 1e-5 * std::max (1.0, std::fabs (c.point[k]));
        auto above = c.point, below = c.point;
        above[k] += h;
        below[k] -= h;
        // Divides by the distance between the rounded points, which need not be exactly 2 * h.
        const double numeric = (c.current (above) - c.current (below)) / (above[k] - below[k]);
        // The second term keeps a tolerance where the derivative is zero or tiny, such as the
        // pentode grid current's dependence on the plate; a purely relative bound would shrink to
        // nothing there.
        EXPECT_NEAR (analytic[k], numeric, 1e-6 * std::fabs (numeric) + 1e-8 * largest) << "voltage " << k;
    }
}

// The range follows the list's size, so a case added above runs without any change here.
INSTANTIATE_TEST_SUITE_P (Models, DeviceDerivatives, ::testing::Range (size_t { 0 }, allCases().size()),
    [] (const ::testing::TestParamInfo<size_t>& info)
    {
        std::string name = allCases()[info.param].name;
        // GoogleTest accepts only letters, digits and underscores in these names, so "four-lane
        // grid" becomes "four_lane_grid". Case names must still differ after the replacement. The
        // cast is needed because isalnum is undefined for negative char values.
        for (auto& ch : name)
            if (!std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return name;
    });
