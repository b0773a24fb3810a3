/*
 * Checks AES-128 in ECB mode with padding, first against a published example and then by round
 * trips. Small helpers convert between byte vectors and the blocks that the cipher takes, and an
 * arithmetic series supplies keys and plain texts. The later tests cover key lengths, equal
 * blocks, in-place use and the input that decryption must refuse.
 */
#include "core/AES128.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

using Ferrox::AES128;
using Bytes = AES128::Bytes;

namespace
{
Bytes makeBytes (const std::vector<std::uint8_t>& values)
{
    Bytes block (static_cast<std::int64_t> (values.size()));
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty())
        std::memcpy (block.getData(), values.data(), values.size());
    return block;
}

// Takes the capacity as the length, so a cipher output larger than its content would show up as
// extra bytes.
std::vector<std::uint8_t> toVector (const Bytes& block)
{
    const auto* data = block.getData();
    return std::vector<std::uint8_t> (data, data + block.getCapacity());
}

// The cast wraps at 256: with start 3 and step 5, index 50 gives 253 and index 51 gives 258,
// stored as 2.
std::vector<std::uint8_t> sequence (int size, int start = 0, int step = 1)
{
    std::vector<std::uint8_t> values;
    for (int i = 0; i < size; ++i)
        values.push_back (static_cast<std::uint8_t> (start + i * step));
    return values;
}

// FIPS-197, appendix C.1.
const std::vector<std::uint8_t> fipsKey = sequence (16);
const std::vector<std::uint8_t> fipsPlain = sequence (16, 0x00, 0x11);
const std::vector<std::uint8_t> fipsCipher
    = { 0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a };
} // namespace

TEST (AES128, EncryptsTheFips197Example)
{
    Bytes output;
    AES128::encryptECB (makeBytes (fipsPlain), output, makeBytes (fipsKey));

    const auto cipher = toVector (output);
    ASSERT_EQ (cipher.size(), 32u);
    EXPECT_EQ (std::vector<std::uint8_t> (cipher.begin(), cipher.begin() + 16), fipsCipher);

    // The second block is the whole padding block (sixteen bytes of 16).
    Bytes paddingOnly;
    // ECB encrypts each block by itself, so the padding block comes out the same whether or not
    // data precedes it.
    AES128::encryptECB (makeBytes ({}), paddingOnly, makeBytes (fipsKey));
    EXPECT_EQ (std::vector<std::uint8_t> (cipher.begin() + 16, cipher.end()), toVector (paddingOnly));

    Bytes plain;
    ASSERT_TRUE (AES128::decryptECB (output, plain, makeBytes (fipsKey)));
    EXPECT_EQ (toVector (plain), fipsPlain);
}

TEST (AES128, PadsToTheNextWholeBlockAndRoundTrips)
{
    // Padding adds 1 to 16 bytes, so the cipher size is (size / 16 + 1) x 16 with whole division:
    // 15 gives 16, 16 gives 32, and 100 gives 7 x 16 = 112.
    const struct
    {
        int plainSize;
        int cipherSize;
    } cases[] = { { 0, 16 }, { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 100, 112 } };

    const auto key = makeBytes (sequence (16, 7, 13));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plainSize);
        const auto plain = sequence (c.plainSize, 3, 5);
        Bytes cipher;
        AES128::encryptECB (makeBytes (plain), cipher, key);
        EXPECT_EQ (cipher.getCapacity(), c.cipherSize);

        Bytes decrypted;
        ASSERT_TRUE (AES128::decryptECB (cipher, decrypted, key));
        EXPECT_EQ (toVector (decrypted), plain);
    }
}

TEST (AES128, UsesTheFirstSixteenKeyBytesCompletedWithZeros)
{
    const auto plain = makeBytes (fipsPlain);
    auto encryptWith = [&] (const std::vector<std::uint8_t>& key)
    {
        Bytes cipher;
        AES128::encryptECB (plain, cipher, makeBytes (key));
        return toVector (cipher);
    };

    auto shortKey = sequence (5, 1);
    auto completed = shortKey;
    completed.resize (16, 0);
    EXPECT_EQ (encryptWith (shortKey), encryptWith (completed));

    // Both keys begin with the bytes 9 to 24, so equal output shows that the last sixteen bytes of
    // the longer one have no effect.
    auto longKey = sequence (32, 9);
    EXPECT_EQ (encryptWith (longKey), encryptWith (sequence (16, 9)));
    EXPECT_EQ (encryptWith ({}), encryptWith (std::vector<std::uint8_t> (16, 0)));
}

TEST (AES128, EncryptsEqualBlocksAlike)
{
    auto plain = fipsPlain;
    plain.insert (plain.end(), fipsPlain.begin(), fipsPlain.end());

    Bytes cipher;
    AES128::encryptECB (makeBytes (plain), cipher, makeBytes (fipsKey));
    const auto bytes = toVector (cipher);
    // Two data blocks and one block of padding make 48 bytes.
    ASSERT_EQ (bytes.size(), 48u);
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.begin() + 16, bytes.begin() + 16));
    EXPECT_EQ (std::vector<std::uint8_t> (bytes.begin(), bytes.begin() + 16), fipsCipher);
}

TEST (AES128, WorksInPlace)
{
    auto block = makeBytes (fipsPlain);
    // Input and output are one object that grows from 16 to 32 bytes, so the input must survive
    // the resizing of the output.
    AES128::encryptECB (block, block, makeBytes (fipsKey));
    ASSERT_EQ (block.getCapacity(), 32);
    ASSERT_TRUE (AES128::decryptECB (block, block, makeBytes (fipsKey)));
    EXPECT_EQ (toVector (block), fipsPlain);
}

TEST (AES128, RefusesInputThatIsNotWholeValidlyPaddedBlocks)
{
    const auto key = makeBytes (fipsKey);
    Bytes cipher;
    // Twenty bytes pad to 32, so the last block holds 4 bytes of data and 12 of padding.
    AES128::encryptECB (makeBytes (sequence (20)), cipher, key);

    // Starts with three bytes, so that the first refusal shows the output being emptied and not
    // just left empty.
    Bytes output = makeBytes ({ 1, 2, 3 });
    for (int size : { 0, 1, 15, 17, 31 })
    {
        SCOPED_TRACE (size);
        EXPECT_FALSE (AES128::decryptECB (makeBytes (sequence (size)), output, key));
        EXPECT_EQ (output.getCapacity(), 0);
    }

    // Another key, and a damaged last block, leave padding that does not check.
    EXPECT_FALSE (AES128::decryptECB (cipher, output, makeBytes (sequence (16, 1))));
    EXPECT_EQ (output.getCapacity(), 0);

    auto damaged = toVector (cipher);
    // One flipped cipher bit scrambles the whole decrypted block, and this block carries the
    // padding.
    damaged.back() ^= 0x01;
    EXPECT_FALSE (AES128::decryptECB (makeBytes (damaged), output, key));

    // A full block of padding is valid and decrypts to nothing.
    Bytes empty;
    AES128::encryptECB (makeBytes ({}), empty, key);
    // Filled beforehand, so the capacity of 0 below shows that a successful call replaced the old
    // content.
    output = makeBytes ({ 1 });
    EXPECT_TRUE (AES128::decryptECB (empty, output, key));
    EXPECT_EQ (output.getCapacity(), 0);
}
