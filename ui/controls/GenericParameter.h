#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** The plain values of one slice of a parameter's normalised range and the
    curve that maps a position inside the slice onto them.

    Curves: 0 linear, 1 and 2 bilinear (shape = skew), 3 and 4 their halves
    joined at the middle, 5 and 6 two straight pieces through the breakpoint
    (shape = position, point = fraction), 7 steps (shape = step count); any
    other type is linear. */
struct ParameterValueRange
{
    double minimum = 0.0;
    double maximum = 1.0;
    std::int32_t curveType = 0;
    float curveShape = 0.0f;
    float curvePoint = 0.0f;
    bool minimumIncluded = true;
    bool maximumIncluded = true;

    /** The plain value v belongs to the range (its ends as the flags say). */
    bool holds (double v) const noexcept;
};

/** The fraction of a slice's value range at position a (0..1) inside it. */
double applyRangeSliceCurve (double a, std::int32_t curve, double shape, double point) noexcept;

/** The position inside a slice of the fraction a of its value range; steps
    are placed linearly. */
double invertRangeSliceCurve (double a, std::int32_t curve, double shape, double point) noexcept;

/** One double read from the text by stream extraction in the classic locale
    (0 when nothing reads); meant for text isNumericText accepted. */
double parseNumericText (const char* text);

//==============================================================================
/** A part [start, end) of a parameter's normalised range (end included when
    includesEnd is set) and the text of a position inside it. */
template <typename T> class ParameterRangeSlice
{
public:
    ParameterRangeSlice (T startPosition, T endPosition, bool endIncluded, const ParameterValueRange& valueRange);
    virtual ~ParameterRangeSlice() = default;

    /** Range, flags and curve equal (numbers compared as numbers, so a NaN
        never matches); units, format and label are not compared. */
    virtual bool equals (const ParameterRangeSlice& other) const;
    virtual bool differs (const ParameterRangeSlice& other) const { return !equals (other); }

    virtual String valueToText (T normalised) const = 0;
    virtual String valueToTextWithUnits (T normalised) const { return valueToText (normalised); }

    /** A new slice of the same kind and content; null for a kind that
        cannot be copied. */
    virtual ParameterRangeSlice* clone() const { return nullptr; }

    bool operator== (const ParameterRangeSlice& other) const { return equals (other); }
    bool operator!= (const ParameterRangeSlice& other) const { return differs (other); }

    /** The position lies in this slice. */
    bool holdsPosition (T normalised) const noexcept
    {
        return (normalised == end && includesEnd) || (start <= normalised && normalised < end);
    }

    /** The plain value at a position inside the slice (not clamped). */
    T positionToPlain (T normalised) const noexcept;

    T start;
    T end;
    bool includesEnd;
    ParameterValueRange range;
};

/** A slice that maps its positions onto numbers printed with a printf format. */
template <typename T> class NumericParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    NumericParameterRangeSlice (T startPosition, T endPosition, bool endIncluded, const ParameterValueRange& valueRange,
        const String& unitsText, const String& formatText);

    /** The plain value in the slice's format, as printf writes it. */
    String valueToText (T normalised) const override;
    /** The text, a space and the units, without spaces at either end. */
    String valueToTextWithUnits (T normalised) const override;
    ParameterRangeSlice<T>* clone() const override;

    String units;
    String format;
};

/** A slice that gives one label for every position. */
template <typename T> class LabeledParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    LabeledParameterRangeSlice (T startPosition, T endPosition, bool endIncluded, const String& labelText);
    LabeledParameterRangeSlice (T startPosition, T endPosition, bool endIncluded, const ParameterValueRange& valueRange,
        const String& labelText);

    String valueToText (T) const override { return label; }
    ParameterRangeSlice<T>* clone() const override;

    String label;
};

//==============================================================================
/** A named normalised value whose 0..1 range is cut into slices: it turns a
    position into a plain value and a text, and typed text back into a
    position. A plain value object: no listeners, message thread only. */
