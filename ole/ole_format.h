#pragma once
// Stored form of an OLE container's blob and of the streams we read inside its
// compound file. See docs/containers.md for the byte layouts.
//
// Blob:  "BDOC" (4 bytes), draw aspect (int32), D = storage image length (uint32),
//        then D bytes: the object's compound file.

#include <cstdint>

namespace qx::ole {

inline constexpr char kSignature[4] = {'B', 'D', 'O', 'C'};
inline constexpr uint32_t kSignatureValue = 0x434F4442;  // "BDOC" read little-endian
inline constexpr int kHeaderSize = 4 + 4 + 4;            // signature, aspect, length

// DVASPECT values of the draw aspect.
inline constexpr int32_t kAspectContent = 1;
inline constexpr int32_t kAspectThumbnail = 2;
inline constexpr int32_t kAspectIcon = 4;
inline constexpr int32_t kAspectDocPrint = 8;

// Standard clipboard formats a presentation stream may hold.
inline constexpr uint32_t kCfBitmap = 2;
inline constexpr uint32_t kCfMetafilePict = 3;
inline constexpr uint32_t kCfDib = 8;
inline constexpr uint32_t kCfEnhMetafile = 14;

// Stream names inside the storage (the leading byte is part of the name).
inline constexpr char kCompObjStream[] = "\001CompObj";
inline constexpr char kOle10NativeStream[] = "\001Ole10Native";
inline constexpr char kPresentationPrefix[] = "\002OlePres";  // followed by 000..999
inline constexpr char kPackageStream[] = "Package";           // OOXML bytes of Office 2007+
inline constexpr char kContentsStream[] = "CONTENTS";         // e.g. an Acrobat document

// CompObj stream: header, then length-prefixed ANSI strings (user type, clipboard
// format, ProgID), then optionally the marker and the same strings in UTF-16.
inline constexpr int kCompObjHeaderSize = 4 + 4 + 4 + 16;  // reserved, version, -1, CLSID
inline constexpr uint32_t kCompObjUnicodeMarker = 0x71B239F4;

// A clipboard format field: 0 = none, 0xFFFFFFFF or 0xFFFFFFFE = a standard format
// number follows, anything else = the length of a registered format's ANSI name.
inline constexpr uint32_t kClipboardNone = 0;
inline constexpr uint32_t kClipboardStandard = 0xFFFFFFFF;
inline constexpr uint32_t kClipboardStandardMac = 0xFFFFFFFE;

// Ole10Native of a Package object: packaged file kind 3 = embedded file.
inline constexpr uint16_t kPackageEmbeddedFile = 3;

// Strings in these streams are short; anything longer is damage, not data.
inline constexpr uint32_t kMaxStoredString = 64 * 1024;

// Root CLSID of a Package (Packager Shell Object) in its text form.
inline constexpr char kPackageClsid[] = "{0003000C-0000-0000-C000-000000000046}";

// HIMETRIC: presentation extents are in 0.01 mm.
inline constexpr double kHimetricPerInch = 2540.0;

}  // namespace qx::ole
