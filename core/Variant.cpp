/*
 * Implements a tagged value in which the tag alone decides which union field is live: scalars sit
 * in the union, while strings, objects and arrays are heap blocks owned by one variant at a time.
 * Setters and move assignment run destroy(), which frees by the tag, before they store another
 * kind, so tag and payload must change together. Copies go through copyFrom(); moves hand over the
 * pointer and leave the source null. The free functions at the end treat an object as an ordered
 * array searched by name, and answer a miss with the shared null value.
 */
#include "core/Variant.h"

#include <utility>

namespace Ferrox
{

namespace
{
// Answers of the payload accessors for a variant of another kind.
template <typename T> T& emptyPayload()
{
    thread_local T empty;
    // One object per type and thread serves every mismatch, so it is emptied on each call: what a
    // caller wrote into it earlier is dropped, and a reference kept from an earlier call sees the
    // reset.
    empty = T();
    return empty;
}
} // namespace

Variant::Variant (bool value) noexcept : tag (Type::Bool)
{
    payload.boolean = value;
}

Variant::Variant (std::int32_t value) noexcept : tag (Type::Int)
{
    payload.integer = value;
}

Variant::Variant (double value) noexcept : tag (Type::Double)
{
    payload.real = value;
}

Variant::Variant (const char* utf8) : tag (Type::String)
{
    // If the allocation throws, the destructor does not run for the unfinished variant, so the
    // String tag is never seen with an unset payload.
    payload.string = new String (utf8);
}

Variant::Variant (const String& value) : tag (Type::String)
{
    payload.string = new String (value);
}

Variant::Variant (const ObjectArray& members) : tag (Type::Object)
{
    payload.object = new ObjectArray (members);
}

Variant::Variant (const VariantArray& elements) : tag (Type::Array)
{
    payload.array = new VariantArray (elements);
}

Variant::Variant (Type::Value type) : tag (type)
{
    payload.pointer = nullptr;
    switch (type)
    {
    case Type::Bool:
        payload.boolean = false;
        break;
    case Type::Int:
        payload.integer = 0;
        break;
    case Type::Double:
        payload.real = 0.0;
        break;
    case Type::String:
        payload.string = new String();
        break;
    case Type::Object:
        payload.object = new ObjectArray();
        break;
    case Type::Array:
        payload.array = new VariantArray (16);
        break;
    default:
        // Null lands here, and so does a number outside the enum, which would otherwise remain as
        // a tag that no accessor knows.
        tag = Type::Null;
        break;
    }
}

Variant::Variant (const Variant& other)
{
    payload.pointer = nullptr;
    copyFrom (other);
}

Variant::Variant (Variant&& other) noexcept : tag (std::exchange (other.tag, Type::Null)), payload (other.payload)
{
    // The source's tag is already Null, so its destructor frees nothing and the block keeps a
    // single owner.
    other.payload.pointer = nullptr;
}

Variant& Variant::operator= (const Variant& other)
{
    // The old value is given up only after the copy exists, so a copy that throws leaves this
    // variant unchanged.
    if (this != &other)
    {
        // Copy first: the other may live inside this value.
        Variant copy (other);
        *this = std::move (copy);
    }
    return *this;
}

Variant& Variant::operator= (Variant&& other) noexcept
{
    if (this != &other)
    {
        destroy();
        tag = std::exchange (other.tag, Type::Null);
        payload = other.payload;
        other.payload.pointer = nullptr;
    }
    return *this;
}

Variant::~Variant()
{
    destroy();
}

void Variant::destroy() noexcept
{
    switch (tag)
    {
    case Type::String:
        delete payload.string;
        break;
    case Type::Object:
        delete payload.object;
        break;
    case Type::Array:
        delete payload.array;
        break;
    default:
        break;
    }
    tag = Type::Null;
    payload.pointer = nullptr;
}

// Frees nothing, so this variant must own no payload when it is called. The tag is written last:
// while an allocation can still throw, it stays Null and claims no block.
void Variant::copyFrom (const Variant& other)
{
    switch (other.tag)
    {
    case Type::String:
        payload.string = new String (*other.payload.string);
        break;
    case Type::Object:
        payload.object = new ObjectArray (*other.payload.object);
        break;
    case Type::Array:
        payload.array = new VariantArray (*other.payload.array);
        break;
    default:
        payload = other.payload;
        break;
    }
    tag = other.tag;
}

//==============================================================================
void Variant::setBool (bool value)
{
    // The old tag must still be in place here, as destroy() picks the delete by it. A variant that
    // is already a bool owns nothing and is just overwritten.
    if (tag != Type::Bool)
        destroy();
    tag = Type::Bool;
    payload.boolean = value;
}

void Variant::setInt (std::int32_t value)
{
    if (tag != Type::Int)
        destroy();
    tag = Type::Int;
    payload.integer = value;
}

void Variant::setDouble (double value)
{
    if (tag != Type::Double)
        destroy();
    tag = Type::Double;
    payload.real = value;
}

void Variant::setString (const String& value)
{
    // The String object stays the same one, so references from getStringPayload() remain valid and
    // see the new text.
    if (tag == Type::String)
    {
        *payload.string = value;
        return;
    }
    // Built before destroy(), because the value may be a string held somewhere inside the object
    // or array about to be freed; a throw here also keeps the old value.
    String* replacement = new String (value);
    destroy();
    tag = Type::String;
    payload.string = replacement;
}

void Variant::setObject (const ObjectArray& members)
{
    if (tag == Type::Object)
    {
        if (&members != payload.object)
        {
            const ObjectArray copy (members); // the members may live inside this value
            *payload.object = copy;
        }
        return;
    }
    auto* replacement = new ObjectArray (members);
    destroy();
    tag = Type::Object;
    payload.object = replacement;
}

void Variant::setArray (const VariantArray& elements)
{
    if (tag == Type::Array)
    {
        if (&elements != payload.array)
        {
            // The elements may belong to a nested array. With [[1, 2], 3] set to its own first
            // element's array, the copy holds [1, 2] before the assignment replaces the outer
            // elements that owned it.
            const VariantArray copy (elements);
            *payload.array = copy;
        }
        return;
    }
    auto* replacement = new VariantArray (elements);
    destroy();
    tag = Type::Array;
    payload.array = replacement;
}

//==============================================================================
String Variant::getString() const
{
    return tag == Type::String ? *payload.string : String();
}

Variant::ObjectArray Variant::getObject() const
{
    return tag == Type::Object ? *payload.object : ObjectArray();
}

Variant::VariantArray Variant::getArray() const
{
    return tag == Type::Array ? *payload.array : VariantArray();
}

double Variant::asDouble() const noexcept
{
    // Exact, since a double represents each 32-bit integer without rounding.
    if (tag == Type::Int)
        return static_cast<double> (payload.integer);
    if (tag == Type::Double)
        return payload.real;
    return 0.0;
}

String& Variant::getStringPayload()
{
    // Changes made through the reference reach this variant only when it is a string; otherwise
    // they go to the thread's scratch object and are lost.
    return tag == Type::String ? *payload.string : emptyPayload<String>();
}

const String& Variant::getStringPayload() const
{
    return tag == Type::String ? *payload.string : emptyPayload<String>();
}

Variant::ObjectArray& Variant::getObjectPayload()
{
    return tag == Type::Object ? *payload.object : emptyPayload<ObjectArray>();
}

const Variant::ObjectArray& Variant::getObjectPayload() const
{
    return tag == Type::Object ? *payload.object : emptyPayload<ObjectArray>();
}

Variant::VariantArray& Variant::getArrayPayload()
{
    return tag == Type::Array ? *payload.array : emptyPayload<VariantArray>();
}

const Variant::VariantArray& Variant::getArrayPayload() const
{
    return tag == Type::Array ? *payload.array : emptyPayload<VariantArray>();
}

//==============================================================================
bool Variant::operator== (const Variant& other) const
{
    // Kinds are not converted: integer 1 and double 1.0 differ.
    if (tag != other.tag)
        return false;

    switch (tag)
    {
    case Type::Bool:
        return payload.boolean == other.payload.boolean;
    case Type::Int:
        return payload.integer == other.payload.integer;
    case Type::Double:
        // Plain floating-point comparison: NaN differs even from itself, and 0.0 equals -0.0.
        return payload.real == other.payload.real;
    case Type::String:
        return *payload.string == *other.payload.string;
    case Type::Object:
        // An object compared with itself is equal at once, even if it has a null member, which a
        // member by member comparison would find unequal.
        return payload.object == other.payload.object || payload.object->equals (*other.payload.object);
    case Type::Array:
        return payload.array->equals (*other.payload.array);
    default:
        return false; // null equals nothing
    }
}

const Variant& Variant::null() noexcept
{
    // Built on the first call and shared by all threads; being one lasting object, it lets lookups
    // return a reference even when nothing was found.
    static const Variant nullValue;
    return nullValue;
}

//==============================================================================
namespace
{
int findMember (const Variant::ObjectArray& object, const String& name)
{
    if (name.isNull())
        return -1;
    // The first match wins, so a later member with a duplicate name is reached only by index.
    for (int i = 0; i < object.size(); ++i)
        if (object[i].name == name)
            return i;
    return -1;
}
} // namespace

bool hasMember (const Variant::ObjectArray& object, const String& name)
{
    return findMember (object, name) >= 0;
}

bool hasMember (const Variant& object, const String& name)
{
    return object.isObject() && hasMember (object.getObjectPayload(), name);
}

const Variant& getMember (const Variant::ObjectArray& object, const String& name)
{
    const int index = findMember (object, name);
    return index >= 0 ? object[index].value : Variant::null();
}

const Variant& getMember (const Variant& object, const String& name)
{
    return object.isObject() ? getMember (object.getObjectPayload(), name) : Variant::null();
}

void setMember (Variant::ObjectArray& object, const String& name, const Variant& value)
{
    const int index = findMember (object, name);
    // The value may belong to this same object: copy assignment copies it first, and the
    // NamedVariant has its own copy before add() touches the array. A name without text is never
    // found, so each such call appends another member.
    if (index >= 0)
        object[index].value = value;
    else
        object.add (NamedVariant (name, value));
}

void setMember (Variant& object, const String& name, const Variant& value)
{
    // With a variant holding 5 passed as both object and value under the name "a", the copy keeps
    // the 5, the variant becomes an empty object, and the result is an object whose member "a" is
    // 5.
    if (!object.isObject())
    {
        Variant copy (value); // the value may live inside the old one
        object = Variant (Variant::Type::Object);
        setMember (object.getObjectPayload(), name, copy);
        return;
    }
    setMember (object.getObjectPayload(), name, value);
}

String getMemberName (const Variant::ObjectArray& object, int index)
{
    return index >= 0 && index < object.size() ? object[index].name : String();
}

const Variant& getMemberValue (const Variant::ObjectArray& object, int index)
{
    return index >= 0 && index < object.size() ? object[index].value : Variant::null();
}

} // namespace Ferrox
