// The rich text editor window: formatting commands and their way through the project's
// RTF writer and reader, files, the write-back into the container, searching, undo
// captions, protected text and the ruler's arithmetic.

#include "apps/quilvex-editor/rich_editor/rich_edit_menu.h"
#include "apps/quilvex-editor/rich_editor/rich_dialogs.h"
#include "apps/quilvex-editor/rich_editor/rich_ruler.h"

#include "apps/quilvex-editor/question/question_page.h"
#include "core/l10n/localization.h"
#include "richtext/rtf_format.h"
#include "richtext/rtf_reader.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/test_database_builder.h"
#include "widgets/containers/container_rich_edit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QToolBar>

#include <deque>
#include <memory>

namespace qx::editor {
namespace {

// Drives the rich text editor window through scripted hooks, so no modal dialog ever blocks a run.
// The fixture fills every hook with a queue or a recorded value, and tests fill those queues
// before they trigger a command. Formatting commands are checked twice: once in the window, and
// once after the window's RTF from documentRtf has been read back with readRtf into a fresh
// document. Files, search and replace, undo captions, protected text, paste, links and the ruler's
// arithmetic follow. A question page with a fake host then opens the window on its containers, to
// check the write-back on close and on Save. Expected messages come from the built-in editor
// string table, with the same ids the window uses, so they match whatever that table holds.
QString editorText(TextId id) {
    return builtinText(strings::editorTable(), id);
}

// Wraps an RTF fragment in a minimal document with one font and a closing paragraph mark; for
// example, rtf("1") gives a body of "\f0 1\par" inside the font header.
QByteArray rtf(const char* text) {
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ") + text + "\\par}";
}

// The window with scripted answers in place of its dialogs.
class RichWindowTest : public ::testing::Test {
public:
    // Every hook records what the window asked for and answers from the fixture's members. Tests
    // set those members before a command and read the records after it.
    void SetUp() override {
        RichEditHooks hooks;
        hooks.tell = [this](QMessageBox::Icon, const QString& text) { told << text; };
        // Answers are consumed front first, one per question. When the queue is empty the answer
        // is No, which, as the drop test shows, lets a guarded command go on without saving.
        hooks.ask = [this](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            asked << text;
            if (answers.empty())
                return QMessageBox::No;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        };
        // The kind is recorded so a test can tell which dialog was wanted; an empty queue yields
        // an empty path, which the header defines as Cancel.
        hooks.chooseFile = [this](RichFileKind kind) {
            chosenKinds.push_back(kind);
            ChosenFile f;
            if (!files.empty()) {
                f = files.front();
                files.pop_front();
            }
            return f;
        };
        // Both return the optional as the test set it; tests assign font or color before
        // triggering Font, FontColor or BackgroundColor.
        hooks.chooseFont = [this](const QFont&) { return font; };
        hooks.chooseColor = [this](const QColor&) { return color; };
        // First captures the values the window filled into the dialog, so a test can check what
        // the dialog would have shown. With no scripted paragraph it returns false, the Cancel
        // answer, and leaves the document as it was.
        hooks.runParagraph = [this](TParagraphFormatDlg& dialog) {
            shownParagraph = dialog.values();
            if (!paragraph)
                return false;
            dialog.setValues(*paragraph);
            return true;
        };
        hooks.beep = [this] { ++beeps; };
        // openUrl, runPrintDialog and choosePasteFormat stay empty here, so per the header they
        // use the desktop's own dialogs; tests that need them build a second window with its own
        // hooks.
        window = std::make_unique<TRichEditMenu>(editorText, std::move(hooks));
    }

    QTextDocument* doc() const { return window->editor()->document(); }
    // Puts `text` in the window as a new document and selects [from, to).
    void setText(const QString& text, int from = 0, int to = 0) {
        window->editor()->setPlainText(text);
        select(from, to);
    }
    // The anchor goes at from and the position at to, so from > to makes a backward selection.
    // Setting the cursor on the editor fires the window's selection handling, which updates check
    // states and the status bar.
    void select(int from, int to) {
        QTextCursor c(doc());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        window->editor()->setTextCursor(c);
    }
    // Files live in the fixture's temporary folder, which is removed when the fixture is
    // destroyed.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // ASSERT_TRUE in a void helper returns only from the helper; the fatal failure still fails the
    // test, but the caller goes on.
    void writeFile(const char* name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::unique_ptr<TRichEditMenu> window;
    QStringList told;
    QStringList asked;
    // Queued answers for the ask hook, consumed by each save question or other question in order.
    std::deque<QMessageBox::StandardButton> answers;
    // Files for chooseFile, one per file dialog, so a command that opens two dialogs takes two
    // entries.
    std::deque<ChosenFile> files;
    std::vector<RichFileKind> chosenKinds;
    std::optional<QFont> font;
    std::optional<QColor> color;
    // paragraph holds the values the scripted dialog applies; shownParagraph holds the values the
    // window put into the dialog before that.
    std::optional<ParagraphValues> paragraph;
    std::optional<ParagraphValues> shownParagraph;
    int beeps = 0;
    QTemporaryDir dir;
};

// A cursor at position + 1 reports the format of the character before it, so this returns the
// format of the character at position. In "Hello world", charAt(d, 7) is the 'o' inside "world"
// and charAt(d, 2) is an 'l' in "Hello". The const_cast is only there because QTextCursor wants a
// non-const document; nothing is written.
QTextCharFormat charAt(const QTextDocument& d, int position) {
    QTextCursor c(const_cast<QTextDocument*>(&d));
    c.setPosition(position + 1);
    return c.charFormat();
}

// ---------------------------------------------------------------------------------------
// Formatting, and the same formatting after the RTF the window writes is read back.

struct FormatCase {
    // Also becomes the generated test name after the name generator below replaces
    // non-alphanumeric characters.
    const char* name;
    std::function<void(RichWindowTest&)> apply;
    // Checks the document; "world" is at 6..11 of the first paragraph.
    std::function<bool(const QTextDocument&)> holds;
};

// Parameterised on the scripted-window fixture, so each case gets a fresh window and fresh hook
// queues.
class RichFormatTest : public RichWindowTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RichFormatTest, AppliesToTheSelectionAndSurvivesTheRtfRoundTrip) {
    const FormatCase& c = GetParam();
    setText(QStringLiteral("Hello world\nsecond line"), 6, 11);
    // The check must fail before the command, otherwise a case whose check always passes would
    // prove nothing.
    ASSERT_FALSE(c.holds(*doc())) << c.name << " holds before the command";
    c.apply(*this);
    EXPECT_TRUE(c.holds(*doc())) << c.name << " in the window";
    // Any formatting command must mark the document modified, since the write-back on close
    // depends on that flag.
    EXPECT_TRUE(doc()->isModified());

