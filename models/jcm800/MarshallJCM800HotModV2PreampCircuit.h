#pragma once

namespace Ferrox
{

/** The preamp's four lanes as built: components in the solver's component
    order (ohm, farad, volt; 999 Mohm marks an absent resistor, 1 ohm joins
    two nodes, 0 F removes a capacitor) with the gain pot at 0.1, "Hot Mod
    Gain" on and "Hot Mod Deep" off, and each lane's DC operating point with
    the capacitors open and no input (volts, state order). */
struct MarshallJCM800HotModV2PreampCircuit
{
    // supply1, plateR1, cathodeR1, plateC1, gridPlateC1, cathodeC1, couplingC1, couplingR1, seriesR1, seriesR2,
    // shuntR1, shuntR2, seriesC1, seriesC2, gridR2, supply2, plateR2, cathodeR2, plateC2, gridPlateC2, cathodeC2,
    // cathodeLoadR2, couplingC2, loadR2
    static constexpr double components[4][24] = {
        { 334.0, 100e3, 2.7e3, 120e-12, 2.4e-12, 0.68e-6, 22e-9, 999e6, 470e3, 900e3, 100e3, 999e6, 470e-12, 1e-9, 1.0,
            334.0, 100e3, 10e3, 120e-12, 2.4e-12, 0.0, 1.0, 22e-9, 940e3 },
        { 334.0, 100e3, 10e3, 120e-12, 2.4e-12, 0.0, 22e-9, 999e6, 1.0, 470e3, 470e3, 999e6, 0.0, 470e-12, 1.0, 348.0,
            100e3, 820.0, 1e-9, 2.4e-12, 0.0, 1.0, 2.2e-9, 268e3 },
        { 348.0, 100e3, 820.0, 1e-9, 2.4e-12, 0.0, 2.2e-9, 999e6, 1.0, 1.0, 330e3, 1.1e6, 0.0, 0.0, 330e3, 348.0, 100e3,
            2.7e3, 120e-12, 2.4e-12, 0.0, 1.0, 22e-9, 999e6 },
        { 348.0, 100e3, 2.7e3, 120e-12, 2.4e-12, 0.0, 0.0, 1.0, 1.0, 1.0, 999e6, 999e6, 0.0, 0.0, 1.0, 348.0, 1.0,
            100e3, 0.0, 2.4e-12, 0.22e-6, 50e3, 22e-9, 999e6 },
    };
    static constexpr double operatingPoint[4][10] = {
        { 249.41308678134956, 2.28384665690341, 1.311019e-13, 8.858722e-14, 7.338589e-15, -6.105977e-15,
            300.90846467267335, 3.309153532732655, 0, 9.377983e-11 },
        { 300.90846467267363, 3.309153532732681, -3.142019e-12, -3.141793e-12, -1.566634e-12, -1.566411e-12,
            193.86993145004283, 1.263866562109656, 0, -2.54144e-13 },
        { 193.8699314500427, 1.263866562109652, 4.002535e-13, 4.002519e-13, 4.002503e-13, 2.688504e-13,
            259.98429368224487, 2.376424070579418, 0, 26.554547532516743 },
        { 258.37357828083896, 2.362346883788146, 258.37355695991204, 258.3735356389851, 258.37351431805814,
            258.3734929971312, 347.9974407335065, 258.05874203689046, 2.355497e-9, -4.297636751217681 },
    };
};

} // namespace Ferrox
