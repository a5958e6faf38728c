/*
 * Exercises the container widgets with gtest and QTest: RichTextView's loading, scrolling and
 * click handling; ContainerRichEdit's original-bytes rule, style toggles and picture insertion;
 * and the factory's choice of view and its rendering. Several tests show windows and wait until
 * they are exposed, so they need a running QApplication with a display.
 */
#include "tests/support/ole_fixtures.h"
#include "widgets/containers/container_factory.h"
#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include "core/format/test_database.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace qx {
namespace {

using namespace qx::testing;

// Written the way rich-edit controls write, with bytes a rewrite would not keep
// (the \viewkind group, CR LF line ends, a trailing NUL-free blank).
const QByteArray kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
    "\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 Hello \\b World\\b0\\par\r\n}\r\n ";

// True when every fragment weighs at least QFont::Bold, which is stricter than the control's
// isBold. An empty document counts as all bold.
bool allBold(const QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() < QFont::Bold)
                return false;
        }
    }
    return true;
}

// Saves a 12 by 8 solid image in the given format and returns its path. A failed save is reported,
// but the path is still returned, so the caller then sees insertPicture fail.
QString writePicture(const QTemporaryDir& dir, const char* name, const char* format) {
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// setBlob reports whether the blob was read as RTF, and view.blob() must return kRtf byte for
// byte. An empty blob counts as success and leaves the document empty.
TEST(RichTextView, ShowsRtfAndFallsBackToPlainText) {
    RichTextView view;
    EXPECT_TRUE(view.setBlob(kRtf));
    EXPECT_EQ(view.toPlainText().trimmed(), "Hello World");
    EXPECT_EQ(view.blob(), kRtf);
    EXPECT_FALSE(view.setBlob("just words \xE9"));  // not RTF: plain text, system code page
    EXPECT_TRUE(view.toPlainText().startsWith("just words "));
    EXPECT_TRUE(view.setBlob({}));
    EXPECT_TRUE(view.document()->isEmpty());
}

// A text taller than its view starts at its top when shown, not scrolled to its end.
TEST(RichTextView, ShowsALongTextFromItsTop) {
    // \fs24 is 12 pt, so forty lines in an 80-pixel-high view are sure to need a scroll range.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
    for (int i = 0; i < 40; ++i) rtf += "Line " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    RichTextView view;
    view.resize(300, 80);
    view.setBlob(rtf);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A resize after exposure forces a new layout, and the scroll bar must still be at 0
    // afterwards.
    view.resize(320, 90);
    QApplication::processEvents();
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// The line edit gives focus somewhere else to go. The view must report both buttons, never take
// focus or select, and ignore keys.
TEST(RichTextView, NeverKeepsTheFocusAndHandsClicksToItsOwner) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* view = new RichTextView(&window);
    layout->addWidget(field);
    layout->addWidget(view);
    view->setBlob(kRtf);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view->viewport()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view->textInteractionFlags(), Qt::NoTextInteraction);

    QSignalSpy clicks(view, &RichTextView::clicked);
    // Clicks go to the viewport, which is where a scroll area receives its mouse events.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(10, 5));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(clicks[1][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_FALSE(view->hasFocus());
    EXPECT_FALSE(view->textCursor().hasSelection());

    view->setFocus();  // even when asked, it lets go
    QApplication::processEvents();
    EXPECT_FALSE(view->hasFocus());

    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, 'x');
    EXPECT_EQ(view->toPlainText().trimmed(), "Hello World");
}

// Follows the original-bytes rule through loading, a change of typing attributes, a real edit,
// emptying the text and reloading.
TEST(ContainerRichEdit, KeepsTheOriginalBytesUntilReallyEdited) {
    ContainerRichEdit edit;
    edit.setBlob(kRtf);
    EXPECT_FALSE(edit.isEdited());
    EXPECT_TRUE(edit.hasContent());
    EXPECT_EQ(edit.blob(), kRtf);

    // Changing only the typing attributes (nothing selected) is no edit.
    QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_End);
    EXPECT_FALSE(edit.isEdited());
    EXPECT_EQ(edit.blob(), kRtf);

    QTest::keyClicks(&edit, "!");
    EXPECT_TRUE(edit.isEdited());
    // Once edited, the control writes fresh RTF, and reading it back in a RichTextView checks that
    // both the old text and the added "!" survive.
    const QByteArray written = edit.blob();
    EXPECT_NE(written, kRtf);
    EXPECT_TRUE(written.startsWith("{\\rtf"));
    RichTextView view;  // what is written reads back as the edited text
    view.setBlob(written);
    EXPECT_TRUE(view.toPlainText().contains("Hello World"));
    EXPECT_TRUE(view.toPlainText().contains("!"));

    // Deleting everything is an edit, but hasContent turns false, so blob() gives empty bytes.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_FALSE(edit.hasContent());
    EXPECT_TRUE(edit.blob().isEmpty());  // an emptied container stores nothing

    edit.setBlob(kRtf);  // a new load starts unedited, without undo history
    EXPECT_FALSE(edit.isEdited());
    EXPECT_FALSE(edit.document()->isUndoAvailable());
}

// kRtf gives a mixed selection, so the first Ctrl+B must make it all bold and the second must
// clear bold. Italic and underline are then toggled on the same selection.
TEST(ContainerRichEdit, StyleKeysToggleTheWholeSelection) {
    ContainerRichEdit edit;
    edit.setBlob(kRtf);  // "World" is bold, "Hello " is not
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier);  // mixed: all become bold
    EXPECT_TRUE(allBold(edit.document()));
    QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier);  // all bold: none stays bold
    EXPECT_FALSE(edit.textCursor().charFormat().fontWeight() >= QFont::Bold);

    QTest::keyClick(&edit, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
    const QTextCharFormat f = edit.textCursor().charFormat();
    EXPECT_TRUE(f.fontItalic());
    EXPECT_TRUE(f.fontUnderline());
    QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(edit.textCursor().charFormat().fontUnderline());
    EXPECT_TRUE(edit.isEdited());
}

