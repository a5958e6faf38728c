#pragma once
// The test database (.qxa): a test header and the question table TestDBTable.
//
// Plain payload inside the cipher container:
//   subject (N = length + 1, then a short string of N bytes), test time (double),
//   total points (int32), shuffle questions (u8), question timing (u8), bounds T1..T4
//   (4 x u8), reversed scale (u8), subtest mode (int32), S (int32), S subtest entries
//   (included u8, M = length + 1, short string of M bytes, display count int32),
//   reserved (u8), U (int64), the table stream deflated.
// See docs/formats/test-database.md.

#include "core/base/codepage.h"
#include "core/format/stream_codec.h"
#include "core/format/table.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qx {

inline constexpr int kContainerCount = 21;  // F0 (the question) .. F20
inline constexpr int kMaxAnswers = 20;
inline constexpr int kMaxNameLength = 254;  // subject and subtest names, in bytes

struct Subtest {
    bool included = true;
    QString name;
    int32_t displayCount = 0;
    bool operator==(const Subtest&) const = default;
};

struct TestHeader {
    QString subject;
    double testTime = 0;  // fraction of 24 hours; 0 = unlimited
    int32_t totalPoints = 0;
    bool shuffleQuestions = false;
    bool questionTiming = false;
    std::array<uint8_t, 4> bounds{45, 60, 75, 90};
    bool reversedScale = false;
    int32_t subtestMode = 0;  // 0 all in order, 1 all at random, 2 chosen, 3 one at random
    std::vector<Subtest> subtests;
    bool operator==(const TestHeader&) const = default;
};

enum class QuestionType : int {
    SimpleAnswer = 0,
    AnswerSet = 1,
    OrderedAnswerSet = 2,
    Association = 3
};

// Positions of the 195 fields of TestDBTable (0-based), in their fixed order.
namespace qfield {
inline constexpr int kPreQ = 0;
inline constexpr int container(int n) {
    return 1 + n;
}  // F0..F20
inline constexpr int kPoints = 22;
inline constexpr int kACount = 23;
inline constexpr int kQType = 24;
inline constexpr int kQSubTest = 25;
inline constexpr int kQShuffleA = 26;
inline constexpr int kQTime = 27;
inline constexpr int kSetCnfrm = 28;
inline constexpr int sizeL(int n) {
    return 29 + 4 * n;
}
inline constexpr int sizeT(int n) {
    return 30 + 4 * n;
}
inline constexpr int sizeW(int n) {
    return 31 + 4 * n;
}
inline constexpr int sizeH(int n) {
    return 32 + 4 * n;
}
inline constexpr int set(int n) {
    return 113 + (n - 1);
}  // F1Set..F20Set
inline constexpr int perc(int n) {
    return 133 + (n - 1);
}  // F1Perc..F20Perc
inline constexpr int runVerb(int n) {
    return 153 + n;
}  // F0RunVerb..F20RunVerb
inline constexpr int type(int n) {
    return 174 + n;
}  // F0Type..F20Type
inline constexpr int kCount = 195;
}  // namespace qfield

// ACount packs count1 (low 16 bits) and count2 (high 16 bits).
inline int answerCount1(int64_t acount) {
    return int(acount & 0xFFFF);
}
inline int answerCount2(int64_t acount) {
    return int((acount >> 16) & 0xFFFF);
}
inline int32_t packAnswerCounts(int count1, int count2) {
    return int32_t(uint32_t(count1 & 0xFFFF) | uint32_t(count2 & 0xFFFF) << 16);
}

// The right combination of a record: F1Set on, up to the first value that is 0 or
// above 20.
std::vector<int> rightCombination(const Table& questions, int row);

class TestDatabase {
public:
    TestHeader header;
    Table questions{questionFields()};
    // The name block of a legacy container, kept so that saving writes it again.
    std::optional<ContainerName> containerName;

    // The 195 field definitions, in their fixed order.
    static const std::vector<FieldDef>& questionFields();

    // Decodes file bytes (consumed) into a question table on exactly the 195 fields in
    // their fixed order, so that the qfield positions hold. A file may define its fields
    // in another order or carry more of them (converted files add AACount): values are
    // taken by field name, extra fields are left out. Throws Error: Format (not a
    // database, damaged), BadPassword, SizeMismatch (48056), Resources (not enough
    // memory). `what` names the file in messages.
    static TestDatabase decode(QByteArray file, const QString& keyword, const CodePage& cp,
                               const QString& what = QStringLiteral("the test database"));
    static TestDatabase load(const QString& path, const QString& keyword,
                             const CodePage& cp = CodePage::system());

    // The question table as the file defines it (its order, its extra fields): for tools
    // that show or copy a file as it is stored. Fields are found by name there; the
    // qfield positions need not hold. Throws as decode and load do.
    static TestDatabase decodeAsStored(QByteArray file, const QString& keyword, const CodePage& cp,
                                       const QString& what = QStringLiteral("the test database"));
    static TestDatabase loadAsStored(const QString& path, const QString& keyword,
                                     const CodePage& cp = CodePage::system());

    // Total points are recomputed from the records first. Throws Error(Value) for a
    // subject or subtest name longer than 254 bytes, EWeakKey / Error(BadKeyword) for
    // an unusable keyword.
    QByteArray encode(const QString& keyword, const CodePage& cp);
    // Encodes, then replaces the file atomically; the old file survives any failure.
    void save(const QString& path, const QString& keyword, const CodePage& cp = CodePage::system());

    // Sum of Points over all records.
    int32_t sumOfPoints() const;

private:
    static TestDatabase decodeLaidOut(QByteArray file, const QString& keyword, const CodePage& cp,
                                      const QString& what, bool fixedFields);
    // Rebuilds the question table on exactly the 195 fields, taking values by name.
    void conformQuestionFields();
};

// The plain payload header (items 1-12) alone; exposed for tools and tests.
QByteArray encodeTestHeader(const TestHeader& header, const CodePage& cp);
TestHeader decodeTestHeader(ByteReader& reader, const CodePage& cp);

}  // namespace qx