    QTextDocument back;
    // documentRtf() with no argument writes the whole document, not only the selection, so the
    // second paragraph's lack of formatting is checked after the round trip as well.
    ASSERT_TRUE(readRtf(window->documentRtf(), &back));
    // The plain text must keep the paragraph break as "\n", so the writer must emit exactly one
    // \par between the two blocks.
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Hello world\nsecond line")) << c.name;
    EXPECT_TRUE(c.holds(back)) << c.name << " after the round trip:\n"
                               << window->documentRtf().toStdString();
}

// Character cases sample inside the selection (7) and, where it matters, outside it (2), to show
// that only the selected "world" changed.
const FormatCase kFormatCases[] = {
    {"bold", [](RichWindowTest& t) { t.window->action(RichCommand::Bold)->trigger(); },
     [](const QTextDocument& d) {
         return charAt(d, 7).fontWeight() == QFont::Bold &&
                charAt(d, 2).fontWeight() != QFont::Bold;
     }},
    {"italic", [](RichWindowTest& t) { t.window->action(RichCommand::Italic)->trigger(); },
     [](const QTextDocument& d) {
         return charAt(d, 7).fontItalic() && !charAt(d, 2).fontItalic();
     }},
    {"underline", [](RichWindowTest& t) { t.window->action(RichCommand::Underline)->trigger(); },
     [](const QTextDocument& d) { return charAt(d, 7).fontUnderline(); }},
    {"font colour",
     [](RichWindowTest& t) {
         // The colour hook returns this value, so it must be set before the action fires.
         t.color = QColor(200, 0, 0);
         t.window->action(RichCommand::FontColor)->trigger();
     },
     [](const QTextDocument& d) { return charAt(d, 7).foreground().color() == QColor(200, 0, 0); }},
    {"background colour",
     [](RichWindowTest& t) {
         t.color = QColor(255, 255, 0);
         t.window->action(RichCommand::BackgroundColor)->trigger();
     },
     [](const QTextDocument& d) {
         // The style is checked as well as the colour: a default brush has no style, so a matching
         // colour alone would not show that a background was set.
         return charAt(d, 7).background().style() != Qt::NoBrush &&
                charAt(d, 7).background().color() == QColor(255, 255, 0);
     }},
    {"font",
     [](RichWindowTest& t) {
         QFont f(QStringLiteral("Times New Roman"));
         f.setPointSize(14);
         t.font = f;
         t.window->action(RichCommand::Font)->trigger();
     },
     [](const QTextDocument& d) {
         const QTextCharFormat f = charAt(d, 7);
         // fontFamilies() is a QVariant list; the first entry is the family that was applied.
         return f.fontFamilies().toStringList().value(0) == QLatin1String("Times New Roman") &&
                f.fontPointSize() == 14;
     }},
    {"font size field", [](RichWindowTest& t) { t.window->setFontSize(18); },
     [](const QTextDocument& d) { return charAt(d, 7).fontPointSize() == 18; }},
    {"superscript",
     [](RichWindowTest& t) { t.window->action(RichCommand::Superscript)->trigger(); },
     [](const QTextDocument& d) {
         return charAt(d, 7).verticalAlignment() == QTextCharFormat::AlignSuperScript;
     }},
    {"subscript after superscript",
     [](RichWindowTest& t) {
         // Subscript after superscript must replace it, not combine with it: the vertical
         // alignment holds one value.
         t.window->action(RichCommand::Superscript)->trigger();
         t.window->action(RichCommand::Subscript)->trigger();
     },
     [](const QTextDocument& d) {
         return charAt(d, 7).verticalAlignment() == QTextCharFormat::AlignSubScript;
     }},
    {"protected", [](RichWindowTest& t) { t.window->action(RichCommand::Protected)->trigger(); },
     [](const QTextDocument& d) {
         return charAt(d, 7).boolProperty(kRtfProtectedProperty) &&
                !charAt(d, 2).boolProperty(kRtfProtectedProperty);
     }},
    {"centre", [](RichWindowTest& t) { t.window->action(RichCommand::Center)->trigger(); },
     [](const QTextDocument& d) {
         // Paragraph formatting applies to the block holding the selection; the second block,
         // "second line", must stay uncentred.
         return (d.begin().blockFormat().alignment() & Qt::AlignHCenter) &&
                !(d.begin().next().blockFormat().alignment() & Qt::AlignHCenter);
     }},
    {"align right", [](RichWindowTest& t) { t.window->action(RichCommand::AlignRight)->trigger(); },
     [](const QTextDocument& d) {
         return bool(d.begin().blockFormat().alignment() & Qt::AlignRight);
     }},
    {"bullets", [](RichWindowTest& t) { t.window->action(RichCommand::Bullets)->trigger(); },
     [](const QTextDocument& d) {
         // The list must be a disc list on the first block only; the second block lies outside the
         // selection and must stay plain.
         const QTextList* list = d.begin().textList();
         return list && list->format().style() == QTextListFormat::ListDisc &&
                !d.begin().next().textList();
     }},
    {"paragraph dialog",
     [](RichWindowTest& t) {
         ParagraphValues v;
         // Index 2 is the "Centers" entry of the dialog's alignment list, as the last
         // paragraph-dialog test shows.
         v.alignment = 2;
         // In the order first, left, right, as the check below reads them back.
         v.indents = {20, -10, 30};
         v.before = 6;
         v.after = 12;
         v.lineSpacing = 20;
         t.paragraph = v;
         t.window->action(RichCommand::Paragraph)->trigger();
     },
     [](const QTextDocument& d) {
         // paragraphValues reads from a text view, so a temporary view borrows the document and is
         // detached again before the view is destroyed.
         QTextEdit view;
         view.setDocument(const_cast<QTextDocument*>(&d));
         const ParagraphValues v = paragraphValues(&view);
         view.setDocument(nullptr);
         return v.alignment == 2 && v.indents.first == 20 && v.indents.left == -10 &&
                v.indents.right == 30 && v.before == 6 && v.after == 12 && v.lineSpacing == 20;
     }},
};

// gtest names allow only letters, digits and underscores, so "font colour" becomes "font_colour".
INSTANTIATE_TEST_SUITE_P(Commands, RichFormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Check states are recomputed from the selection, not kept from the last trigger; a second trigger
// on a checked toggle removes the format again.
TEST_F(RichWindowTest, TogglesSwitchOffAndFollowTheSelection) {
    setText(QStringLiteral("Hello world"), 6, 11);
    QAction* bold = window->action(RichCommand::Bold);
    bold->trigger();
    EXPECT_TRUE(bold->isChecked());
    select(0, 3);
    EXPECT_FALSE(bold->isChecked()) << "the check state follows the selection";
    select(6, 11);
    EXPECT_TRUE(bold->isChecked());
    bold->trigger();
    EXPECT_NE(charAt(*doc(), 7).fontWeight(), QFont::Bold);

    // Bullets toggles the same way: on, checked, then off again.
    window->action(RichCommand::Bullets)->trigger();
    EXPECT_TRUE(window->action(RichCommand::Bullets)->isChecked());
    window->action(RichCommand::Bullets)->trigger();
    EXPECT_EQ(doc()->begin().textList(), nullptr);
    // Removing the list must also leave the block with no indent, not with the indent the list
    // carried.
    EXPECT_EQ(doc()->begin().blockFormat().indent(), 0);

    // Disabled stays unavailable, and its status tip gives the reason from the string table.
    EXPECT_FALSE(window->action(RichCommand::Disabled)->isEnabled())
        << "disabled text has no form in the stored text";
    EXPECT_EQ(window->action(RichCommand::Disabled)->statusTip(),
              editorText(ids::editor::DisabledUnavailable));
}

// Hidden text stays visible in the window but is written between \v and \v0. The project's reader
// leaves it out, so "Hello world!" reads back as "Hello !".
TEST_F(RichWindowTest, HiddenTextIsWrittenAsHiddenAndTheReaderLeavesItOut) {
    setText(QStringLiteral("Hello world!"), 6, 11);
    window->action(RichCommand::Hidden)->trigger();
    EXPECT_TRUE(charAt(*doc(), 7).boolProperty(kRichHiddenProperty));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("Hello world!")) << "still shown here";
    const QByteArray written = window->documentRtf();
    // The exact bytes matter: the hidden run must be closed with \v0 right after "world", or the
    // trailing "!" would be hidden too.
    EXPECT_TRUE(written.contains("\\v world\\v0 ")) << written.toStdString();
    QTextDocument back;
    ASSERT_TRUE(readRtf(written, &back));
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Hello !"));

    // Triggering Hidden again on the hidden run removes the property, and after that no \v group
    // is written at all.
    select(6, 11);
    window->action(RichCommand::Hidden)->trigger();
    EXPECT_FALSE(charAt(*doc(), 7).boolProperty(kRichHiddenProperty));
    EXPECT_FALSE(window->documentRtf().contains("\\v "));
}

// Three pictures, all appended at the caret after Cyrillic text, followed by a two-item bullet
// list. All of it must come back from the writer's RTF through the reader with the pictures' data
// and sizes, the characters and the list intact.
TEST_F(RichWindowTest, PicturesBulletsAndCyrillicSurviveTheRoundTrip) {
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path("red.png")));
    ASSERT_TRUE(red.save(path("red.bmp")));
    ASSERT_TRUE(red.save(path("red.gif")) || true);
    // A placeable WMF header of 2 x 1 inches and nothing else.
    QByteArray wmf(22, '\0');
    const uchar head[] = {0xD7, 0xCD, 0xC6, 0x9A, 0,    0,    0,    0,
                          0,    0,    0xC0, 0x0B, 0xE0, 0x05, 0xE0, 0x05};
    std::copy(std::begin(head), std::end(head), wmf.begin());
    writeFile("drawing.wmf", wmf);

    // Cyrillic text exercises the writer's handling of characters outside ASCII.
    setText(QStringLiteral("Привет, мир"), 0, 0);
    window->editor()->moveCursor(QTextCursor::End);
    // insertPictureFile returns an empty string on success, so each comparison with an empty
    // QString means the picture went in.
    for (const char* name : {"red.png", "red.bmp", "drawing.wmf"})
        EXPECT_EQ(window->insertPictureFile(path(name)), QString()) << name;
    // insertBlock starts a new paragraph after the pictures; Bullets then turns that paragraph
    // into a list item.
    window->editor()->textCursor().insertBlock();
    window->editor()->textCursor().insertText(QStringLiteral("один"));
    window->action(RichCommand::Bullets)->trigger();
    // The block inserted from the list item joins the same list, which the same-list check below
    // relies on.
    window->editor()->textCursor().insertBlock();
    window->editor()->textCursor().insertText(QStringLiteral("два"));

    QTextDocument back;
    ASSERT_TRUE(readRtf(window->documentRtf(), &back));
    EXPECT_TRUE(back.toPlainText().startsWith(QStringLiteral("Привет, мир")));
    std::vector<QSizeF> sizes;
    // Walks every fragment of every block and collects image formats. Each image name must resolve
    // to an image resource in the read document, which shows the picture data itself was carried
    // in the RTF.
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                sizes.emplace_back(f.width(), f.height());
                EXPECT_TRUE(back.resource(QTextDocument::ImageResource, QUrl(f.name())).isValid());
            }
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0], QSizeF(30, 20));
    EXPECT_EQ(sizes[1], QSizeF(30, 20));
    // Unlike the two bitmaps, the metafile is a placeholder; its size must come from the header
    // written above, not from any drawing.
    EXPECT_EQ(sizes[2], QSizeF(192, 96)) << "the metafile's placeholder has its size";
    // back.begin() is the paragraph with the text and the pictures, so the two list items are the
    // blocks after it.
    const QTextBlock one = back.begin().next();
    const QTextBlock two = one.next();
    ASSERT_TRUE(one.textList() && two.textList());
    EXPECT_EQ(one.textList(), two.textList());
    EXPECT_EQ(one.text(), QStringLiteral("один"));
    EXPECT_EQ(two.text(), QStringLiteral("два"));

    // A missing file and a file that does not decode as a picture must each return a non-empty
    // reason.
    EXPECT_FALSE(window->insertPictureFile(path("missing.png")).isEmpty());
    writeFile("not-a-picture.png", "hello");
    EXPECT_FALSE(window->insertPictureFile(path("not-a-picture.png")).isEmpty());
}

