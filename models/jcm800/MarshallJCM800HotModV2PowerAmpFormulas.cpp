/*
 * Evaluates the load-filter coefficients in two steps. Row tables and the inputs F, K, RP and RX
 * give four power-stage polynomials, which are then combined with the cabinet polynomials made
 * from the remaining R, C and L values.
 */
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpFormulas.h"

#include "dsp/toolkit/filters/SpeakerLoadPolynomials.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmpRows.h"

namespace Ferrox
{

namespace
{
using namespace JCM800PowerAmpRows;
using Formulas = MarshallJCM800HotModV2PowerAmpFormulas;

template <int Count>
void accumulateRows (
    const PowerAmpRow (&rows)[Count], const Formulas::Inputs& in, Formulas::StagePolynomials& p) noexcept
{
    double* targets[] = { p.AN, p.AD, p.BN, p.BD };
    for (double* t : targets)
        for (int j = 0; j < 5; ++j)
            t[j] = 0.0;

    // Each row adds its five coefficients, times the product of the inputs its bits select, to one
    // polynomial. A row with factorF and factorK set is scaled by F * K; one with no bits set is
    // added unscaled.
    for (const auto& row : rows)
    {
        double factor = 1.0;
        if ((row.factors & factorF) != 0)
            factor *= in.F;
        if ((row.factors & factorK) != 0)
            factor *= in.K;
        if ((row.factors & factorRP) != 0)
            factor *= in.RP;
        if ((row.factors & factorRX) != 0)
            factor *= in.RX;
        double* target = targets[row.polynomial];
        for (int j = 0; j < 5; ++j)
            target[j] += row.coefficients[j] * factor;
    }
}

} // namespace

bool MarshallJCM800HotModV2PowerAmpFormulas::computeStagePolynomials (
    int mode, const Inputs& inputs, StagePolynomials& result) noexcept
{
    if (mode == 0)
        accumulateRows (mode0Rows, inputs, result);
    else if (mode == 2)
        accumulateRows (mode2Rows, inputs, result);
    else
        return false;
    return true;
}

bool MarshallJCM800HotModV2PowerAmpFormulas::compute (
    int mode, const Inputs& inputs, double (&a)[order + 1], double (&b)[order + 1]) noexcept
{
    StagePolynomials p;
    if (!computeStagePolynomials (mode, inputs, p))
        return false;

    const auto load = computeLoadPolynomials (
        inputs.R1, inputs.R2, inputs.R3, inputs.R4, inputs.C1, inputs.L1, inputs.L2, inputs.L3);
    // Stage polynomials of degree 4 times cabinet polynomials fill the nine coefficients up to
    // s^8.
    combineWithLoad<4> (p.AN, p.AD, load, a);
    combineWithLoad<4> (p.BN, p.BD, load, b);
    return true;
}

} // namespace Ferrox
