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

    /** One sample with numerator b and denominator a (a[0] taken as 1); the
        order is the compile-time N of the owning filter. */
    template <int N> T process (T x, const T* b, const T* a) noexcept
    {
        T* s = state.get();
        const T y = b[0] * x + s[0];
        for (int j = 0; j < N - 1; ++j)
            s[j] = (b[j + 1] * x + s[j + 1]) - a[j + 1] * y;
        s[N - 1] = b[N] * x - a[N] * y;
        return y;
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

    int order;
    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;
};

} // namespace Ferrox
