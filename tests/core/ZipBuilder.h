/*
 * Collects members in memory and serialises them as one zip archive: a local header and data for
 * each member, then the central directory, then the end record. Method, CRC-32, declared size and
 * flags go out as the caller gave them, so they may contradict the stored bytes; the compressed
 * size alone is taken from the data. The add calls return the builder and can be chained, and
 * their order becomes the order of the members. build() changes nothing in the builder, so it can
 * be called again, also after further adds.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace FerroxTest
{
/** Writes zip archives byte by byte, so that tests can make members that no
    sane writer would: wrong CRC-32s, foreign methods, encryption flags. */
class ZipBuilder
{
public:
    struct Member
    {
        std::string name;
        std::vector<std::uint8_t> stored; // the bytes as they sit in the archive
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t size = 0; // declared uncompressed size
        std::uint16_t flags = 0;
        std::string comment;
        std::uint32_t externalAttributes = 0;
    };

    // Leaves comment and externalAttributes at their defaults; a caller who needs them sets them
    // on the result before add(), which keeps a copy.
    static Member member (const std::string& name, const std::vector<std::uint8_t>& stored, std::uint16_t method,
        std::uint32_t crc, std::uint32_t size, std::uint16_t flags = 0)
    {
        Member m;
        m.name = name;
        m.stored = stored;
        m.method = method;
        m.crc = crc;
        m.size = size;
        m.flags = flags;
        return m;
    }

    // Empty data gives 0, the same as Member's default.
    static std::uint32_t crcOf (const std::vector<std::uint8_t>& data)
    {
        return static_cast<std::uint32_t> (::crc32 (0, data.data(), static_cast<uInt> (data.size())));
    }

    static std::vector<std::uint8_t> deflateRaw (const std::vector<std::uint8_t>& data)
    {
        z_stream z {};
        // Negative window bits give raw deflate data without zlib's header and trailer, which is
        // the form that method 8 holds.
        deflateInit2 (&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::vector<std::uint8_t> out (deflateBound (&z, static_cast<uLong> (data.size())) + 16);
        z.next_in = const_cast<Bytef*> (data.data());
        z.avail_in = static_cast<uInt> (data.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt> (out.size());
        // One call is enough to finish the stream, since out is larger than the bound that
        // deflateBound() gives.
        deflate (&z, Z_FINISH);
        out.resize (z.total_out);
        deflateEnd (&z);
        return out;
    }

    /** A member stored as it is (method 0), with the right CRC-32. */
    ZipBuilder& addStored (const std::string& name, const std::vector<std::uint8_t>& data)
    {
        return add (member (name, data, 0, crcOf (data), static_cast<std::uint32_t> (data.size())));
    }

    /** A deflated member (method 8), with the right CRC-32. */
    ZipBuilder& addDeflated (const std::string& name, const std::vector<std::uint8_t>& data)
    {
        return add (member (name, deflateRaw (data), 8, crcOf (data), static_cast<std::uint32_t> (data.size())));
    }

    ZipBuilder& add (const Member& member)
    {
        members.push_back (member);
        return *this;
    }

    std::vector<std::uint8_t> build() const
    {
        std::vector<std::uint8_t> out;
        std::vector<std::uint32_t> offsets;
        for (const auto& m : members)
        {
            // Taken before the header is written, as the directory points at the header's first
            // byte. With a first member named "a" of 3 stored bytes, the second offset is 30 + 1 +
            // 3 = 34.
            offsets.push_back (static_cast<std::uint32_t> (out.size()));
            put32 (out, 0x04034b50);
            put16 (out, 20);
            put16 (out, m.flags);
            put16 (out, m.method);
            put16 (out, 0x6000); // 12:00:00
            put16 (out, 0x5821); // 2024-01-01
            put32 (out, m.crc);
            put32 (out, static_cast<std::uint32_t> (m.stored.size()));
            put32 (out, m.size);
            put16 (out, static_cast<std::uint16_t> (m.name.size()));
            put16 (out, 0);
            out.insert (out.end(), m.name.begin(), m.name.end());
            out.insert (out.end(), m.stored.begin(), m.stored.end());
        }
        const auto directoryStart = static_cast<std::uint32_t> (out.size());
        for (size_t i = 0; i < members.size(); ++i)
        {
            const auto& m = members[i];
            put32 (out, 0x02014b50);
            put16 (out, 0x031e); // made by: Unix, 3.0
            put16 (out, 20);
            put16 (out, m.flags);
            put16 (out, m.method);
            put16 (out, 0x6000);
            put16 (out, 0x5821);
            put32 (out, m.crc);
            put32 (out, static_cast<std::uint32_t> (m.stored.size()));
            put32 (out, m.size);
            put16 (out, static_cast<std::uint16_t> (m.name.size()));
            put16 (out, 0);
            // The comment stands in the directory alone; the local header has no field for it.
            put16 (out, static_cast<std::uint16_t> (m.comment.size()));
            put16 (out, 0);
            put16 (out, 0);
            put32 (out, m.externalAttributes);
            put32 (out, offsets[i]);
            out.insert (out.end(), m.name.begin(), m.name.end());
            out.insert (out.end(), m.comment.begin(), m.comment.end());
        }
        // Measured before the end record is added, so that it counts directory bytes only.
        const auto directorySize = static_cast<std::uint32_t> (out.size()) - directoryStart;
        put32 (out, 0x06054b50);
        put16 (out, 0);
        put16 (out, 0);
        put16 (out, static_cast<std::uint16_t> (members.size()));
        put16 (out, static_cast<std::uint16_t> (members.size()));
        put32 (out, directorySize);
        put32 (out, directoryStart);
        put16 (out, 0);
        return out;
    }

private:
    static void put16 (std::vector<std::uint8_t>& out, std::uint16_t v)
    {
        out.push_back (static_cast<std::uint8_t> (v));
        out.push_back (static_cast<std::uint8_t> (v >> 8));
    }
    static void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        // Low half first, as zip numbers are little-endian: 0x04034b50 becomes the bytes 50 4b 03
        // 04.
        put16 (out, static_cast<std::uint16_t> (v));
        put16 (out, static_cast<std::uint16_t> (v >> 16));
    }

    std::vector<Member> members;
};
} // namespace FerroxTest