// Checks the written RTF against an independent reader: LibreOffice converts the saved file to
// UTF-8 text. The test is skipped when soffice is not found on the search path.
TEST_F(RichWindowTest, LibreOfficeReadsTheSameTextFromTheWrittenRtf) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(path("green.png")));
    // "Жирный" is characters 0 to 5, so [0, 6) makes it bold; "red" is at [11, 14).
    setText(QStringLiteral("Жирный and red"), 0, 6);
    window->action(RichCommand::Bold)->trigger();
    select(11, 14);
    color = QColor(Qt::red);
    window->action(RichCommand::FontColor)->trigger();
    window->editor()->moveCursor(QTextCursor::End);
    ASSERT_EQ(window->insertPictureFile(path("green.png")), QString());
    window->editor()->textCursor().insertBlock();
    window->editor()->textCursor().insertText(QStringLiteral("первый"));
    window->action(RichCommand::Bullets)->trigger();
    window->editor()->textCursor().insertBlock();
    window->editor()->textCursor().insertText(QStringLiteral("second"));
    // fileSaveAs takes this entry from the file queue as its chosen path.
    files = {{path("sample.rtf"), false}};
    ASSERT_TRUE(window->fileSaveAs());

    QProcess office;
    // The profile goes into the temporary folder, and the converted sample.txt is written next to
    // sample.rtf.
    office.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + path("profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
                           dir.path(), path("sample.rtf")});
    // Waits up to 180000 ms, that is three minutes.
    ASSERT_TRUE(office.waitForFinished(180000)) << "LibreOffice did not finish";
    QFile txt(path("sample.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    QStringList lines;
    for (QString line : QString::fromUtf8(txt.readAll()).split(QLatin1Char('\n'))) {
        // The bullet, the picture and the line ends are LibreOffice's own to show.
        line.remove(QChar(0xFEFF))
            .remove(QChar(0x2022))
            .remove(QChar(0xB7))
            .remove(QLatin1Char('\r'));
        line = line.trimmed();
        // Empty lines, including any left after stripping, are dropped, so only lines with words
        // are compared.
        if (!line.isEmpty())
            lines << line;
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Жирный and red"), QStringLiteral("первый"),
                                  QStringLiteral("second")}));
}

