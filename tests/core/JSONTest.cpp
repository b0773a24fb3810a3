/*
 * Compares the JSON reader and writer by text: a document goes through JSON::parse into a Variant,
 * and JSON::toString turns the value back into one line that is matched character for character.
 * The small helpers share that path; parsed expects success, while failureOf returns the message
 * of a refused document. The reader tests pin its error messages, its depth limit, what a failed
 * read leaves behind and the dialect it accepts. The writer tests pin number formats and omitted
 * members. The last group sends values both ways, including malformed UTF-8 and a changed process
 * locale.
 */
#include "core/JSON.h"

#include "CommaLocale.h"
#include "tests/support/SmallStackThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

using Ferrox::String;
using Ferrox::Variant;
namespace JSON = Ferrox::JSON;

namespace
{
// A refused document is recorded as a failure without stopping the test, and the caller still gets
// whatever the read left in out, possibly a null value.
Variant parsed (const std::string& text)
{
    Variant out;
    const auto result = JSON::parse (String (text), out);
    EXPECT_TRUE (result.wasOk()) << text << ": " << result.getMessage().toStdString();
    return out;
}

// Gives "<ok>" for an accepted document, so one string comparison covers both outcomes. The byte
// count is passed explicitly, as for the malformed documents further down.
std::string failureOf (const std::string& text)
{
    Variant out;
    const auto result = JSON::parse (String (text.c_str(), 0, static_cast<std::int64_t> (text.size())), out);
    return result.wasOk() ? std::string ("<ok>") : result.getMessage().toStdString();
}

std::string written (const Variant& v)
{
    return JSON::toString (v).toStdString();
}

// Indexes without looking at the size, so arrayText has to be an array with at least one element.
// The element is returned by value because the array holding it is a temporary.
Variant firstElement (const std::string& arrayText)
{
    return parsed (arrayText).getArrayPayload()[0];
}

// Puts all opening brackets before all closing ones: nested (3) is "[[[]]]", three levels deep.
std::string nested (int depth)
{
    return std::string (static_cast<std::size_t> (depth), '[') + std::string (static_cast<std::size_t> (depth), ']');
}
} // namespace

// Each document has one expected message, compared in full, since some differ very little: input
// that ends early gives the same sentence in an object and in an array except for the final full
// stop. The message depends on where reading stops. "[ 1, " runs out while an element is expected,
// but "[ 1" runs out where a comma or bracket is expected. A misspelt "fals" is reported as a
// missing member in an object and as a missing ']' in an array, while "x" is an unexpected value.
TEST (JSONReader, ErrorMessages)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        { "42", "Not a valid JSON root." },
        { "\"text\"", "Not a valid JSON root." },
        { "\xEF\xBB\xBF{}", "Not a valid JSON root." },
        { "{", "Unexpected end-of-input in object declaration" },
        { "{ \"a\" : 1, ", "Unexpected end-of-input in object declaration" },
        { "[", "Unexpected end-of-input in object declaration." },
        { "[ 1, ", "Unexpected end-of-input in object declaration." },
        { "{ \"\" : 1 }", "Expected object member declaration." },
        { "{ a : 1 }", "Expected object member declaration." },
        { "{ \"a\" : fals }", "Expected object member declaration." },
        { "{ \"a\" : 1 \"b\" : 2 }", "Expected object member declaration." },
        { "{ \"a\" : 1", "Expected object member declaration." },
        { "{ \"abc", "Expected terminating \" char." },
        { "{ \"a\" 1 }", "Expected ':' char." },
        { "[ fals ]", "Expected end of array character ']'." },
        { "[ 1 2 ]", "Expected end of array character ']'." },
        { "[ 1", "Expected end of array character ']'." },
        { "[ x ]", "Unexpected value." },
        { "{ \"a\" : }", "Unexpected value." },
        { "[ \"abc", "Expected end of string character '\"'." },
        { "[ \"a\\nb\" ]", "Invalid character escaping sequence." },
        { "[ \"a\\/b\" ]", "Invalid character escaping sequence." },
        { "[ \"\\u12", "Invalid unicode escaping sequence." },
        { "[ 12abc ]", "Number format not valid: 12abc" },
        { "[ 0x1A ]", "Number format not valid: 0x1A" },
        { "{ \"n\" : 1e }", "Number format not valid: 1e" },
        { "[ - ]", "Number format not valid: -" },
        { "[ 1e400 ]", "Number format not valid: 1e400" },
        { "[ 1.2.3 ]", "Number format not valid: 1.2.3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (failureOf (c.text), c.message) << c.text;
}

