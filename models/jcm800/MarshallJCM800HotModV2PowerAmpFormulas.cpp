#include "models/jcm800/MarshallJCM800HotModV2PowerAmpFormulas.h"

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

/** The cabinet impedance ZN / ZD: R1 in series with R2 || s L1, R3 || s L2 ||
    1 / (s C1) and R4 || s L3, each of the three sections over its own
    denominator. */
void computeLoadPolynomials (const Formulas::Inputs& in, double (&zn)[5], double (&zd)[5]) noexcept
{
    const double d1[2] = { in.R2, in.L1 };
    const double d2[3] = { in.R3, in.L2, in.R3 * in.L2 * in.C1 };
    const double d3[2] = { in.R4, in.L3 };

    double d12[4] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            d12[i + j] += d1[i] * d2[j];
    double d23[4] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            d23[i + j] += d2[i] * d3[j];
    double d13[3] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            d13[i + j] += d1[i] * d3[j];

    for (int k = 0; k < 5; ++k)
        zd[k] = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            zd[i + j] += d12[i] * d3[j];

    const double r2l1 = in.R2 * in.L1;
    const double r3l2 = in.R3 * in.L2;
    const double r4l3 = in.R4 * in.L3;
    for (int k = 0; k < 5; ++k)
        zn[k] = in.R1 * zd[k];
    for (int k = 0; k < 4; ++k)
        zn[k + 1] += r2l1 * d23[k] + r4l3 * d12[k];
    for (int k = 0; k < 3; ++k)
        zn[k + 1] += r3l2 * d13[k];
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

bool MarshallJCM800HotModV2PowerAmpFormulas::compute (int mode, const Inputs& inputs, double* a, double* b) noexcept
{
    StagePolynomials p;
    if (!computeStagePolynomials (mode, inputs, p))
        return false;

    double zn[5];
    double zd[5];
    computeLoadPolynomials (inputs, zn, zd);

    for (int k = 0; k <= order; ++k)
    {
        a[k] = 0.0;
        b[k] = 0.0;
    }
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
        {
            a[i + j] += p.AN[j] * zn[i] + p.AD[j] * zd[i];
            b[i + j] += p.BN[j] * zn[i] + p.BD[j] * zd[i];
        }
    return true;
}

} // namespace Ferrox
