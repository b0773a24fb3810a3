#include "core/Utf8.h"

#include "core/String.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <string>

using namespace std::string_literals;
namespace Utf8 = Ferrox::Utf8;

TEST (Utf8, ValidIsWellFormedWithoutNul)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "", true },
        { "plain ASCII text, longer than eight bytes", true },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", true },
        { "\xEF\xBF\xBD", true },
        { "\xF4\x8F\xBF\xBF", true },      // U+10FFFF
        { "\xC0\x80", false },             // overlong NUL
        { "\xC0\xA2", false },             // overlong quote
        { "\xE0\x80\x80", false },         // overlong NUL, three bytes
        { "\xE0\x9F\xBF", false },         // overlong
        { "\xF0\x8F\xBF\xBF", false },     // overlong
        { "\xED\xA0\x80", false },         // surrogate
        { "\xF4\x90\x80\x80", false },     // above U+10FFFF
        { "\xF8\x88\x80\x80\x80", false }, // five-byte form
        { "\xC3", false },                 // cut short
        { "abcdefgh\xE2\x82", false },
        { "\x80", false },
        { "\xC3(", false },
        { "\xFF", false },
        { "before\0after"s, false },
        { "12345678\0"s, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isValid (c.bytes), c.valid) << testing::PrintToString (c.bytes);
}

TEST (Utf8, RepairedReplacesEachMalformedStretch)
{
    EXPECT_EQ (Utf8::repaired ("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ (Utf8::repaired ("a\xC0\x80z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ (Utf8::repaired ("\xE2\x82"
                               "x"),
        "\xEF\xBF\xBDx");
    EXPECT_EQ (Utf8::repaired ("a\0b"s),
        "a\xEF\xBF\xBD"
        "b");
    for (const std::string& bytes : { "\xC0\xA2"s, "\xFF\xFE\xFD"s, "\xED\xA0\x80"s, "x\xF0\x9F\x98"s })
        EXPECT_TRUE (Utf8::isValid (Utf8::repaired (bytes))) << testing::PrintToString (bytes);
}

TEST (Utf8, JuceStringsOnlyFromValidText)
{
    // C0 80 followed by more text: JUCE's own decoder sizes its copy by the
    // decoded length and then copies up to the real end.
    const std::string hostile = "value \xC0\x80 and a long tail that would be written past the block";
    juce::String out ("kept");
    EXPECT_FALSE (Utf8::toJuceString (hostile, out));
    EXPECT_EQ (out, "kept");
    EXPECT_TRUE (Utf8::toJuceString ("caf\xC3\xA9", out));
    EXPECT_EQ (out, juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9")));
    EXPECT_TRUE (Utf8::toJuceString (std::string_view(), out));
    EXPECT_TRUE (out.isEmpty());

    EXPECT_EQ (Utf8::toJuceStringRepaired (hostile).toStdString(), Utf8::repaired (hostile));

    // A string of ours that holds such bytes (read from a file byte for
    // byte) converts to its repaired form.
    const Ferrox::String raw (hostile.c_str(), 0, (std::int64_t) hostile.size());
    EXPECT_EQ (raw.toJuceString().toStdString(), Utf8::repaired (hostile));
}
