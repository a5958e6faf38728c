/*
 * Reads an old test database and rewrites it in place in the current format. The old file is
 * deciphered and LZH-decompressed, then split into its 267-byte header and its question table.
 * convertQuestions renames the old fields, scales placements from pixels to 1/100000 of a screen
 * side and fills the fields the old format lacks. encodeConverted wraps the result in a new header
 * and cipher container. convertFile runs these steps in that order and builds the whole result in
 * memory before it writes anything, so a decoding failure leaves the disk unchanged.
 */
#include "core/legacy/old_test.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/table_stream.h"
#include "core/format/test_database.h"
#include "core/legacy/lhc_container.h"
#include "core/legacy/old_texts.h"

#include <QFileInfo>

#include <new>

namespace qx::legacy {

namespace {

// Declared ahead so that parseOldData can wrap it in its error translation before the definition
// appears.
OldTest parseOldDataUnchecked(const QByteArray& data, const CodePage& cp, const QString& what);

// Placement fields of the old table for slot 0 (the question) and answers 1..6.
QString oldPlacementField(int slot, char side) {
    // Slot 0 is the question's box and uses the Vopr prefix; answers use their number, so slot 3
    // with side 'W' gives "Otv3SizeW".
    if (slot == 0)
        return QStringLiteral("VoprSize%1").arg(QLatin1Char(side));
    return QStringLiteral("Otv%1Size%2").arg(slot).arg(QLatin1Char(side));
}

// Copies the current question field list and inserts AACount directly after ACount, which makes
// the list one field longer (the test expects 196).
std::vector<FieldDef> makeConvertedFields() {
    std::vector<FieldDef> f = TestDatabase::questionFields();
    const auto aCount = std::find_if(
        f.begin(), f.end(), [](const FieldDef& d) { return d.name == QLatin1String("ACount"); });
    f.insert(aCount + 1, FieldDef::make(QStringLiteral("AACount"), FieldType::Integer));
    return f;
}

// Placements of the slots the old format does not have.
constexpr int64_t kUnusedLeft = 20, kUnusedTop = 20, kUnusedWidth = 40, kUnusedHeight = 40;

}  // namespace

// The name block comes out of the deciphering step and is stored before lhc::decode runs, so
// `name` is filled even when decompression then throws.
QByteArray decompressOldFile(QByteArray file, const QString& password, const QString& what,
                             std::optional<ContainerName>* name, QByteArray* partial) {
    DecipheredInfo info = decipherDatabase(file, password, what);
    if (name)
        *name = info.name;
    return lhc::decode(file, what, partial);
}

// Only Format errors are rewrapped, with the damaged-file text in front and the original message
// as the error's single argument; BadPassword, SizeMismatch and other kinds pass through
// unchanged.
OldTest parseOldData(const QByteArray& data, const CodePage& cp, const QString& what) {
    try {
        return parseOldDataUnchecked(data, cp, what);
    } catch (const Error& e) {
        if (e.kind() != Error::Kind::Format)
            throw;
        throw Error(Error::Kind::Format, oldtext::oldFileDamaged() + e.message(),
                    oldtext::kOldFileDamagedId, {e.message()});
    }
}

namespace {

OldTest parseOldDataUnchecked(const QByteArray& data, const CodePage& cp, const QString& what) {
    // The three reads below take 255 + 8 + 4 bytes in sequence and end exactly at
    // kPayloadHeaderSize, where the table stream begins.
    ByteReader r(data.constData(), data.size(), QStringLiteral("%1 (uncompressed data)").arg(what));
    OldTest t;
    const QByteArray area = r.getBytes(kSubjectArea, "subject");
    const int length = uint8_t(area[0]);  // at most 254: the area holds it
    t.subject = cp.toUnicode(area.mid(1, length));
    t.testTime = r.getDouble("test time");
    // The header holds a signed value, so the unsigned read is reinterpreted as int32_t.
    t.totalPoints = int32_t(r.getU32("total points"));
    // The table stream is read from the raw buffer at offset 267 rather than through `r`. The
    // header reads above come first, so a buffer too short for the header fails there instead of
    // producing a negative size here.
    t.questions =
        readTableStream(data.constData() + kPayloadHeaderSize, data.size() - kPayloadHeaderSize, cp,
                        QStringLiteral("%1 (old question table)").arg(what));
    return t;
}

}  // namespace

OldTest decodeOldFile(QByteArray file, const QString& password, const CodePage& cp,
                      const QString& what) {
    try {
        std::optional<ContainerName> name;
        // `file` is moved in, so the caller's copy is not kept alive during decoding.
        const QByteArray data = decompressOldFile(std::move(file), password, what, &name);
        OldTest t = parseOldData(data, cp, what);
        // The name block is attached after parsing so that encodeConverted can write it again.
        t.containerName = std::move(name);
        return t;
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in decoding becomes a qx Error, so callers only need to
        // handle one exception type.
        throw outOfMemory(QStringLiteral("read %1").arg(what));
    }
}

// Uses exact integer arithmetic with no floating point. For 7 pixels on 768: 700000 / 768 gives q
// 911 and rem 352; 704 < 768, so the result stays 911. For 5 on 200000, q is 2 and rem is exactly
// half, and since q is even it stays 2.
int64_t convertPlacement(int64_t pixels, int screenSize) {
    if (screenSize < 1) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("The screen size %1 cannot convert placements").arg(screenSize));
    }
    const int64_t num = pixels * 100000, den = screenSize;
    int64_t q = num / den, rem = num % den;
    // C++ division truncates toward zero, so for negative pixels q is moved down one and rem made
    // non-negative. For -3 on 200000, q -1 and rem -100000 become q -2 and rem 100000.
    if (rem < 0) {  // floor division
        q -= 1;
        rem += den;
    }
    // If more than half remains, round up. On an exact half, round up only when q is odd, which
    // lands on the even neighbour; -1 on 200000 thus ends at 0.
    if (2 * rem > den || (2 * rem == den && (q & 1)))
        q += 1;
    return q;
}