TEST (JSONReader, RefusesNestingDeeperThan512Levels)
{
    EXPECT_EQ (failureOf (nested (512)), "<ok>");
    EXPECT_EQ (failureOf (nested (513)), "Nesting deeper than 512 levels.");
    // None of these brackets is closed, so getting the depth message instead of the end-of-input
    // one shows that the limit is applied on the way in. The unclosed objects below show the same
    // for members.
    EXPECT_EQ (failureOf (std::string (100000, '[')), "Nesting deeper than 512 levels.");

    std::string objects;
    for (int i = 0; i < 600; ++i)
        objects += "{ \"a\" : ";
    EXPECT_EQ (failureOf (objects), "Nesting deeper than 512 levels.");
}

// 256 objects, each holding one array, make exactly 512 levels. The innermost array gets the
// element 1; each closed object is then followed by ", " and another 1 in the array around it, so
// the reader has to carry on at every level after coming back from the nested one. The last round
// adds no comma because nothing encloses the outermost object.
TEST (JSONReader, ReadsADocumentAtTheLimitOnASmallStack)
{
    // Objects and arrays by turns, each with a member or element after the nested one.
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += "{ \"a\" : [ ";
    for (int i = 0; i < 256; ++i)
        text += "1 ], \"b\" : 2 }" + std::string (i + 1 < 256 ? ", " : "");
    bool read = false;
    std::string writtenText;
    // Reading, copying, writing and destroying both values happen inside the lambda, so each of
    // these steps has to manage 512 levels within 256 KiB of stack. The results are carried out in
    // read and writtenText and checked afterwards.
    ASSERT_TRUE (FerroxTest::runWithStackSize (256 * 1024,
        [&]
        {
            Variant out;
            read = JSON::parse (String (text), out).wasOk();
            const Variant copy (out);
            writtenText = JSON::toString (copy).toStdString();
        }));
    EXPECT_TRUE (read);
    // No name contains a bracket, so each '[' in the output stands for one of the 256 arrays.
    EXPECT_EQ (std::count (writtenText.begin(), writtenText.end(), '['), 256);
    // One more array around the document makes 513 levels.
    EXPECT_EQ (failureOf ("[" + text + "]"), "Nesting deeper than 512 levels.");
}

// An item counts as completed only when its whole value has been read. In the first case the array
// of "b" already held 2 when x failed, yet "b" is missing altogether. In the third, the unfinished
// second "a" leaves the earlier value 1 in place. In the last, it is the root array itself that
// lacks its closing bracket, and the result is null.
TEST (JSONReader, AFailedReadKeepsTheCompletedItems)
{
    struct Case
    {
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        { "{ \"a\" : 1, \"b\" : [ 2, x ] }", "{ \"a\" : 1 }" },
        { "[ 1, { \"c\" : 3, \"d\" } ]", "[ 1 ]" },
        { "{ \"a\" : 1, \"a\" : [ 2, ", "{ \"a\" : 1 }" },
        { "[ 1, 2 x", "null" },
    };
    for (const auto& c : cases)
    {
        Variant out;
        EXPECT_TRUE (JSON::parse (String (c.text), out).failed()) << c.text;
        EXPECT_EQ (written (out), c.kept) << c.text;
    }
}

