/*
 * Drives the Converter's dialog through its Hooks with a real language manager. The fixture
 * records every shown message, answers each file prompt with `chosen` while remembering the filter
 * it was asked, reports a fixed 1024 by 768 screen, and creates and shows the form before each
 * test. Old files are written by the legacy test writers into a temporary directory. The tests
 * check the window texts, a silent conversion that leaves a .bak copy, failures that leave files
 * untouched, Browse with and without a choice, and closing by Escape or Close.
 */
#include "apps/quilvex-converter/test_convert_form.h"

#include "core/base/file_io.h"
#include "core/format/test_database.h"
#include "core/legacy/testing/old_file_writer.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace qx::converter {
namespace {

// One recorded call of the message hook.
struct Shown {
    MessageKind kind;
    QString caption;
    QString text;
};

class ConverterWindow : public ::testing::Test {
protected:
    ConverterWindow() {
        // The language tables are set up before the form is built, because its constructor reads
        // its texts through lang at once.
        strings::setUpLangManager(lang, strings::Program::Converter);
        TestConvertForm::Hooks hooks;
        hooks.message = [this](MessageKind kind, const QString& caption, const QString& text) {
            shown.push_back({kind, caption, text});
        };
        hooks.chooseFile = [this](const QString&, const QString& filter) {
            askedFilter = filter;
            return chosen;
        };
        // A fixed screen size keeps conversion results independent of the machine running the
        // tests.
        hooks.screen = [] { return legacy::ScreenSize{1024, 768}; };
        form = std::make_unique<TestConvertForm>([this](TextId id) { return lang.langText(id); },
                                                 hooks);
        // Shown so that mouse clicks and Escape reach the widgets, and isVisible can report
        // closing.
        form->show();
    }

    template <typename T>
    T* child(const char* name) {
        // Widgets are found by the object names the constructor sets, so renaming one there breaks
        // these lookups.
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    void enter(const QString& file, const QString& password) {
        child<QLineEdit>("TestPathEdit")->setText(file);
        child<QLineEdit>("PasswordEdit")->setText(password);
    }

    TLangManager lang;
    QTemporaryDir dir;
    std::vector<Shown> shown;
    QString chosen;
    QString askedFilter;
    // Declared last so it is destroyed first, before lang, shown and chosen, which its hooks and
    // text lambda reach through `this`.
    std::unique_ptr<TestConvertForm> form;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On failure the assertion ends this helper, and the test that called it goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(ConverterWindow, ShowsItsTexts) {
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Quilvex System Test v. 3.2 to v. 3.8 Converter"));
    EXPECT_EQ(child<QGroupBox>("ConvertGroup")->title(),
              QStringLiteral("Test Database For Convertion:"));
    EXPECT_EQ(child<QPushButton>("ConvertButton")->text(), QStringLiteral("Convert"));
    EXPECT_TRUE(child<QPushButton>("ConvertButton")->isDefault());
    EXPECT_EQ(child<QPushButton>("CloseButton")->text(), QStringLiteral("Close"));
    EXPECT_EQ(child<QPushButton>("BrowseButton")->text(), QStringLiteral("..."));
    EXPECT_EQ(child<QLineEdit>("PasswordEdit")->echoMode(), QLineEdit::Normal);
}

TEST_F(ConverterWindow, ConvertsSilentlyThenRefusesTheConvertedFile) {
    const QByteArray old = testing::oldFile(testing::threeOldQuestions(), QStringLiteral("pw"), 0);
    writeFile(path("t.qxa"), old);
    enter(path("t.qxa"), QStringLiteral("pw"));
    QTest::mouseClick(child<QPushButton>("ConvertButton"), Qt::LeftButton);
    // A successful conversion shows nothing.
    EXPECT_TRUE(shown.empty());
    // The backup holds the original bytes, while the converted file still loads with the same
    // password and three questions.
    EXPECT_EQ(readWholeFile(path("t.qxa.bak")), old);
    EXPECT_EQ(TestDatabase::load(path("t.qxa"), QStringLiteral("pw")).questions.recordCount(), 3);

    const QByteArray converted = readWholeFile(path("t.qxa"));
    // Converting the already converted file fails with one error under the program title and
    // leaves its bytes unchanged.
    QTest::mouseClick(child<QPushButton>("ConvertButton"), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, MessageKind::Error);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Quilvex System Converter"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Not LZH Compressed !")))
        << shown[0].text.toStdString();
    EXPECT_EQ(readWholeFile(path("t.qxa")), converted);
}

TEST_F(ConverterWindow, FailuresAreShownAndLeaveTheFile) {
    const QByteArray old = testing::oldFile(testing::threeOldQuestions(), QStringLiteral("pw"));
    writeFile(path("t.qxa"), old);
    enter(path("t.qxa"), QStringLiteral("wrong"));
    EXPECT_FALSE(form->convert());
    ASSERT_EQ(shown.size(), 1u);
    // The error carries no arguments, so the message is exactly the password text, with no detail
    // appended.
    EXPECT_EQ(shown[0].text, lang.langText(ids::shared::PasswordIncorrect));

    // A file cut short by 64 bytes also fails, and neither file gets a backup.
    const QByteArray cut = old.left(old.size() - 64);
    writeFile(path("cut.qxa"), cut);
    enter(path("cut.qxa"), QStringLiteral("pw"));
    EXPECT_FALSE(form->convert());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].text.isEmpty());
    EXPECT_EQ(readWholeFile(path("cut.qxa")), cut);
    EXPECT_FALSE(QFileInfo::exists(path("cut.qxa.bak")));
    EXPECT_FALSE(QFileInfo::exists(path("t.qxa.bak")));

    // A file that does not exist still produces a message.
    enter(path("missing.qxa"), {});
    EXPECT_FALSE(form->convert());
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(ConverterWindow, DamagedStreamShowsTheTextAndWhere) {
    const QByteArray data =
        testing::oldData("S", 0, 1, testing::oldQuestionTable(testing::threeOldQuestions()));
    const QByteArray lhc = testing::lhcContainer(data);
    // The compressed stream is cut 10 bytes short inside its container, so decompression fails
    // partway through.
    writeFile(path("d.qxa"), testing::cipherContainer(lhc.left(lhc.size() - 10), {}, 2));
    enter(path("d.qxa"), {});
    EXPECT_FALSE(form->convert());
    ASSERT_EQ(shown.size(), 1u);
    // The message is the id's text, a blank line, then the detail from the error's arguments, the
    // path conversionMessage takes when arguments exist.
    EXPECT_TRUE(
        shown[0].text.startsWith(QStringLiteral("Decompression Error: Size Mismatch !\n\n")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("ends early at offset")))
        << shown[0].text.toStdString();
}

TEST_F(ConverterWindow, BrowsePutsTheChosenPathIntoTheEdit) {
    chosen = path("chosen.qxa");
    QTest::mouseClick(child<QPushButton>("BrowseButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("TestPathEdit")->text(), chosen);
    // The filter passed to the hook is the name list that dialogFilter builds.
    EXPECT_EQ(askedFilter, QStringLiteral("Test databases (*.qxa);;All files (*.*)"));
    chosen.clear();  // cancelled: the edit keeps its text
    QTest::mouseClick(child<QPushButton>("BrowseButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("TestPathEdit")->text(), path("chosen.qxa"));
}

TEST_F(ConverterWindow, EscapeAndCloseEndTheWindow) {
    // Escape reaches QDialog's own handling and rejects; Close is wired to reject as well.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    form->show();
    QTest::mouseClick(child<QPushButton>("CloseButton"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace qx::converter