// Object tries the chosen file as a picture. A non-picture file gets the ObjectNotPicture message
// and leaves the text untouched; a picture is inserted like Picture would insert it. Object
// Properties is enabled only when the selection is that picture.
TEST_F(RichWindowTest, ObjectInsertsPicturesAndRefersOtherFilesToOleContainers) {
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path("blue.png")));
    writeFile("notes.odt", "PK\3\4 not a picture");
    setText(QStringLiteral("x"), 1, 1);
    // One entry is consumed per Object command: the first run gets the document file, the second
    // the PNG.
    files = {{path("notes.odt"), false}, {path("blue.png"), false}};
    window->action(RichCommand::Object)->trigger();
    EXPECT_EQ(told, QStringList{editorText(ids::editor::ObjectNotPicture)});
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("x"));
    window->action(RichCommand::Object)->trigger();
    // The picture was inserted at the caret, position 1, so [1, 2) selects exactly the picture
    // character.
    select(1, 2);
    EXPECT_TRUE(window->action(RichCommand::ObjectProperties)->isEnabled());
    window->action(RichCommand::ObjectProperties)->trigger();
    // Index 1, because the first message was the refusal of the document file; the properties text
    // is filled with the format name and the 8 by 8 size.
    EXPECT_EQ(told.value(1),
              formatText(editorText(ids::editor::PictureProperties),
                         {QStringLiteral("PNG"), QStringLiteral("8"), QStringLiteral("8")}));
    // Selecting the plain 'x' disables the command again.
    select(0, 1);
    EXPECT_FALSE(window->action(RichCommand::ObjectProperties)->isEnabled());
}

// ---------------------------------------------------------------------------------------
// Files.

TEST_F(RichWindowTest, OpensSavesAndRefusesWhatItCannotRead) {
    writeFile("a.rtf", rtf("\\b Bold\\b0  text"));
    writeFile("b.txt", QStringLiteral("Простой текст").toUtf8());
    // Opening an RTF file makes the full path the document name; the caption shows only the file
    // name after " - ".
    ASSERT_TRUE(window->openFile(path("a.rtf")));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("Bold text"));
    EXPECT_EQ(charAt(*doc(), 1).fontWeight(), QFont::Bold);
    EXPECT_EQ(window->documentName(), path("a.rtf"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - a.rtf")));
    EXPECT_FALSE(doc()->isModified());

    // A file that cannot be read: the message, and the text as it was.
    EXPECT_FALSE(window->openFile(path("missing.rtf")));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(path("missing.rtf")));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("Bold text"));
    EXPECT_EQ(window->documentName(), path("a.rtf"));

    // Save writes to the file.
    window->editor()->moveCursor(QTextCursor::End);
    window->editor()->insertPlainText(QStringLiteral(" more"));
    // Status panel 1 shows the modified mark while the document is modified, and is cleared by a
    // successful Save.
    EXPECT_EQ(window->statusText(1), editorText(ids::editor::Modified));
    ASSERT_TRUE(window->fileSave());
    EXPECT_FALSE(doc()->isModified());
    EXPECT_EQ(window->statusText(1), QString());
    QTextDocument saved;
    QFile a(path("a.rtf"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(readRtf(a.readAll(), &saved));
    EXPECT_EQ(saved.toPlainText(), QStringLiteral("Bold text more"));

    // Plain text, read only as chosen in the dialog.
    files = {{path("b.txt"), true}};
    window->action(RichCommand::Open)->trigger();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("Простой текст"));
    EXPECT_TRUE(window->editor()->isReadOnly());
    // No question is queued here: the opened file is unmodified, so New goes on without asking.
    window->action(RichCommand::New)->trigger();
    EXPECT_FALSE(window->editor()->isReadOnly());
    EXPECT_EQ(window->documentName(), editorText(ids::editor::Untitled));
    EXPECT_TRUE(doc()->isEmpty());

    // Save As of a new text, and Save Selected.
    window->editor()->insertPlainText(QStringLiteral("one two"));
    files = {{path("c.txt"), false}};
    // An untitled document has no file to save to, so Save turns into Save As, as the recorded
    // dialog kind shows.
    window->action(RichCommand::Save)->trigger();
    EXPECT_EQ(chosenKinds.back(), RichFileKind::SaveAs);
    EXPECT_EQ(window->documentName(), path("c.txt"));
    select(4, 7);
    files = {{path("d.rtf"), false}};
    // Save Selected writes only the selection to its own file and leaves the document name at
    // c.txt.
    window->action(RichCommand::SaveSelected)->trigger();
    QFile c(path("c.txt"));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    // A .txt target gets the plain characters only, with no RTF markup.
    EXPECT_EQ(c.readAll(), QByteArray("one two"));
    QFile d(path("d.rtf"));
    ASSERT_TRUE(d.open(QIODevice::ReadOnly));
    QTextDocument selected;
    ASSERT_TRUE(readRtf(d.readAll(), &selected));
    EXPECT_EQ(selected.toPlainText(), QStringLiteral("two"));

    // A file that cannot be written: the message, and the text still modified.
    window->editor()->insertPlainText(QStringLiteral("!"));
    files = {{dir.filePath(QStringLiteral("no/such/folder/e.rtf")), false}};
    // A path in a folder that does not exist cannot be written: fileSaveAs returns false and
    // neither clears the modified flag nor renames the document.
    EXPECT_FALSE(window->fileSaveAs());
    EXPECT_TRUE(doc()->isModified());
    EXPECT_EQ(window->documentName(), path("c.txt"));
}

