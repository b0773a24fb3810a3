#include "online/services/client/ServiceJson.h"

#include "framework/transport/AnswerJson.h"

#include <cmath>

namespace ServiceJson
{
namespace
{
constexpr int indentSize = 2;

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
        case '"':
            out << "\\\"";
            break;
        case '\\':
            out << "\\\\";
            break;
        case '\b':
            out << "\\b";
            break;
        case '\f':
            out << "\\f";
            break;
        case '\n':
            out << "\\n";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\t':
            out << "\\t";
            break;
        default:
            if (c < 32 || c == 127)
                out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            else
            {
                char utf8[8] = {};
                juce::CharPointer_UTF8 (utf8).write (c);
                out << utf8;
            }
        }
    }
    out << '"';
}

void writeSpaces (juce::MemoryOutputStream& out, int n)
{
    out.writeRepeatedByte (' ', (size_t) n);
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v, int indent, bool oneLine);

template <typename Item>
void writeItems (juce::MemoryOutputStream& out, int count, int indent, bool oneLine, Item&& item)
{
    if (count > 0 && !oneLine)
        out << juce::newLine;
    for (int i = 0; i < count; ++i)
    {
        if (!oneLine)
            writeSpaces (out, indent + indentSize);
        item (i);
        if (i < count - 1)
        {
            if (oneLine)
                out << ", ";
            else
                out << ',' << juce::newLine;
        }
        else if (!oneLine)
            out << juce::newLine;
    }
    if (count > 0 && !oneLine)
        writeSpaces (out, indent);
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v, int indent, bool oneLine)
{
    if (v.isString())
        writeString (out, v.toString());
    else if (v.isBool())
        out << (static_cast<bool> (v) ? "true" : "false");
    else if (v.isInt() || v.isInt64())
        out << v.toString();
    else if (v.isDouble())
        out << (std::isfinite (static_cast<double> (v)) ? v.toString() : juce::String ("null"));
    else if (auto* array = v.getArray())
    {
        out << '[';
        writeItems (out, array->size(), indent, oneLine,
            [&] (int i) { writeValue (out, array->getReference (i), indent + indentSize, oneLine); });
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& properties = object->getProperties();
        out << '{';
        writeItems (out, properties.size(), indent, oneLine,
            [&] (int i)
            {
                writeString (out, properties.getName (i).toString());
                out << ": ";
                writeValue (out, properties.getValueAt (i), indent + indentSize, oneLine);
            });
        out << '}';
    }
    else
        out << "null";
}
} // namespace

juce::String write (const juce::var& value, bool allOnOneLine)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, 0, allOnOneLine);
    return out.toUTF8();
}

bool parseBody (const juce::MemoryBlock& body, juce::var& result)
{
    return AnswerJson::parse (body, result);
}

bool toNlohmann (const juce::var& value, nlohmann::json& result)
{
    try
    {
        result = nlohmann::json::parse (write (value).toStdString(), nullptr, true, false);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool dumpCompact (const nlohmann::json& value, std::string& text)
{
    try
    {
        text = value.dump (-1, ' ', false, nlohmann::json::error_handler_t::strict);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace ServiceJson
