#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

class NamedVariant;

/** A tagged value: null, boolean, 32-bit integer, double, string, object
    (an ordered array of named values) or array. Copies are deep.

    A null variant equals nothing, itself included. The accessors neither
    test nor convert the kind: test it first (an accessor of another kind
    answers false, 0, 0.0, a null string or an empty array). */
class Variant
{
public:
    struct Type
    {
        enum Value : std::int32_t
        {
            Null = 0,
            Bool = 1,
            Int = 2,
            Double = 3,
            String = 4,
            Object = 5,
            Array = 6
        };
    };

    using ObjectArray = Ferrox::Array<NamedVariant>;
    using VariantArray = Ferrox::Array<Variant>;

    Variant() noexcept { payload.pointer = nullptr; }
    Variant (bool value) noexcept;
    Variant (std::int32_t value) noexcept;
    Variant (double value) noexcept;
    Variant (const char* utf8);
    Variant (const String& value);
    Variant (const ObjectArray& members);
    Variant (const VariantArray& elements);

    /** The empty value of a kind: false, 0, 0.0, a null string, an object
        without members or storage, an array with room for 16. */
    explicit Variant (Type::Value type);

    Variant (const Variant& other);
    Variant (Variant&& other) noexcept;
    Variant& operator= (const Variant& other);
    Variant& operator= (Variant&& other) noexcept;
    ~Variant();

    //==========================================================================
    /** Replace the value in place when the kind is the same. */
    void setBool (bool value);
    void setInt (std::int32_t value);
    void setDouble (double value);
    void setString (const String& value);
    void setObject (const ObjectArray& members);
    void setArray (const VariantArray& elements);

    std::int32_t getType() const noexcept { return tag; }
    bool isNull() const noexcept { return tag == Type::Null; }
    bool isBool() const noexcept { return tag == Type::Bool; }
    bool isInt() const noexcept { return tag == Type::Int; }
    bool isNumeric() const noexcept { return tag == Type::Int || tag == Type::Double; }
    bool isString() const noexcept { return tag == Type::String; }
    bool isObject() const noexcept { return tag == Type::Object; }
    bool isArray() const noexcept { return tag == Type::Array; }

    bool getBool() const noexcept { return tag == Type::Bool && payload.boolean; }
    std::int32_t getInt() const noexcept { return tag == Type::Int ? payload.integer : 0; }
    /** The double as stored: an integer is not converted (see asDouble()). */
    double getDouble() const noexcept { return tag == Type::Double ? payload.real : 0.0; }
    String getString() const;
    ObjectArray getObject() const;
    VariantArray getArray() const;

    /** The integer or double as a double; 0.0 for every other kind. */
    double asDouble() const noexcept;

    /** The owned payload, to read or change in place. */
    String& getStringPayload();
    const String& getStringPayload() const;
    ObjectArray& getObjectPayload();
    const ObjectArray& getObjectPayload() const;
    VariantArray& getArrayPayload();
    const VariantArray& getArrayPayload() const;

    /** Same kind and equal payloads; null equals nothing, a string without
        text equals nothing, objects compare members in order. */
    bool operator== (const Variant& other) const;
    bool operator!= (const Variant& other) const { return !operator== (other); }

    /** The process's one null value. */
    static const Variant& null() noexcept;

private:
    void destroy() noexcept;
    void copyFrom (const Variant& other);

    std::int32_t tag = Type::Null;
    union
    {
        bool boolean;
        std::int32_t integer;
        double real;
        String* string;
        ObjectArray* object;
        VariantArray* array;
        void* pointer;
    } payload;
};

//==============================================================================
/** One member of an object: a name and its value. */
class NamedVariant
{
public:
    NamedVariant() = default;
    NamedVariant (const String& memberName, const Variant& memberValue) : name (memberName), value (memberValue) { }

    const Variant& getValue() const noexcept { return value; }
    Variant& getValue() noexcept { return value; }

    /** Both names have text and are equal, and the values are equal. */
    bool operator== (const NamedVariant& other) const
    {
        return !name.isNull() && !other.name.isNull() && name == other.name && value == other.value;
    }

    String name;
    Variant value;
};

template <> struct IsRelocatable<Variant> : std::true_type
{
};

template <> struct IsRelocatable<NamedVariant> : std::true_type
{
};

//==============================================================================
// Members of objects, by name (compared exactly; a name without text never
// matches). An object is its member array or a variant holding one.

bool hasMember (const Variant::ObjectArray& object, const String& name);
bool hasMember (const Variant& object, const String& name);

/** The value of the first member of that name, or Variant::null(). */
const Variant& getMember (const Variant::ObjectArray& object, const String& name);
const Variant& getMember (const Variant& object, const String& name);

/** Assigns the value to the first member of that name, else appends a new
    member. A variant that is not an object becomes an empty object first. */
void setMember (Variant::ObjectArray& object, const String& name, const Variant& value);
void setMember (Variant& object, const String& name, const Variant& value);

/** The name / value of the member at an index (a null string / the null
    variant outside the array). */
String getMemberName (const Variant::ObjectArray& object, int index);
const Variant& getMemberValue (const Variant::ObjectArray& object, int index);

} // namespace Ferrox
