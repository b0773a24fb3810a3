#include "models/pedals/overdrive/MaxonApexInputBuffer.h"

namespace Ferrox
{

MaxonApexInputBuffer::MaxonApexInputBuffer (float sampleRate) : IIRFilter (sampleRate)
{
    // 0.0051 s^2 (1 + 0.1 s) / ((1 + 0.01 s)(1 + 0.1 s)(1 + 0.511 s)), kept unfactored.
    const double den[] = { 1.0, 0.621, 0.05721, 0.000511 };
    const double num[] = { 0.0, 0.0, 0.0051, 0.00051 };
    for (int i = 0; i <= 3; ++i)
    {
        analogDenominator[i] = den[i];
        analogNumerator[i] = num[i];
    }
    updateDigitalCoefficients();
}

} // namespace Ferrox
