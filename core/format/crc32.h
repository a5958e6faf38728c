#pragma once
// CRC-32 (reflected polynomial 0xEDB88320), computed by libdeflate. crc32() is the
// standard checksum (initial value 0xFFFFFFFF, final inversion); crc32Raw() runs the
// same register from a given value without the inversions, as the legacy container
// header needs.

#include <cstddef>
#include <cstdint>

namespace qx {

uint32_t crc32Raw(uint32_t crc, const void* data, std::size_t size);

inline uint32_t crc32(const void* data, std::size_t size) {
    return ~crc32Raw(0xFFFFFFFFu, data, size);
}

}  // namespace qx
