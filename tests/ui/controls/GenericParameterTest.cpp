/*
 * Pins down how a mapper converts between a position in 0..1, the text shown for it and the plain
 * value behind it. A mapper holds a list of slices, each covering a stretch of the range with
 * either numbers or one fixed label. Going to text, the position selects a slice, which formats
 * it; coming back, the text is parsed and, for numbers, sent through the inverse of the slice's
 * curve. Text that is refused must leave the caller's output as it was, so the tests preset that
 * output with a value outside 0..1.
 */
#include "ui/controls/GenericParameter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using Ferrox::GenericParameter;
using Ferrox::LabeledParameterRangeSlice;
using Ferrox::NumericParameterRangeSlice;
using Ferrox::ParameterRangeSlice;
using Ferrox::ParameterTextToValueMapper;
using Ferrox::ParameterValueRange;
using Ferrox::String;
using Mapper = ParameterTextToValueMapper<double>;

namespace
{
// Keeps a null String apart from an empty one, because some queries below must return one and some
// the other.
std::string text (const String& s)
{
    return s.isNull() ? std::string ("<null>") : s.toStdString();
}

// The order of the texts matters: it decides which part of the range each label gets.
Ferrox::Array<String> labels (std::initializer_list<const char*> texts)
{
    Ferrox::Array<String> result;
    for (const char* t : texts)
        result.add (String (t));
    return result;
}

/** The footer's gate: "OFF" at the very bottom, then -92..0 dB. */
Mapper gateMapper()
{
    // The border is a float widened to double, which is not the same number as the double 1e-9.
    // SliceListMatchesOnlyNumbersAndItsOwnUnits repeats the expression to compare exactly.
    const double s = static_cast<double> (1e-9f);
    Ferrox::PointersArray<ParameterRangeSlice<double>> slices;
    slices.add (new LabeledParameterRangeSlice<double> (0.0, s, false, String ("OFF")));
    ParameterValueRange db;
    db.minimum = -92.0;
    db.maximum = 0.0;
    // Starts exactly where the label's slice ends, so no position lies between them. Position 0
    // reads "OFF", and the border itself already belongs to -92 dB.
    slices.add (new NumericParameterRangeSlice<double> (s, 1.0, false, db, String ("dB"), String ("%.1f")));
    return Mapper (slices);
}
} // namespace

TEST (GenericParameter, NumericMapperTexts)
{
    // The arguments are minimum, maximum, curve, decimals and units.
    const Mapper db (0.0, 10.0, 0, 1, String ("dB"));
    const Mapper plain (0.0, 1.0, 0, 2, String (""));
    // The minimum need not be 0: position 0.25 gives 50 + 0.25 * 100 = 75.
    const Mapper percent (50.0, 150.0, 0, 0, String ("%"));
    const struct
    {
        const Mapper* mapper;
        double position;
        const char* withUnits;
        const char* bare;
    } cases[] = {
        { &db, 0.25, "2.5 dB", "2.5" },
        { &db, 0.5, "5.0 dB", "5.0" },
        { &db, 0.0, "0.0 dB", "0.0" },
        { &db, 1.0, "10.0 dB", "10.0" },
        { &plain, 0.5, "0.50", "0.50" },
        { &percent, 0.25, "75 %", "75" },
    };
    // With empty units both texts must be the same, without a trailing space.
    for (const auto& c : cases)
    {
        EXPECT_EQ (text (c.mapper->valueToTextWithUnits (c.position)), c.withUnits) << c.position;
        EXPECT_EQ (text (c.mapper->valueToText (c.position)), c.bare) << c.position;
    }
    EXPECT_EQ (text (db.name), "ParameterTextToValueMapper");
    EXPECT_EQ (db.value, 0.5);
    // 0.4999 maps to -0.0002. Rounding to one decimal keeps the sign, so the text is "-0.0" and
    // not "0.0".
    EXPECT_EQ (text (Mapper (-1.0, 1.0, 0, 1, String ("")).valueToText (0.4999)), "-0.0");
}

