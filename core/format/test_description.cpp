/*
 * Locates, parses and writes the description file kept beside a test database.
 * parseTestDescription turns the raw bytes into text and walks it line by line, keeping only keys
 * inside the Description section. readTestDescription adds file reading and maps a missing file to
 * nullopt. writeTestDescription writes the four keys in one fixed order with CRLF line ends.
 */
#include "core/format/test_description.h"

#include "core/base/error.h"
#include "core/base/file_io.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace qx {

QString descriptionPathFor(const QString& testDatabasePath) {
    const QFileInfo info(testDatabasePath);
    // The suffix is taken only after the last dot of the file name, so a dot in a folder name
    // ("/t/a.b/test") gives no suffix and ".dsc" is appended.
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return testDatabasePath + QStringLiteral(".dsc");
    // The dot stays, and only the suffix text is replaced: "/t/QXDefault.qxa" becomes
    // "/t/QXDefault." + "dsc".
    return testDatabasePath.left(testDatabasePath.size() - suffix.size()) + QStringLiteral("dsc");
}

TestDescription parseTestDescription(const QByteArray& raw, const CodePage& cp) {
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The whole text is decoded at once, so a single invalid sequence sends all of it to the code
    // page; the two encodings are never mixed.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = cp.toUnicode(bytes);

    TestDescription d;
    bool inSection = false;
    // Splitting on '\n' alone leaves '\r' at line ends, and trimmed removes it, so CRLF and LF
    // files read the same.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Any other section header switches inSection off, so keys in later sections are
            // ignored. Section names match without regard to case.
            inSection = line.mid(1, line.size() - 2)
                            .trimmed()
                            .compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Key names match without regard to case. Unknown keys are skipped, and a repeated key
        // overwrites the earlier value.
        if (key.compare(QLatin1String("FullPath"), Qt::CaseInsensitive) == 0) {
            d.fullPath = value;
        } else if (key.compare(QLatin1String("TestSubject"), Qt::CaseInsensitive) == 0) {
            d.subject = value;
        } else if (key.compare(QLatin1String("TestTime"), Qt::CaseInsensitive) == 0) {
            d.time = value;
        } else if (key.compare(QLatin1String("Questions"), Qt::CaseInsensitive) == 0) {
            d.questions = value;
        }
    }
    return d;
}

std::optional<TestDescription> readTestDescription(const QString& path, const CodePage& cp) {
    try {
        return parseTestDescription(readWholeFile(path), cp);
    } catch (const Error& e) {
        // Only NotFound means that no description exists; any other Error reaches the caller.
        if (e.kind() == Error::Kind::NotFound)
            return std::nullopt;
        throw;
    }
}

void writeTestDescription(const QString& path, const TestDescription& d, const CodePage& cp) {
    // Line breaks inside a value would end it: they become blanks.
    const auto clean = [](QString v) {
        return v.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    const QString text =
        QStringLiteral(
            "[Description]\r\nFullPath=%1\r\nTestSubject=%2\r\nQuestions=%3\r\nTestTime=%4\r\n")
            .arg(clean(d.fullPath), clean(d.subject), clean(d.questions), clean(d.time));
    writeFileAtomically(path, cp.fromUnicode(text));
}

}  // namespace qx