// Lists what the reader accepts beyond strict JSON. Empty or blank text succeeds and gives null, a
// comma may precede the closing bracket, and reading ends with the root value, so text after it
// cannot cause an error. A repeated name replaces the earlier value but keeps its position: "a",
// "b", "a" gives "a" with 3, then "b".
TEST (JSONReader, AcceptsTheDialect)
{
    EXPECT_TRUE (parsed ("").isNull());
    EXPECT_TRUE (parsed (" \t\r\n\v\f").isNull());
    EXPECT_TRUE (parsed ("{}").isObject());
    EXPECT_TRUE (parsed ("{}").getObjectPayload().isEmpty());
    EXPECT_EQ (written (parsed ("\n\n  [ 1, 2, ]")), "[ 1, 2 ]");
    EXPECT_EQ (written (parsed ("{ \"a\" : 1, }")), "{ \"a\" : 1 }");
    EXPECT_EQ (written (parsed ("[] trailing text is not read {")), "[  ]");
    EXPECT_EQ (written (parsed ("{ \"a\" junk ] here : 1 }")), "{ \"a\" : 1 }");
    EXPECT_EQ (written (parsed ("{ \"a\" : 1, \"b\" : 2, \"a\" : 3 }")), "{ \"a\" : 3, \"b\" : 2 }");
    EXPECT_EQ (written (parsed ("{ \"a\" : [ true, false, null, { } ] }")), "{ \"a\" : [ true, false, null, {  } ] }");

    // A name ends at its first quote; the rest up to the colon is skipped.
    EXPECT_EQ (written (parsed ("{ \"na\"me\" : 1 }")), "{ \"na\" : 1 }");
    // Member names are taken byte for byte.
    EXPECT_TRUE (Ferrox::hasMember (parsed ("{ \"a\\nb\" : 1 }"), String ("a\\nb")));

    // A repeated name in a large object keeps its first place too.
    std::string large = "{ ";
    for (int i = 0; i < 40; ++i)
        large += "\"k" + std::to_string (i) + "\" : " + std::to_string (i) + ", ";
    // Both names exist already, k5 in the middle and k39 as the latest one. The count therefore
    // stays at 40, index 5 changes from 5 to 99 and index 39 from 39 to -1.
    large += "\"k5\" : 99, \"k39\" : -1 }";
    const Variant object = parsed (large);
    EXPECT_EQ (object.getObjectPayload().size(), 40);
    EXPECT_EQ (Ferrox::getMemberValue (object.getObjectPayload(), 5).getInt(), 99);
    EXPECT_EQ (Ferrox::getMemberValue (object.getObjectPayload(), 39).getInt(), -1);
}

// A token of digits with an optional sign becomes an Int if it fits into 32 bits, and a Double
// otherwise: 2147483647 is an Int, 2147483648 a Double. A point or an exponent makes it a Double
// even when the value is whole, as with 1e3. A number too small for a double reads as 0, whereas
// 1e400, which is too large, is refused in ErrorMessages.
TEST (JSONReader, Numbers)
{
    const struct
    {
        const char* token;
        std::int32_t type;
        double value;
    } cases[] = {
        { "12", Variant::Type::Int, 12 },
        { "+7", Variant::Type::Int, 7 },
        { "-0", Variant::Type::Int, 0 },
        { "007", Variant::Type::Int, 7 },
        { "2147483647", Variant::Type::Int, 2147483647.0 },
        { "-2147483648", Variant::Type::Int, -2147483648.0 },
        { "2147483648", Variant::Type::Double, 2147483648.0 },
        { "-2147483649", Variant::Type::Double, -2147483649.0 },
        { "123456789012345678901234567890", Variant::Type::Double, 123456789012345678901234567890.0 },
        { "12.5", Variant::Type::Double, 12.5 },
        { "1e3", Variant::Type::Double, 1000 },
        { "1E3", Variant::Type::Double, 1000 },
        { "-1.5e-2", Variant::Type::Double, -0.015 },
        { "1.", Variant::Type::Double, 1 },
        { "+.5", Variant::Type::Double, 0.5 },
        { "1e-400", Variant::Type::Double, 0 },
    };
    for (const auto& c : cases)
    {
        // The token touches both brackets, so the closing one has to end it without any space.
        const Variant v = firstElement (std::string ("[") + c.token + "]");
        EXPECT_EQ (v.getType(), c.type) << c.token;
        // asDouble is used for both types, so one column of expected values is enough; the check
        // above tells Int from Double.
        EXPECT_EQ (v.asDouble(), c.value) << c.token;
    }
}