template <typename T> class GenericParameter
{
public:
    enum Kind : std::int32_t
    {
        numeric = 0,
        labelled = 1
    };

    /** One numeric slice over 0..1. */
    GenericParameter (const String& name, T defaultValue, const ParameterValueRange& range, const String& units,
        const String& format);
    /** One labelled slice per label, equal parts of 0..1 in label order. */
    GenericParameter (const String& name, T defaultValue, const Array<String>& labels);
    /** Takes over the slices (in order, covering 0..1); the last one gets its
        end included. The list must not be empty. */
    GenericParameter (const String& name, T defaultValue, const PointersArray<ParameterRangeSlice<T>>& slices);

    /** A deep copy; value and default both take the other's default. */
    GenericParameter (const GenericParameter& other);
    /** Replaces everything by a deep copy of the other: slices of the numeric
        and labelled kinds, name, units and kind; value and default both take
        the other's default. Nothing happens on self-assignment. */
    GenericParameter& operator= (const GenericParameter& other);

    virtual ~GenericParameter();

    virtual T getPlainValue() const { return normalisedToPlain (value); }
    virtual String getText() const { return valueToText (value); }
    /** The current value's text with units as the slice at the index writes
        it; "" for an index no slice has. */
    virtual String getSliceTextWithUnits (int sliceIndex) const;
    /** A number in the parameter's units that lies in a slice's value range;
        false (out untouched) otherwise: out-of-range numbers are refused. */
    virtual bool textToPlainValue (const String& text, T* plainOut) const;
    /** Typed text to a position: a label's slice centre in labelled mode, else
        a number placed in the slice whose value range holds it (0 below the
        first slice, 1 above the last). False, with out untouched, for text
        that is no number or no label, and for a number that falls between
        the value ranges of two slices. */
    virtual bool textToValue (const String& text, T* normalisedOut) const;
    virtual String getTextWithUnits() const { return valueToTextWithUnits (value); }
    /** Stores the value as it is. */
    virtual void setValue (T normalised) { value = normalised; }
    /** 0 for a position no slice holds. */
    virtual T normalisedToPlain (T normalised) const;
    /** "" (a null string) for a position no slice holds. */
    virtual String valueToText (T normalised) const;
    virtual String valueToTextWithUnits (T normalised) const;

    bool textToValue (const String& text, T& normalisedOut) const { return textToValue (text, &normalisedOut); }

    /** The index of the first slice that holds the position, or -1. */
    int findSlice (T normalised) const noexcept;
    int getNumSlices() const noexcept { return slices.size(); }
    const ParameterRangeSlice<T>* getSlice (int index) const noexcept
    {
        return index >= 0 && index < slices.size() ? slices[index] : nullptr;
    }

    String name;
    T value;
    T defaultValue;
    String units;
    OwnedPointersArray<ParameterRangeSlice<T>> slices { 16 };
    std::int32_t kind = numeric;

private:
    /** Trimmed, lower case, a trailing units suffix cut; null when the text is null. */
    String prepareTypedText (const String& text) const;
    /** The first slice whose value range holds v, or -1. */
    int findSliceOfPlainValue (T v) const noexcept;
    void copySlicesFrom (const GenericParameter& other);
};

/** A parameter for one knob: one numeric slice over 0..1, or one labelled
    slice per named position; both with the default 0.5. */
template <typename T> class ParameterTextToValueMapper : public GenericParameter<T>
{
public:
    /** minimum .. maximum through the curve, printed with decimals digits
        after the point ("%.1f" for 1) and followed by the units. Curves 1 to
        4 get skew 9; 5 and 6 the breakpoint 0.5 / 0.1. */
    ParameterTextToValueMapper (T minimum, T maximum, std::int32_t curveType, int decimals, const String& units);
    explicit ParameterTextToValueMapper (const Array<String>& labels);
    explicit ParameterTextToValueMapper (const PointersArray<ParameterRangeSlice<T>>& slices);

    ParameterTextToValueMapper (const ParameterTextToValueMapper&) = default;
    ParameterTextToValueMapper& operator= (const ParameterTextToValueMapper&) = default;
    /** Copies any parameter (assignment of the base). */
    ParameterTextToValueMapper& operator= (const GenericParameter<T>& other)
    {
        GenericParameter<T>::operator= (other);
        return *this;
    }
};

extern template class ParameterRangeSlice<double>;
extern template class NumericParameterRangeSlice<double>;
extern template class LabeledParameterRangeSlice<double>;
extern template class GenericParameter<double>;
extern template class ParameterTextToValueMapper<double>;

} // namespace Ferrox