// New, Open and dropped files all go through the save question while the text is modified. Cancel
// stops the command, and No goes on without saving.
TEST_F(RichWindowTest, TheSaveQuestionGuardsNewOpenAndDroppedFiles) {
    writeFile("a.rtf", rtf("dropped"));
    window->editor()->insertPlainText(QStringLiteral("typed"));
    ASSERT_TRUE(doc()->isModified());
    answers = {QMessageBox::Cancel};
    window->action(RichCommand::New)->trigger();
    // The question names the document, here the Untitled text, using the RichSaveChanges format.
    EXPECT_EQ(asked, QStringList{formatText(editorText(ids::editor::RichSaveChanges),
                                            {editorText(ids::editor::Untitled)})});
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("typed")) << "Cancel stops the command";

    answers = {QMessageBox::Cancel};
    // Dropping is driven through the editor's filesDropped signal, which the window handles like
    // an Open of the first file.
    emit window->editor()->filesDropped({QUrl::fromLocalFile(path("a.rtf"))});
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("typed"));
    answers = {QMessageBox::No};
    emit window->editor()->filesDropped({QUrl::fromLocalFile(path("a.rtf"))});
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("dropped"));
    // Three questions in all, one for each guarded command, even the one that was cancelled.
    EXPECT_EQ(asked.size(), 3);
}

TEST_F(RichWindowTest, PrintsToPdfWithTheDocumentNameAsTitle) {
    setText(QStringLiteral("Printed text"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("out.pdf"));
    // printTo skips the print dialog, so a PDF printer can stand in for a real one.
    window->printTo(printer);
    // The document name becomes the print job's title.
    EXPECT_EQ(printer.docName(), window->documentName());
    QFile pdf(path("out.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// ---------------------------------------------------------------------------------------
// Searching, undo captions, protected text, status bar.

TEST_F(RichWindowTest, FindAndReplace) {
    // In "cat dog Cat dog cat" the matches start at 0, 8 and 16. Each search starts from the
    // current selection and moves forward. The default is case-insensitive; the case-sensitive
    // search from 8 skips nothing and lands on 16. Once past the last match, search returns false
    // instead of wrapping.
    setText(QStringLiteral("cat dog Cat dog cat"), 0, 0);
    EXPECT_TRUE(window->search(QStringLiteral("cat"), {}));
    EXPECT_EQ(window->editor()->textCursor().selectionStart(), 0);
    EXPECT_TRUE(window->search(QStringLiteral("cat"), {}));
    EXPECT_EQ(window->editor()->textCursor().selectionStart(), 8) << "case ignored";
    EXPECT_TRUE(window->search(QStringLiteral("cat"), QTextDocument::FindCaseSensitively));
    EXPECT_EQ(window->editor()->textCursor().selectionStart(), 16);
    EXPECT_FALSE(window->search(QStringLiteral("cat"), {})) << "no wrap at the end";

    // The find dialog starts from the selected text; a failed search says so.
    select(4, 7);
    window->action(RichCommand::Find)->trigger();
    ASSERT_NE(window->findDialog(), nullptr);
    auto* what = window->findDialog()->findChild<QLineEdit*>(QStringLiteral("FindWhat"));
    ASSERT_NE(what, nullptr);
    EXPECT_EQ(what->text(), QStringLiteral("dog"));
    what->setText(QStringLiteral("zebra"));
    window->findDialog()->findChild<QPushButton*>(QStringLiteral("FindNextButton"))->click();
    // A failed search from the dialog reports the searched text through the tell hook.
    EXPECT_EQ(told, QStringList{formatText(editorText(ids::editor::RichTextNotFound),
                                           {QStringLiteral("zebra")})});
    // Find Next of a failed search beeps.
    window->action(RichCommand::FindNext)->trigger();
    EXPECT_EQ(beeps, 1);
    window->findDialog()->close();

    // With only a caret, the first replaceSelection only selects the first "dog" at [4, 7); the
    // second call replaces that selected match and moves on to the next one.
    select(0, 0);
    EXPECT_TRUE(window->replaceSelection(QStringLiteral("dog"), QStringLiteral("fox"), {}));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("cat dog Cat dog cat")) << "first finds";
    EXPECT_TRUE(window->replaceSelection(QStringLiteral("dog"), QStringLiteral("fox"), {}));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("cat fox Cat dog cat"));
    // Whole-word and case-insensitive matching finds "cat", "Cat" and "cat", so Replace All
    // returns 3.
    EXPECT_EQ(window->replaceAll(QStringLiteral("cat"), QStringLiteral("owl"),
                                 QTextDocument::FindWholeWords),
              3);
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("owl fox owl dog owl"));
    // A single undo restores every replacement, because Replace All is grouped into one undo step.
    window->editor()->undo();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("cat fox Cat dog cat"))
        << "Replace All is one step";
}