TEST (GenericParameter, TypedTextToPosition)
{
    const Mapper db (0.0, 10.0, 0, 1, String ("dB"));
    // Letter case and blanks around the number or units do not matter. Numbers beyond the range
    // are clamped, 12 to position 1 and -3 to position 0. A decimal comma, half a unit or a unit
    // in front of the number makes the whole text unreadable.
    const struct
    {
        const char* typed;
        bool understood;
        double position;
    } cases[] = {
        { "2.5 dB", true, 0.25 },
        { "2.5 DB ", true, 0.25 },
        { "  2.5dB", true, 0.25 },
        { "2.5", true, 0.25 },
        { "12", true, 1.0 },
        { "-3", true, 0.0 },
        { "0", true, 0.0 },
        { "10", true, 1.0 },
        { "dB", false, -7.0 },
        { "abc", false, -7.0 },
        { "", false, -7.0 },
        { "2,5", false, -7.0 },
        { "dB 2.5 dB", false, -7.0 },
        { "2.5 d", false, -7.0 },
    };
    for (const auto& c : cases)
    {
        // Preset again for each row, so that a result from the row before cannot pass for this
        // one.
        double out = -7.0;
        EXPECT_EQ (db.textToValue (String (c.typed), &out), c.understood) << c.typed;
        EXPECT_DOUBLE_EQ (out, c.position) << c.typed;
    }
}

TEST (GenericParameter, LabelledSlicesSplitTheRangeEvenly)
{
    // Four labels get 0.25 each. A slice owns its start but not its end, so 0.25 is already "B";
    // the last one also owns 1.0.
    const Mapper mapper (labels ({ "A", "B", "C", "D" }));
    EXPECT_EQ (mapper.kind, GenericParameter<double>::labelled);
    const struct
    {
        double position;
        const char* label;
    } shown[] = { { 0.0, "A" }, { 0.2499, "A" }, { 0.25, "B" }, { 0.3, "B" }, { 0.75, "D" }, { 1.0, "D" } };
    for (const auto& c : shown)
        EXPECT_EQ (text (mapper.valueToTextWithUnits (c.position)), c.label) << c.position;

    double out = -1.0;
    EXPECT_TRUE (mapper.textToValue (String (" b "), &out));
    // A typed label selects the middle of its slice: "B" covers 0.25 to 0.5, so 0.375.
    EXPECT_DOUBLE_EQ (out, 0.375);
    EXPECT_TRUE (mapper.textToValue (String ("C"), &out));
    EXPECT_DOUBLE_EQ (out, 0.625);
    out = -1.0;
    // A label is found by its text, not by its number in the list.
    EXPECT_FALSE (mapper.textToValue (String ("2"), &out));
    EXPECT_EQ (out, -1.0);

    // Digits inside a label must not be taken for a typed number.
    const Mapper named (labels ({ "LABEL 0", "LABEL 1", "LABEL 2", "LABEL 3" }));
    EXPECT_TRUE (named.textToValue (String ("LABEL 2"), &out));
    EXPECT_DOUBLE_EQ (out, 0.625);

    Ferrox::Array<String> divisions;
    for (int i = 0; i < 21; ++i)
        divisions.add (String (static_cast<std::int32_t> (i), "%i"));
    const Mapper tempo (divisions);
    // 1/21 has no exact binary form, so adding up widths could end just beside 1. The last end
    // must be exactly 1.0, or the top position would have no label.
    EXPECT_EQ (tempo.getSlice (20)->end, 1.0);
    EXPECT_EQ (text (tempo.valueToText (1.0)), "20");
}

TEST (GenericParameter, SliceListMatchesOnlyNumbersAndItsOwnUnits)
{
    const Mapper gate = gateMapper();
    const double s = static_cast<double> (1e-9f);
    EXPECT_EQ (text (gate.valueToTextWithUnits (0.0)), "OFF");
    EXPECT_EQ (text (gate.valueToTextWithUnits (0.5)), "-46.0 dB");
    EXPECT_EQ (text (gate.valueToTextWithUnits (1.0)), "0.0 dB");
    // gateMapper passes false for this slice, yet in the mapper it includes its end. Otherwise
    // position 1.0 would belong to no slice.
    EXPECT_TRUE (gate.getSlice (1)->includesEnd);

    // In a list of slices only bare numbers are understood: neither the label "OFF" nor "-92 dB"
    // is, although both are displayed. Numbers below the lowest go to position 0, which reads
    // "OFF", and those above the highest to 1.
    const struct
    {
        const char* typed;
        bool understood;
        double position;
    } cases[] = {
        { "OFF", false, -5.0 },
        { "-92", true, s },
        { "-100", true, 0.0 },
        { "5", true, 1.0 },
        { "-92 dB", false, -5.0 },
    };
    for (const auto& c : cases)
    {
        double out = -5.0;
        EXPECT_EQ (gate.textToValue (String (c.typed), &out), c.understood) << c.typed;
        EXPECT_DOUBLE_EQ (out, c.position) << c.typed;
    }
}

