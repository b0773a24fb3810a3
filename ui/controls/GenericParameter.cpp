/*
 * Converts between a knob's normalised 0..1 position, the plain value it stands for and its text,
 * in both directions. For output, the slice holding the position is looked up, the position is
 * rescaled to that slice and bent by its curve, and the result is printed or replaced by a label.
 * For typed text the path runs backwards: trim and strip units, match a label or parse a number,
 * find the slice by value and undo the curve. The apply and invert curve functions must therefore
 * stay matched pairs. Slices are tried in list order and the first match wins, so their order
 * matters.
 */
#include "ui/controls/GenericParameter.h"

#include "programs/NumericText.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace Ferrox
{

namespace
{
// Keeps 0 at 0 and 1 at 1 and, for s above 1, stays below the straight line between them. With s =
// 9, t = 0.5 gives 0.5 / (9 - 4) = 0.1.
double slowCurve (double t, double s) noexcept
{
    return t / (s - (s - 1.0) * t);
}

// The exact inverse of slowCurve for the same s: with s = 9, t = 0.1 gives 0.9 / 1.8 = 0.5.
// Changing one of the two formulas alone breaks the round trip from position to value and back.
double fastCurve (double t, double s) noexcept
{
    return s * t / ((s - 1.0) * t + 1.0);
}

/** The breakpoint position of the two-piece curves. */
double breakPosition (double shape) noexcept
{
    return shape >= 1.0 ? 0.5 : shape;
}

// True when a piece of the broken line would have no width or no height, which would make
// twoPieces or its inverse divide by zero. Both directions use the same test, so they fall back to
// the straight line together.
bool isBreakDegenerate (double d, double c) noexcept
{
    return c == 1.0 || d == 1.0 || c == 0.0 || d == 0.0;
}

/** Position through the first piece (x <= d) and the second, through (d, c). */
double twoPieces (double x, double d, double c) noexcept
{
    if (x <= d)
        return x / d * c;
    // With the breakpoint (0.5, 0.1), x = 0.75 lies on this piece: 0.25 * (-0.9 / -0.5) + 0.1 =
    // 0.55. Both differences are negative, so the slope is positive.
    return (x - d) * ((c - 1.0) / (d - 1.0)) + c;
}

/** The inverse of twoPieces. */
double twoPiecesInverse (double x, double d, double c) noexcept
{
    // The input is now a fraction of the value range, so it is compared with c, not d. With (0.5,
    // 0.1), 0.55 takes the second formula and returns to 0.75.
    if (x <= c)
        return d * x / c;
    return ((d - 1.0) * x + c - d) / (c - 1.0);
}

/** One printf conversion of a floating-point value, nothing else: a format
    of any other shape is never handed to snprintf. */
bool isSingleFloatingFormat (const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%')
            continue;
        // A doubled percent sign prints one literal character and takes no argument, so it does
        // not count as a conversion.
        if (p[1] == '%')
        {
            ++p;
            continue;
        }
        ++p;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
        {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // Length modifiers and a '*' width end up here and are refused, because snprintf is given
        // exactly one double. A format that ends in the middle of a conversion is refused too.
        if (*p == 0 || std::string_view ("fFeEgG").find (*p) == std::string_view::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// A null or refused format falls back to "%g", so a number is still shown. Text longer than 127
// characters is cut to fit the buffer, and a failed conversion gives "".
String formatNumber (double value, const String& format)
{
    const char* f = format.toCString();
    if (f == nullptr || !isSingleFloatingFormat (f))
        f = "%g";
    char buffer[128];
    const int n = std::snprintf (buffer, sizeof (buffer), f, value);
    if (n < 0)
        return String ("");
    return String (buffer);
}

String trimSpaces (const String& text)
{
    return text.trim (U' ');
}
} // namespace

// The ends are tested first because the last comparison is strict: an end whose flag is off fails
// all three tests. When minimum equals maximum, that single value is held if either flag is set.
// NaN is never held.
bool ParameterValueRange::holds (double v) const noexcept
{
    if (v == minimum && minimumIncluded)
        return true;
    if (v == maximum && maximumIncluded)
        return true;
    return minimum < v && v < maximum;
}

double applyRangeSliceCurve (double a, std::int32_t curve, double b, double c) noexcept
{
    switch (curve)
    {
    case 1:
        return slowCurve (a, b);
    case 2:
        return fastCurve (a, b);
    case 3:
        // Each half is squeezed to 0..1, bent and scaled back, and the halves meet at 0.5. With b
        // = 9, 0.25 gives 0.5 * 0.1 = 0.05 and 0.75 gives 0.5 * (0.9 + 1) = 0.95, so the middle of
        // the travel is steep. Type 4 swaps the halves and is flat there.
        if (a < 0.5)
            return 0.5 * slowCurve (2.0 * a, b);
        return 0.5 * (fastCurve (2.0 * a - 1.0, b) + 1.0);
    case 4:
        if (a < 0.5)
            return 0.5 * fastCurve (2.0 * a, b);
        return 0.5 * (slowCurve (2.0 * a - 1.0, b) + 1.0);
    case 5:
    {
        const double d = breakPosition (b);
        return isBreakDegenerate (d, c) ? a : twoPieces (a, d, c);
    }
    case 6:
    {
        const double d = breakPosition (b);
        return isBreakDegenerate (d, c) ? a : twoPiecesInverse (a, d, c);
    }
    case 7:
    {
        // Fewer than one step counts as one; halves round to the even neighbour.
        float n = std::nearbyint (static_cast<float> (b));
        // Written as a negation so that a NaN step count also becomes 1.
        if (!(n >= 1.0f))
            n = 1.0f;
        // The result is the centre of the step that holds the position. With 4 steps, a = 0.6
        // gives k = 2 and 2 * 0.25 + 0.125 = 0.625.
        float k = std::trunc (n * static_cast<float> (a));
        // Position 1 would open a step past the last one. With 4 steps it is pulled back to k = 3
        // and gives 0.875, so a stepped slice reaches neither end of its value range.
        if (k >= n)
            k = n - 1.0f;
        const float step = 1.0f / n;
        return static_cast<double> (k * step + 0.5f * step);
    }
    default:
        return a;
    }
}

double invertRangeSliceCurve (double a, std::int32_t curve, double b, double c) noexcept
{
    switch (curve)
    {
    case 1:
        return fastCurve (a, b);
    case 2:
        return slowCurve (a, b);
    case 3:
        if (a < 0.5)
            return 0.5 * fastCurve (2.0 * a, b);
        return 0.5 * (slowCurve (2.0 * a - 1.0, b) + 1.0);
    case 4:
        if (a < 0.5)
            return 0.5 * slowCurve (2.0 * a, b);
        return 0.5 * (fastCurve (2.0 * a - 1.0, b) + 1.0);
    case 5:
    {
        const double d = breakPosition (b);
        return isBreakDegenerate (d, c) ? a : twoPiecesInverse (a, d, c);
    }
    case 6:
    {
        const double d = breakPosition (b);
        return isBreakDegenerate (d, c) ? a : twoPieces (a, d, c);
    }
    default:
        return a;
    }
}

double parseNumericText (const char* text)
{
    if (text == nullptr)
        return 0.0;
    std::istringstream in (text);
    // The classic locale fixes '.' as the decimal point whatever the global C++ locale is.
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    // A number too large for a double also sets the fail state and so gives 0.
    return in.fail() ? 0.0 : value;
}

//==============================================================================
template <typename T>
ParameterRangeSlice<T>::ParameterRangeSlice (
    T startPosition, T endPosition, bool endIncluded, const ParameterValueRange& valueRange)
    : start (startPosition), end (endPosition), includesEnd (endIncluded), range (valueRange)
{
}

template <typename T> bool ParameterRangeSlice<T>::equals (const ParameterRangeSlice& other) const
{
    return start == other.start && end == other.end && includesEnd == other.includesEnd
        && range.minimum == other.range.minimum && range.maximum == other.range.maximum
        && range.curveType == other.range.curveType && range.curveShape == other.range.curveShape
        && range.curvePoint == other.range.curvePoint && range.minimumIncluded == other.range.minimumIncluded
        && range.maximumIncluded == other.range.maximumIncluded;
}

template <typename T> T ParameterRangeSlice<T>::positionToPlain (T normalised) const noexcept
{
    const T p = (normalised - start) / (end - start);
    return static_cast<T> (range.minimum
        + (range.maximum - range.minimum)
            * applyRangeSliceCurve (p, range.curveType, range.curveShape, range.curvePoint));
}

template <typename T>
NumericParameterRangeSlice<T>::NumericParameterRangeSlice (T startPosition, T endPosition, bool endIncluded,
    const ParameterValueRange& valueRange, const String& unitsText, const String& formatText)
    : ParameterRangeSlice<T> (startPosition, endPosition, endIncluded, valueRange)
    , units (unitsText)
    , format (formatText)
{
}

template <typename T> String NumericParameterRangeSlice<T>::valueToText (T normalised) const
{
    return formatNumber (static_cast<double> (this->positionToPlain (normalised)), format);
}

template <typename T> String NumericParameterRangeSlice<T>::valueToTextWithUnits (T normalised) const
{
    // Null units count as empty; the space that is then left after the number is trimmed off
    // again.
    const String u = units.isNull() ? String ("") : units;
    return trimSpaces (valueToText (normalised) + " " + u);
}

template <typename T> ParameterRangeSlice<T>* NumericParameterRangeSlice<T>::clone() const
{
    return new NumericParameterRangeSlice (this->start, this->end, this->includesEnd, this->range, units, format);
}

// The default value range is 0..1, so the plain value of such a slice is the fraction of the way
// through it, not the index of the label.
template <typename T>
LabeledParameterRangeSlice<T>::LabeledParameterRangeSlice (
    T startPosition, T endPosition, bool endIncluded, const String& labelText)
    : LabeledParameterRangeSlice (startPosition, endPosition, endIncluded, ParameterValueRange(), labelText)
{
}

template <typename T>
LabeledParameterRangeSlice<T>::LabeledParameterRangeSlice (
    T startPosition, T endPosition, bool endIncluded, const ParameterValueRange& valueRange, const String& labelText)
    : ParameterRangeSlice<T> (startPosition, endPosition, endIncluded, valueRange), label (labelText)
{
}

template <typename T> ParameterRangeSlice<T>* LabeledParameterRangeSlice<T>::clone() const
{
    return new LabeledParameterRangeSlice (this->start, this->end, this->includesEnd, this->range, label);
}

//==============================================================================
template <typename T>
GenericParameter<T>::GenericParameter (const String& parameterName, T defaultNormalised,
    const ParameterValueRange& range, const String& unitsText, const String& format)
    : name (parameterName), value (defaultNormalised), defaultValue (defaultNormalised), units (unitsText)
{
    slices.add (new NumericParameterRangeSlice<T> (T (0), T (1), true, range, unitsText, format));
}

template <typename T>
GenericParameter<T>::GenericParameter (const String& parameterName, T defaultNormalised, const Array<String>& labels)
    : name (parameterName), value (defaultNormalised), defaultValue (defaultNormalised), units (""), kind (labelled)
{
    const int n = labels.size();
    // Three labels give 0..1/3, 1/3..2/3 and 2/3..1. Each end is computed by the same expression
    // as the next start, so rounding opens no gap, and the last end is set to exactly 1. An empty
    // label list adds no slices, and position lookups then find nothing.
    const T step = T (1) / static_cast<T> (n);
    for (int i = 0; i < n; ++i)
    {
        const bool last = i == n - 1;
        slices.add (new LabeledParameterRangeSlice<T> (
            static_cast<T> (i) * step, last ? T (1) : static_cast<T> (i + 1) * step, last, labels[i]));
    }
}

template <typename T>
GenericParameter<T>::GenericParameter (
    const String& parameterName, T defaultNormalised, const PointersArray<ParameterRangeSlice<T>>& sliceList)
    : name (parameterName), value (defaultNormalised), defaultValue (defaultNormalised), units ("")
{
    // The pointers themselves are stored, not clones, so the caller must not delete them or hand
    // them to a second parameter. The kind stays numeric here, so textToValue reads typed text as
    // a number even if the slices carry labels.
    for (int i = 0; i < sliceList.size(); ++i)
        slices.add (sliceList[i]);
    if (slices.size() > 0)
        slices[slices.size() - 1]->includesEnd = true;
}

template <typename T>
GenericParameter<T>::GenericParameter (const GenericParameter& other)
    : name (other.name)
    , value (other.defaultValue)
    , defaultValue (other.defaultValue)
    , units (other.units)
    , kind (other.kind)
{
    copySlicesFrom (other);
}

template <typename T> GenericParameter<T>& GenericParameter<T>::operator= (const GenericParameter& other)
{
    // Without this return, clearing the slices below would destroy the source before it is cloned.
    if (this == &other)
        return *this;
    name = other.name;
    value = other.defaultValue;
    defaultValue = other.defaultValue;
    units = other.units;
    kind = other.kind;
    slices.clear();
    copySlicesFrom (other);
    return *this;
}

template <typename T> GenericParameter<T>::~GenericParameter() = default;

template <typename T> void GenericParameter<T>::copySlicesFrom (const GenericParameter& other)
{
    // A slice whose clone is null is left out, so the copy has a hole there and findSlice gives -1
    // for those positions.
    for (int i = 0; i < other.slices.size(); ++i)
        if (auto* copy = other.slices[i]->clone())
            slices.add (copy);
}

// A slice's end normally belongs to its neighbour: with 0..0.5 and 0.5..1, position 0.5 is found
// in the second. Positions outside the slices, and NaN, give -1.
template <typename T> int GenericParameter<T>::findSlice (T normalised) const noexcept
{
    for (int i = 0; i < slices.size(); ++i)
        if (slices[i]->holdsPosition (normalised))
            return i;
    return -1;
}

template <typename T> String GenericParameter<T>::getSliceTextWithUnits (int sliceIndex) const
{
    if (sliceIndex < 0 || sliceIndex >= slices.size())
        return String ("");
    // The slice is not checked for holding the current value. A numeric one extrapolates: a linear
    // slice 0..0.5 with values 0..100 writes 150 for the value 0.75.
    return slices[sliceIndex]->valueToTextWithUnits (value);
}

template <typename T> T GenericParameter<T>::normalisedToPlain (T normalised) const
{
    const int index = findSlice (normalised);
    // The 0 for an unheld position can also be a genuine plain value; findSlice tells the two
    // apart.
    return index >= 0 ? slices[index]->positionToPlain (normalised) : T (0);
}

template <typename T> String GenericParameter<T>::valueToText (T normalised) const
{
    const int index = findSlice (normalised);
    return index >= 0 ? slices[index]->valueToText (normalised) : String();
}

template <typename T> String GenericParameter<T>::valueToTextWithUnits (T normalised) const
{
    const int index = findSlice (normalised);
    return index >= 0 ? slices[index]->valueToTextWithUnits (normalised) : String();
}

template <typename T> String GenericParameter<T>::prepareTypedText (const String& text) const
{
    if (text.isNull())
        return String();
    String prepared = trimSpaces (text).toLowerCase();
    if (!units.isNullOrEmpty())
    {
        // Both sides are in lower case, so "12 DB" with the units "dB" is cut to "12".
        const String lowerUnits = units.toLowerCase();
        if (prepared.endsWith (lowerUnits))
            prepared = trimSpaces (prepared.upToFirstOccurrenceOf (lowerUnits, false));
    }
    return prepared;
}

template <typename T> int GenericParameter<T>::findSliceOfPlainValue (T v) const noexcept
{
    for (int i = 0; i < slices.size(); ++i)
        if (slices[i]->range.holds (static_cast<double> (v)))
            return i;
    return -1;
}

template <typename T> bool GenericParameter<T>::textToPlainValue (const String& text, T* plainOut) const
{
    const String prepared = prepareTypedText (text);
    // The numeric check must come before parsing, because parseNumericText turns unreadable text
    // into 0, which would pass for a typed zero.
    if (prepared.isNull() || plainOut == nullptr || !isNumericText (prepared.toStdString()))
        return false;
    const T v = static_cast<T> (parseNumericText (prepared.toCString()));
    if (findSliceOfPlainValue (v) < 0)
        return false;
    *plainOut = v;
    return true;
}

template <typename T> bool GenericParameter<T>::textToValue (const String& text, T* normalisedOut) const
{
    const String prepared = prepareTypedText (text);
    if (prepared.isNull() || normalisedOut == nullptr || slices.size() == 0)
        return false;

    if (kind == labelled)
    {
        for (int i = 0; i < slices.size(); ++i)
        {
            const auto* slice = dynamic_cast<const LabeledParameterRangeSlice<T>*> (slices[i]);
            // The first of several equal labels wins, compared without case or outer spaces. The
            // centre is returned because it lies clear of the borders with neighbouring slices:
            // the third of four labels gives 0.5 + 0.25 * 0.5 = 0.625.
            if (slice != nullptr && !slice->label.isNull() && trimSpaces (slice->label).toLowerCase() == prepared)
            {
                *normalisedOut = slice->start + (slice->end - slice->start) * T (0.5);
                return true;
            }
        }
        return false;
    }

    if (!isNumericText (prepared.toStdString()))
        return false;
    const T v = static_cast<T> (parseNumericText (prepared.toCString()));

    const int index = findSliceOfPlainValue (v);
    if (index >= 0)
    {
        const auto& slice = *slices[index];
        const auto& r = slice.range;
        T f;
        // The ends are set directly, which gives exact positions and avoids dividing by zero when
        // minimum equals maximum. Between them the curve is undone: for 0..100 with curve 1 and
        // skew 9, typing 10 gives the fraction 0.1 and the position 0.5.
        if (v >= r.maximum)
            f = T (1);
        else if (v <= r.minimum)
            f = T (0);
        else
            f = static_cast<T> (invertRangeSliceCurve (
                (v - r.minimum) / (r.maximum - r.minimum), r.curveType, r.curveShape, r.curvePoint));
        *normalisedOut = slice.start + (slice.end - slice.start) * f;
        return true;
    }
    // Unlike textToPlainValue, numbers beyond the ends are clamped: 150 typed for 0..100 gives
    // position 1. This takes the first slice to have the lowest values and the last the highest.
    if (v < slices[0]->range.minimum)
    {
        *normalisedOut = T (0);
        return true;
    }
    if (v > slices[slices.size() - 1]->range.maximum)
    {
        *normalisedOut = T (1);
        return true;
    }
    // Between the value ranges of two slices: no position to give.
    return false;
}

//==============================================================================
namespace
{
ParameterValueRange mapperRange (double minimum, double maximum, std::int32_t curveType)
{
    ParameterValueRange range;
    range.minimum = minimum;
    range.maximum = maximum;
    range.curveType = curveType;
    // Skew 9 puts a tenth of the range at mid-travel for curve 1 and nine tenths for curve 2: over
    // 0..100, position 0.5 reads 10 or 90.
    if (curveType >= 1 && curveType <= 4)
        range.curveShape = 9.0f;
    else if (curveType == 5 || curveType == 6)
    {
        // With type 5 the first half of the travel covers the lowest tenth of the values; with
        // type 6 the first tenth of the travel covers the lower half.
        range.curveShape = 0.5f;
        range.curvePoint = 0.1f;
    }
    return range;
}

// Builds "%.2f" for 2. A negative count gives a format that isSingleFloatingFormat refuses, so
// such values are printed with "%g".
String decimalsFormat (int decimals)
{
    return String ("%.") + String (static_cast<std::int32_t> (decimals), "%i") + "f";
}

// The static is built on first use, so a mapper created during static initialisation elsewhere
// still gets a finished name.
const String& mapperName()
{
    static const String name ("ParameterTextToValueMapper");
    return name;
}
} // namespace

template <typename T>
ParameterTextToValueMapper<T>::ParameterTextToValueMapper (
    T minimum, T maximum, std::int32_t curveType, int decimals, const String& units)
    : GenericParameter<T> (mapperName(), T (0.5),
        mapperRange (static_cast<double> (minimum), static_cast<double> (maximum), curveType), units,
        decimalsFormat (decimals))
{
}

template <typename T>
ParameterTextToValueMapper<T>::ParameterTextToValueMapper (const Array<String>& labels)
    : GenericParameter<T> (mapperName(), T (0.5), labels)
{
}

template <typename T>
ParameterTextToValueMapper<T>::ParameterTextToValueMapper (const PointersArray<ParameterRangeSlice<T>>& sliceList)
    : GenericParameter<T> (mapperName(), T (0.5), sliceList)
{
}

// The template bodies are visible only here and the header declares these instantiations extern,
// so another value type needs its own set of lines in both places.
template class ParameterRangeSlice<double>;
template class NumericParameterRangeSlice<double>;
template class LabeledParameterRangeSlice<double>;
template class GenericParameter<double>;
template class ParameterTextToValueMapper<double>;

} // namespace Ferrox
