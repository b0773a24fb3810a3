#pragma once

namespace Ferrox
{

/** A square matrix whose entries are polynomials in s (ascending powers), for
    deriving a network's transfer function by nodal analysis: the determinant
    is its characteristic polynomial, a cofactor the numerator that Cramer's
    rule gives for one node.

    Determinants are expanded over column subsets (Laplace expansion with the
    minors of the leading rows kept), so nothing is divided and the exact
    zeros of the network stay exact. MaxDegree bounds the degree of every
    product of Size entries taken one per row and column; higher powers are
    dropped. Held by value; nothing is allocated. */
template <int Size, int MaxDegree> class PolynomialMatrix
{
    static_assert (Size >= 1 && Size <= 10, "matrix size out of range");

public:
    static constexpr int size = Size;
    static constexpr int maxDegree = MaxDegree;

    void clear() noexcept
    {
        for (auto& row : entries)
            for (auto& entry : row)
                for (auto& c : entry)
                    c = 0.0;
    }

    /** Adds c s^power to one entry. */
    void add (int row, int column, double c, int power = 0) noexcept { entries[row][column][power] += c; }

    /** Adds the polynomial p (degree + 1 coefficients) times factor to one entry. */
    void add (int row, int column, const double* p, int degree, double factor = 1.0) noexcept
    {
        for (int k = 0; k <= degree; ++k)
            entries[row][column][k] += p[k] * factor;
    }

    /** Stamps a two-terminal admittance y0 + y1 s between nodes a and b
        (node indices into the matrix; -1 is the reference node). */
    void addAdmittance (int a, int b, double y0, double y1 = 0.0) noexcept
    {
        if (a >= 0)
        {
            add (a, a, y0);
            add (a, a, y1, 1);
        }
        if (b >= 0)
        {
            add (b, b, y0);
            add (b, b, y1, 1);
        }
        if (a >= 0 && b >= 0)
        {
            add (a, b, -y0);
            add (a, b, -y1, 1);
            add (b, a, -y0);
            add (b, a, -y1, 1);
        }
    }

    /** Multiplies one row by the polynomial p (degree + 1 coefficients), for
        clearing a rational admittance's denominator. */
    void multiplyRow (int row, const double* p, int degree) noexcept
    {
        for (auto& entry : entries[row])
        {
            double product[MaxDegree + 1] = {};
            for (int i = 0; i <= MaxDegree; ++i)
                for (int k = 0; k <= degree && i + k <= MaxDegree; ++k)
                    product[i + k] += entry[i] * p[k];
            for (int i = 0; i <= MaxDegree; ++i)
                entry[i] = product[i];
        }
    }

    /** The determinant, or with skipRow and skipColumn the minor without that
        row and column (times (-1)^(row + column) for the cofactor). */
    void determinant (double (&result)[MaxDegree + 1], int skipRow = -1, int skipColumn = -1) noexcept
    {
        int rows[Size];
        int columns[Size];
        int n = 0;
        for (int i = 0; i < Size; ++i)
            if (i != skipRow)
                rows[n++] = i;
        int m = 0;
        for (int j = 0; j < Size; ++j)
            if (j != skipColumn)
                columns[m++] = j;

        // minors[S]: the determinant of the first popcount(S) rows with the
        // columns in S, built up one row at a time.
        for (auto& minor : minors)
            for (auto& c : minor)
                c = 0.0;
        minors[0][0] = 1.0;

        const unsigned full = (1u << n) - 1u;
        for (unsigned subset = 0; subset < full; ++subset)
        {
            const int r = popCount (subset);
            if (isZero (minors[subset]))
                continue;
            const auto& entryRow = entries[rows[r]];
            for (int c = 0; c < n; ++c)
            {
                const unsigned bit = 1u << c;
                if ((subset & bit) != 0)
                    continue;
                const auto& entry = entryRow[columns[c]];
                if (isZero (entry))
                    continue;
                // Expanding along the last row: the sign follows the row and
                // the column's position among the chosen columns.
                const int position = popCount (subset & (bit - 1u));
                const double sign = ((r + position) & 1) != 0 ? -1.0 : 1.0;
                auto& target = minors[subset | bit];
                for (int i = 0; i <= MaxDegree; ++i)
                {
                    if (entry[i] == 0.0)
                        continue;
                    for (int k = 0; i + k <= MaxDegree; ++k)
                        target[i + k] += sign * entry[i] * minors[subset][k];
                }
            }
        }

        for (int i = 0; i <= MaxDegree; ++i)
            result[i] = minors[full][i];
    }

    double entries[Size][Size][MaxDegree + 1] = {};

private:
    static int popCount (unsigned v) noexcept
    {
        int count = 0;
        for (; v != 0; v &= v - 1u)
            ++count;
        return count;
    }

    static bool isZero (const double (&p)[MaxDegree + 1]) noexcept
    {
        for (double c : p)
            if (c != 0.0)
                return false;
        return true;
    }

    // Working room of determinant().
    double minors[1u << Size][MaxDegree + 1] = {};
};

} // namespace Ferrox
