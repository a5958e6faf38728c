#pragma once
// Upper halves (bytes 0x80-0xFF) of the supported single-byte code pages.

namespace qx::detail {

struct CodePageTable {
    int number;
    const char16_t* upper;  // 128 code units, one per byte 0x80..0xFF
};

extern const CodePageTable kCodePageTables[];
extern const int kCodePageTableCount;

}  // namespace qx::detail
