#pragma once
// The files beside the results database that make a recorded result durable before the
// results file itself is rewritten (see results_recorder.h for how they are used, and
// README.md in this folder for the layout in prose).
//
// Journal ".<results file name>.journal", little-endian:
//   "QXRJ"  u32 version (1)
//   entry*: u32 length L, u32 CRC-32 of the next L bytes, then L bytes:
//           16-byte entry id, then a results database file holding the one result,
//           enciphered with the results password (the results file's own form).
// An entry that is cut short or fails its CRC ends the journal: it and anything after
// it were never acknowledged (the writer fsyncs before a result is acknowledged).
//
// Merge note ".<results file name>.merging", written (atomically) just before the
// results file is replaced with merged entries and removed once the journal no longer
// holds them:
//   "QXRM"  u32 version (1)  u32 N0 (records in the results file before the merge)
//   u32 K   K x 16-byte entry ids   u32 CRC-32 of everything before it
// After a crash between the replace and the journal's truncation, an entry named here
// is already in the results file exactly when a record equal to it stands at position
// N0 or later; such entries are not merged again.

#include "core/base/codepage.h"
#include "core/format/results_database.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qx::monitor::journal {

inline constexpr char kJournalMagic[4] = {'Q', 'X', 'R', 'J'};
inline constexpr char kMergeNoteMagic[4] = {'Q', 'X', 'R', 'M'};
inline constexpr uint32_t kVersion = 1;
inline constexpr qsizetype kHeaderSize = 8;
inline constexpr qsizetype kEntryHeaderSize = 8;  // length, CRC-32
inline constexpr qsizetype kIdSize = 16;
// An entry claims at most this much; a larger length is damage, not a result.
inline constexpr uint32_t kMaxEntrySize = 64u << 20;

// The framing both of the Monitor's journals share: a 4-byte magic and a version, then
// entries each preceded by its length and the CRC-32 of its bytes, so that an entry cut
// short by a crash or damaged on disk is found and nothing after it is trusted.
QByteArray frameHeader(const char (&magic)[4], uint32_t version);
// Appends `payload` as one framed entry.
void appendFrame(QByteArray& out, const QByteArray& payload);
// Walks the entries of `bytes` (empty bytes have none): `take(at, body, length)` gets
// each whole entry (its offset, its payload's offset and size) and may return false to
// call it damaged. Returns where a cut-short, damaged or refused entry starts (0 for a
// header cut short), or -1 when the entries end cleanly. Lengths below `minLength` or
// above `maxLength` are damage. Throws Error(Format) with `foreign` when the header is
// another file's or another version's.
qsizetype walkFrames(
    const QByteArray& bytes, const char (&magic)[4], uint32_t version, uint32_t minLength,
    uint32_t maxLength, const QString& foreign,
    const std::function<bool(qsizetype at, qsizetype body, uint32_t length)>& take);

QString journalPathFor(const QString& resultsPath);
QString mergeNotePathFor(const QString& resultsPath);

QByteArray fileHeader();
// A fresh random id.
QByteArray newEntryId();
// One framed entry: length, CRC, id, the result as a one-record results database.
QByteArray encodeEntry(const QByteArray& id, const ResultRecord& record, const QString& keyword,
                       const CodePage& cp);

struct Entry {
    QByteArray id;
    ResultRecord record;
    QByteArray frame;  // the entry's bytes as stored
};

struct JournalContents {
    std::vector<Entry> entries;
    // Where a cut-short or damaged entry starts; -1 when the journal ends cleanly.
    qsizetype damagedAt = -1;
};

// Reads journal bytes. Throws Error(Format) when they are not a journal at all (another
// file under the name), and the results database's errors when an intact entry does not
// decipher with `keyword` (the results password changed: nothing may be dropped).
JournalContents readJournal(const QByteArray& bytes, const QString& keyword, const CodePage& cp,
                            const QString& what);

struct MergeNote {
    uint32_t recordsBefore = 0;
    std::vector<QByteArray> ids;
};
QByteArray encodeMergeNote(const MergeNote& note);
// nullopt for bytes that are not an intact note (a note is written atomically, so that
// only happens to a file damaged by other means, and then no entry counts as merged).
std::optional<MergeNote> decodeMergeNote(const QByteArray& bytes);

}  // namespace qx::monitor::journal
