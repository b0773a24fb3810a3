// The JSON reader: whatever it reads, the writer writes as text that reads
// back; after one round the text no longer changes (the first round may turn
// doubles that print as 0.000000 into 0).
#include "core/JSON.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace Ferrox;

namespace
{
String rewrite (const String& text)
{
    Variant value;
    FUZZ_CHECK (JSON::parse (text, value).wasOk());
    return JSON::toString (value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const String text (FerroxFuzz::textOf (data, size));
    Variant value;
    // An empty text reads as null, which is no root to write.
    if (JSON::parse (text, value).failed() || value.isNull())
        return 0;

    const String once = JSON::toString (value);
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

    Variant deep (Variant::Type::Array);
    for (int level = 1; level < JSON::maximumNestingDepth; ++level)
    {
        Variant outer (Variant::Type::Object);
        setMember (outer, "a", deep);
        deep = outer;
    }
    seeds.add ("deepest.json", JSON::toString (deep).toStdString());
}
