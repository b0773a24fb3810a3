/*
 * Checks that the stored output-stage tables of three amplifiers equal, value for value, the
 * tables computed from the same circuits. A lookup by circuit pair and tube variant yields the
 * stored data, which is turned into tables and compared with a fresh build. A second test changes
 * the variant or the circuit and expects the lookup to find nothing, and the shared tables to be
 * computed even when unsuitable data is offered.
 */
#include "models/common/PrebuiltPentodeTables.h"

#include "models/herbert/DiezelHerbertPowerAmp.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmp.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include <gtest/gtest.h>

using namespace Ferrox;

namespace
{
// Compares without tolerance, since stored tables must reproduce the computed ones exactly. A
// failed ASSERT leaves this helper alone; the calling test goes on to its next table.
void expectSameTable (
    const PushPullPentodeTables::TablePointer& read, const PushPullPentodeTables::TablePointer& computed)
{
    // A table may be absent, but then it must be absent on both sides; past this point neither
    // pointer is null.
    ASSERT_EQ (read == nullptr, computed == nullptr);
    if (computed == nullptr)
        return;
    const int n = computed->getCount();
    // Equal counts are required first, because the loop indexes both tables up to the computed
    // count.
    ASSERT_EQ (read->getCount(), n);
    const auto& a = read->getInterpolator();
    const auto& b = computed->getInterpolator();
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (a.getAbscissae()[i], b.getAbscissae()[i]) << i;
        ASSERT_EQ (a.getOrdinates()[i], b.getOrdinates()[i]) << i;
    }
    EXPECT_EQ (read->getLowSlope(), computed->getLowSlope());
    EXPECT_EQ (read->getLowIntercept(), computed->getLowIntercept());
    EXPECT_EQ (read->getHighSlope(), computed->getHighSlope());
    EXPECT_EQ (read->getHighIntercept(), computed->getHighIntercept());
    // Between the knots and beyond both ends.
    for (double x : { computed->getFirstKnot() - 40.0, computed->getFirstKnot() + 0.03, -36.05, 0.0, 17.77,
             computed->getLastKnot() + 25.0 })
        EXPECT_EQ (read->evaluate (x), computed->evaluate (x)) << x;
}
} // namespace

TEST (PrebuiltPentodeTables, EveryAmplifierReadsExactlyTheTablesItsStageComputes)
{
    const struct
    {
        const char* amplifier;
        PentodeStageCircuit circuit;
        int variant;
    } amplifiers[] = {
        { "Herbert", DiezelHerbertPowerAmp::outputStageCircuit, DiezelHerbertPowerAmp::outputStageVariant },
        { "JCM800", MarshallJCM800HotModV2PowerAmp::outputStageCircuit,
            MarshallJCM800HotModV2PowerAmp::outputStageVariant },
        { "Nightmare", DriftwoodPurpleNightmare::outputStageCircuit, DriftwoodPurpleNightmare::outputTubeVariant },
    };
    for (const auto& amp : amplifiers)
    {
        SCOPED_TRACE (amp.amplifier);
        // The same circuit is passed twice, once for each side of the push-pull stage.
        const auto* data = findPrebuiltPentodeTables (amp.circuit, amp.circuit, amp.variant);
        ASSERT_NE (data, nullptr);
        const auto read = PushPullPentodeTables::fromData (*data);
        const auto computed = PushPullPentodeTables::build (amp.circuit, amp.circuit, amp.variant);
        expectSameTable (read.transferA, computed.transferA);
        expectSameTable (read.transferB, computed.transferB);
        expectSameTable (read.auxiliaryA, computed.auxiliaryA);
        expectSameTable (read.auxiliaryB, computed.auxiliaryB);
        expectSameTable (read.gridCurrentA, computed.gridCurrentA);
        expectSameTable (read.gridCurrentB, computed.gridCurrentB);
    }
}

TEST (PrebuiltPentodeTables, OtherCircuitsAndVariantsAreComputed)
{
    // This is a copy, so raising its supply voltage leaves the amplifier's own constant as it was.
    auto circuit = DiezelHerbertPowerAmp::outputStageCircuit;
    EXPECT_EQ (findPrebuiltPentodeTables (circuit, circuit, DiezelHerbertPowerAmp::outputStageVariant + 1), nullptr);
    // One volt is enough to miss: the lookup needs the circuit to match as well as the variant.
    circuit.plateSupplyVoltage += 1.0;
    EXPECT_EQ (findPrebuiltPentodeTables (circuit, circuit, DiezelHerbertPowerAmp::outputStageVariant), nullptr);

    // Data offered for other circuits is not taken: the tables are computed.
    const auto* herbert = findPrebuiltPentodeTables (DiezelHerbertPowerAmp::outputStageCircuit,
        DiezelHerbertPowerAmp::outputStageCircuit, DiezelHerbertPowerAmp::outputStageVariant);
    ASSERT_NE (herbert, nullptr);
    // The variant is the stored one, so the circuit is the sole difference between the request and
    // the data offered.
    const auto shared = PushPullPentodeTables::getShared (circuit, circuit, herbert->variant, herbert);
    const auto computed = PushPullPentodeTables::build (circuit, circuit, herbert->variant);
    expectSameTable (shared->transferA, computed.transferA);
    // The first ordinate sits at the plate supply voltage. Tables taken from the offered data
    // would reflect the supply before the 1.0 was added, far outside the 1e-10 allowed.
    EXPECT_NEAR (shared->transferA->getInterpolator().getOrdinates()[0], circuit.plateSupplyVoltage, 1e-10);
}
