#include "core/format/crc32.h"

#include <libdeflate.h>

namespace qx {

uint32_t crc32Raw(uint32_t crc, const void* data, std::size_t size) {
    // The library's CRC-32 inverts the register on the way in and out; undoing both
    // leaves the bare register that the legacy header sums with.
    return ~libdeflate_crc32(~crc, data, size);
}

}  // namespace qx