// Uses the standard stream's own number input as the reference for which tokens are valid, so the
// list needs no expected results.
TEST (JSONReader, NumberTokensAreValidExactlyWhenStreamInputReadsThemWhole)
{
    for (const char* token : { "1", "+1", "-1", "1.5", "1.", ".5", "+.5", "-.", "1e5", "1e+5", "1e-5", "1E5", "1e",
             "1e+", "e5", "1e5e", "1.5.", "1..5", "--1", "+-1", "1-", "0x10", "1f", "inf", "nan", "1e400", "-1e400",
             "00.00", "9.", "-0.0e-0", "5e05", "+", "-" })
    {
        std::istringstream in (token);
        // A new stream takes the global C++ locale, whose decimal point may differ; the classic
        // one fixes it to '.'.
        in.imbue (std::locale::classic());
        double ignored = 0;
        in >> ignored;
        // Reading must succeed and leave nothing over: "1f" yields 1 but leaves the f, so it
        // counts as refused. fail() has to be asked before peek(), because peek() on a stream that
        // already reached its end sets the fail bit itself.
        const bool streamAccepts = !in.fail() && in.peek() == std::char_traits<char>::eof();

        // This drops ".5", "e5", "inf" and "nan", which the stream and the reader need not agree
        // on. "+.5" and "-." stay in because they begin with a sign.
        if (token[0] != '+' && token[0] != '-' && (token[0] < '0' || token[0] > '9'))
            continue; // not a number token for the reader
        Variant out;
        const bool readerAccepts = JSON::parse (String ("[") + token + "]", out).wasOk();
        EXPECT_EQ (readerAccepts, streamAccepts) << token;
    }
}

TEST (JSONReader, StringsAndTheirEscapes)
{
    const struct
    {
        const char* literal; // between the quotes
        const char* text;
    } cases[] = {
        { "plain \xC3\xA9", "plain \xC3\xA9" },
        { "a\\\"b", "a\"b" },
        { "a\\\\b", "a\\b" },
        { "line\\\\nfeed", "line\nfeed" },
        { "return\\\\r", "return\r" },
        { "\\u0041", "A" },
        { "\\u00e9\\u00E9", "\xC3\xA9\xC3\xA9" },
        { "x\\u0041y\\u0041", "xAyA" },
        { "\\u20ac", "\xE2\x82\xAC" },
        { "\\uD83D\\uDE00", "\xED\xA0\xBD\xED\xB8\x80" },
        { "a\\u0000b", "ab" },
        { "\\\\u0041", "\\u0041" },
        { "\\u00zz", "\\u00zz" },
        { "\\u004", "\\u004" },
        { "tab\there", "tab\there" },
    };
    for (const auto& c : cases)
    {
        const Variant v = firstElement (std::string ("[\"") + c.literal + "\"]");
        ASSERT_TRUE (v.isString()) << c.literal;
        EXPECT_EQ (v.getString().toStdString(), c.text) << c.literal;
    }

    // \u12 followed by the closing quote and at least one more byte stays.
    EXPECT_EQ (firstElement ("[\"\\u12\"]").getString().toStdString(), "\\u12");
}

TEST (JSONWriter, WritesOneLine)
{
    Variant object (Variant::Type::Object);
    Ferrox::setMember (object, "a", 1);
    Ferrox::setMember (object, "b", true);
    EXPECT_EQ (written (object), "{ \"a\" : 1, \"b\" : true }");

    Variant list (Variant::Type::Array);
    // Both zeros are written as a bare 0, while other doubles get six decimals. 1e-7 is not zero,
    // so it becomes 0.000000, and -1e-7 keeps its sign. A default Variant and a String without
    // text both give null.
    for (const Variant& v : { Variant (0.0), Variant (-0.0), Variant (0.25), Variant (-3), Variant (1e-7),
             Variant (-1e-7), Variant(), Variant (String()), Variant (false), Variant ("s") })
        list.getArrayPayload().add (v);
    EXPECT_EQ (written (list), "[ 0, 0, 0.250000, -3, 0.000000, -0.000000, null, null, false, \"s\" ]");
    EXPECT_EQ (written (Variant (Variant::Type::Object)), "{  }");
    EXPECT_EQ (written (Variant (Variant::Type::Array)), "[  ]");

    // Names are written as they stand, without escaping quotes. On reading, the name ends at its
    // first quote and the rest up to the colon is skipped, so quo"te comes back as quo.
    Variant names (Variant::Type::Object);
    names.getObjectPayload().add (Ferrox::NamedVariant ("quo\"te", 1));
    EXPECT_EQ (written (names), "{ \"quo\"te\" : 1 }");
    EXPECT_EQ (written (parsed (written (names))), "{ \"quo\" : 1 }");
}

