/*
 * Checks how String holds and reports text: the bytes are UTF-8, while lengths, indexes and search
 * results count code points, and copies share one buffer. Many results go back through
 * toStdString, so the stored bytes themselves are compared. Ordinary text comes first, then
 * numbers, malformed input, and the builder and tokenizer that work with String. The locale test
 * changes process-wide state and has to restore it before other tests run.
 */
#include "core/String.h"

#include "CommaLocale.h"
#include "core/CaseTable.h"
#include "core/StringBuilder.h"
#include "core/StringTokenizer.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <locale>
#include <string>
#include <thread>
#include <vector>

using Ferrox::String;

namespace
{
std::string utf8 (char32_t c)
{
    // A code point takes up to four bytes. The zero fill ends the shorter ones: U+20AC uses three
    // bytes and the fourth is still zero.
    char encoded[5] = {};
    String::encode (c, encoded);
    return encoded;
}

std::vector<std::string> tokens (Ferrox::StringTokenizer t)
{
    std::vector<std::string> out;
    while (t.hasMoreTokens())
        out.push_back (t.nextToken().toStdString());
    return out;
}

struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST (String, NullAndEmptyAreDistinct)
{
    const String null;
    EXPECT_TRUE (null.isNull());
    EXPECT_TRUE (null.isNullOrEmpty());
    EXPECT_EQ (null.length(), 0);
    EXPECT_EQ (null.toCString(), nullptr);
    // A null string is unequal even to itself, so == can't be used to look for null; isNull does
    // that. Empty strings compare normally.
    EXPECT_FALSE (null == null);
    EXPECT_FALSE (null == String());

    const String empty ("");
    EXPECT_FALSE (empty.isNull());
    EXPECT_TRUE (empty.isZeroLength());
    EXPECT_EQ (empty.length(), 0);
    EXPECT_TRUE (empty == String (""));
    EXPECT_EQ (empty.hashCode(), 0);
}

TEST (String, LengthCountsCodePointsAndBytesCountBytes)
{
    const String e ("\xC3\xA9");
    EXPECT_EQ (e.length(), 1);
    // The argument is added to the byte count: two bytes for U+00E9 plus 1 gives 3.
    EXPECT_EQ (e.getNumBytes (1), 3);
    EXPECT_EQ (e.characterAt (0), U'\u00E9');

    const String mixed (u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ (mixed.length(), 4);
    EXPECT_EQ (mixed.getNumBytes(), 1 + 2 + 3 + 4);
    EXPECT_EQ (mixed.characterAt (3), U'\U0001F600');
    EXPECT_EQ (mixed.toUTF16(), std::u16string (u"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ (mixed.toStdString(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST (String, CopiesShareTheBuffer)
{
    const String a ("shared text");
    const String b = a;
    String c;
    c = b;
    EXPECT_EQ (a.toCString(), b.toCString());
    EXPECT_EQ (a.toCString(), c.toCString());
    // Operations that change nothing hand back the same buffer, which is why pointers are compared
    // and not text. Building an equal new string would give the right characters but fail here.
    EXPECT_EQ (a.concatenate (String ("")).toCString(), a.toCString());
    EXPECT_EQ (a.replaceAll ("zz", "y").toCString(), a.toCString());
    EXPECT_EQ (a.replace ('q', 'y').toCString(), a.toCString());
    EXPECT_EQ (a.upToFirstOccurrenceOf ("zz", false).toCString(), a.toCString());
    EXPECT_EQ (a.toLowerCase().toCString(), a.toCString());
}

TEST (String, ComparesBytes)
{
    EXPECT_TRUE (String ("abc") == String ("abc"));
    EXPECT_FALSE (String ("abc") == String ("ABC"));
    EXPECT_TRUE (String ("abc").equalsIgnoreCase ("ABC"));
    EXPECT_EQ (String ("abc").compareIgnoreCase ("ABC"), 0);
    EXPECT_FALSE (String ("abc").equalsIgnoreCase (String()));
    EXPECT_EQ (String ("a").compare ("b"), -1);
    EXPECT_EQ (String ("b").compare ("a"), 1);
    EXPECT_EQ (String ("xab").compare ("ab", 1), 0);
    EXPECT_EQ (String ("\xC3\xA9").compare ("z"), 1); // bytes are unsigned

    EXPECT_TRUE (String ("prefix-rest").startsWith ("prefix"));
    EXPECT_TRUE (String ("prefix").startsWith (""));
    EXPECT_FALSE (String ("pre").startsWith ("prefix"));
    EXPECT_TRUE (String ("\xC3\xA9t\xC3\xA9").startsWith ("t", 1));
    EXPECT_TRUE (String ("\xC3\xA9t").startsWithChar (U'\u00E9'));
    EXPECT_FALSE (String ("").startsWithChar ('a'));

    // U+00E8 and U+00E9 share their first byte, C3, and differ only in the second, so the whole
    // sequence has to match.
    EXPECT_FALSE (String ("a\xC3\xA8").endsWith ("\xC3\xA9"));
    EXPECT_TRUE (String ("a\xC3\xA8").endsWith ("\xC3\xA8"));
    EXPECT_TRUE (String ("abc").endsWith (""));
    EXPECT_FALSE (String ("bc").endsWith ("abc"));
    EXPECT_TRUE (String ("a\xC3\xA9").endsWithChar (U'\u00E9'));
    EXPECT_FALSE (String ("a\xC3\xA8").endsWithChar (U'\u00E9'));
    EXPECT_FALSE (String ("").endsWithChar ('a'));
}

TEST (String, HashCodeIsThirtyOneTimesSignedBytes)
{
    EXPECT_EQ (String ("abc").hashCode(), 96354);
    // Bytes count as signed here: C3 is -61 and A9 is -87, so the result is -1978.
    EXPECT_EQ (String ("\xC3\xA9").hashCode(), -61 * 31 - 87);
    // Wraps like 32-bit two's complement.
    std::uint32_t h = 0;
    // The reference value is built in unsigned arithmetic because signed overflow is undefined in
    // C++; the final cast reads the same bits as signed.
    for (char c : std::string ("a rather long text that overflows"))
        h = h * 31u + static_cast<std::uint32_t> (c);
    EXPECT_EQ (String ("a rather long text that overflows").hashCode(), static_cast<std::int32_t> (h));
}

TEST (String, SearchesCountCodePoints)
{
    const String abcb ("abcb");
    EXPECT_EQ (abcb.indexOf ("b", 0), 1);
    EXPECT_EQ (abcb.indexOf ("b", 2), 3);
    // A start at the very end finds nothing, and an empty search text gives -1 although startsWith
    // and endsWith accept one.
    EXPECT_EQ (abcb.indexOf ("b", 4), -1);
    EXPECT_EQ (abcb.indexOf ("", 0), -1);
    EXPECT_EQ (abcb.indexOf ("abcbx", 0), -1);
    EXPECT_EQ (abcb.indexOf ("cb", 0), 2);
    EXPECT_TRUE (abcb.contains ("bc"));
    EXPECT_TRUE (abcb.containsChar ('c'));
    EXPECT_FALSE (abcb.containsChar ('c', 3));

    const String accents ("\xC3\xA9x\xC3\xA9y");
    EXPECT_EQ (accents.indexOf ("\xC3\xA9", 1), 2);
    EXPECT_EQ (accents.indexOf ("y"), 3);
    EXPECT_EQ (String ("\xC3\xA8\xC3\xA9").indexOf ("\xC3\xA9"), 1); // same first byte
}

TEST (String, HolderFindsTheLastOccurrence)
{
    // Builds a Holder from a malloc'd, terminated buffer, its length in bytes without the
    // terminator, and its length in code points. The buffer is handed over, so the test deletes
    // only the Holder.
    auto make = [] (const char* text)
    {
        const auto n = static_cast<std::int64_t> (std::strlen (text));
        auto* buffer = static_cast<char*> (std::malloc (static_cast<std::size_t> (n) + 1));
        std::memcpy (buffer, text, static_cast<std::size_t> (n) + 1);
        return new String::Holder (buffer, n, String (text).length());
    };
    // The literal is split because a and b are hex digits and would be read as part of the escape
    // before them. Counted in code points, the second match starts at 3 and the last character is
    // at 6.
    auto* text = make ("ab\xC3\xA9"
                       "ab\xC3\xA9x");
    auto* search = make ("ab\xC3\xA9");
    auto* missing = make ("abx");
    EXPECT_EQ (text->lastIndexOf (*search), 3);
    EXPECT_EQ (text->lastIndexOf (*missing), -1);
    EXPECT_EQ (text->lastIndex(), 6);
    EXPECT_FALSE (text->sharesBufferWith (*search));
    EXPECT_TRUE (text->sharesBufferWith (*text));
    delete text;
    delete search;
    delete missing;
}

TEST (String, Producers)
{
    // Replaced text is not searched again; otherwise putting aa for a would never finish.
    EXPECT_EQ (String ("aba").replaceAll ("a", "aa").toStdString(), "aabaa");
    EXPECT_EQ (String ("x--y--").replaceAll ("--", "\xC3\xA9").toStdString(), "x\xC3\xA9y\xC3\xA9");
    EXPECT_EQ (String ("x--y").replaceAll ("--", "").length(), 2);
    EXPECT_EQ (String ("a.b.c").replace ('.', '/').toStdString(), "a/b/c");

    EXPECT_EQ (String ("  a b  ").trim (' ').toStdString(), "a b");
    EXPECT_EQ (String ("   ").trim (' ').toStdString(), "");
    EXPECT_EQ (String ("").trim (' ').toStdString(), "");
    EXPECT_EQ (String ("\xC3\xA9x\xC3\xA9").trim (U'\u00E9').toStdString(), "x");

    const String text ("h\xC3\xA9llo world");
    EXPECT_EQ (text.substring (1, 4).toStdString(), "\xC3\xA9ll");
    EXPECT_EQ (text.substring (1, 4).length(), 3);
    EXPECT_EQ (text.substring (6).toStdString(), "world");
    EXPECT_EQ (text.upToFirstOccurrenceOf ("o", false).toStdString(), "h\xC3\xA9ll");
    EXPECT_EQ (text.upToFirstOccurrenceOf ("o", true).toStdString(), "h\xC3\xA9llo");

    // Joining a null string writes a visible marker, so a caller that wants nothing there has to
    // check isNull first.
    EXPECT_EQ ((String ("x") + String()).toStdString(), "x<null>");
    EXPECT_EQ ((String ("x") + "y" + u"\u00E9").toStdString(), "xy\xC3\xA9");
    EXPECT_EQ (String ('A').toStdString(), "A");
    EXPECT_EQ (String ('\xE9').toStdString(), "\xC3\xA9");
}

TEST (String, LowerCaseFollowsTheTable)
{
    // These pairs pin the table, not Unicode's full mapping: U+0400 and U+0218 stay as they are
    // although Unicode gives both a lower-case form. Swapping in a library's lower-casing would
    // therefore fail here.
    const struct
    {
        char32_t upper, lower;
    } cases[] = {
        { U'A', U'a' },
        { U'\u00C0', U'\u00E0' },
        { U'\u00C9', U'\u00E9' },
        { U'\u00CE', U'\u00EE' },
        { U'\u0130', U'i' },
        { U'\u0178', U'\u00FF' },
        { U'\u018E', U'\u0258' },
        { U'\u0189', U'\u0189' },
        { U'\u1E9E', U'\u1E9E' },
        { U'\u10A0', U'\u10D0' },
        { U'\u0410', U'\u0430' },
        { U'\u0400', U'\u0400' },
        { U'\u24B6', U'\u24D0' },
        { U'\uFF21', U'\uFF41' },
        { U'\u0218', U'\u0218' },
        { U'\U00010400', U'\U00010400' },
        { U'\u00D7', U'\u00D7' },
        { U'\u1FBA', U'\u1FBA' },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (String (utf8 (c.upper)).toLowerCase().toStdString(), utf8 (c.lower))
            << std::hex << static_cast<unsigned> (c.upper);
        EXPECT_EQ (Ferrox::CaseTable::toLower (c.upper), c.lower) << std::hex << static_cast<unsigned> (c.upper);
    }
    EXPECT_EQ (String ("MiXeD \xC3\x89t\xC3\xA9").toLowerCase().toStdString(), "mixed \xC3\xA9t\xC3\xA9");
}

TEST (String, CaseTableHasItsGroups)
{
    using namespace Ferrox::CaseTable;
    const int expected[numGroups] = { 26, 30, 63, 74, 40, 110, 38, 38, 120, 78, 26, 26 };
    int total = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        EXPECT_EQ (groups[g].count, expected[g]) << groups[g].name;
        // The start has to equal the running total, so the groups lie back to back without gap or
        // overlap; the second one starts at 26.
        EXPECT_EQ (groups[g].first, total);
        total += groups[g].count;
    }
    EXPECT_EQ (total, 669);
    for (int i = 0; i < numPairs; ++i)
    {
        EXPECT_NE (pairs[i].upper, pairs[i].lower);
        EXPECT_LT (pairs[i].upper, 0x10000u);
        if (i > 0)
        {
            // Strictly rising upper values rule out duplicates, also across group borders. A new
            // pair has to go in at its sorted place, with its group's count and all later starts
            // adjusted.
            EXPECT_LT (pairs[i - 1].upper, pairs[i].upper);
        }
    }
}

TEST (String, FormatsNumbers)
{
    // Floating-point zero of either sign comes out as a bare 0, while 0.5 gets all six decimals.
    // 1e30 needs 38 characters, which a small fixed buffer would not hold. For bool, the second
    // argument chooses words over digits.
    const struct
    {
        String text;
        const char* expected;
    } cases[] = {
        { String (0.0, "%f"), "0" },
        { String (-0.0, "%f"), "0" },
        { String (0.5, "%f"), "0.500000" },
        { String (0.25f, "%f"), "0.250000" },
        { String (0.0f, "%f"), "0" },
        { String (1.0 / 3.0, "%.15f"), "0.333333333333333" },
        { String (-3, "%i"), "-3" },
        { String (42, "%d"), "42" },
        { String (4294967295u, "%u"), "4294967295" },
        { String (1e30, "%f"), "1000000000000000019884624838656.000000" },
        { String (true, true), "true" },
        { String (false, true), "false" },
        { String (true, false), "1" },
        { String (false, false), "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text.toStdString(), c.expected);
}

TEST (String, ParsesNumbersLikeStreamExtraction)
{
    EXPECT_EQ (String ("  42abc").getIntValue(), 42);
    EXPECT_EQ (String ("+5").getIntValue(), 5);
    EXPECT_EQ (String ("-7").getIntValue(), -7);
    EXPECT_EQ (String ("abc").getIntValue(), 0);
    EXPECT_EQ (String().getIntValue(), 0);
    // A value too large for int is clamped to the maximum, not wrapped; text without a number
    // gives 0.
    EXPECT_EQ (String ("99999999999").getIntValue(), 2147483647);
    EXPECT_DOUBLE_EQ (String ("2.5e3").getDoubleValue(), 2500.0);
    EXPECT_DOUBLE_EQ (String (" -0.125x").getDoubleValue(), -0.125);
    EXPECT_DOUBLE_EQ (String ("x").getDoubleValue(), 0.0);
}

TEST (String, NumbersIgnoreTheProcessLocale)
{
    // This sets the C++ global locale, which new streams pick up. The printf family follows the C
    // locale instead, so that gets its own check below. The locale object owns the facet and frees
    // it.
    const std::locale previousGlobal = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    EXPECT_EQ (String (0.5, "%f").toStdString(), "0.500000");
    EXPECT_DOUBLE_EQ (String ("0.5").getDoubleValue(), 0.5);
    std::locale::global (previousGlobal);

    // Copied into a std::string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    FERROX_USE_COMMA_DECIMAL_LOCALE();
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    EXPECT_STREQ (probe, "0,5"); // the locale is in effect
    EXPECT_EQ (String (0.5, "%f").toStdString(), "0.500000");
    EXPECT_EQ (String (-1234.5, "%.15f").toStdString(), "-1234.500000000000000");
    EXPECT_DOUBLE_EQ (String ("0.5").getDoubleValue(), 0.5);
    std::setlocale (LC_ALL, previous.c_str());
}

TEST (String, MalformedUtf8NeverWalksPastTheEnd)
{
    // Each text is kept as raw bytes (byte range) and repaired (UTF-8 text).
    const struct
    {
        const char* bytes;
        // A lead byte and the continuation bytes after it count as one error, stray continuation
        // bytes as one each. The last case thus has 16 ASCII characters, one whole emoji and one
        // stray byte: 18.
        int repairedLength;
    } cases[] = {
        { "\xC3", 1 },
        { "\xE2\x82", 1 },
        { "\xF0\x9F\x98", 1 },
        { "a\xF0", 2 },
        { "\xC3"
          "A",
            2 },
        { "\x80\x80", 2 },
        { "\xFF", 1 },
        { "\xFC\x80\x80", 1 },
        { "\xC0\x80", 1 },
        { "\xF4\x90\x80\x80", 1 },
        { "\xF8\x88\x80\x80\x80", 1 },
        { "x\xE2\x82y", 3 },
        { "abcdefghijkl\xE2\x82mnopqrstuvwx", 25 },
        { "0123456789abcdef\xF0\x9F\x98\x80\x80", 18 },
    };
    for (const auto& c : cases)
    {
        const auto n = static_cast<std::int64_t> (std::strlen (c.bytes));
        const String raw (c.bytes, 0, n);
        EXPECT_EQ (raw.getNumBytes(), n);
        EXPECT_LE (raw.length(), n);
        for (std::int64_t i = 0; i <= raw.length(); ++i)
        {
            raw.characterAt (i);
            raw.substring (i);
        }
        // The results are dropped: these calls only have to finish and stay within the buffer,
        // which shows best under an address checker.
        raw.toLowerCase();
        raw.toUTF16();
        raw.endsWith ("\x80");
        raw.endsWithChar (U'\u00E9');
        raw.indexOf ("\x82", 0);
        raw.trim (' ');
        raw.replaceAll ("\x80", "y");
        (raw + "tail").length();

        const String repaired (c.bytes);
        EXPECT_EQ (repaired.length(), c.repairedLength) << c.bytes;
        EXPECT_EQ (String (repaired.toCString()).toStdString(), repaired.toStdString()); // now well-formed
        EXPECT_EQ (String (repaired.toUTF16().c_str()).toStdString(), repaired.toStdString());
    }

    // U+FFFD itself is well-formed and kept.
    EXPECT_EQ (String ("\xEF\xBF\xBD").toStdString(), "\xEF\xBF\xBD");
    // Unpaired surrogates in UTF-16.
    const char16_t lone[] = { u'a', 0xD800, u'b', 0xDC00, 0 };
    EXPECT_EQ (String (lone).toStdString(),
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD");
    // A high surrogate right before the terminator: the search for its partner must not swallow
    // the 0 and read on.
    const char16_t cut[] = { 0xD83D, 0 };
    EXPECT_EQ (String (cut).length(), 1);
}

TEST (String, OverlongFormsNeverStandForTheirCodePoint)
{
    // C0 A2 would otherwise read as a quote, C0 80 as the terminator.
    for (const char* bytes : { "\xC0\xA2", "\xC1\xBF", "\xE0\x80\xA2", "\xF0\x80\x80\xA2", "\xC0\x80" })
    {
        const String repaired (bytes);
        // The whole overlong sequence, up to four bytes, becomes a single U+FFFD. Calling decode
        // on the raw bytes has to give the same answer.
        EXPECT_EQ (repaired.toStdString(), "\xEF\xBF\xBD") << bytes;
        int size = 0;
        EXPECT_EQ (String::decode (bytes, size), U'\uFFFD') << bytes;
    }
}

TEST (String, FromUtf8StaysInsideItsRange)
{
    // The bytes after the range are another text's (a JSON name inside a
    // document): neither read as part of the last sequence nor copied.
    const char document[] = "\xFF"
                            "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ (String::fromUTF8 (document, 1).toStdString(), "\xEF\xBF\xBD");
    const char cut[] = "ab\xC3\xA9"
                       "cdefghijklmnopqrstuvwxyz";
    // Three bytes end inside U+00E9. Its second byte is next in memory, yet the lone C3 is
    // repaired, not completed.
    EXPECT_EQ (String::fromUTF8 (cut, 3).toStdString(), "ab\xEF\xBF\xBD");
    EXPECT_EQ (String::fromUTF8 (cut, 4).toStdString(), "ab\xC3\xA9");
}

TEST (StringBuilder, GrowsToTwiceMinusTwoWithTheLowBitSet)
{
    Ferrox::StringBuilder b;
    EXPECT_EQ (b.getCapacity(), 128);
    b.append (std::string (200, 'x').c_str());
    // 2 * 128 - 2 is 254, or 255 with the low bit set. The next append needs 300 bytes, so 255
    // becomes 508 and then 509.
    EXPECT_EQ (b.getCapacity(), 255);
    b.append (String (std::string (100, 'y')));
    EXPECT_EQ (b.getCapacity(), 509);
    EXPECT_EQ (b.getNumBytes(), 300);

    Ferrox::StringBuilder c;
    c.append (std::string (300, 'z').c_str());
    EXPECT_EQ (c.getCapacity(), 509);
    c.append (std::string (3000, 'z').c_str());
    // Growth repeats until the text fits: 3300 bytes take 509 through 1017 and 2033 to 4065.
    EXPECT_EQ (c.getCapacity(), 8 * 509 - 8 + 1);

    Ferrox::StringBuilder d;
    // The second argument is where to start in the source, so abc from 1 gives bc. A start at or
    // beyond the end, as for x and yz, adds nothing.
    d.append ("abc", 1).append (String ("\xC3\xA9"), 0).appendNewLines (2).append ("x", 1).append (String ("yz"), 5);
    EXPECT_EQ (d.toString().toStdString(), "bc\xC3\xA9\n\n");
    EXPECT_EQ (Ferrox::StringBuilder().toString().toStdString(), "");
}

TEST (StringTokenizer, SplitsAtDelimiters)
{
    using Ferrox::StringTokenizer;
    using V = std::vector<std::string>;
    // The last argument decides whether delimiters come out as tokens; empty pieces between
    // neighbouring delimiters are dropped either way.
    EXPECT_EQ (tokens (StringTokenizer (",a,,b,", ',', false)), (V { "a", "b" }));
    EXPECT_EQ (tokens (StringTokenizer ("a,,b", ',', true)), (V { "a", ",", ",", "b" }));
    EXPECT_EQ (tokens (StringTokenizer ("::a::::b::", String ("::"), false)), (V { "a", "b" }));
    EXPECT_EQ (
        tokens (StringTokenizer ("x\\\\u0041\\\\", String ("\\\\"), true)), (V { "x", "\\\\", "u0041", "\\\\" }));
    EXPECT_EQ (tokens (StringTokenizer (",,,", ',', false)), V {});
    EXPECT_EQ (tokens (StringTokenizer (String(), ',', false)), V {});
    EXPECT_EQ (tokens (StringTokenizer ("\xC3\xA9-\xC3\xA8", '-', false)), (V { "\xC3\xA9", "\xC3\xA8" }));
}

TEST (StringStress, CopiesOnManyThreadsShareOneHolder)
{
    const String shared ("one holder for every thread");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&shared]()
            {
                // Each round takes two references to the same text and drops them again. A count
                // that isn't updated atomically could free the buffer while another thread still
                // reads it.
                for (int i = 0; i < 20000; ++i)
                {
                    String copy (shared);
                    String other;
                    other = copy;
                    if (!(other == shared))
                        std::abort();
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (shared.toStdString(), "one holder for every thread");
}
