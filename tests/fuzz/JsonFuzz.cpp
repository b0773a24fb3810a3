// The JSON reader: whatever it reads, the writer writes as text that reads
// back to the same value (doubles to within the writer's six decimals); after
// one round the text no longer changes (the first round may turn doubles that
// print as 0.000000 into 0). The input is read as a file reader takes it, byte
// for byte, so malformed UTF-8 reaches the reader; its names and strings are
// always well-formed.
#include "core/JSON.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>

using namespace Ferrox;

namespace
{
String rewrite (const String& text)
{
    Variant value;
    FUZZ_CHECK (JSON::parse (text, value).wasOk());
    return JSON::toString (value);
}

/** Its UTF-8 encoder keeps the text byte for byte. */
bool isWellFormed (const String& text)
{
    return String::fromUTF8 (text.toCString(), text.getNumBytes()).toStdString() == text.toStdString();
}

bool isNumber (const Variant& v)
{
    return v.getType() == Variant::Type::Int || v.getType() == Variant::Type::Double;
}

double numberOf (const Variant& v)
{
    return v.getType() == Variant::Type::Int ? (double) v.getInt() : v.getDouble();
}

/** The same value as the writer keeps it: names and texts byte for byte,
    numbers to within the six decimals the writer prints (0.0 reads back as
    the integer 0). */
bool sameValue (const Variant& a, const Variant& b)
{
    if (isNumber (a) && isNumber (b))
    {
        const double x = numberOf (a), y = numberOf (b);
        return std::abs (x - y) <= 1e-6 * std::max (1.0, std::abs (x));
    }
    if (a.getType() != b.getType())
        return false;
    switch (a.getType())
    {
    case Variant::Type::Bool:
        return a.getBool() == b.getBool();
    case Variant::Type::String:
        return a.getStringPayload().toStdString() == b.getStringPayload().toStdString();
    case Variant::Type::Array:
    {
        const auto& x = a.getArrayPayload();
        const auto& y = b.getArrayPayload();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (!sameValue (x[i], y[i]))
                return false;
        return true;
    }
    case Variant::Type::Object:
    {
        const auto& x = a.getObjectPayload();
        const auto& y = b.getObjectPayload();
        if (x.size() != y.size())
            return false;
        for (int i = 0; i < x.size(); ++i)
            if (x[i].name.toStdString() != y[i].name.toStdString() || !sameValue (x[i].value, y[i].value))
                return false;
        return true;
    }
    default:
        return true;
    }
}

bool allTextWellFormed (const Variant& v)
{
    if (v.getType() == Variant::Type::String)
        return v.getStringPayload().isNull() || isWellFormed (v.getStringPayload());
    if (v.isArray())
    {
        for (const auto& element : v.getArrayPayload())
            if (!allTextWellFormed (element))
                return false;
    }
    else if (v.isObject())
    {
        for (const auto& member : v.getObjectPayload())
            if (!isWellFormed (member.name) || !allTextWellFormed (member.value))
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto bytes = FerroxFuzz::textOf (data, size);
    const String text (bytes.c_str(), 0, (std::int64_t) bytes.size());
    Variant value;
    // An empty text reads as null, which is no root to write.
    if (JSON::parse (text, value).failed() || value.isNull())
        return 0;
    FUZZ_CHECK (allTextWellFormed (value));

    const String once = JSON::toString (value);
    Variant back;
    FUZZ_CHECK (JSON::parse (once, back).wasOk());
    FUZZ_CHECK (sameValue (value, back));
    const String twice = rewrite (once);
    FUZZ_CHECK (rewrite (twice) == twice);
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    Variant object (Variant::Type::Object);
    setMember (object, "Name", Variant ("Lead \"Crunch\"\nline two\\n"));
    setMember (object, "Count", Variant (std::int32_t (-3)));
    setMember (object, "Level", Variant (0.25));
    setMember (object, "Zero", Variant (0.0));
    setMember (object, "On", Variant (true));
    setMember (object, "Nothing", Variant());
    setMember (object, "Text", Variant (String()));
    Variant list (Variant::Type::Array);
    list.getArrayPayload().add (Variant ("\xc3\xa9\\u00e9 tab\t"));
    list.getArrayPayload().add (Variant (1e300));
    list.getArrayPayload().add (Variant (Variant::Type::Object));
    list.getArrayPayload().add (Variant (Variant::Type::Array));
    setMember (object, "List", list);
    seeds.add ("object.json", JSON::toString (object).toStdString());
    seeds.add ("array.json", JSON::toString (list).toStdString());

    // Names and strings that are not well-formed, as a damaged file holds
    // them: overlong forms (a quote, NUL), cut-short and stray bytes.
    seeds.add ("malformed.json",
        std::string ("{ \"\xC0\xA2\" : [ \"a\xC0\x80z\", \"\xE2\x82\", \"\xFF\xFE\", \"\xED\xA0\x80\" ], "
                     "\"\xF0\x9F\x98\" : \"\\u00e9\xC3\" }"));

    Variant deep (Variant::Type::Array);
    for (int level = 1; level < JSON::maximumNestingDepth; ++level)
    {
        Variant outer (Variant::Type::Object);
        setMember (outer, "a", deep);
        deep = outer;
    }
    seeds.add ("deepest.json", JSON::toString (deep).toStdString());
}
