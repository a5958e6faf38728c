#pragma once
// The results database (.qxr): the cipher container around U (int64) and the
// deflated table stream of ResDBTable; each record's TestData blob holds the answer
// log as an AnswerTable table stream of its own. See docs/formats/results-database.md.

#include "core/base/codepage.h"
#include "core/format/stream_codec.h"
#include "core/format/table.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qx {

// One answer-log entry (one answered question).
struct TQXAnswerData {
    int32_t realNo = 0;       // record number in the test database, 1-based
    int32_t localNo = 0;      // position in the session's question list, 1-based
    double time = 0;          // day fraction
    QString answer;           // answer numbers joined by "+" or ","; pairs with U+2014
    int32_t correctness = 0;  // percent
    int32_t type = 0;         // QType
    QString subtest;          // subtest name (the subject without subtests)
    bool operator==(const TQXAnswerData&) const = default;
};

// One result, as the programs fill it. Optional texts stay null when not filled.
struct ResultRecord {
    QDate testDate;
    QString lastName, firstName, middleName;
    std::optional<QString> address, eduEstablishment, teacher, userField1, userField2;
    int32_t maxPoints = 0;
    int32_t pointsEarned = 0;
    int32_t questionsNum = 0;
    int32_t rightAnswers = 0;
    int32_t mark = 0;
    QString testSubject;
    std::vector<TQXAnswerData> answers;
    bool operator==(const ResultRecord&) const = default;
};

// Days since 30 December 1899, as dates and times are stored.
double toDayNumber(const QDate& date);
QDate fromDayNumber(double days);

class ResultsDatabase {
public:
    Table results{resultFields()};
    std::optional<ContainerName> containerName;

    static const std::vector<FieldDef>& resultFields();  // ResDBTable, 18 fields
    static const std::vector<FieldDef>& answerFields();  // AnswerTable, 7 fields

    // Throws Error: Format (not a database, damaged), BadPassword, SizeMismatch,
    // Resources (not enough memory). `what` names the file in messages.
    static ResultsDatabase decode(QByteArray file, const QString& keyword, const CodePage& cp,
                                  const QString& what = QStringLiteral("the results database"));
    static ResultsDatabase load(const QString& path, const QString& keyword,
                                const CodePage& cp = CodePage::system());
    QByteArray encode(const QString& keyword, const CodePage& cp) const;
    void save(const QString& path, const QString& keyword,
              const CodePage& cp = CodePage::system()) const;

    // Appends a record built from `result` (texts cut to their field sizes).
    void append(const ResultRecord& result, const CodePage& cp);
    ResultRecord record(int row, const CodePage& cp) const;

    // Appends one result to the file at `path` under its lock: the file is read again
    // (or started empty when it does not exist), the record appended and the file
    // replaced atomically, so results appended at the same time by several programs
    // are all kept. Throws Error as load and save do; the file is unchanged on failure.
    static void appendToFile(const QString& path, const QString& keyword,
                             const ResultRecord& result, const CodePage& cp = CodePage::system());

    // The same for several results, by a caller that holds the file's lock (FileLock on
    // `path`). The stored records are not built: the stream is inflated, walked with
    // every check a reader makes, the new records are added behind the stored ones'
    // bytes, and the stream is deflated and enciphered again. `beforeReplace`, when
    // given, is called with the number of records the file held once the file has been
    // read and checked, before it is replaced. Returns that number. Throws as
    // appendToFile does; the file is unchanged on failure.
    static qsizetype appendUnderLock(const QString& path, const QString& keyword,
                                     const std::vector<const ResultRecord*>& results,
                                     const CodePage& cp,
                                     const std::function<void(qsizetype)>& beforeReplace = {});
};

// The answer log as the stored AnswerTable stream, and back. An empty blob is an
// empty log.
QByteArray encodeAnswerLog(const std::vector<TQXAnswerData>& answers, const CodePage& cp);
std::vector<TQXAnswerData> decodeAnswerLog(const QByteArray& blob, const CodePage& cp);

}  // namespace qx