TEST (GenericParameter, NumberInAGapBetweenSlicesIsRefused)
{
    Ferrox::PointersArray<ParameterRangeSlice<double>> slices;
    ParameterValueRange low;
    low.minimum = 0.0;
    low.maximum = 1.0;
    ParameterValueRange high;
    high.minimum = 5.0;
    high.maximum = 10.0;
    slices.add (new NumericParameterRangeSlice<double> (0.0, 0.5, false, low, String (""), String ("%.1f")));
    // The upper half of the range covers 5 to 10, so 7.5 lies halfway through it, at 0.5 + 0.5 *
    // 0.5 = 0.75. Nothing covers the values between 1 and 5.
    slices.add (new NumericParameterRangeSlice<double> (0.5, 1.0, false, high, String (""), String ("%.1f")));
    const Mapper gapped (slices);

    double out = -1.0;
    EXPECT_FALSE (gapped.textToValue (String ("3"), &out));
    EXPECT_EQ (out, -1.0);
    EXPECT_FALSE (gapped.textToPlainValue (String ("3"), &out));
    EXPECT_TRUE (gapped.textToValue (String ("7.5"), &out));
    EXPECT_DOUBLE_EQ (out, 0.75);
    EXPECT_TRUE (gapped.textToPlainValue (String ("7.5"), &out));
    EXPECT_DOUBLE_EQ (out, 7.5);
    // Plain values are not clamped: 11 is refused here, whereas textToValue moves a number beyond
    // the ends to the nearest one, as the gate's cases show.
    EXPECT_FALSE (gapped.textToPlainValue (String ("11"), &out));
}

TEST (GenericParameter, CurvesAndTheirInverses)
{
    using Ferrox::applyRangeSliceCurve;
    using Ferrox::invertRangeSliceCurve;
    // Curves 0 and 9 pass the value through. Curve 3 bends each half by itself: 0.25 is the middle
    // of the lower half, so 0.1 * 0.5 = 0.05. Curves 5 and 6 turn at a knee, 0.5 to 0.1 and back,
    // and a point of 1.0 leaves the value unchanged. Curve 7 returns the middle of a step: with 4
    // steps 0.3 falls in the second, 1.5 / 4 = 0.375, and 1.0 stays in the last. A shape of 0 acts
    // as a single step.
    const struct
    {
        std::int32_t curve;
        double shape, point, a, expected;
    } forward[] = {
        { 0, 0.0, 0.0, 0.3, 0.3 },
        { 9, 9.0, 0.0, 0.3, 0.3 },
        { 1, 9.0, 0.0, 0.5, 0.1 },
        { 2, 9.0, 0.0, 0.5, 0.9 },
        { 3, 9.0, 0.0, 0.5, 0.5 },
        { 4, 9.0, 0.0, 0.5, 0.5 },
        { 3, 9.0, 0.0, 0.25, 0.05 },
        { 5, 0.5, 0.1, 0.5, 0.1 },
        { 6, 0.5, 0.1, 0.1, 0.5 },
        { 5, 0.5, 1.0, 0.3, 0.3 },
        { 7, 4.0, 0.0, 0.3, 0.375 },
        { 7, 4.0, 0.0, 1.0, 0.875 },
        { 7, 0.0, 0.0, 0.9, 0.5 },
    };
    for (const auto& c : forward)
        EXPECT_NEAR (applyRangeSliceCurve (c.a, c.curve, c.shape, c.point), c.expected, 1e-7)
            << "curve " << c.curve << " at " << c.a;

    // Curve 7 is left out, since many inputs share one step and cannot be recovered. Its inverse
    // returns the value unchanged, as checked after the loop.
    for (std::int32_t curve = 1; curve <= 6; ++curve)
        for (double a = 0.05; a < 1.0; a += 0.1)
        {
            // For curves 5 and 6 shape and point are the two coordinates of the knee, so both have
            // to lie between 0 and 1.
            const double shape = curve >= 5 ? 0.5 : 9.0;
            const double point = curve >= 5 ? 0.1 : 0.0;
            EXPECT_NEAR (
                invertRangeSliceCurve (applyRangeSliceCurve (a, curve, shape, point), curve, shape, point), a, 1e-12)
                << "curve " << curve << " at " << a;
        }
    EXPECT_EQ (invertRangeSliceCurve (0.3, 7, 4.0, 0.0), 0.3);

    // A skewed mapper reads typed values back through the inverse curve.
    const Mapper skewed (0.0, 100.0, 1, 0, String ("ms"));
    // 10 ms is 0.1 of the range, and curve 1 reaches 0.1 at position 0.5, as in the first table.
    double out = 0.0;
    ASSERT_TRUE (skewed.textToValue (String ("10 ms"), &out));
    EXPECT_NEAR (out, 0.5, 1e-12);
    EXPECT_EQ (text (skewed.valueToTextWithUnits (0.5)), "10 ms");
}

