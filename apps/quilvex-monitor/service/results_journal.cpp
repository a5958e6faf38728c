/*
 * Encodes and reads the two files kept beside a results database: the journal of pending results
 * and the merge note. appendFrame and walkFrames give the shared length-and-CRC framing that
 * encodeEntry writes and readJournal reads back. Each journal entry is a random id followed by a
 * one-record results database. walkFrames stops at the first cut-short or failing frame and
 * reports its offset, so a caller can drop that frame and everything after it. The merge note is a
 * single fixed-layout record ending in a CRC-32 over all the bytes before it.
 */
#include "apps/quilvex-monitor/service/results_journal.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/format/crc32.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>

namespace qx::monitor::journal {

namespace {

// Builds a hidden name in the results file's folder: "/data/r.db" with ".journal" gives
// "/data/.r.db.journal".
QString besideResults(const QString& resultsPath, const char* suffix) {
    const QFileInfo info(resultsPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(suffix);
}

uint32_t crcOf(const char* data, qsizetype size) {
    return crc32(data, size_t(size));
}

}  // namespace

QString journalPathFor(const QString& resultsPath) {
    return besideResults(resultsPath, ".journal");
}
QString mergeNotePathFor(const QString& resultsPath) {
    return besideResults(resultsPath, ".merging");
}

QByteArray frameHeader(const char (&magic)[4], uint32_t version) {
    QByteArray h(magic, 4);
    putU32(h, version);
    return h;
}

void appendFrame(QByteArray& out, const QByteArray& payload) {
    out.reserve(out.size() + kEntryHeaderSize + payload.size());
    putU32(out, uint32_t(payload.size()));
    putU32(out, crcOf(payload.constData(), payload.size()));
    out += payload;
}

qsizetype walkFrames(
    const QByteArray& bytes, const char (&magic)[4], uint32_t version, uint32_t minLength,
    uint32_t maxLength, const QString& foreign,
    const std::function<bool(qsizetype at, qsizetype body, uint32_t length)>& take) {
    if (bytes.isEmpty())
        return -1;  // created but never written: nothing was acknowledged
    if (bytes.size() < kHeaderSize)
        return 0;  // its header was being written when the program ended
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Throws instead of returning an offset, so another file under the journal's name is never cut
    // back as if it were damage.
    if (std::memcmp(p, magic, 4) != 0 || loadU32(p + 4) != version)
        throw Error(Error::Kind::Format, foreign);
    qsizetype at = kHeaderSize;
    while (at < bytes.size()) {
        // Fewer than kEntryHeaderSize bytes left means the entry's own length-and-CRC header was
        // cut short.
        if (bytes.size() - at < kEntryHeaderSize)
            return at;
        const uint32_t length = loadU32(p + at);
        const uint32_t crc = loadU32(p + at + 4);
        const qsizetype body = at + kEntryHeaderSize;
        // The length is bounded against the bytes that remain before the CRC is computed, so the
        // CRC never reads past the buffer; take runs last, only on a frame that passed every
        // check.
        if (length < minLength || length > maxLength || qsizetype(length) > bytes.size() - body ||
            crcOf(bytes.constData() + body, length) != crc || !take(at, body, length)) {
            return at;
        }
        at = body + length;
    }
    return -1;
}

QByteArray fileHeader() {
    return frameHeader(kJournalMagic, kVersion);
}

QByteArray newEntryId() {
    // Each of the kIdSize / 4 random 32-bit words is written with putU32, so four words give the
    // 16 id bytes.
    quint32 words[kIdSize / 4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray id;
    for (quint32 w : words) putU32(id, w);
    return id;
}

QByteArray encodeEntry(const QByteArray& id, const ResultRecord& record, const QString& keyword,
                       const CodePage& cp) {
    // Wrapping the record in a one-record database gives the entry the results file's own format
    // and encipherment.
    ResultsDatabase one;
    one.append(record, cp);
    QByteArray frame;
    appendFrame(frame, id + one.encode(keyword, cp));
    return frame;
}

JournalContents readJournal(const QByteArray& bytes, const QString& keyword, const CodePage& cp,
                            const QString& what) {
    JournalContents out;
    // A minLength of kIdSize guarantees every accepted payload holds a whole id before mid reads
    // it.
    out.damagedAt = walkFrames(
        bytes, kJournalMagic, kVersion, uint32_t(kIdSize), kMaxEntrySize,
        QStringLiteral("%1 is not a results journal of this version").arg(what),
        [&](qsizetype at, qsizetype body, uint32_t length) {
            Entry e;
            e.id = bytes.mid(body, kIdSize);
            const QString entryWhat = QStringLiteral("%1 (entry at offset %2)").arg(what).arg(at);
            const ResultsDatabase one = ResultsDatabase::decode(
                bytes.mid(body + kIdSize, length - kIdSize), keyword, cp, entryWhat);
            // An intact entry with the wrong count throws rather than returning false, so it is
            // not dropped as a damaged tail.
            if (one.results.recordCount() != 1) {
                throw Error(Error::Kind::Format,
                            QStringLiteral("%1 holds %2 results instead of one")
                                .arg(entryWhat)
                                .arg(one.results.recordCount()));
            }
            e.record = one.record(0, cp);
            // Keeps the header and payload exactly as stored, so a later rewrite can copy the
            // entry back unchanged.
            e.frame = bytes.mid(at, kEntryHeaderSize + length);
            out.entries.push_back(std::move(e));
            return true;
        });
    return out;
}

QByteArray encodeMergeNote(const MergeNote& note) {
    QByteArray b(kMergeNoteMagic, 4);
    putU32(b, kVersion);
    putU32(b, note.recordsBefore);
    putU32(b, uint32_t(note.ids.size()));
    // Each id is cut or zero-padded to exactly kIdSize bytes, so the note's size follows from K
    // alone.
    for (const QByteArray& id : note.ids) b += id.left(kIdSize).leftJustified(kIdSize, '\0');
    putU32(b, crcOf(b.constData(), b.size()));
    return b;
}

std::optional<MergeNote> decodeMergeNote(const QByteArray& bytes) {
    // For K = 2 an intact note is 16 + 2 × 16 + 4 = 52 bytes long.
    constexpr qsizetype kFixed = 16;  // magic, version, N0, K
    if (bytes.size() < kFixed + 4)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (std::memcmp(p, kMergeNoteMagic, 4) != 0 || loadU32(p + 4) != kVersion)
        return std::nullopt;
    const uint32_t count = loadU32(p + 12);
    // The first test bounds count before it is multiplied by kIdSize, so a huge count cannot
    // overflow the exact-size comparison.
    if (count > uint32_t((bytes.size() - kFixed - 4) / kIdSize) ||
        bytes.size() != kFixed + qsizetype(count) * kIdSize + 4) {
        return std::nullopt;
    }
    const qsizetype crcAt = bytes.size() - 4;
    if (loadU32(p + crcAt) != crcOf(bytes.constData(), crcAt))
        return std::nullopt;
    MergeNote note;
    note.recordsBefore = loadU32(p + 8);
    for (uint32_t i = 0; i < count; ++i)
        note.ids.push_back(bytes.mid(kFixed + qsizetype(i) * kIdSize, kIdSize));
    return note;
}

}  // namespace qx::monitor::journal