// Each format gets a fresh control. The first image fragment must keep the 12 by 8 size, and the
// written RTF must contain a \pict group.
TEST(ContainerRichEdit, InsertsPicturesFromPngJpegAndBmpFiles) {
    QTemporaryDir dir;
    for (const auto& [name, format] :
         {std::pair{"a.png", "PNG"}, std::pair{"b.jpg", "JPEG"}, std::pair{"c.bmp", "BMP"}}) {
        ContainerRichEdit edit;
        edit.setBlob(kRtf);
        EXPECT_EQ(edit.insertPicture(writePicture(dir, name, format)), QString()) << name;
        EXPECT_TRUE(edit.isEdited());
        // This lambda, called at once, returns the first image format in document order, or a
        // default format that fails isImageFormat.
        const QTextCharFormat image = [&] {
            for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    if (it.fragment().charFormat().isImageFormat())
                        return it.fragment().charFormat();
                }
            }
            return QTextCharFormat();
        }();
        ASSERT_TRUE(image.isImageFormat()) << name;
        EXPECT_EQ(image.toImageFormat().width(), 12);
        EXPECT_EQ(image.toImageFormat().height(), 8);
        EXPECT_TRUE(edit.blob().contains("\\pict")) << name;
    }

    // Each rejected file must return a message and leave the control unedited. The exact English
    // text is compared, so no translation may be installed.
    ContainerRichEdit edit;
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_EQ(edit.insertPicture(text.fileName()),
              "\"notes.txt\" is not a PNG, JPEG or BMP picture.");
    QFile gif(dir.filePath("d.gif"));  // a valid 1 x 1 GIF: readable, but not offered
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c0000"
                            "0000010001000002024401003b"));
    gif.close();
    EXPECT_TRUE(edit.insertPicture(gif.fileName()).contains("is not a PNG"));
    EXPECT_TRUE(edit.insertPicture(dir.filePath("missing.png")).startsWith("Cannot open"));
    EXPECT_FALSE(edit.isEdited());
}

// Container 0 holds rich text and container 1 an OLE blob, while container 2 is never set and
// comes back empty. The factory must give RichTextView for the Test, ContainerRichEdit for the
// Editor, and OleView otherwise.
TEST(ContainerFactory, MakesTheViewOfTheRecordsKindForEachUse) {
    Table questions(TestDatabase::questionFields());
    const int row = questions.appendRecord();
    questions.setValue(row, qfield::container(0), Value::bytes(kRtf));
    questions.setValue(row, qfield::type(0), Value::boolean(true));
    questions.setValue(row, qfield::container(1), Value::bytes(wordBlob()));
    questions.setValue(row, qfield::type(1), Value::boolean(false));

    const ContainerContent question = containerContent(questions, row, 0);
    const ContainerContent answer = containerContent(questions, row, 1);
    const ContainerContent empty = containerContent(questions, row, 2);
    EXPECT_TRUE(question.richText);
    EXPECT_FALSE(answer.richText);
    EXPECT_TRUE(empty.blob.isEmpty());

    QWidget parent;
    EXPECT_TRUE(
        qobject_cast<RichTextView*>(makeContainerView(question, ContainerUse::Test, &parent)));
    EXPECT_TRUE(qobject_cast<ContainerRichEdit*>(
        makeContainerView(question, ContainerUse::Editor, &parent)));
    auto* ole = qobject_cast<OleView*>(makeContainerView(answer, ContainerUse::Test, &parent));
    ASSERT_TRUE(ole);
    EXPECT_EQ(ole->caption(), "Microsoft Word Document");
    EXPECT_TRUE(qobject_cast<OleView*>(makeContainerView(empty, ContainerUse::Editor, &parent)));
    // Bytes of the wrong kind never fail: RTF in an OLE container is a damaged object.
    auto* wrong = qobject_cast<OleView*>(makeContainerView({kRtf, false}, ContainerUse::Test));
    ASSERT_TRUE(wrong);
    EXPECT_TRUE(wrong->isDamaged());
    // This view was made without a parent, so the test deletes it itself.
    delete wrong;
}

// renderContainer must return exactly the requested size. Rich text draws dark words over the
// panel colour, which shows through at the corner, and an OLE picture fills the box, so its centre
// pixel is the red.
TEST(ContainerFactory, RendersAContainerAsTheTestShowsIt) {
    const QColor panel(0xEE, 0xEE, 0xEE);
    const QImage text = renderContainer({kRtf, true}, {200, 40}, panel);
    ASSERT_EQ(text.size(), QSize(200, 40));
    int dark = 0;
    for (int y = 0; y < text.height(); ++y) {
        // Counts pixels with a gray value below 100; more than 20 means that words were drawn.
        for (int x = 0; x < text.width(); ++x) dark += qGray(text.pixel(x, y)) < 100;
    }
    EXPECT_GT(dark, 20);                          // the words are drawn
    EXPECT_EQ(text.pixel(199, 39), panel.rgb());  // on the panel: transparent

    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(qRgb(220, 0, 0));
    const QImage picture = renderContainer({dibBlob(red), false}, {30, 20}, panel);
    EXPECT_EQ(picture.pixel(15, 10), qRgb(220, 0, 0));
}

}  // namespace
}  // namespace qx