TEST (GenericParameter, CopiesAreDeepAndStartAtTheDefault)
{
    // On the heap so that it can be deleted right after the copy. A copy that shared its slices
    // would read freed memory in the checks below.
    auto* source = new Mapper (0.0, 10.0, 0, 1, String ("dB"));
    source->setValue (0.9);
    Mapper copy (0.0, 1.0, 0, 2, String (""));
    copy = *source;
    delete source;
    // The copy takes over the range and the default but not the current 0.9.
    EXPECT_EQ (copy.value, 0.5);
    EXPECT_EQ (copy.defaultValue, 0.5);
    EXPECT_EQ (text (copy.getTextWithUnits()), "5.0 dB");
    EXPECT_EQ (text (copy.units), "dB");

    // Assigning a mapper to itself must not drop its slices before they are copied.
    const auto& same = copy;
    copy = same;
    EXPECT_EQ (copy.getNumSlices(), 1);
    EXPECT_EQ (text (copy.valueToTextWithUnits (0.25)), "2.5 dB");

    Mapper labelled (labels ({ "ON", "OFF" }));
    labelled = gateMapper();
    // The kind has to be replaced along with the slices. A list that mixes a label with numbers
    // counts as numeric.
    EXPECT_EQ (labelled.kind, GenericParameter<double>::numeric);
    EXPECT_EQ (text (labelled.valueToText (0.0)), "OFF");

    // setValue stores what it gets, without clamping to 0..1.
    copy.setValue (1.5);
    EXPECT_EQ (copy.value, 1.5);
}

TEST (GenericParameter, SliceQueriesOutsideTheRange)
{
    const Mapper db (0.0, 10.0, 0, 1, String ("dB"));
    // A slice is described by the text at its middle: 0.5 of 0 to 10 is 5.0.
    EXPECT_EQ (text (db.getSliceTextWithUnits (0)), "5.0 dB");
    // A slice index out of range gives an empty text, while a position out of range gives a null
    // one.
    EXPECT_EQ (text (db.getSliceTextWithUnits (1)), "");
    EXPECT_EQ (text (db.getSliceTextWithUnits (-1)), "");
    EXPECT_TRUE (db.valueToText (1.5).isNull());
    EXPECT_EQ (db.findSlice (-0.1), -1);
    // The fallback for a position outside all slices is 0.0, which here equals the minimum;
    // callers cannot tell the two apart.
    EXPECT_EQ (db.normalisedToPlain (2.0), 0.0);

    // Equality ignores units, number format and even the type of slice. The value range does take
    // part, which is why a NaN minimum makes a slice unequal to itself.
    const NumericParameterRangeSlice<double> a (0.0, 1.0, true, {}, String ("dB"), String ("%.1f"));
    const NumericParameterRangeSlice<double> b (0.0, 1.0, true, {}, String ("ms"), String ("%.0f"));
    const LabeledParameterRangeSlice<double> c (0.0, 1.0, true, String ("X"));
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (a == c);
    ParameterValueRange nan;
    nan.minimum = std::nan ("");
    const NumericParameterRangeSlice<double> d (0.0, 1.0, true, nan, String (""), String ("%.1f"));
    EXPECT_TRUE (d != d);
}

TEST (GenericParameter, FormatsOtherThanOneNumberAreNotUsed)
{
    ParameterValueRange range;
    range.maximum = 2.0;
    // Handed to a printf-style function, this format would read and write through arguments that
    // do not exist. It must be replaced by a plain number: halfway from 0 to 2 is "1".
    const NumericParameterRangeSlice<double> hostile (0.0, 1.0, true, range, String (""), String ("%s %n"));
    EXPECT_EQ (text (hostile.valueToText (0.5)), "1");
    EXPECT_EQ (Ferrox::parseNumericText ("4.4e2"), 440.0);
    EXPECT_EQ (Ferrox::parseNumericText ("  -1.5"), -1.5);
    // Text without a number also gives 0.0, so a caller that must tell it from a typed 0 needs
    // another check.
    EXPECT_EQ (Ferrox::parseNumericText ("x"), 0.0);
}