// The literals nan and inf are not values the reader knows, so writing 0 keeps the document
// readable. The member after them is read back to show that nothing behind the replaced numbers is
// lost.
TEST (JSONWriter, NonFiniteDoublesAreWrittenAsZero)
{
    Variant object (Variant::Type::Object);
    Ferrox::setMember (object, "nan", std::numeric_limits<double>::quiet_NaN());
    Ferrox::setMember (object, "inf", std::numeric_limits<double>::infinity());
    Ferrox::setMember (object, "-inf", -std::numeric_limits<double>::infinity());
    Ferrox::setMember (object, "after", 2);
    const std::string text = written (object);
    EXPECT_EQ (text, "{ \"nan\" : 0, \"inf\" : 0, \"-inf\" : 0, \"after\" : 2 }");
    EXPECT_EQ (Ferrox::getMember (parsed (text), "after").getInt(), 2);
}

// A String without text and an empty one both count as no name. Such members leave no separator
// behind either, as the output starts directly with "kept".
TEST (JSONWriter, MembersWithoutANameAreLeftOut)
{
    Variant object (Variant::Type::Object);
    object.getObjectPayload().add (Ferrox::NamedVariant (String(), 1));
    object.getObjectPayload().add (Ferrox::NamedVariant ("", 2));
    object.getObjectPayload().add (Ferrox::NamedVariant ("kept", 3));
    EXPECT_EQ (written (object), "{ \"kept\" : 3 }");
}

TEST (JSONWriter, DoublesMatchPrintfInTheClassicLocale)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> mantissa (-1.0, 1.0);
    std::uniform_int_distribution<int> exponent (-12, 30);
    // Values at or near the middle between two results with six decimals. 1/128 is exactly
    // 0.0078125, halfway between 0.007812 and 0.007813, and 3/128 is exactly 0.0234375; both are
    // exact in binary, so the rule for ties decides the last digit.
    const double ties[] = { 1.0 / 128, 3.0 / 128, 5.0 / 128, -1.0 / 128, 2.5e-7, 1e15 + 0.5, 123456.0000005 };
    for (int i = 0; i < 2000 + static_cast<int> (std::size (ties)); ++i)
    {
        // The first rounds take the listed values and the other 2000 random ones. The exponent is
        // doubled, so the scale runs from 2^-24, which mostly rounds to zero, to 2^60, about
        // 1.15e18.
        const double v
            = i < static_cast<int> (std::size (ties)) ? ties[i] : std::ldexp (mantissa (random), exponent (random) * 2);
        char expected[512];
        // The decimal point of snprintf follows the C locale of the process. The comparison
        // therefore needs that locale to be "C", and a test that changes it has to put it back.
        std::snprintf (expected, sizeof (expected), "%f", v);
        Variant list (Variant::Type::Array);
        list.getArrayPayload().add (v);
        // Zero is the one value where the writer departs from printf, giving 0 instead of
        // 0.000000.
        ASSERT_EQ (written (list), std::string ("[ ") + (v == 0.0 ? "0" : expected) + " ]") << v;
    }
}

