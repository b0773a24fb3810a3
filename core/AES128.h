#pragma once

#include "core/HeapBlock.h"

#include <cstdint>

namespace Ferrox
{

/** AES with a 128-bit key in ECB mode with PKCS#7 padding, over whole byte
    blocks. The key is the first 16 bytes of the key block, completed with
    zero bytes when shorter. No state is kept between calls. */
class AES128
{
public:
    using Bytes = HeapBlock<std::uint8_t>;

    /** output = the padded input, each 16-byte block encrypted on its own. */
    static void encryptECB (const Bytes& input, Bytes& output, const Bytes& key);

    /** output = each 16-byte block of the input decrypted on its own, without
        its padding. Answers false, leaving output empty, when the input length
        is not a positive multiple of 16 or the padding is not valid PKCS#7
        (a wrong key or corrupted input). */
    [[nodiscard]] static bool decryptECB (const Bytes& input, Bytes& output, const Bytes& key);
};

} // namespace Ferrox
