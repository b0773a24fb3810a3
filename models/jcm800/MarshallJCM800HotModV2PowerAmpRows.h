// Generated mechanically from the power stage's row tables; do not edit by hand.
// Each row adds its five coefficients (s^0 .. s^4), times the product of its
// factors, to one of the four power-stage polynomials.
#pragma once

#include <cstdint>

namespace Ferrox::JCM800PowerAmpRows
{

enum Factor : std::uint8_t
{
    factorF = 1,
    factorK = 2,
    factorRP = 4,
    factorRX = 8
};

struct PowerAmpRow
{
    enum Polynomial : std::uint8_t
    {
        AN,
        AD,
        BN,
        BD
    };

    Polynomial polynomial;
    std::uint8_t factors;
    double coefficients[5];
};

inline constexpr PowerAmpRow mode0Rows[] = {
    { PowerAmpRow::AN, 0,
        { -3.40849812185184e+28, -1.27221463436141e+25, -3.77563666565221e+19, -4749547122547.3, 0 } },
    { PowerAmpRow::AN, factorF,
        { 0, -3.40849812185184e+21, -1.09088432473795e+16, -1352227521.75196, -5.55749633368746 } },
    { PowerAmpRow::AN, factorK,
        { -1.52538165613506e+22, -8.53011316648479e+18, -769412048768905, -294479286.364955, -5.55749633368746 } },
    { PowerAmpRow::AN, factorF | factorK,
        { 0, -1.52538165613506e+15, -173335270115.287, -73094.2696437407, -0.00143550179544929 } },
    { PowerAmpRow::AN, factorRP,
        { -3.74990761494728e+20, -1.45299755227187e+17, -431338366088.354, -54260.7207207573, 0 } },
    { PowerAmpRow::AN, factorF | factorRP,
        { 0, -37499076149472.8, -120315083.681545, -14.9057857508224, -6.34910547654736e-08 } },
    { PowerAmpRow::AN, factorK | factorRP,
        { -166500795023889, -96573243246.8602, -8789733.72249959, -3.36424247361807, -6.34910547654736e-08 } },
    { PowerAmpRow::AN, factorF | factorK | factorRP,
        { 0, -16650079.5023889, -1892.43407516125, -0.000801417245723504, -1.57648345877926e-11 } },
    { PowerAmpRow::AN, factorRP | factorRX, { -1.02522315071679e+27, 2.67031905968387e+19, 8226473271576.63, 0, 0 } },
    { PowerAmpRow::AN, factorF | factorRP | factorRX,
        { 0, -1.02522315071679e+20, 2670319059683.86, 822647.327157663, 0 } },
    { PowerAmpRow::AN, factorK | factorRP | factorRX,
        { -8.49715637719736e+18, -2.32966298364539e+15, 717169046.772191, 18.78433572943, 0 } },
    { PowerAmpRow::AN, factorF | factorK | factorRP | factorRX,
        { 0, -849715637719.735, -232966298.364539, 71.7169046772192, 1.878433572943e-06 } },
    { PowerAmpRow::AD, factorRP,
        { -3.89400459432841e+25, -1.45342888687985e+22, -4.31343835230771e+16, -5426072614.68294, 0 } },
    { PowerAmpRow::AD, factorF | factorRP,
        { 0, -3.89400459432842e+18, -12462698879536.2, -1544838.8099503, -0.0063491061114579 } },
    { PowerAmpRow::AD, factorK | factorRP,
        { -1.74265701923493e+19, -9.74514248591888e+15, -879007100995.549, -336424.915914779, -0.0063491061114579 } },
    { PowerAmpRow::AD, factorF | factorK | factorRP,
        { 0, -1742657019234.93, -198025145.990508, -83.505817411795, -1.63997467119308e-06 } },
    { PowerAmpRow::BN, 0,
        { -6.79308137110407e+29, -3.03649085486662e+26, 5.25669318275569e+18, -2315679047333.11, 0 } },
    { PowerAmpRow::BN, factorF, { 0, -6.79308137110407e+22, 362869689509654, -725790212.076947, -5.55749633368746 } },
    { PowerAmpRow::BN, factorRP,
        { -7.41378216812455e+21, -3.46901427908007e+18, 60057205051.969, -26455.2410628283, 0 } },
    { PowerAmpRow::BN, factorF | factorRP,
        { 0, -741378216812455, 3544193.35881158, -8.02717083461199, -6.34910547654736e-08 } },
    { PowerAmpRow::BD, factorRP,
        { -7.76068788160413e+26, -3.46900861223382e+23, 6.00545655970743e+15, -2645524370.83524, 0 } },
    { PowerAmpRow::BD, factorF | factorRP,
        { 0, -7.76068788160413e+19, 414556848083.407, -829171.769885188, -0.0063491061114579 } },
};

inline constexpr PowerAmpRow mode2Rows[] = {
    { PowerAmpRow::AN, 0, { -1.42427578065753e+33, -5.59076567842236e+29, -1.01413603668666e+24, 0, 0 } },
    { PowerAmpRow::AN, factorF, { 0, -1.42427578065752e+26, -2.7523621799874e+20, -2433868075214.19, 0 } },
    { PowerAmpRow::AN, factorK,
        { -8.47564293886686e+26, -4.74253008945762e+23, -4.27553575443801e+19, -2315679047333.11, 0 } },
    { PowerAmpRow::AN, factorF | factorK,
        { 0, -8.47564293886686e+19, -9.60550965020478e+15, -728021241.898345, -5.55749633368746 } },
    { PowerAmpRow::AN, factorRP, { -1.5635927702991e+25, -6.38595514140891e+21, -1.15858945789337e+16, 0, 0 } },
    { PowerAmpRow::AN, factorF | factorRP, { 0, -1.5635927702991e+18, -3028552180808.21, -27805.479657929, 0 } },
    { PowerAmpRow::AN, factorK | factorRP,
        { -9.25084421410927e+18, -5.3692184298947e+15, -488451612424.24, -26455.2410628283, 0 } },
    { PowerAmpRow::AN, factorF | factorK | factorRP,
        { 0, -925084421410.927, -104853463.104112, -8.05265900915475, -6.34910547654736e-08 } },
    { PowerAmpRow::AD, factorRP, { -1.62714962285438e+30, -6.38711434165684e+26, -1.15858957375231e+21, 0, 0 } },
    { PowerAmpRow::AD, factorF | factorRP, { 0, -1.62714962285438e+23, -3.14440864890481e+17, -2780548243.8477, 0 } },
    { PowerAmpRow::AD, factorK | factorRP,
        { -9.68291351907905e+23, -5.41805607539996e+20, -4.88454306730016e+16, -2645524370.83524, 0 } },
    { PowerAmpRow::AD, factorF | factorK | factorRP,
        { 0, -9.68291351907905e+16, -10973718444780, -831720.587594347, -0.0063491061114579 } },
    { PowerAmpRow::BN, factorRP, { -3.75826108547104e+22, -2.56441432927533e+17, -278054796579.29, 0, 0 } },
    { PowerAmpRow::BN, factorF | factorRP, { 0, -3.75826108547104e+15, -25644143292.7533, -27805.479657929, 0 } },
    { PowerAmpRow::BN, factorK | factorRP,
        { -3.75826104788843e+16, -4472378554893.47, -24240313.7809001, -0.634910547654735, 0 } },
    { PowerAmpRow::BN, factorF | factorK | factorRP,
        { 0, -3758261047.88843, -447237.855489347, -2.42403137809001, -6.34910547654736e-08 } },
    { PowerAmpRow::BN, factorRP | factorRX,
        { -4.81405213862243e+31, -1.88967879930676e+28, -3.42777980400092e+22, 0, 0 } },
    { PowerAmpRow::BN, factorF | factorRP | factorRX,
        { 0, -4.81405213862244e+24, -9.30298416835742e+18, -82264740942.2396, 0 } },
    { PowerAmpRow::BN, factorK | factorRP | factorRX,
        { -2.864767313337e+25, -1.60297517023667e+22, -1.44513108500005e+18, -78269951799.8591, 0 } },
    { PowerAmpRow::BN, factorF | factorK | factorRP | factorRX,
        { 0, -2.864767313337e+18, -324666226176921, -24607117.9761641, -0.187843376078636 } },
};

} // namespace Ferrox::JCM800PowerAmpRows