TEST (JSON, StringsRoundTrip)
{
    for (const char* text : { "line\nfeed", "cr\r\nlf", "back\\slash", "quo\"te", "\\u0041 stays",
             "tab\t\xC3\xA9\xE2\x82\xAC", "\\\"", "\\\\\\", "end\\" })
    {
        Variant list (Variant::Type::Array);
        list.getArrayPayload().add (Variant (text));
        const Variant back = parsed (written (list));
        EXPECT_EQ (back.getArrayPayload()[0].getString().toStdString(), text) << written (list);
    }

    // A backslash followed by n is stored like a line feed and reads back as one.
    Variant list (Variant::Type::Array);
    list.getArrayPayload().add (Variant ("a\\nb"));
    EXPECT_EQ (written (list), "[ \"a\\\\nb\" ]");
    EXPECT_EQ (parsed (written (list)).getArrayPayload()[0].getString().toStdString(), "a\nb");

    // A string without text is written null and reads back as null.
    Variant withNull (Variant::Type::Array);
    withNull.getArrayPayload().add (Variant (Variant::Type::String));
    EXPECT_TRUE (parsed (written (withNull)).getArrayPayload()[0].isNull());
}

// In the first case C0 A2 is an overlong form of 0x22, the quote, yet it must not end the name. It
// becomes a single U+FFFD, as do C0 80 and the cut-off E2 82. In the last case the escape after
// the replaced bytes must still be recognised.
TEST (JSON, MalformedUtf8IsReadAsReplacementCharactersAndWrittenBack)
{
    // Documents as a file holds them, byte for byte; each name or string
    // that is not well-formed is read with U+FFFD in its place.
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        { "{ \"\xC0\xA2\" : 0 }", "{ \"\xEF\xBF\xBD\" : 0 }" },
        { "{ \"\xFF\" : 1, \"a name long enough to follow\" : 2 }",
            "{ \"\xEF\xBF\xBD\" : 1, \"a name long enough to follow\" : 2 }" },
        { "[ \"a\xC0\x80z\", \"\xE2\x82\", \"ok \xC3\xA9\" ]",
            "[ \"a\xEF\xBF\xBDz\", \"\xEF\xBF\xBD\", \"ok \xC3\xA9\" ]" },
        { "[ \"\xC0\xA2\\\\n\" ]", "[ \"\xEF\xBF\xBD\\\\n\" ]" },
    };
    for (const auto& c : cases)
    {
        const std::string bytes = c.text;
        Variant value;
        ASSERT_TRUE (JSON::parse (String (bytes.c_str(), 0, (std::int64_t) bytes.size()), value).wasOk()) << c.text;
        EXPECT_EQ (written (value), c.written);
        // A second pass changes nothing: once replaced, the text is well-formed and stays the
        // same.
        EXPECT_EQ (written (parsed (written (value))), c.written);
    }
}

// The text has to be in the writer's own form, with six decimals and spaces inside the brackets,
// because it is compared character for character; 0.75 would come back as 0.750000.
TEST (JSON, DocumentsRoundTrip)
{
    const std::string text = "{ \"Name\" : \"Crunch \\\"Lead\\\"\", \"Version\" : 1220, \"Gain\" : 0.750000, "
                             "\"Params\" : [ 0, 1, 0.500000, -2, true, false, null, \"x\" ], "
                             "\"Meta\" : { \"Routing\" : \"Mono/Stereo\", \"Nested\" : { \"Empty\" : [  ] } } }";
    EXPECT_EQ (written (parsed (text)), text);
}

TEST (JSON, NumbersIgnoreTheProcessLocale)
{
    // With a null argument setlocale only reports the current locale. The name is copied into a
    // string because later calls may overwrite the returned one, and it has to be taken before the
    // locale changes.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    FERROX_USE_COMMA_DECIMAL_LOCALE();
    const Variant v = parsed ("{ \"gain\" : 0.5, \"big\" : 1e3 }");
    EXPECT_EQ (Ferrox::getMember (v, "gain").getDouble(), 0.5);
    EXPECT_EQ (Ferrox::getMember (v, "big").getDouble(), 1000.0);
    // A decimal comma in the output would also be taken for the separator between members.
    EXPECT_EQ (written (v), "{ \"gain\" : 0.500000, \"big\" : 1000.000000 }");
    // The locale belongs to the whole process, so DoublesMatchPrintfInTheClassicLocale would fail
    // if it stayed changed. The checks above are all EXPECTs, so a failed one still gets here.
    std::setlocale (LC_ALL, previous.c_str());
}
