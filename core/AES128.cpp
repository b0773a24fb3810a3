/*
 * Encrypts and decrypts whole byte buffers with AES-128 in ECB mode, padding the plain text to
 * 16-byte blocks. Both directions expand the key once into eleven 16-byte round keys, then
 * transform a private copy block by block in place, with no chaining between blocks. The result is
 * swapped into the output only at the end, so input and output may be the same object. Decryption
 * undoes the encryption steps in reverse order, and the two must be changed together.
 */
#include "core/AES128.h"

#include <array>
#include <cstring>

namespace Ferrox
{
namespace
{
using RoundKeys = std::array<std::uint8_t, 176>;

// Must stay a permutation of 0 to 255: the inverse table is derived from it, and a repeated value
// would make two bytes decrypt alike.
constexpr std::uint8_t sbox[256] = {
    0x63,
    0x7c,
    0x77,
    0x7b,
    0xf2,
    0x6b,
    0x6f,
    0xc5,
    0x30,
    0x01,
    0x67,
    0x2b,
    0xfe,
    0xd7,
    0xab,
    0x76, //
    0xca,
    0x82,
    0xc9,
    0x7d,
    0xfa,
    0x59,
    0x47,
    0xf0,
    0xad,
    0xd4,
    0xa2,
    0xaf,
    0x9c,
    0xa4,
    0x72,
    0xc0, //
    0xb7,
    0xfd,
    0x93,
    0x26,
    0x36,
    0x3f,
    0xf7,
    0xcc,
    0x34,
    0xa5,
    0xe5,
    0xf1,
    0x71,
    0xd8,
    0x31,
    0x15, //
    0x04,
    0xc7,
    0x23,
    0xc3,
    0x18,
    0x96,
    0x05,
    0x9a,
    0x07,
    0x12,
    0x80,
    0xe2,
    0xeb,
    0x27,
    0xb2,
    0x75, //
    0x09,
    0x83,
    0x2c,
    0x1a,
    0x1b,
    0x6e,
    0x5a,
    0xa0,
    0x52,
    0x3b,
    0xd6,
    0xb3,
    0x29,
    0xe3,
    0x2f,
    0x84, //
    0x53,
    0xd1,
    0x00,
    0xed,
    0x20,
    0xfc,
    0xb1,
    0x5b,
    0x6a,
    0xcb,
    0xbe,
    0x39,
    0x4a,
    0x4c,
    0x58,
    0xcf, //
    0xd0,
    0xef,
    0xaa,
    0xfb,
    0x43,
    0x4d,
    0x33,
    0x85,
    0x45,
    0xf9,
    0x02,
    0x7f,
    0x50,
    0x3c,
    0x9f,
    0xa8, //
    0x51,
    0xa3,
    0x40,
    0x8f,
    0x92,
    0x9d,
    0x38,
    0xf5,
    0xbc,
    0xb6,
    0xda,
    0x21,
    0x10,
    0xff,
    0xf3,
    0xd2, //
    0xcd,
    0x0c,
    0x13,
    0xec,
    0x5f,
    0x97,
    0x44,
    0x17,
    0xc4,
    0xa7,
    0x7e,
    0x3d,
    0x64,
    0x5d,
    0x19,
    0x73, //
    0x60,
    0x81,
    0x4f,
    0xdc,
    0x22,
    0x2a,
    0x90,
    0x88,
    0x46,
    0xee,
    0xb8,
    0x14,
    0xde,
    0x5e,
    0x0b,
    0xdb, //
    0xe0,
    0x32,
    0x3a,
    0x0a,
    0x49,
    0x06,
    0x24,
    0x5c,
    0xc2,
    0xd3,
    0xac,
    0x62,
    0x91,
    0x95,
    0xe4,
    0x79, //
    0xe7,
    0xc8,
    0x37,
    0x6d,
    0x8d,
    0xd5,
    0x4e,
    0xa9,
    0x6c,
    0x56,
    0xf4,
    0xea,
    0x65,
    0x7a,
    0xae,
    0x08, //
    0xba,
    0x78,
    0x25,
    0x2e,
    0x1c,
    0xa6,
    0xb4,
    0xc6,
    0xe8,
    0xdd,
    0x74,
    0x1f,
    0x4b,
    0xbd,
    0x8b,
    0x8a, //
    0x70,
    0x3e,
    0xb5,
    0x66,
    0x48,
    0x03,
    0xf6,
    0x0e,
    0x61,
    0x35,
    0x57,
    0xb9,
    0x86,
    0xc1,
    0x1d,
    0x9e, //
    0xe1,
    0xf8,
    0x98,
    0x11,
    0x69,
    0xd9,
    0x8e,
    0x94,
    0x9b,
    0x1e,
    0x87,
    0xe9,
    0xce,
    0x55,
    0x28,
    0xdf, //
    0x8c,
    0xa1,
    0x89,
    0x0d,
    0xbf,
    0xe6,
    0x42,
    0x68,
    0x41,
    0x99,
    0x2d,
    0x0f,
    0xb0,
    0x54,
    0xbb,
    0x16,
};

constexpr std::array<std::uint8_t, 256> makeInverseSbox()
{
    std::array<std::uint8_t, 256> inverse {};
    // Swaps index and value: sbox[1] is 0x7c, so inverse[0x7c] becomes 1.
    for (int i = 0; i < 256; ++i)
        inverse[sbox[i]] = static_cast<std::uint8_t> (i);
    return inverse;
}

constexpr std::array<std::uint8_t, 256> inverseSbox = makeInverseSbox();

// Each constant is xtime() of the one before; 0x80 overflows the byte and so gives 0x1b.
constexpr std::uint8_t roundConstants[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36 };

// Doubles x in the AES field GF(2^8). When the top bit is shifted out, 0x1b folds it back: 0x57
// gives 0xae, and 0xae gives 0x15c ^ 0x1b, cut by the cast to 0x47.
constexpr std::uint8_t xtime (std::uint8_t x)
{
    return static_cast<std::uint8_t> ((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0x00));
}

// Field product by shift and add, where adding is XOR: for y = 9 (binary 1001) it combines x with
// x doubled three times. The loop ends once y has no bits left, after eight passes at most.
constexpr std::uint8_t multiply (std::uint8_t x, std::uint8_t y)
{
    std::uint8_t product = 0;
    while (y != 0)
    {
        if ((y & 1) != 0)
            product ^= x;
        x = xtime (x);
        y >>= 1;
    }
    return product;
}

RoundKeys expandKey (const std::uint8_t* key, std::size_t keySize)
{
    // The zero fill supplies the missing bytes of a short key.
    RoundKeys w {};
    // Short keys are completed with zero bytes, long ones cut after 16 bytes.
    if (key != nullptr && keySize > 0)
        std::memcpy (w.data(), key, keySize < 16 ? keySize : 16);

    // Works in 4-byte words: word i lies at bytes 4i to 4i + 3, the key itself is words 0 to 3,
    // and 44 words make the 176 bytes.
    for (int i = 4; i < 44; ++i)
    {
        std::uint8_t t[4] = { w[(i - 1) * 4], w[(i - 1) * 4 + 1], w[(i - 1) * 4 + 2], w[(i - 1) * 4 + 3] };
        // The first word of each round key is rotated by one byte, substituted and given a round
        // constant: i = 4 uses entry 0, i = 40 the last, entry 9.
        if (i % 4 == 0)
        {
            // Saved because t[0] is overwritten before t[3] needs it.
            const std::uint8_t first = t[0];
            t[0] = static_cast<std::uint8_t> (sbox[t[1]] ^ roundConstants[i / 4 - 1]);
            t[1] = sbox[t[2]];
            t[2] = sbox[t[3]];
            t[3] = sbox[first];
        }
        for (int j = 0; j < 4; ++j)
            w[i * 4 + j] = static_cast<std::uint8_t> (w[(i - 4) * 4 + j] ^ t[j]);
    }
    return w;
}

// XOR is its own inverse, so encryption and decryption share this step.
void addRoundKey (std::uint8_t* s, const std::uint8_t* roundKey)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= roundKey[i];
}

// The state is column-major: byte r + 4c is row r of column c.
void shiftRows (std::uint8_t* s)
{
    // Built in a second buffer, since moving in place would overwrite bytes still to be read. Row
    // r turns left by r columns: for r = 1, c = 3, t[13] takes s[1].
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
    std::memcpy (s, t, 16);
}

// Turns row r right by r columns, undoing shiftRows(): the byte it had moved from 1 to 13 returns
// to 1.
void inverseShiftRows (std::uint8_t* s)
{
    std::uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
    std::memcpy (s, t, 16);
}

void mixColumns (std::uint8_t* s)
{
    for (int c = 0; c < 4; ++c)
    {
        std::uint8_t* col = s + 4 * c;
        // Copies are needed because every output byte depends on all four inputs. Here xtime (a)
        // is 2a and xtime (a) ^ a is 3a; four equal bytes come out unchanged, as 2 ^ 3 ^ 1 ^ 1 =
        // 1.
        const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = static_cast<std::uint8_t> (xtime (a0) ^ (xtime (a1) ^ a1) ^ a2 ^ a3);
        col[1] = static_cast<std::uint8_t> (a0 ^ xtime (a1) ^ (xtime (a2) ^ a2) ^ a3);
        col[2] = static_cast<std::uint8_t> (a0 ^ a1 ^ xtime (a2) ^ (xtime (a3) ^ a3));
        col[3] = static_cast<std::uint8_t> ((xtime (a0) ^ a0) ^ a1 ^ a2 ^ xtime (a3));
    }
}

// Multiplies each column by the inverse of the matrix in mixColumns(). Four equal bytes again stay
// as they are, since 14 ^ 11 ^ 13 ^ 9 = 1.
void inverseMixColumns (std::uint8_t* s)
{
    for (int c = 0; c < 4; ++c)
    {
        std::uint8_t* col = s + 4 * c;
        const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0]
            = static_cast<std::uint8_t> (multiply (a0, 14) ^ multiply (a1, 11) ^ multiply (a2, 13) ^ multiply (a3, 9));
        col[1]
            = static_cast<std::uint8_t> (multiply (a0, 9) ^ multiply (a1, 14) ^ multiply (a2, 11) ^ multiply (a3, 13));
        col[2]
            = static_cast<std::uint8_t> (multiply (a0, 13) ^ multiply (a1, 9) ^ multiply (a2, 14) ^ multiply (a3, 11));
        col[3]
            = static_cast<std::uint8_t> (multiply (a0, 11) ^ multiply (a1, 13) ^ multiply (a2, 9) ^ multiply (a3, 14));
    }
}

