/*
 * Checks Variant, a value that is null, a bool, a number, a string, an object or an array, along
 * with the free functions that reach object members by name and the small Result type. Two helpers
 * build nested values for the tests to compare, copy and change. The rules that come up again and
 * again are that null equals nothing, that containers are copied deeply, and that strings inside
 * still share their text.
 */
#include "core/Variant.h"

#include "core/Result.h"

#include <cmath>
#include <gtest/gtest.h>

using Ferrox::NamedVariant;
using Ferrox::String;
using Ferrox::Variant;
using Type = Variant::Type;

namespace
{
Variant object (std::initializer_list<std::pair<const char*, Variant>> members)
{
    Variant v (Type::Object);
    // Members are appended in the given order and repeated names are kept, which the tests on
    // order and duplicates depend on.
    for (const auto& [name, value] : members)
        v.getObjectPayload().add (NamedVariant (name, value));
    return v;
}

Variant array (std::initializer_list<Variant> elements)
{
    Variant v (Type::Array);
    for (const auto& e : elements)
        v.getArrayPayload().add (e);
    return v;
}
} // namespace

TEST (Variant, KindsAndTheirEmptyValues)
{
    const struct
    {
        Variant value;
        // The numbers are written out so that reordering the enum fails here.
        std::int32_t tag;
    } cases[] = {
        { Variant(), 0 },
        { Variant (true), 1 },
        { Variant (7), 2 },
        { Variant (2.5), 3 },
        { Variant ("text"), 4 },
        { Variant (String ("text")), 4 },
        { Variant (Type::Object), 5 },
        { Variant (Type::Array), 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.value.getType(), c.tag);

    EXPECT_FALSE (Variant (Type::Bool).getBool());
    EXPECT_EQ (Variant (Type::Int).getInt(), 0);
    EXPECT_EQ (Variant (Type::Double).getDouble(), 0.0);
    EXPECT_TRUE (Variant (Type::String).isString());
    EXPECT_TRUE (Variant (Type::String).getString().isNull());
    EXPECT_EQ (Variant (Type::Object).getObjectPayload().getCapacity(), 0);
    // A new array starts with room for 16 elements, a new object with none. Copying an empty array
    // keeps that 16 too.
    EXPECT_EQ (Variant (Type::Array).getArrayPayload().getCapacity(), 16);
    const Variant emptyArray (Type::Array);
    const Variant arrayCopy (emptyArray);
    EXPECT_EQ (arrayCopy.getArrayPayload().getCapacity(), 16);

    EXPECT_TRUE (Variant (3).isNumeric());
    EXPECT_TRUE (Variant (3.0).isNumeric());
    EXPECT_FALSE (Variant ("3").isNumeric());
    EXPECT_EQ (Variant (1).asDouble(), 1.0);
    EXPECT_EQ (Variant (1.0).asDouble(), 1.0);
    EXPECT_EQ (Variant ("1").asDouble(), 0.0);
}

TEST (Variant, NullEqualsNothing)
{
    const Variant null;
    EXPECT_FALSE (null == null);
    EXPECT_TRUE (null != null);
    // The rule reaches through containers: one null element or member makes the whole value
    // unequal, even to an identical one. The same goes for null strings.
    EXPECT_FALSE (array ({ Variant() }) == array ({ Variant() }));
    EXPECT_FALSE (object ({ { "a", Variant() } }) == object ({ { "a", Variant() } }));
    EXPECT_FALSE (Variant (Type::String) == Variant (Type::String));
    EXPECT_FALSE (Variant (String()) == Variant (String()));
}

TEST (Variant, Equality)
{
    // The kinds have to match before values are compared, so int 1 and double 1.0 differ although
    // asDouble gives 1.0 for both.
    EXPECT_FALSE (Variant (1) == Variant (1.0));
    EXPECT_TRUE (Variant (0.0) == Variant (-0.0));
    EXPECT_FALSE (Variant (std::nan ("")) == Variant (std::nan ("")));
    EXPECT_TRUE (Variant ("abc") == Variant (String ("abc")));
    EXPECT_FALSE (Variant ("abc") == Variant ("ABC"));
    EXPECT_TRUE (Variant (false) == Variant (false));

    const Variant ab = object ({ { "a", 1 }, { "b", true } });
    const Variant ba = object ({ { "b", true }, { "a", 1 } });
    // Members are compared in order, so the same names and values in another order make a
    // different object.
    EXPECT_FALSE (ab == ba);
    EXPECT_TRUE (ab == ab);
    EXPECT_TRUE (ab == object ({ { "a", 1 }, { "b", true } }));
    EXPECT_FALSE (ab == object ({ { "a", 1 } }));

    EXPECT_TRUE (array ({ 1, "x", ab }) == array ({ 1, "x", object ({ { "a", 1 }, { "b", true } }) }));
    EXPECT_FALSE (array ({ 1, 2 }) == array ({ 2, 1 }));
}

TEST (Variant, CopiesAreDeep)
{
    Variant source = object ({ { "x", 1 }, { "list", array ({ 1, 2 }) }, { "y", "text" } });
    Variant copy = source;
    EXPECT_EQ (Ferrox::getMemberName (copy.getObjectPayload(), 0).toStdString(), "x");
    EXPECT_EQ (Ferrox::getMemberName (copy.getObjectPayload(), 2).toStdString(), "y");

    // Index 1 is the list member. Growing it in the copy has to leave the source's list at two
    // elements, which a shared array would not.
    copy.getObjectPayload()[1].value.getArrayPayload().add (3);
    Ferrox::setMember (copy, "x", 2);
    EXPECT_EQ (Ferrox::getMember (source, "x").getInt(), 1);
    EXPECT_EQ (Ferrox::getMember (source, "list").getArrayPayload().size(), 2);
    EXPECT_EQ (Ferrox::getMember (copy, "list").getArrayPayload().size(), 3);
    // Strings inside share their text.
    EXPECT_EQ (Ferrox::getMember (source, "y").getStringPayload().toCString(),
        Ferrox::getMember (copy, "y").getStringPayload().toCString());
}

TEST (Variant, SettersReplaceInPlaceOrChangeTheKind)
{
    Variant v (5);
    v.setString ("s");
    EXPECT_TRUE (v.isString());
    v.setString ("t");
    EXPECT_EQ (v.getString().toStdString(), "t");
    v.setDouble (0.5);
    EXPECT_EQ (v.getDouble(), 0.5);

    // An object given more members than its capacity grows to n * 3 / 2 + 1.
    Variant o (Type::Object);
    Variant::ObjectArray three;
    for (const char* name : { "a", "b", "c" })
        three.add (NamedVariant (name, 1));
    // For three members, 3 * 3 / 2 is 4 in integer division, plus 1 gives 5. Existing members are
    // replaced, not added to.
    o.setObject (three);
    EXPECT_EQ (o.getObjectPayload().size(), 3);
    EXPECT_EQ (o.getObjectPayload().getCapacity(), 5);
    Variant::ObjectArray one;
    one.add (NamedVariant ("z", 2));
    o.setObject (one);
    EXPECT_EQ (o.getObjectPayload().getCapacity(), 5); // never shrinks
    EXPECT_EQ (Ferrox::getMember (o, "z").getInt(), 2);
    EXPECT_FALSE (Ferrox::hasMember (o, "a"));

    Variant a (Type::Array);
    Variant::VariantArray elements;
    elements.add (1);
    a.setArray (elements);
    EXPECT_TRUE (a.getArrayPayload().equals (elements));
}

TEST (Variant, AssigningAPartOfItselfIsSafe)
{
    Variant v = object ({ { "child", object ({ { "leaf", array ({ 1, 2, 3 }) } }) } });
    // getMember returns a reference into v itself, so the assignment has to copy the child before
    // it releases the old contents that hold it.
    v = Ferrox::getMember (v, "child");
    EXPECT_EQ (Ferrox::getMember (v, "leaf").getArrayPayload().size(), 3);

    // Adding a member can move the object's storage, and the value passed in lives in that
    // storage. It has to be copied before the move.
    Ferrox::setMember (v, "copy", Ferrox::getMember (v, "leaf"));
    EXPECT_TRUE (Ferrox::getMember (v, "copy") == Ferrox::getMember (v, "leaf"));

    v.setObject (v.getObjectPayload());
    EXPECT_EQ (v.getObjectPayload().size(), 2);

    Variant list = array ({ array ({ 4, 5 }) });
    list.setArray (list.getArrayPayload()[0].getArrayPayload());
    EXPECT_TRUE (list == array ({ 4, 5 }));
}

TEST (Variant, MembersByName)
{
    Variant v = object ({ { "a", 1 }, { "b", 2 }, { "a", 3 } });
    // With a repeated name the first match wins, for reading and for setting; the later one keeps
    // its 3.
    EXPECT_EQ (Ferrox::getMember (v, "a").getInt(), 1);
    Ferrox::setMember (v, "a", 10);
    EXPECT_EQ (Ferrox::getMemberValue (v.getObjectPayload(), 0).getInt(), 10);
    EXPECT_EQ (Ferrox::getMemberValue (v.getObjectPayload(), 2).getInt(), 3);

    EXPECT_FALSE (Ferrox::hasMember (v, "A"));
    EXPECT_TRUE (Ferrox::getMember (v, "missing").isNull());
    EXPECT_FALSE (Ferrox::hasMember (v, "missing"));
    // A null name finds nothing, because a null string equals no other.
    EXPECT_FALSE (Ferrox::hasMember (v, String()));
    EXPECT_TRUE (Ferrox::getMemberValue (v.getObjectPayload(), 9).isNull());
    EXPECT_TRUE (Ferrox::getMemberName (v.getObjectPayload(), -1).isNull());

    Ferrox::setMember (v, "c", "new");
    EXPECT_EQ (Ferrox::getMemberName (v.getObjectPayload(), 3).toStdString(), "c");

    Variant notAnObject (4);
    EXPECT_TRUE (Ferrox::getMember (notAnObject, "a").isNull());
    // Setting a member on something that isn't an object turns it into one; the old 4 is lost.
    Ferrox::setMember (notAnObject, "a", 1);
    EXPECT_TRUE (notAnObject.isObject());

    EXPECT_TRUE (Ferrox::getMember (v, "missing").isNull());
    // A missing member gives a reference to the one shared null value, not to a new entry, so
    // looking up a name never adds it.
    EXPECT_EQ (&Ferrox::getMember (v, "missing"), &Variant::null());
}

TEST (Variant, NamedVariantEquality)
{
    EXPECT_TRUE (NamedVariant ("a", 1) == NamedVariant ("a", 1));
    EXPECT_FALSE (NamedVariant ("a", 1) == NamedVariant ("a", 2));
    EXPECT_FALSE (NamedVariant (String(), 1) == NamedVariant (String(), 1));
}

TEST (Result, CarriesFlagCodeAndMessage)
{
    const Ferrox::Result ok = Ferrox::Result::success();
    EXPECT_TRUE (ok.wasOk());
    EXPECT_EQ (ok.getCode(), 0);
    EXPECT_EQ (ok.getMessage().toStdString(), "OK");
    EXPECT_TRUE (Ferrox::Result().wasOk());

    // The code is 0 here as it is for success, so failure has to be read from the flag and not
    // from the code.
    const Ferrox::Result failure (false, "Unexpected value.", 0);
    const Ferrox::Result copy = failure;
    EXPECT_TRUE (copy.failed());
    EXPECT_EQ (copy.getMessage().toCString(), failure.getMessage().toCString());
    EXPECT_EQ (Ferrox::Result::failure ("x", 3).getCode(), 3);
}
