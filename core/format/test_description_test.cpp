/*
 * Checks how description paths are named, parses texts in several encodings and layouts, and
 * round-trips a written file whose subject contains a line break.
 */
#include "core/format/test_description.h"

#include "core/base/file_io.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace qx {
namespace {

TEST(TestDescription, PathReadAndWrite) {
    EXPECT_EQ(descriptionPathFor(QStringLiteral("/t/QXDefault.qxa")),
              QStringLiteral("/t/QXDefault.dsc"));
    EXPECT_EQ(descriptionPathFor(QStringLiteral("/t/a.b/test")), QStringLiteral("/t/a.b/test.dsc"));

    // With code page 1251, bytes that are not valid UTF-8 decode as Cyrillic; the "code page text"
    // case takes that fallback, while the BOM case stays UTF-8.
    const CodePage& cp = CodePage::get(1251);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString subject, time, questions;
    } cases[] = {
        {"all keys", "[Description]\r\nTestSubject=Maths\r\nTestTime=00:20:00\r\nQuestions=12\r\n",
         QStringLiteral("Maths"), QStringLiteral("00:20:00"), QStringLiteral("12")},
        {"no TestTime, other sections ignored",
         "[Other]\nTestSubject=No\n[description]\ntestsubject = Yes \nQuestions=3",
         QStringLiteral("Yes"), QString(), QStringLiteral("3")},
        {"code page text", "[Description]\nTestSubject=\xD4\xE8\xE7\xE8\xEA\xE0\n",
         QStringLiteral("Физика"), QString(), QString()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[Description]\nTestSubject=\xD0\xA4\n", QStringLiteral("Ф"),
         QString(), QString()},
    };
    for (const Case& c : cases) {
        const TestDescription d = parseTestDescription(c.bytes, cp);
        EXPECT_EQ(d.subject, c.subject) << c.name;
        EXPECT_EQ(d.time, c.time) << c.name;
        EXPECT_EQ(d.questions, c.questions) << c.name;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dsc"));
    // Nothing has been written yet, so the read gives nullopt instead of throwing.
    EXPECT_FALSE(readTestDescription(path, cp));
    // The path with Cyrillic letters must survive writing in code page 1251, and the subject's
    // line break must come back as a single blank.
    writeTestDescription(path,
                         {QStringLiteral("/tests/физика.qxa"), QStringLiteral("Физика\nи химия"),
                          QStringLiteral("00:10:00"), QStringLiteral("5")},
                         cp);
    const auto back = readTestDescription(path, cp);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fullPath, QStringLiteral("/tests/физика.qxa"));
    EXPECT_EQ(back->time, QStringLiteral("00:10:00"));
    EXPECT_EQ(back->subject, QStringLiteral("Физика и химия"));
    EXPECT_EQ(back->questions, QStringLiteral("5"));
}

}  // namespace
}  // namespace qx
