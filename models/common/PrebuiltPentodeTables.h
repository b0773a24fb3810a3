#pragma once

#include "dsp/toolkit/devices/PushPullPentodeStages.h"

namespace Ferrox
{

/** The power stages' tables of the amplifier models, computed when the
    project is built (tools/pentodetables): the data for these circuits and
    this variant, or null when none was built for them. */
const PushPullPentodeTableData* findPrebuiltPentodeTables (
    const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, int variant) noexcept;

} // namespace Ferrox