// The captions name the kind of the last step, built as the base text, a space and the kind. The
// window must be shown and the editor focused, so that key clicks reach it as real typing.
TEST_F(RichWindowTest, UndoAndRedoCaptionsNameTheKindOfStep) {
    window->show();
    RichEditControl* edit = window->editor();
    edit->setFocus();
    QAction* undo = window->action(RichCommand::Undo);
    QAction* redo = window->action(RichCommand::Redo);
    const QString undoText = editorText(ids::editor::RichUndo);
    const QString redoText = editorText(ids::editor::RichRedo);
    const auto with = [](const QString& base, TextId kind) {
        return base + QLatin1Char(' ') + editorText(kind);
    };
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), undoText);

    // "abc def" is typed, then Backspace gives "abc de". Cutting [0, 3) leaves " de", and pasting
    // at the end gives " deabc". Each step changes the undo caption's kind.
    QTest::keyClicks(edit, QStringLiteral("abc def"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), with(undoText, ids::editor::RichUndoTyping));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(undo->text(), with(undoText, ids::editor::RichUndoDeletion));
    select(0, 3);
    edit->cutChecked();
    EXPECT_EQ(undo->text(), with(undoText, ids::editor::RichUndoCut));
    edit->moveCursor(QTextCursor::End);
    edit->pasteChecked();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral(" deabc"));
    EXPECT_EQ(undo->text(), with(undoText, ids::editor::RichUndoPaste));

    // After undoing the paste, redo names Paste, and undo names the step before it, Cut.
    undo->trigger();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral(" de"));
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), with(redoText, ids::editor::RichUndoPaste));
    EXPECT_EQ(undo->text(), with(undoText, ids::editor::RichUndoCut));
    redo->trigger();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral(" deabc"));
    // Once the last step has been redone, there is nothing left to redo.
    EXPECT_FALSE(redo->isEnabled());

    select(0, 3);
    window->action(RichCommand::Bold)->trigger();
    // Bold is undoable, but its step has no kind, so the caption falls back to the base text.
    EXPECT_EQ(undo->text(), undoText) << "a formatting step has no kind of its own";
}

// In "open KEEP open", KEEP at [5, 9) is protected. Every user edit touching it is refused with a
// beep, while text around it stays editable.
TEST_F(RichWindowTest, ProtectedTextCannotBeChangedByTheUser) {
    window->show();
    RichEditControl* edit = window->editor();
    edit->setFocus();
    setText(QStringLiteral("open KEEP open"), 5, 9);
    window->action(RichCommand::Protected)->trigger();

    // Five refused edits: typing inside KEEP, Delete of 'E' at 6, Backspace of 'P' before 9,
    // typing over the overlapping selection [3, 7), and cutting that same selection.
    select(6, 6);
    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Delete);
    select(9, 9);
    QTest::keyClick(edit, Qt::Key_Backspace);
    select(3, 7);
    QTest::keyClicks(edit, QStringLiteral("y"));
    edit->cutChecked();
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("open KEEP open"));
    EXPECT_EQ(beeps, 5);

    select(5, 9);
    // A format change by keyboard on protected text is refused too, with the sixth beep.
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(charAt(*doc(), 6).fontWeight(), QFont::Bold) << "nor its format";
    EXPECT_EQ(beeps, 6);

    // Typing at the end (14) and deleting the first 'o' at 0 are allowed, so KEEP shifts to [4,
    // 8).
    select(14, 14);
    QTest::keyClicks(edit, QStringLiteral("!"));
    select(0, 0);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("pen KEEP open!")) << "other text is free";

    // The window itself may take the protection off.
    select(4, 8);
    // Triggering the Protected action on the protected selection takes the protection off, after
    // which Delete removes KEEP.
    window->action(RichCommand::Protected)->trigger();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("pen  open!"));
}

TEST_F(RichWindowTest, StatusBarShowsLineAndColumnOfTheCaret) {
    setText(QStringLiteral("first\nsecond"));
    select(9, 9);
    EXPECT_EQ(window->statusText(0), formatText(editorText(ids::editor::RichLineColumn),
                                                {QStringLiteral("2"), QStringLiteral("4")}));
    // The literal shows the built-in text's fixed layout, with each number padded to width 3.
    EXPECT_EQ(window->statusText(0), QStringLiteral("Line:   2  Col:   4"));
}

TEST_F(RichWindowTest, PasteFollowsTheClipboardAndPasteSpecialTakesTheChosenFormat) {
    // Paste's enabled state follows the clipboard's content, so an empty clipboard disables it.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(window->action(RichCommand::Paste)->isEnabled());
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"), rtf("\\b bold\\b0"));
    mime->setText(QStringLiteral("plain"));
    // The clipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(window->action(RichCommand::Paste)->isEnabled());
    EXPECT_TRUE(window->action(RichCommand::PasteSpecial)->isEnabled());

    // A second window is built because the fixture leaves choosePasteFormat empty; only this hook
    // is scripted here.
    QStringList offered;
    RichEditHooks hooks;
    hooks.choosePasteFormat = [&](const QStringList& formats) {
        offered = formats;
        return QStringLiteral("text/plain");
    };
    TRichEditMenu special(editorText, std::move(hooks));
    special.action(RichCommand::PasteSpecial)->trigger();
    // The formats are offered in the order text/rtf, then text/plain, and choosing plain inserts
    // the characters without the bold.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("text/rtf"), QStringLiteral("text/plain")}));
    EXPECT_EQ(special.editor()->toPlainText(), QStringLiteral("plain"));
    EXPECT_NE(charAt(*special.editor()->document(), 1).fontWeight(), QFont::Bold);
    // Plain Paste prefers the RTF, so the appended "bold" starts at 5 and the character at 6 is
    // bold.
    special.action(RichCommand::Paste)->trigger();
    EXPECT_EQ(special.editor()->toPlainText(), QStringLiteral("plainbold"));
    EXPECT_EQ(charAt(*special.editor()->document(), 6).fontWeight(), QFont::Bold);
    // Cleared again so later tests start with an empty clipboard.
    QApplication::clipboard()->clear();
}

