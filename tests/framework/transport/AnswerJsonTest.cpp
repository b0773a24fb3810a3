/*
 * Checks which texts AnswerJson::parse() lets through, how toInt() and toInt64() convert what was
 * read, and that a document of the greatest depth needs little stack. The first two tests run
 * tables of cases, with nested() building texts of an exact depth and parses() reducing a parse to
 * yes or no.
 */
#include "framework/transport/AnswerJson.h"

#include "tests/support/SmallStackThread.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace
{
// nested (3, "1") gives "[[[1]]]"; with nothing inside, the innermost array is empty.
std::string nested (int depth, const std::string& inside = "")
{
    return std::string ((std::size_t) depth, '[') + inside + std::string ((std::size_t) depth, ']');
}

bool parses (const std::string& text)
{
    juce::var result;
    return AnswerJson::parse (text.data(), text.size(), result);
}
} // namespace

TEST (AnswerJson, TextsPassTheChecksBeforeJuceReadsThem)
{
    using namespace std::string_literals;
    // The limit on integers counts digits, not values: 1234567890123456789 would fit 64 bits but
    // has 19 digits and is refused, as some numbers of that length overflow. The text with a NUL
    // byte needs the s suffix, without which it would end before the NUL and parse.
    const struct
    {
        const char* what;
        std::string text;
        bool parses;
    } cases[] = {
        { "at the depth limit", nested (AnswerJson::maximumDepth), true },
        { "one level deeper", nested (AnswerJson::maximumDepth + 1), false },
        { "50,000 open brackets", std::string (50000, '['), false },
        { "deep objects", std::string (600, '{'), false },
        { "brackets inside strings", "[\"" + std::string (600, '[') + "\", '" + std::string (600, '{') + "']", true },
        { "an escaped quote keeps the string open", "[\"\\\"" + std::string (600, '[') + "\"]", true },
        { "18 digits", "[123456789012345678, -123456789012345678]", true },
        { "19 digits overflow JUCE's integer", "[1234567890123456789]", false },
        { "long integer part of a double", "[12345678901234567890.5]", false },
        { "exponents", "[1.5e123456789, 2E+5, 3e-7]", true },
        { "an exponent of 10 digits", "[1e1234567890]", false },
        { "a sign JUCE reads as a digit", "[-x1]", false },
        { "a sign, space and a digit", "[- 5]", true },
        { "overlong NUL in a string", "{\"a\":\"\xC0\x80 tail\"}", false },
        { "a NUL byte", "{\"a\":1}\0"s, false },
        { "empty", "", false },
        { "not JSON", "<html>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parses (c.text), c.parses) << c.what;

    // Asked directly as well, so that the limit is tested apart from the parser's other reasons to
    // refuse a text.
    EXPECT_TRUE (AnswerJson::isWithinDepth (nested (AnswerJson::maximumDepth)));
    EXPECT_FALSE (AnswerJson::isWithinDepth (nested (AnswerJson::maximumDepth + 1)));
}

TEST (AnswerJson, IntegersSaturateWhereJuceWouldBeUndefined)
{
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    juce::var parsed;
    // Fractions are cut towards zero, "42x" gives its leading digits, and 5000000000 saturates as
    // an int but fits an int64. 1e19 lies beyond both, the int64 limit being about 9.22e18.
    const std::string text = R"([12, -7.9, 1e30, -1e30, 1e400, 5000000000, "42x", true, null, 2.5e18, 1e19])";
    ASSERT_TRUE (AnswerJson::parse (text.data(), text.size(), parsed));
    const int ints[] = { 12, -7, intMax, intMin, intMax, intMax, 42, 1, 0, intMax, intMax };
    const juce::int64 int64s[] = { 12, -7, int64Max, std::numeric_limits<juce::int64>::min(), int64Max, 5000000000, 42,
        1, 0, 2500000000000000000, int64Max };
    // Both tables run parallel to the text and the bound comes from the text: a value added there
    // needs an entry in each, or the loop reads past their ends.
    for (int i = 0; i < parsed.size(); ++i)
    {
        EXPECT_EQ (AnswerJson::toInt (parsed[i]), ints[i]) << i;
        EXPECT_EQ (AnswerJson::toInt64 (parsed[i]), int64s[i]) << i;
    }
    // Made by hand, as JSON has no NaN. It compares false with either limit, so clamping alone
    // would not catch it.
    EXPECT_EQ (AnswerJson::toInt (juce::var (std::numeric_limits<double>::quiet_NaN())), 0);
}

TEST (AnswerJson, ADocumentAtTheLimitReadsOnASmallStack)
{
    // Objects and arrays by turns, as in the core reader's test. Answers are
    // read on the online layer's own threads (8 MB stacks); a quarter of
    // this one suffices in the release build.
    std::string text;
    // Each turn opens two levels, an object and an array, hence half the depth: two turns around
    // the 1 give {"a":[{"a":[1]}]}.
    for (int i = 0; i < AnswerJson::maximumDepth / 2; ++i)
        text += R"({"a":[)";
    text += "1";
    for (int i = 0; i < AnswerJson::maximumDepth / 2; ++i)
        text += "]}";
    bool read = false;
    ASSERT_TRUE (FerroxTest::runWithStackSize (1024 * 1024,
        [&]
        {
            // Declared inside the thread's function so that the nested value is also destroyed on
            // the small stack, not just built there.
            juce::var out;
            read = AnswerJson::parse (text.data(), text.size(), out);
        }));
    EXPECT_TRUE (read);
}