const std::vector<FieldDef>& convertedFields() {
    // A function-local static, built once on its first call, so every converted table shares the
    // same definitions.
    static const std::vector<FieldDef> fields = makeConvertedFields();
    return fields;
}

// Every field index is resolved once into copy plans; the loop over records then only moves
// values. Source indices below 0 mean the old table lacks that field, and oldValue turns them into
// a null Value.
Table convertQuestions(const Table& old, ScreenSize screen) {
    Table out(convertedFields());
    const auto at = [&out](const QString& name) { return out.requireField(name); };
    // Old field positions by name; a field the old table lacks reads as empty.
    const auto from = [&old](const QString& name) { return old.fieldIndex(name); };
    const auto oldValue = [&old](int row, int field) -> Value {
        return field < 0 ? Value() : old.value(row, field);
    };
    const auto oldInt = [&](int row, int field) -> int64_t { return oldValue(row, field).toInt(); };

    struct Copy {
        int from, to;
    };
    // Blob values are copied unchanged. Integer values are passed through toInt and stored as
    // integers whatever the old field's type was.
    std::vector<Copy> blobs, integers;
    blobs.push_back({from(QStringLiteral("Vopros")), at(QStringLiteral("F0"))});
    for (int n = 1; n <= kOldAnswers; ++n)
        blobs.push_back({from(QStringLiteral("Otvet%1").arg(n)), at(QStringLiteral("F%1").arg(n))});
    integers.push_back({from(QStringLiteral("Ball")), at(QStringLiteral("Points"))});
    integers.push_back({from(QStringLiteral("ColOtv")), at(QStringLiteral("ACount"))});
    integers.push_back({from(QStringLiteral("PravOtv")), at(QStringLiteral("QType"))});
    for (int n = 1; n <= kOldAnswers; ++n) {
        integers.push_back(
            {from(QStringLiteral("Combine%1").arg(n)), at(QStringLiteral("F%1Set").arg(n))});
        integers.push_back(
            {from(QStringLiteral("Percent%1").arg(n)), at(QStringLiteral("F%1Perc").arg(n))});
    }
    // The range starts at 0 because RunVerb covers the question slot as well as the six answers.
    for (int n = 0; n <= kOldAnswers; ++n) {
        integers.push_back(
            {from(QStringLiteral("RunVerb%1").arg(n)), at(QStringLiteral("F%1RunVerb").arg(n))});
    }
    struct Placement {
        int from, to, screen;
    };
    std::vector<Placement> placements;
    // Seven slots with four sides give 28 placements. L and W scale by the screen width, T and H
    // by the height, so VoprSizeL 512 on 1024 becomes 50000 and VoprSizeH 96 on 768 becomes 12500.
    for (int slot = 0; slot <= kOldAnswers; ++slot) {
        for (char side : {'L', 'T', 'W', 'H'}) {
            const bool horizontal = side == 'L' || side == 'W';
            placements.push_back({from(oldPlacementField(slot, side)),
                                  at(QStringLiteral("F%1Size%2").arg(slot).arg(QLatin1Char(side))),
                                  horizontal ? screen.width : screen.height});
        }
    }
    const int setCnfrm = at(QStringLiteral("SetCnfrm")), shuffle = at(QStringLiteral("QShuffleA"));

    out.records().reserve(size_t(old.recordCount()));
    for (int row = 0; row < old.recordCount(); ++row) {
        const int r = out.appendRecord();
        for (const Copy& c : blobs) out.setValue(r, c.to, oldValue(row, c.from));
        for (const Copy& c : integers) out.setValue(r, c.to, Value::integer(oldInt(row, c.from)));
        for (const Placement& p : placements) {
            out.setValue(r, p.to, Value::integer(convertPlacement(oldInt(row, p.from), p.screen)));
        }
        // Slots the old format does not have get the fixed kUnused values, which are not scaled.
        // Fields that no step here writes, AACount among them, are left as appendRecord created
        // them.
        for (int slot = kOldAnswers + 1; slot <= kMaxAnswers; ++slot) {
            out.setValue(r, at(QStringLiteral("F%1SizeL").arg(slot)), Value::integer(kUnusedLeft));
            out.setValue(r, at(QStringLiteral("F%1SizeT").arg(slot)), Value::integer(kUnusedTop));
            out.setValue(r, at(QStringLiteral("F%1SizeW").arg(slot)), Value::integer(kUnusedWidth));
            out.setValue(r, at(QStringLiteral("F%1SizeH").arg(slot)),
                         Value::integer(kUnusedHeight));
        }
        // Every converted question gets SetCnfrm 100 and QShuffleA true, whatever it held before.
        out.setValue(r, setCnfrm, Value::integer(100));
        out.setValue(r, shuffle, Value::boolean(true));
    }
    return out;
}

