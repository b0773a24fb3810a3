#pragma once

// The vector kernels of FastRealFFT, written once over a lane type S and
// compiled once per instruction set (FastRealFFTSse2.cpp, FastRealFFTAvx2.cpp),
// each inside a namespace of its own. Nothing here may use a standard-library
// template: an inline function instantiated in the AVX unit could be merged
// with the SSE2 unit's copy at link time.
//
// S provides: V (the lane vector), width, load, store, broadcast, zero,
// mulAdd (a b + c), mulSub (a b - c), negMulAdd (c - a b), reverse, transpose (width vectors in place),
// deinterleave and interleave (even and odd elements of 2 x width floats).

#include "dsp/utilities/FastRealFFTPlan.h"

namespace FERROX_FFT_KERNEL_NAMESPACE
{

using Ferrox::FastRealFFTPlan;

template <class S> struct Kernels
{
    using V = typename S::V;
    static constexpr int width = S::width;

    struct Complex
    {
        V re;
        V im;
    };

    static inline Complex loadComplex (const float* re, const float* im, int at) noexcept
    {
        return { S::load (re + at), S::load (im + at) };
    }

    static inline void storeComplex (float* re, float* im, int at, Complex z) noexcept
    {
        S::store (re + at, z.re);
        S::store (im + at, z.im);
    }

    static inline Complex add (Complex a, Complex b) noexcept { return { a.re + b.re, a.im + b.im }; }
    static inline Complex sub (Complex a, Complex b) noexcept { return { a.re - b.re, a.im - b.im }; }

    /** z times -i (forward) or +i (inverse). */
    template <bool inverse> static inline Complex rotate (Complex z) noexcept
    {
        if constexpr (inverse)
            return { S::zero() - z.im, z.re };
        else
            return { z.im, S::zero() - z.re };
    }

    /** z w, or z conj (w) when inverse. */
    template <bool inverse> static inline Complex multiply (Complex z, V wr, V wi) noexcept
    {
        if constexpr (inverse)
            return { S::mulAdd (z.re, wr, z.im * wi), S::mulSub (z.im, wr, z.re * wi) };
        else
            return { S::mulSub (z.re, wr, z.im * wi), S::mulAdd (z.re, wi, z.im * wr) };
    }

    template <bool inverse> static inline Complex multiplyByTwiddle (Complex z, const float* w) noexcept
    {
        return multiply<inverse> (z, S::broadcast (w[0]), S::broadcast (w[1]));
    }

    //==========================================================================
    // Transforms along the lanes: every lane holds its own sequence, element m
    // of the sequences is vector m (floats m x width ... of re and im).

    /** Radix-4 decimation in frequency over spans s, outputs in bit-reversed
        order; zeroUpperHalf: elements 2s ... 4s - 1 of each group are zero. */
    template <bool zeroUpperHalf>
    static void frequencyStage (float* re, float* im, int count, int s, const float* twiddles) noexcept
    {
        const int o = s * width;
        for (int group = 0; group < count; group += 4 * s)
        {
            for (int j = 0; j < s; ++j)
            {
                const int at = (group + j) * width;
                const Complex a = loadComplex (re, im, at);
                const Complex b = loadComplex (re, im, at + o);
                Complex x0, x1, x2, x3;
                if constexpr (zeroUpperHalf)
                {
                    const Complex t3 = rotate<false> (b);
                    x0 = add (a, b);
                    x2 = sub (a, b);
                    x1 = add (a, t3);
                    x3 = sub (a, t3);
                }
                else
                {
                    const Complex c = loadComplex (re, im, at + 2 * o);
                    const Complex d = loadComplex (re, im, at + 3 * o);
                    const Complex t0 = add (a, c), t1 = sub (a, c), t2 = add (b, d);
                    const Complex t3 = rotate<false> (sub (b, d));
                    x0 = add (t0, t2);
                    x2 = sub (t0, t2);
                    x1 = add (t1, t3);
                    x3 = sub (t1, t3);
                }
                if (j != 0)
                {
                    const float* w = twiddles + 6 * j;
                    x2 = multiplyByTwiddle<false> (x2, w + 2);
                    x1 = multiplyByTwiddle<false> (x1, w);
                    x3 = multiplyByTwiddle<false> (x3, w + 4);
                }
                storeComplex (re, im, at, x0);
                storeComplex (re, im, at + o, x2);
                storeComplex (re, im, at + 2 * o, x1);
                storeComplex (re, im, at + 3 * o, x3);
            }
        }
    }

    /** The inverse of frequencyStage (conjugate twiddles, unscaled), taking
        bit-reversed groups to natural order. */
    static void timeStage (float* re, float* im, int count, int s, const float* twiddles) noexcept
    {
        const int o = s * width;
        for (int group = 0; group < count; group += 4 * s)
        {
            for (int j = 0; j < s; ++j)
            {
                const int at = (group + j) * width;
                const Complex y0 = loadComplex (re, im, at);
                Complex y1 = loadComplex (re, im, at + o);
                Complex y2 = loadComplex (re, im, at + 2 * o);
                Complex y3 = loadComplex (re, im, at + 3 * o);
                if (j != 0)
                {
                    const float* w = twiddles + 6 * j;
                    y1 = multiplyByTwiddle<true> (y1, w + 2);
                    y2 = multiplyByTwiddle<true> (y2, w);
                    y3 = multiplyByTwiddle<true> (y3, w + 4);
                }
                const Complex t0 = add (y0, y1), t1 = sub (y0, y1), t2 = add (y2, y3);
                const Complex t3 = rotate<true> (sub (y2, y3));
                storeComplex (re, im, at, add (t0, t2));
                storeComplex (re, im, at + o, add (t1, t3));
                storeComplex (re, im, at + 2 * o, sub (t0, t2));
                storeComplex (re, im, at + 3 * o, sub (t1, t3));
            }
        }
    }

    /** Radix-2 butterflies on neighbouring elements (the last stage of an odd
        number of bits; its own inverse up to the factor 2). */
    static void pairStage (float* re, float* im, int count) noexcept
    {
        for (int at = 0; at < count * width; at += 2 * width)
        {
            const Complex a = loadComplex (re, im, at);
            const Complex b = loadComplex (re, im, at + width);
            storeComplex (re, im, at, add (a, b));
            storeComplex (re, im, at + width, sub (a, b));
        }
    }

    static void laneForward (const FastRealFFTPlan& plan, float* re, float* im, bool zeroUpperHalf) noexcept
    {
        const int count = plan.laneLength;
        const float* twiddles = plan.stageTwiddles;
        bool first = true;
        for (int s = count / 4; s >= 1; s /= 4)
        {
            if (first && zeroUpperHalf)
                frequencyStage<true> (re, im, count, s, twiddles);
            else
                frequencyStage<false> (re, im, count, s, twiddles);
            first = false;
            twiddles += 6 * s;
        }
        if ((plan.laneBits & 1) != 0)
            pairStage (re, im, count);
    }

    static void laneInverse (const FastRealFFTPlan& plan, float* re, float* im) noexcept
    {
        const int count = plan.laneLength;
        if ((plan.laneBits & 1) != 0)
            pairStage (re, im, count);
        // Stage twiddles are stored from the widest span down.
        const float* end = plan.stageTwiddles + plan.stageTwiddleCount;
        for (int s = (plan.laneBits & 1) != 0 ? 2 : 1; s <= count / 4; s *= 4)
        {
            end -= 6 * s;
            timeStage (re, im, count, s, end);
        }
    }

    //==========================================================================
    // The transform across the lanes.

    template <bool inverse> static inline void dft4 (Complex* x) noexcept
    {
        const Complex t0 = add (x[0], x[2]), t1 = sub (x[0], x[2]), t2 = add (x[1], x[3]);
        const Complex t3 = rotate<inverse> (sub (x[1], x[3]));
        x[0] = add (t0, t2);
        x[1] = add (t1, t3);
        x[2] = sub (t0, t2);
        x[3] = sub (t1, t3);
    }

    /** x[q] := sum x[v] exp (-+2 pi i v q / width) in place. */
    template <bool inverse> static inline void dftAcross (Complex* x) noexcept
    {
        if constexpr (width == 4)
            dft4<inverse> (x);
        else
        {
            static_assert (width == 8);
            const V h = S::broadcast (0.70710678118654752f);
            Complex u[4], w[4];
#pragma GCC unroll 8
            for (int v = 0; v < 4; ++v)
            {
                u[v] = add (x[v], x[v + 4]);
                w[v] = sub (x[v], x[v + 4]);
            }
            // w[v] times exp (-+2 pi i v / 8).
            const Complex w1 = w[1], w3 = w[3];
            if constexpr (inverse)
            {
                w[1] = { h * (w1.re - w1.im), h * (w1.re + w1.im) };
                w[3] = { S::zero() - h * (w3.re + w3.im), h * (w3.re - w3.im) };
            }
            else
            {
                w[1] = { h * (w1.re + w1.im), h * (w1.im - w1.re) };
                w[3] = { h * (w3.im - w3.re), S::zero() - h * (w3.re + w3.im) };
            }
            w[2] = rotate<inverse> (w[2]);
            dft4<inverse> (u);
            dft4<inverse> (w);
#pragma GCC unroll 8
            for (int q = 0; q < 4; ++q)
            {
                x[2 * q] = u[q];
                x[2 * q + 1] = w[q];
            }
        }
    }

    /** From the lane transforms (bit-reversed) in (re, im) to the complex
        spectrum in natural order in (outRe, outIm). */
    static void combineLanes (
        const FastRealFFTPlan& plan, const float* re, const float* im, float* outRe, float* outIm) noexcept
    {
        const int count = plan.laneLength;
        for (int k0 = 0; k0 < count; k0 += width)
        {
            Complex x[width];
            V xr[width], xi[width];
#pragma GCC unroll 8
            for (int t = 0; t < width; ++t)
            {
                const int k = k0 + t;
                const Complex z = loadComplex (re, im, plan.reversal[k] * width);
                const Complex y = multiply<false> (
                    z, S::load (plan.laneTwiddlesRe + k * width), S::load (plan.laneTwiddlesIm + k * width));
                xr[t] = y.re;
                xi[t] = y.im;
            }
            S::transpose (xr);
            S::transpose (xi);
#pragma GCC unroll 8
            for (int v = 0; v < width; ++v)
                x[v] = { xr[v], xi[v] };
            dftAcross<false> (x);
#pragma GCC unroll 8
            for (int q = 0; q < width; ++q)
                storeComplex (outRe, outIm, k0 + count * q, x[q]);
        }
    }

    /** The inverse of combineLanes (unscaled). */
    static void splitLanes (
        const FastRealFFTPlan& plan, const float* inRe, const float* inIm, float* re, float* im) noexcept
    {
        const int count = plan.laneLength;
        for (int k0 = 0; k0 < count; k0 += width)
        {
            Complex x[width];
#pragma GCC unroll 8
            for (int q = 0; q < width; ++q)
                x[q] = loadComplex (inRe, inIm, k0 + count * q);
            dftAcross<true> (x);
            V xr[width], xi[width];
#pragma GCC unroll 8
            for (int v = 0; v < width; ++v)
            {
                xr[v] = x[v].re;
                xi[v] = x[v].im;
            }
            S::transpose (xr);
            S::transpose (xi);
#pragma GCC unroll 8
            for (int t = 0; t < width; ++t)
            {
                const int k = k0 + t;
                const Complex y = multiply<true> (Complex { xr[t], xi[t] }, S::load (plan.laneTwiddlesRe + k * width),
                    S::load (plan.laneTwiddlesIm + k * width));
                storeComplex (re, im, plan.reversal[k] * width, y);
            }
        }
    }

    //==========================================================================
    // The real transform around the complex one: z[m] = x[2m] + i x[2m + 1].

    static inline V reverse (V v) noexcept
    {
        return S::reverse (v);
    }

    /** Z (complex spectrum of the packed samples) -> X, bins 1 ... c/2 - 1 with
        their partners, in vectors from both ends; c/2 and 0 one by one. */
    static void realForwardSplit (
        const FastRealFFTPlan& plan, const float* zRe, const float* zIm, float* re, float* im) noexcept
    {
        const int c = plan.complexCount;
        const int half = c / 2;
        const V one = S::broadcast (0.5f);
        for (int k0 = 1; k0 < half; k0 += width)
        {
            if (k0 + width > half)
                k0 = half - width;             // the last vector overlaps the one before: the same values again
            const int j0 = c - k0 - width + 1; // partners c - k, lane order reversed
            const V ar = S::load (zRe + k0), ai = S::load (zIm + k0);
            const V cr = reverse (S::load (zRe + j0)), ci = reverse (S::load (zIm + j0));
            const V er = one * (ar + cr), ei = one * (ai - ci);
            const V orr = one * (ai + ci), oi = one * (cr - ar);
            const V wr = S::load (plan.splitTwiddlesRe + k0), wi = S::load (plan.splitTwiddlesIm + k0);
            const V pr = S::mulSub (wr, orr, wi * oi), pi = S::mulAdd (wr, oi, wi * orr);
            S::store (re + k0, er + pr);
            S::store (im + k0, ei + pi);
            S::store (re + j0, reverse (er - pr));
            S::store (im + j0, reverse (pi - ei));
        }
        const float r0 = zRe[0], i0 = zIm[0];
        re[0] = r0 + i0;
        im[0] = r0 - i0;
        re[half] = zRe[half];
        im[half] = -zIm[half];
    }

    /** X -> 2 Z, the inverse of realForwardSplit without its halves. */
    static void realInverseSplit (
        const FastRealFFTPlan& plan, const float* re, const float* im, float* zRe, float* zIm) noexcept
    {
        const int c = plan.complexCount;
        const int half = c / 2;
        for (int k0 = 1; k0 < half; k0 += width)
        {
            if (k0 + width > half)
                k0 = half - width;
            const int j0 = c - k0 - width + 1;
            const V xr = S::load (re + k0), xi = S::load (im + k0);
            const V yr = reverse (S::load (re + j0)), yi = reverse (S::load (im + j0));
            const V er = xr + yr, ei = xi - yi;
            const V dr = xr - yr, di = xi + yi;
            const V wr = S::load (plan.splitTwiddlesRe + k0), wi = S::load (plan.splitTwiddlesIm + k0);
            const V orr = S::mulAdd (dr, wr, di * wi), oi = S::mulSub (di, wr, dr * wi);
            S::store (zRe + k0, er - oi);
            S::store (zIm + k0, ei + orr);
            S::store (zRe + j0, reverse (er + oi));
            S::store (zIm + j0, reverse (orr - ei));
        }
        const float x0 = re[0], xc = im[0];
        zRe[0] = x0 + xc;
        zIm[0] = x0 - xc;
        zRe[half] = 2.0f * re[half];
        zIm[half] = -2.0f * im[half];
    }

    //==========================================================================
    static void forward (
        const FastRealFFTPlan& plan, const float* input, bool upperHalfZero, float* re, float* im) noexcept
    {
        const int c = plan.complexCount;
        float* workRe = plan.workRe;
        float* workIm = plan.workIm;
        const int filled = upperHalfZero ? c / 2 : c;
        for (int m = 0; m < filled; m += width)
        {
            V even, odd;
            S::deinterleave (S::load (input + 2 * m), S::load (input + 2 * m + width), even, odd);
            S::store (workRe + m, even);
            S::store (workIm + m, odd);
        }
        laneForward (plan, workRe, workIm, upperHalfZero);
        combineLanes (plan, workRe, workIm, plan.spareRe, plan.spareIm);
        realForwardSplit (plan, plan.spareRe, plan.spareIm, re, im);
    }

    static void inverse (const FastRealFFTPlan& plan, const float* re, const float* im, float* output) noexcept
    {
        const int c = plan.complexCount;
        float* workRe = plan.workRe;
        float* workIm = plan.workIm;
        realInverseSplit (plan, re, im, plan.spareRe, plan.spareIm);
        splitLanes (plan, plan.spareRe, plan.spareIm, workRe, workIm);
        laneInverse (plan, workRe, workIm);
        for (int m = 0; m < c; m += width)
        {
            V lo, hi;
            S::interleave (S::load (workRe + m), S::load (workIm + m), lo, hi);
            S::store (output + 2 * m, lo);
            S::store (output + 2 * m + width, hi);
        }
    }

    //==========================================================================
    /** The products of 2 x width bins from bin k over all segments, in two
        runs of the input ring; the split sums give bin 0's DC and Nyquist
        products as reals when k is 0. */
    static void productsOfGroup (const Ferrox::FastRealFFTProducts& p, int k) noexcept
    {
        const int im = p.imaginaryOffset;
        float* accRe = p.acc + k;
        float* accIm = p.acc + im + k;
        const float nyquistBefore = p.accumulate ? accIm[0] : 0.0f;
        V r0, i0, r1, i1;
        if (p.accumulate)
        {
            r0 = S::load (accRe);
            i0 = S::load (accIm);
            r1 = S::load (accRe + width);
            i1 = S::load (accIm + width);
        }
        else
            r0 = i0 = r1 = i1 = S::zero();
        // Two sums per part, so that no sum waits for the one before.
        V s0 = S::zero(), j0 = S::zero(), s1 = S::zero(), j1 = S::zero();

        const float* a = p.a + k;
        const int firstRun = p.count < p.slotCount - p.firstSlot ? p.count : p.slotCount - p.firstSlot;
        for (int run = 0; run < 2; ++run)
        {
            const int n = run == 0 ? firstRun : p.count - firstRun;
            const float* x = p.b + (run == 0 ? p.firstSlot : 0) * p.bStride + k;
            for (int i = 0; i < n; ++i, a += p.aStride, x += p.bStride)
            {
                const V ar0 = S::load (a), ai0 = S::load (a + im);
                const V ar1 = S::load (a + width), ai1 = S::load (a + im + width);
                const V xr0 = S::load (x), xi0 = S::load (x + im);
                const V xr1 = S::load (x + width), xi1 = S::load (x + im + width);
                r0 = S::mulAdd (ar0, xr0, r0);
                s0 = S::negMulAdd (ai0, xi0, s0);
                i0 = S::mulAdd (ar0, xi0, i0);
                j0 = S::mulAdd (ai0, xr0, j0);
                r1 = S::mulAdd (ar1, xr1, r1);
                s1 = S::negMulAdd (ai1, xi1, s1);
                i1 = S::mulAdd (ar1, xi1, i1);
                j1 = S::mulAdd (ai1, xr1, j1);
            }
        }
        S::store (accRe, r0 + s0);
        S::store (accIm, i0 + j0);
        S::store (accRe + width, r1 + s1);
        S::store (accIm + width, i1 + j1);
        if (k == 0)
        {
            accRe[0] = S::first (r0);
            accIm[0] = nyquistBefore - S::first (s0);
        }
    }

    /** acc (+)= sum over count segments of a_i b_i, bin by bin, in the packed
        layout (bin 0: DC in re, Nyquist in im, each multiplied as a real). */
    static void multiplyAccumulate (const Ferrox::FastRealFFTProducts& p) noexcept
    {
        const int group = 2 * width;
        const int end = p.firstBin + p.bins;
        int k = p.firstBin;
        if (k % group == 0)
            for (; k + group <= end; k += group)
                productsOfGroup (p, k);

        // The rest bin by bin.
        Ferrox::accumulateBinProducts (p, k, end);
    }
};

} // namespace FERROX_FFT_KERNEL_NAMESPACE
