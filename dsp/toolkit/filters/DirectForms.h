#pragma once

#include <memory>

namespace Ferrox
{

/** Transposed direct form II state of an order-N filter. */
template <typename T> class TDFII
{
public:
    explicit TDFII (int filterOrder)
        : order (filterOrder)
        , state (std::make_unique<T[]> (static_cast<std::size_t> (filterOrder > 0 ? filterOrder : 1)))
        , initialState (std::make_unique<T[]> (static_cast<std::size_t> (filterOrder > 0 ? filterOrder : 1)))
    {
    }

    virtual ~TDFII() = default;

    TDFII (const TDFII&) = delete;
    TDFII& operator= (const TDFII&) = delete;

    void reset() noexcept
    {
        for (int i = 0; i < order; ++i)
            state[i] = initialState[i];
    }

    /** The other state of the same order, taken over without allocating. */
    void copyStateFrom (const TDFII& other) noexcept
    {
        for (int i = 0; i < order; ++i)
            state[i] = other.state[i];
    }

    /** One step of order N on the state s (N values) with numerator b and
        denominator a (a[0] taken as 1); owners that keep the state
        themselves call it directly. */
    template <int N> static T step (T x, const T* b, const T* a, T* s) noexcept
    {
        const T y = b[0] * x + s[0];
#pragma GCC unroll 16
        for (int j = 0; j < N - 1; ++j)
            s[j] = (b[j + 1] * x + s[j + 1]) - a[j + 1] * y;
        s[N - 1] = b[N] * x - a[N] * y;
        return y;
    }

    /** One sample; the order is the compile-time N of the owning filter. */
    template <int N> T process (T x, const T* b, const T* a) noexcept
    {
        return step<N> (x, b, a, state.get());
    }

    /** process() over n samples with the state held in locals; in and out
        may be the same array. */
    template <int N> void processBlock (const T* in, T* out, int n, const T* b, const T* a) noexcept
    {
        T s[N];
        for (int j = 0; j < N; ++j)
            s[j] = state[j];
        for (int i = 0; i < n; ++i)
            out[i] = step<N> (in[i], b, a, s);
        for (int j = 0; j < N; ++j)
            state[j] = s[j];
    }

    int order;
    std::unique_ptr<T[]> state;
    std::unique_ptr<T[]> initialState;
};

/** Direct form I histories of an order-N filter: entry k holds x[n-k] and
    y[n-k]. */
template <typename T> class DFI
{
public:
    explicit DFI (int filterOrder)
        : order (filterOrder)
        , inputHistory (std::make_unique<T[]> (static_cast<std::size_t> (filterOrder + 1)))
        , outputHistory (std::make_unique<T[]> (static_cast<std::size_t> (filterOrder + 1)))
    {
    }

    virtual ~DFI() = default;

    DFI (const DFI&) = delete;
    DFI& operator= (const DFI&) = delete;

    void reset() noexcept
    {
        for (int i = 0; i <= order; ++i)
        {
            inputHistory[i] = T (0);
            outputHistory[i] = T (0);
        }
    }

    /** The other histories of the same order, taken over without allocating. */
    void copyStateFrom (const DFI& other) noexcept
    {
        for (int i = 0; i <= order; ++i)
        {
            inputHistory[i] = other.inputHistory[i];
            outputHistory[i] = other.outputHistory[i];
        }
    }

    template <int N> T process (T x, const T* b, const T* a) noexcept
    {
        T* xs = inputHistory.get();
        T* ys = outputHistory.get();
        xs[0] = x;
        ys[0] = b[0] * xs[0];
        for (int i = 1; i <= N; ++i)
            ys[0] = (b[i] * xs[i] - ys[i] * a[i]) + ys[0];
        for (int k = N; k >= 1; --k)
        {
            ys[k] = ys[k - 1];
            xs[k] = xs[k - 1];
        }
        return ys[0];
    }

    /** process() over n samples with the histories held in locals; in and
        out may be the same array. */
    template <int N> void processBlock (const T* in, T* out, int n, const T* b, const T* a) noexcept
    {
        T xs[N + 1];
        T ys[N + 1];
        for (int k = 0; k <= N; ++k)
        {
            xs[k] = inputHistory[k];
            ys[k] = outputHistory[k];
        }
        for (int i = 0; i < n; ++i)
        {
            xs[0] = in[i];
            ys[0] = b[0] * xs[0];
#pragma GCC unroll 16
            for (int k = 1; k <= N; ++k)
                ys[0] = (b[k] * xs[k] - ys[k] * a[k]) + ys[0];
            out[i] = ys[0];
#pragma GCC unroll 16
            for (int k = N; k >= 1; --k)
            {
                ys[k] = ys[k - 1];
                xs[k] = xs[k - 1];
            }
        }
        for (int k = 0; k <= N; ++k)
        {
            inputHistory[k] = xs[k];
            outputHistory[k] = ys[k];
        }
    }

    int order;
    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;
};

} // namespace Ferrox