// Only subject, test time and total points come from the old file; every other header value is
// fixed. The header is appended before the table stream is begun, in the same order as the file
// layout.
QByteArray encodeConverted(const OldTest& old, const Table& converted, const QString& password,
                           const CodePage& cp) {
    TestHeader h;
    h.subject = old.subject;
    h.testTime = old.testTime;
    h.totalPoints = old.totalPoints;
    h.shuffleQuestions = true;
    h.questionTiming = false;
    h.bounds = {40, 50, 70, 90};
    h.reversedScale = false;
    h.subtestMode = 0;
    try {
        PayloadWriter writer(password, old.containerName);
        writer.header().append(encodeTestHeader(h, cp));
        writeTableStream(converted, writer.beginTableStream(), cp);
        return writer.finish();
    } catch (const std::bad_alloc&) {
        throw outOfMemory(QStringLiteral("write the converted test database"));
    }
}

ConversionReport convertFile(const QString& path, const QString& password, ScreenSize screen,
                             const CodePage& cp) {
    // The quoted path names the file in every error message the steps below produce.
    const QString what = QStringLiteral("\"%1\"").arg(path);
    const QByteArray original = readWholeFile(path);
    // Decoding, conversion and encoding all finish before any write, so any error up to here
    // leaves the file untouched and creates no backup.
    const OldTest old = decodeOldFile(original, password, cp, what);
    const Table converted = convertQuestions(old.questions, screen);
    const QByteArray result = encodeConverted(old, converted, password, cp);

    ConversionReport report;
    report.questions = converted.recordCount();
    report.backupPath = path + QStringLiteral(".bak");
    // The backup is complete on disk before the old file is replaced; one that exists
    // already (an earlier conversion's) is the older copy and is kept.
    if (!QFileInfo::exists(report.backupPath)) {
        writeFileAtomically(report.backupPath, original);
        report.backupWritten = true;
    }
    // If this write fails, the backup written above (or the one already there) stays on disk next
    // to the unchanged original.
    writeFileAtomically(path, result);
    return report;
}

}  // namespace qx::legacy