void encryptBlock (std::uint8_t* s, const RoundKeys& w)
{
    addRoundKey (s, w.data());
    for (int round = 1; round <= 10; ++round)
    {
        for (int i = 0; i < 16; ++i)
            s[i] = sbox[s[i]];
        shiftRows (s);
        // The last round has no column mixing, which decryptBlock() relies on when it starts
        // without an inverse mix.
        if (round != 10)
            mixColumns (s);
        addRoundKey (s, w.data() + 16 * round);
    }
}

void decryptBlock (std::uint8_t* s, const RoundKeys& w)
{
    addRoundKey (s, w.data() + 160);
    for (int round = 9; round >= 0; --round)
    {
        inverseShiftRows (s);
        for (int i = 0; i < 16; ++i)
            s[i] = inverseSbox[s[i]];
        // The key comes off before the columns are unmixed, because encryption mixed first and
        // added the key afterwards. Round 0 is the key added before any mixing, so nothing is left
        // to unmix there.
        addRoundKey (s, w.data() + 16 * round);
        if (round != 0)
            inverseMixColumns (s);
    }
}

} // namespace

void AES128::encryptECB (const Bytes& input, Bytes& output, const Bytes& key)
{
    const auto inputSize = input.getCapacity();
    // Always 1 to 16, never 0, so decryption can always find a length in the last byte: 20 bytes
    // get 12, while 16 bytes get a whole extra block and an empty input becomes one block.
    const auto padding = 16 - inputSize % 16;
    const auto paddedSize = inputSize + padding;

    // The input may be the output block itself: keep a copy of its bytes.
    Bytes padded (paddedSize);
    if (inputSize > 0)
        std::memcpy (padded.getData(), input.getData(), static_cast<std::size_t> (inputSize));
    std::memset (padded.getData() + inputSize, static_cast<int> (padding), static_cast<std::size_t> (padding));

    const auto roundKeys = expandKey (key.getData(), static_cast<std::size_t> (key.getCapacity()));
    for (std::int64_t offset = 0; offset < paddedSize; offset += 16)
        encryptBlock (padded.getData() + offset, roundKeys);

    // Done after the last use of input and key, so output may be either of them.
    output.swapWith (padded);
}

