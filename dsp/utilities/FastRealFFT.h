#pragma once

#include "dsp/utilities/FastRealFFTPlan.h"

#include <memory>
#include <vector>

namespace Ferrox
{

/** Single-precision real FFT of power-of-two length for fast convolution,
    with vector kernels for AVX2/FMA (chosen at run time when the processor
    has them) and SSE2, and a portable scalar path.

    Spectrum layout ("packed"): re[k], im[k] = Re X[k], Im X[k] for
    0 < k < n/2, with X[k] = sum x[j] exp(-2 pi i j k / n); re[0] = X[0] and
    im[0] = X[n/2] (both real). Spectra of one size multiply bin by bin with
    multiplyAccumulate.

    setSize allocates; the transforms and products allocate nothing. Not
    re-entrant: the transforms of one object share its work buffers. The
    tables of a size and instruction set are made once and shared by every
    transform of that size (process-wide, read-only, freed with the last). */
class FastRealFFT
{
public:
    enum class InstructionSet
    {
        portable,
        sse2,
        avx2
    };

    /** AVX2 with FMA when the processor has both, else SSE2 (within the limit below). */
    static InstructionSet bestInstructionSet() noexcept;

    /** Transforms set up from now on use no set above this one, as on a
        processor without the higher sets (tests of the other paths). */
    static void limitInstructionSet (InstructionSet highest) noexcept;

    FastRealFFT() = default;
    explicit FastRealFFT (int n, InstructionSet wanted = bestInstructionSet());

    FastRealFFT (const FastRealFFT& other);
    FastRealFFT& operator= (const FastRealFFT& other);

    /** n: a power of two, at least 2 (any other n leaves no transform). The
        wanted set is used where the size
        allows it (AVX2 from n = 128, SSE2 from n = 32) and the processor has
        it; smaller sizes run portably. */
    void setSize (int n, InstructionSet wanted = bestInstructionSet());
    int getSize() const noexcept { return plan.size; }

    /** Whether both take their tables from the same shared set. */
    bool sharesTablesWith (const FastRealFFT& other) const noexcept
    {
        return tables != nullptr && tables == other.tables;
    }

    /** The set the transforms of this size use, and the one of the products. */
    InstructionSet getTransformSet() const noexcept { return transformSet; }
    InstructionSet getProductSet() const noexcept { return productSet; }

    /** n samples in, the packed spectrum out (n/2 values each). */
    void forward (const float* input, float* re, float* im) noexcept;

    /** The same for n/2 samples followed by n/2 zeros (only n/2 are read). */
    void forwardUpperHalfZero (const float* input, float* re, float* im) noexcept;

    /** Unscaled inverse: n times the signal of the packed spectrum. */
    void inverse (const float* re, const float* im, float* output) noexcept;

    /** Sums products of packed spectra of n/2 bins (see FastRealFFTProducts). */
    void multiplyAccumulate (const FastRealFFTProducts& products) const noexcept;

private:
    void build();
    void portableForward (const float* input, bool upperHalfZero, float* re, float* im) noexcept;
    void portableInverse (const float* re, const float* im, float* output) noexcept;
    void portableComplex (float* re, float* im, bool inverse) noexcept;

    /** The read-only part of a plan: its layout and tables. */
    struct Tables
    {
        FastRealFFTPlan plan; // without work buffers
        InstructionSet transformSet = InstructionSet::portable;
        std::vector<int> reversal;
        std::vector<float> stageTwiddles;
        std::vector<float> laneTwiddles;  // re then im
        std::vector<float> splitTwiddles; // re then im
    };
    static std::shared_ptr<const Tables> sharedTables (int n, InstructionSet wanted);
    static void buildTables (Tables& tables, int n, InstructionSet wanted);

    InstructionSet wantedSet = InstructionSet::sse2;
    InstructionSet transformSet = InstructionSet::portable;
    InstructionSet productSet = InstructionSet::portable;
    FastRealFFTPlan plan;
    std::shared_ptr<const Tables> tables;
    std::vector<float> work; // workRe, workIm, spareRe, spareIm
};

} // namespace Ferrox