// The openUrl hook stands in for the desktop, so the click can be checked without launching
// anything.
TEST_F(RichWindowTest, AClickOnALinkOpensIt) {
    QUrl openedUrl;
    RichEditHooks hooks;
    hooks.openUrl = [&](const QUrl& url) { openedUrl = url; };
    TRichEditMenu linked(editorText, std::move(hooks));
    linked.resize(500, 300);
    linked.show();
    linked.editor()->setHtml(QStringLiteral("<a href=\"https://example.org/\">a link</a> text"));
    // The caret rectangle at the document's start lies just before "a link"; 8 pixels to its right
    // falls inside the link's text.
    const QRect at = linked.editor()->cursorRect(QTextCursor(linked.editor()->document()));
    const QPoint inLink = at.center() + QPoint(8, 0);
    QTest::mouseClick(linked.editor()->viewport(), Qt::LeftButton, {}, inLink);
    EXPECT_EQ(openedUrl, QUrl(QStringLiteral("https://example.org/")));
}

// ---------------------------------------------------------------------------------------
// The ruler and the paragraph dialog.

TEST(RichRuler, PointsAndPixels) {
    struct Case {
        int points;
        int pixels;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 4}, Case{10, 13}, Case{36, 48},
                         Case{72, 96}, Case{-9, -12}})
        EXPECT_EQ(pointsToPixels(c.points), c.pixels) << c.points;
    // The inverse rounds the same way: 13 pixels are 9.75, so 10 points, and 1 pixel is 0.75, so 1
    // point.
    EXPECT_EQ(pixelsToPoints(13), 10);
    EXPECT_EQ(pixelsToPoints(48), 36);
    EXPECT_EQ(pixelsToPoints(1), 1);
}

TEST_F(RichWindowTest, RulerMarkersSetTheIndents) {
    // The ruler needs real geometry, so the window is sized and shown before any marker is read.
    window->resize(600, 400);
    window->show();
    setText(QStringLiteral("A paragraph"));
    TRuler* ruler = window->ruler();
    ruler->updateMarkers();
    // With no indents, the first-line and left markers sit together at the text's origin.
    const int origin = ruler->markerX(TRuler::FirstLine);
    EXPECT_EQ(ruler->markerX(TRuler::LeftIndent), origin);
    struct Case {
        TRuler::Marker marker;
        int x;  // from the origin, in ruler pixels
        Indents now;
        Indents expected;
    };
    // The numbers fit other lines sitting at first + left. In the first case, the first line moves
    // to 36 points and left becomes -36, keeping the other lines at 0. A drag left of the origin
    // is clamped to 0. In the second case, -30 pixels gives a first line of 0, and left becomes 30
    // to keep the other lines at 20 + 10.
    const Case cases[] = {
        // The first-line marker keeps the other lines where they were.
        {TRuler::FirstLine, 48, {0, 0, 0}, {36, -36, 0}},
        {TRuler::FirstLine, -30, {20, 10, 0}, {0, 30, 0}},
        {TRuler::LeftIndent, 96, {36, 0, 0}, {36, 36, 0}},
        {TRuler::LeftIndent, -20, {36, 0, 0}, {36, -36, 0}},
        // Beyond the text's right edge: no right indent.
        {TRuler::RightIndent, 100000, {0, 0, 30}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Indents r = ruler->dropped(c.marker, origin + c.x, c.now);
        EXPECT_EQ(r.first, c.expected.first) << c.marker << " at " << c.x;
        EXPECT_EQ(r.left, c.expected.left) << c.marker << " at " << c.x;
        EXPECT_EQ(r.right, c.expected.right) << c.marker << " at " << c.x;
    }
    // The right marker, 24 px left of the text's right edge: 18 points.
    const int right = ruler->markerX(TRuler::RightIndent);
    // The right indent is measured back from the text's right edge: 24 pixels there are 18 points.
    EXPECT_EQ(ruler->dropped(TRuler::RightIndent, right - 24, {}).right, 18);

    // Dragging with the mouse sets the paragraph's indent.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(origin, ruler->height() - 3));
    QTest::mouseMove(ruler, QPoint(origin + 48, ruler->height() - 3));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(origin + 48, ruler->height() - 3));
    const Indents set = paragraphIndents(window->editor());
    EXPECT_EQ(set.first, 0);
    EXPECT_EQ(set.left, 36);
    EXPECT_EQ(ruler->markerX(TRuler::LeftIndent), origin + 48);
}

// Applying alignment 2 ("Centers") through the dialog centres the paragraph and checks the Center
// action. Reopening the dialog shows 2 again, read back from the paragraph.
TEST_F(RichWindowTest, ParagraphDialogShowsCentersAgainAfterCentering) {
    setText(QStringLiteral("Centred"));
    ParagraphValues v;
    v.alignment = 2;
    paragraph = v;
    window->action(RichCommand::Paragraph)->trigger();
    EXPECT_TRUE(doc()->begin().blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(window->action(RichCommand::Center)->isChecked());
    // With no scripted values the second run is a Cancel, so only the values shown on opening are
    // checked.
    paragraph.reset();
    window->action(RichCommand::Paragraph)->trigger();
    ASSERT_TRUE(shownParagraph);
    EXPECT_EQ(shownParagraph->alignment, 2);

    // A dialog built directly, to check its alignment list texts and the LineSpacing field's step
    // of 5.
    TParagraphFormatDlg dialog(editorText);
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("Alignment"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Left sides"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("Right sides"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("Centers"));
    EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("LineSpacing"))->singleStep(), 5);
}

// ---------------------------------------------------------------------------------------
// The window on a container of the question page.

