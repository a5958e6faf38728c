#pragma once
// Old (3.2) test databases and their conversion to the current format.
//
// An old file is the cipher container of the current format around the compressed
// container (lhc_container.h), which holds:
//   0    255  the subject: a length byte, the characters, the rest of the area unused
//   255  8    test time, IEEE 754 double, a fraction of 24 hours
//   263  4    total points, signed 32-bit
//   267  ..   the question table as a table stream, with the old field set (Vopros,
//             Otvet1..6, Ball, ColOtv, PravOtv, VoprSize*, Otv<n>Size*, Combine1..6,
//             Percent1..6, RunVerb0..6)
// See docs/formats/old-test-database.md.

#include "core/base/codepage.h"
#include "core/format/stream_codec.h"
#include "core/format/table.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qx::legacy {

inline constexpr qsizetype kSubjectArea = 255;
inline constexpr qsizetype kPayloadHeaderSize = 267;
inline constexpr int kOldAnswers = 6;

struct OldTest {
    QString subject;
    double testTime = 0;
    int32_t totalPoints = 0;
    Table questions;  // as stored, with the old field set
    // The name block of the cipher container, written again with the result.
    std::optional<ContainerName> containerName;
};

// The screen the placements were made on, in pixels.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// Deciphers and decompresses an old file: its U bytes of uncompressed data. Throws
// Error: Format (not a container), BadPassword, and the errors of lhc::decode.
// `name`, when given, receives the container's name block. `partial` receives what was
// decoded when decompressing fails.
QByteArray decompressOldFile(QByteArray file, const QString& password, const QString& what,
                             std::optional<ContainerName>* name = nullptr,
                             QByteArray* partial = nullptr);

// Reads the uncompressed data (header and table stream). Throws Error(Format) naming
// the offset of what is missing or damaged.
OldTest parseOldData(const QByteArray& data, const CodePage& cp, const QString& what);

// The whole old file: decompressOldFile, then parseOldData.
OldTest decodeOldFile(QByteArray file, const QString& password, const CodePage& cp,
                      const QString& what);

// old x 100000 / screen, rounded to the nearest integer, a half to the even one: pixels
// to units of 1/100000 of the screen. Throws Error(Usage) for a screen size below 1.
int64_t convertPlacement(int64_t pixels, int screenSize);

// The field definitions of a converted question table: the 195 of the current format
// with AACount (an integer the conversion defines and never fills) after ACount.
const std::vector<FieldDef>& convertedFields();

// The converted question table, in the order of the old records.
Table convertQuestions(const Table& old, ScreenSize screen);

// The file bytes of the converted test: the header with the old subject, test time and
// total points, questions shuffled, no question timing, bounds 40, 50, 70, 90, no
// subtests; enciphered with `password`, in the container mode with a name block when
// the old file had one.
QByteArray encodeConverted(const OldTest& old, const Table& converted, const QString& password,
                           const CodePage& cp);

struct ConversionReport {
    int questions = 0;
    QString backupPath;
    bool backupWritten = false;  // false: a backup of that name existed and was kept
};

// Converts the file at `path` in place: reads and converts it completely, then copies
// the old file to `path` + ".bak" (unless that exists, which is kept), then replaces
// `path` atomically. Any failure before the replace leaves the file untouched and no
// backup made. Throws Error as decodeOldFile, Error(Io) when a file cannot be written.
ConversionReport convertFile(const QString& path, const QString& password, ScreenSize screen,
                             const CodePage& cp = CodePage::system());

}  // namespace qx::legacy