// Returns false with an empty output when the size or the padding is wrong; if output is also the
// input, that empties the input too. True means the padding was well formed.
bool AES128::decryptECB (const Bytes& input, Bytes& output, const Bytes& key)
{
    const auto inputSize = input.getCapacity();
    // Encryption yields at least one whole block, so an empty or uneven size cannot be its result.
    if (inputSize <= 0 || inputSize % 16 != 0)
    {
        output.setCapacity (0);
        return false;
    }

    Bytes plain (inputSize);
    std::memcpy (plain.getData(), input.getData(), static_cast<std::size_t> (inputSize));

    const auto roundKeys = expandKey (key.getData(), static_cast<std::size_t> (key.getCapacity()));
    for (std::int64_t offset = 0; offset < inputSize; offset += 16)
        decryptBlock (plain.getData() + offset, roundKeys);

    // Every padding byte must hold the padding length, 1 to 16.
    const std::uint8_t padding = plain[inputSize - 1];
    bool valid = padding >= 1 && padding <= 16;
    // A last byte of 3 requires the last three bytes to be 3. The range check comes first and
    // keeps the index inside the buffer, which holds at least 16 bytes.
    for (std::int64_t i = 0; valid && i < padding; ++i)
        valid = plain[inputSize - 1 - i] == padding;

    if (!valid)
    {
        output.setCapacity (0);
        return false;
    }

    // Cuts the padding off the end: 32 bytes with padding 12 leave 20, and 16 with padding 16
    // leave an empty output that still counts as success.
    plain.setCapacity (inputSize - padding);
    output.swapWith (plain);
    return true;
}

} // namespace Ferrox
