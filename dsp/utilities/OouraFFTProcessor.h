#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ferrox
{

/** Real FFT of power-of-two length, forward and inverse, in two spectrum
    layouts. */
class BaseFFTProcessor
{
public:
    virtual ~BaseFFTProcessor() = default;

    /** Prepares for transforms of length n (a power of two, at least 2). */
    virtual void setSize (std::uint64_t n) = 0;

    /** Split layout: real[k] = Re X[k], imaginary[k] = Im X[k], k = 0 ... n/2,
        with X[k] = sum x[j] exp(-2 pi i j k / n). */
    virtual void forwardTransform (const double* input, double* real, double* imaginary) = 0;
    /** Interleaved layout, n + 2 values: element 2k = Re X[k], element 2k + 1
        = -Im X[k]; elements 1 and n + 1 are 0. */
    virtual void forwardTransform (const double* input, double* output) = 0;
    /** Interleaved, in place: n samples in, n + 2 values out. */
    virtual void forwardTransform (double* data) = 0;
    virtual void forwardTransform (const float* input, float* real, float* imaginary) = 0;
    virtual void forwardTransform (const float* input, float* output) = 0;
    virtual void forwardTransform (float* data) = 0;

    /** Inverse from the split layout, scaled so that it undoes the forward
        transform. imaginary[0] and imaginary[n/2] are ignored. */
    virtual void inverseTransform (double* output, const double* real, const double* imaginary) = 0;
    virtual void inverseTransform (float* output, const float* real, const float* imaginary) = 0;
};

/** The real FFT: a half-length complex radix-4 transform with precomputed
    twiddle and bit-reversal tables plus the real split step, all in double
    precision. Tables and the work buffer are built by setSize only, so the
    transforms allocate nothing; processors of one length share the tables. Not re-entrant: all transforms share the
    work buffer. */
class OouraFFTProcessor : public BaseFFTProcessor
{
public:
    OouraFFTProcessor() = default;
    explicit OouraFFTProcessor (std::uint64_t n);
    ~OouraFFTProcessor() override = default;

    OouraFFTProcessor (const OouraFFTProcessor&) = delete;
    OouraFFTProcessor& operator= (const OouraFFTProcessor&) = delete;

    void setSize (std::uint64_t n) override;
    std::uint64_t getSize() const noexcept { return size; }

    /** Whether both read one shared set of tables. */
    bool sharesTablesWith (const OouraFFTProcessor& other) const noexcept
    {
        return tables != nullptr && tables == other.tables;
    }

    void forwardTransform (const double* input, double* real, double* imaginary) override;
    void forwardTransform (const double* input, double* output) override;
    void forwardTransform (double* data) override;
    void forwardTransform (const float* input, float* real, float* imaginary) override;
    void forwardTransform (const float* input, float* output) override;
    void forwardTransform (float* data) override;

    void inverseTransform (double* output, const double* real, const double* imaginary) override;
    void inverseTransform (float* output, const float* real, const float* imaginary) override;

    /** Inverse from the interleaved layout, in place: n + 2 values in (elements
        1 and n + 1 ignored), n samples out. */
    void inverseTransform (double* data);

    /** The two in-place interleaved transforms above cut into pieces of about
        equal cost: pieces 0 ... count - 1 run in order on one array of
        n + 2 values do what the one call does, value for value, so that a
        transform can be spread over several calls. They work in the array
        itself: other transforms of this processor may run between them. */
    int getNumForwardPieces() const noexcept;
    int getNumInversePieces() const noexcept;
    void runForwardPiece (double* data, int piece) noexcept;
    void runInversePiece (double* data, int piece) noexcept;

private:
    template <typename T> void loadInput (const T* input) noexcept;
    template <typename T> void unpackSplit (T* real, T* imaginary) const noexcept;
    template <typename T> void unpackInterleaved (T* output) const noexcept;
    template <typename T> void packSplit (const T* real, const T* imaginary) noexcept;
    template <typename T> void packInterleaved (const T* data) noexcept;
    template <typename T> void storeOutput (T* output) const noexcept;

    /** work := R[0], R[n/2], R[1], I[1], ..., R[k] = sum x cos, I[k] = sum x sin. */
    void forwardReal() noexcept;
    /** The reverse of forwardReal, leaving n/2 times the signal in work. */
    void inverseReal() noexcept;

    template <bool inverse> void complexTransform() noexcept;

    // The passes of the transforms over a range of their items; a pass run
    // over its whole range, or over consecutive ranges, gives the same values.
    enum class Pass : std::uint8_t
    {
        pack,         // element 1 from element n
        bitReverse,   // the swap pairs
        radix2,       // pairs of complex points
        radix4First,  // groups of four complex points, all twiddles 1
        radix4,       // the butterflies of one later radix-4 stage
        forwardSplit, // item 0: the bins 0 and n/2, then k = 1 ... n/4 - 1
        inverseSplit, // the same for the inverse
        unpack,       // the ends of the interleaved layout
        store         // the n samples scaled
    };

    struct Piece
    {
        Pass pass;
        std::uint32_t stage; // radix4: the stage, counted from the first with a span of 2 or more
        std::uint32_t first, last;
    };

    template <bool inverse> void runPass (const Piece& piece, double* data) const noexcept;
    void bitReverseRange (double* a, std::size_t first, std::size_t last) const noexcept;
    static void radix2Range (double* a, std::size_t first, std::size_t last) noexcept;
    template <bool inverse> static void radix4FirstRange (double* a, std::size_t first, std::size_t last) noexcept;
    template <bool inverse>
    void radix4Range (double* a, std::size_t stage, std::size_t first, std::size_t last) const noexcept;
    void forwardSplitRange (double* a, std::size_t first, std::size_t last) const noexcept;
    void inverseSplitRange (double* a, std::size_t first, std::size_t last) const noexcept;

    struct Tables
    {
        /** Pairs of complex indices (i < j), i then j, swapped by the bit-reversal permutation. */
        std::vector<std::uint32_t> swapPairs;
        /** Per radix-4 stage, w, w^2, w^3 (cos, sin) of each butterfly column. */
        std::vector<double> stageTwiddles;
        /** exp(2 pi i k / n) for k = 0 ... n/4, for the real split step. */
        std::vector<double> splitTwiddles;
        /** Per radix-4 stage with a span of 2 or more: the span and where its twiddles start. */
        std::vector<std::uint32_t> stageSpans, stageTwiddleOffsets;
        /** The passes of the in-place interleaved transforms, cut into pieces. */
        std::vector<Piece> forwardPieces, inversePieces;
    };

    /** The tables of length n, made once and shared while any processor of
        that length uses them. */
    static std::shared_ptr<const Tables> sharedTables (std::uint64_t n);
    static void buildTables (Tables& tables, std::uint64_t n);

    std::uint64_t size = 0;
    std::shared_ptr<const Tables> tables;
    std::vector<double> work;
};

} // namespace Ferrox
