#pragma once
// The table stream: the tagged binary form of a Table shared by test databases,
// results databases and answer logs.
//
//   "TPF0"  version (integer value, 230)
//   tag 1  { name type size displayName editMask displayWidth required readOnly }*  tag 0
//   tag 1  tag 0                                   (index definitions: none)
//   tag 1  { tag 1  status  value*  tag 0 }*  tag 0  (records)
//
// See docs/formats/table-stream.md for tags and value rules.

#include "core/base/byte_io.h"
#include "core/base/codepage.h"
#include "core/format/table.h"

#include <QByteArray>

#include <cstdint>

namespace qx {

namespace tablestream {
inline constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
inline constexpr int32_t kVersion = 230;

enum Tag : uint8_t {
    kEndOfList = 0,
    kList = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kExtended = 5,
    kString = 6,
    kFalse = 8,
    kTrue = 9,
    kLString = 12,
    kWString = 18,
    kInt64 = 19,
    kUtf8String = 20,
};

// 80-bit x87 extended precision, 10 bytes little-endian. Exact on platforms whose
// long double is the x87 format (x86-64 with GCC or clang).
void encodeExtended(long double value, unsigned char out[10]);
long double decodeExtended(const unsigned char in[10]);
}  // namespace tablestream

// Writes the table with its field definitions. Throws Error(Value) for a value its
// field cannot store (an integer beyond 32 bits).
void writeTableStream(const Table& table, ByteSink& out, const CodePage& cp);
QByteArray tableStreamBytes(const Table& table, const CodePage& cp);

// Reads a table stream. Definitions found in the stream replace `ownFields`;
// without stored definitions the records are read against `ownFields`.
// `what` names the stream in messages. Throws Error(Format) saying what went
// wrong at which offset and field.
Table readTableStream(const char* data, qsizetype size, const CodePage& cp,
                      const QString& what = QStringLiteral("table stream"),
                      const std::vector<FieldDef>& ownFields = {});
// The same from a reader, which may draw its bytes from a source as it goes (the
// reader names the stream in messages).
Table readTableStream(ByteReader& reader, const CodePage& cp,
                      const std::vector<FieldDef>& ownFields = {});

// Where the parts of a stored table stream stand, found by walking its records with
// every check a reader makes but building none of them: for adding records to a large
// stream while copying the stored ones as they are.
struct TableStreamLayout {
    int64_t version = 0;
    std::vector<FieldDef> fields;  // the stored definitions
    qsizetype recordsBegin = 0;    // just after the records list's start tag
    qsizetype recordsEnd = 0;      // at the records list's end tag
    qsizetype recordCount = 0;
    // False for a stream whose records were not walked: one before version 230 (records
    // without their own list) or without stored definitions. Such a stream is read whole.
    bool spliceable = false;
};
// Throws Error(Format) for a damaged stream, with the message readTableStream gives.
TableStreamLayout scanTableStream(const char* data, qsizetype size, const CodePage& cp,
                                  const QString& what);
// Writes the table's records as they stand inside a records list (each "01 status
// values 00"), without the list's own tags.
void writeTableRecords(const Table& table, ByteSink& out, const CodePage& cp);

// How a table read from a database holds its texts.
enum class TextStorage {
    // Each text in bytes of its own; the stream is inflated piece by piece as it is
    // parsed, so it is never held whole (tables of large blobs).
    Copied,
    // The stream is inflated (a window ahead of the parse) into one buffer sized for
    // all of it, which the texts keep referring to: no copy per text, and UTF-8 forms
    // (answer logs) converted only when read (tables of many small texts). The table
    // holds the stream for as long as any text of it lives.
    Shared,
};

// Reads U (int64) and the deflated table stream that follows it in a database
// payload. A stream of another size than U is reported as Error(SizeMismatch) before
// any parse error it causes. `what` names the table.
Table readDeflatedTableStream(ByteReader& payload, const CodePage& cp, const QString& what,
                              const std::vector<FieldDef>& ownFields,
                              TextStorage storage = TextStorage::Copied);
inline Table readTableStream(const QByteArray& data, const CodePage& cp,
                             const QString& what = QStringLiteral("table stream"),
                             const std::vector<FieldDef>& ownFields = {}) {
    return readTableStream(data.constData(), data.size(), cp, what, ownFields);
}

}  // namespace qx