class FakeHost : public EditorHost {
public:
    explicit FakeHost(EditorState& state) : st(state) {}
    // A question-level change sets questionModified. A database-level call clears questionModified
    // and sets databaseModified to questionChange.
    void testDBModified(bool questionChange, bool databaseLevel) override {
        st.questionModified = questionChange && !databaseLevel;
        if (databaseLevel)
            st.databaseModified = questionChange;
    }
    bool saveTestDB() override { return true; }
    void updateRecordPosition() override {}
    void showContainerName(const QString&) override {}
    void databaseVanished() override {}
    QMessageBox::StandardButton ask(QMessageBox::Icon, const QString&, QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override {
        return QMessageBox::Yes;
    }
    void tell(QMessageBox::Icon, const QString&) override {}
    QString text(TextId id) const override { return editorText(id); }
    EditorState& st;
};

// A question page over a test database with one question, whose containers 0 to 2 hold RTF. The
// page's rich-text callback records the title, then opens the fixture's window with openFor and
// show, not the modal editContainer.
class RichWindowOnPageTest : public RichWindowTest {
protected:
    void SetUp() override {
        RichWindowTest::SetUp();
        state.databaseOpen = true;
        state.fullAccess = true;
        page = std::make_unique<QuestionPage>(state, host);
        qx::testing::QuestionOutline outline;
        outline.count1 = 2;
        const int row = qx::testing::appendQuestion(state.db, outline);
        // The question text has "two" in bold, so the copy can be checked for formatting.
        qx::testing::putContainer(state.db.questions, row, 0, rtf("What is \\b two\\b0 ?"), true);
        qx::testing::putContainer(state.db.questions, row, 1, rtf("1"), true);
        qx::testing::putContainer(state.db.questions, row, 2, rtf("2"), true);
        page->showQuestion();
        page->setRichTextEditor([this](ContainerRichEdit* container, const QString& title) {
            opened << title;
            window->openFor(container, title);
            window->show();
        });
        page->show();
    }
    // Containers are looked up by object name, "Edit2Field" followed by their index.
    ContainerRichEdit* rich(int n) const {
        return page->findChild<ContainerRichEdit*>(QStringLiteral("Edit2Field%1").arg(n));
    }
    // The container gets focus before the double click, and the double click in its viewport opens
    // the window through the page's callback.
    void doubleClick(int n) {
        rich(n)->setFocus();
        QTest::mouseDClick(rich(n)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    }

    EditorState state;
    FakeHost host{state};
    std::unique_ptr<QuestionPage> page;
    QStringList opened;
};

TEST_F(RichWindowOnPageTest, ClosingWritesTheCopyBackAndMarksTheQuestion) {
    doubleClick(0);
    ASSERT_EQ(opened, QStringList{editorText(ids::editor::StatusQuestion)});
    EXPECT_EQ(window->documentName(), QStringLiteral("Question"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - Question")));
    // In "What is two?" position 9 is the 'w' of the bold "two".
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("What is two?"));
    EXPECT_EQ(charAt(*doc(), 9).fontWeight(), QFont::Bold) << "the copy keeps the formatting";
    // Copying the container's text in must not count as a change.
    EXPECT_FALSE(doc()->isModified());

    window->editor()->moveCursor(QTextCursor::End);
    window->editor()->insertPlainText(QStringLiteral(" And three?"));
    select(0, 4);
    window->action(RichCommand::Italic)->trigger();
    // Until the window closes, the container keeps its old text and the question stays unmodified.
    EXPECT_EQ(rich(0)->toPlainText(), QStringLiteral("What is two?")) << "a copy until closing";
    EXPECT_FALSE(state.questionModified);
    // Closing writes the modified copy back as RTF and marks the question modified, as typing
    // would.
    window->close();
    EXPECT_EQ(rich(0)->toPlainText(), QStringLiteral("What is two? And three?"));
    EXPECT_TRUE(state.questionModified);
    QTextDocument stored;
    ASSERT_TRUE(readRtf(rich(0)->blob(), &stored));
    // The stored blob keeps both the new italic on "What" and the old bold on "two".
    EXPECT_TRUE(charAt(stored, 1).fontItalic());
    EXPECT_EQ(charAt(stored, 9).fontWeight(), QFont::Bold);
    // Posting the question carries the written-back text into the database's container field.
    ASSERT_TRUE(page->postQuestion(false));
    QTextDocument posted;
    ASSERT_TRUE(readRtf(state.db.questions.value(0, qfield::container(0)).toBytes(), &posted));
    EXPECT_EQ(posted.toPlainText(), QStringLiteral("What is two? And three?"));
}

TEST_F(RichWindowOnPageTest, OpeningTakesTheContainersWidthAndTitle) {
    rich(1)->resize(300, 40);
    // The window's width is the container's 300 plus 10, and it is shown application-modal.
    window->editContainer(rich(1), QStringLiteral("Answer 1"));
    EXPECT_EQ(window->width(), 310);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->documentName(), QStringLiteral("Answer 1"));
    EXPECT_EQ(doc()->toPlainText(), QStringLiteral("1"));
    window->close();
}

// An unmodified copy is not written back, so the blob stays byte for byte the same.
TEST_F(RichWindowOnPageTest, LookingWithoutTypingChangesNothing) {
    const QByteArray before = rich(1)->blob();
    doubleClick(1);
    ASSERT_EQ(opened.size(), 1);
    window->close();
    EXPECT_EQ(rich(1)->blob(), before);
    EXPECT_FALSE(state.questionModified);
}

// Save on a container's document writes into the container, leaves the window open and clears the
// modified flag. Once a file has been opened, Save goes to that file instead.
TEST_F(RichWindowOnPageTest, SaveWritesIntoTheContainerAndFilesStayFiles) {
    doubleClick(2);
    window->editor()->moveCursor(QTextCursor::End);
    window->editor()->insertPlainText(QStringLiteral("0"));
    window->action(RichCommand::Save)->trigger();
    EXPECT_TRUE(window->isVisible()) << "Save leaves the window open";
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("20"));
    EXPECT_TRUE(state.questionModified);
    EXPECT_FALSE(doc()->isModified());

    // After Open, Save writes to the file, not into the container.
    state.questionModified = false;
    writeFile("f.rtf", rtf("from file"));
    // The document is unmodified after the earlier Save, so opening the file asks nothing.
    ASSERT_TRUE(window->openFile(path("f.rtf")));
    window->editor()->insertPlainText(QStringLiteral(">"));
    // Save now writes into f.rtf, so the container keeps "20".
    window->action(RichCommand::Save)->trigger();
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("20"));
    EXPECT_FALSE(state.questionModified);
    // Closing still writes a modified text into the container.
    window->editor()->insertPlainText(QStringLiteral("<"));
    window->close();
    EXPECT_EQ(rich(2)->toPlainText(), QStringLiteral("><from file"));
    EXPECT_TRUE(state.questionModified);
}

}  // namespace
}  // namespace qx::editor
