/*
 * Exercises OleView through its public surface. Each test builds a container blob with the fixture
 * helpers and hands it to setBlob. It then checks the view's derived state (showsPicture,
 * isDamaged, caption, sizeHint, pictureRect) and samples pixels of a rendered grab to see what was
 * actually painted. The quadrants and grabbed helpers are shared: one gives a picture whose
 * colours can be found after scaling, the other sizes the view before grabbing it. The click tests
 * drive the view with QTest mouse events and watch its clicked and verbFinished signals, together
 * with a RecordingOpener that logs the paths it was asked to open.
 */
#include "widgets/containers/ole_view.h"
#include "tests/support/ole_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace qx {
namespace {

using namespace qx::testing;

// Red is top-left, green top-right, yellow bottom-left and blue bottom-right; the pixel checks
// below rely on this layout.
QImage quadrants() {
    // Four coloured quadrants, 2 x 2 pixels each: easy to find again when scaled.
    QImage image(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool right = x >= 2, bottom = y >= 2;
            image.setPixel(x, y,
                           right ? (bottom ? qRgb(0, 0, 255) : qRgb(0, 160, 0))
                                 : (bottom ? qRgb(255, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return image;
}

QImage grabbed(OleView& view, QSize size) {
    view.resize(size);
    // Converted to RGB32 so that pixel() returns opaque qRgb values, comparable directly with the
    // expected colours.
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(OleView, DrawsTheCachedBitmapScaledIntoItsBounds) {
    // A square picture in a 200 x 100 view: kept square and centred (50..150), or
    // stretched over the whole view.
    struct Case {
        bool keepAspect;
        QPoint red, green, yellow, blue;
        QRect picture;
    };
    // With the aspect kept, the 100-pixel height limits the square to 100 x 100 at x = (200 - 100)
    // / 2 = 50, so x = 70 lies in the red column 50..100 and x = 130 in the green one 100..150.
    // Stretched, each quadrant is 100 x 50, so x = 40 and 160 fall on either side of 100.
    const Case cases[] = {
        {true, {70, 20}, {130, 20}, {70, 80}, {130, 80}, {50, 0, 100, 100}},
        {false, {40, 20}, {160, 20}, {40, 80}, {160, 80}, {0, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        OleView view;
        view.setKeepAspectRatio(c.keepAspect);
        view.setBlob(dibBlob(quadrants(), {2540, 2540}));
        EXPECT_TRUE(view.showsPicture());
        EXPECT_FALSE(view.isDamaged());
        // The 2540 x 2540 extent gives 96 x 96, just as 5080 x 2540 gives 192 x 96 in the
        // placeholder test: 96 pixels per 2540 units.
        EXPECT_EQ(view.sizeHint(), QSize(96, 96));
        const QImage shot = grabbed(view, {200, 100});
        // Asked after the grab, so the rectangle comes from the view's resized 200 x 100 contents.
        EXPECT_EQ(view.pictureRect(view.contentsRect()), c.picture);
        EXPECT_EQ(shot.pixel(c.red), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(c.green), qRgb(0, 160, 0));
        EXPECT_EQ(shot.pixel(c.yellow), qRgb(255, 255, 0));
        EXPECT_EQ(shot.pixel(c.blue), qRgb(0, 0, 255));
    }
}

TEST(OleView, DrawsAMetafileAtTheSizeItIsShown) {
    // A 100 x 100 window: a blue rectangle over the left half, a 1 x 1 inch extent.
    QByteArray wmf = QByteArray::fromHex(
        "010009000003230000000100070000000000"
        "050000000c0264006400"
        "07000000fc0200000000ff000000"
        "040000002d010000"
        "070000001b046400320000000000"
        "030000000000");
    OleView view;
    // A compound storage holding a class stream and a presentation stream that carries the
    // metafile with a 2540 x 2540 extent; the view must draw it as a picture, not as a
    // placeholder.
    view.setBlob(oleBlob(
        compoundFile({{"\001CompObj", compObjStream("Microsoft Equation 3.0", "Equation.3")},
                      {"\002OlePres000", presentationStream(3, 1, {2540, 2540}, wmf)}})));
    ASSERT_TRUE(view.showsPicture());
    const QImage shot = grabbed(view, {300, 200});
    // Square, centred: 50..250 across; the blue half is 50..150.
    EXPECT_EQ(shot.pixel(100, 100), qRgb(0, 0, 255));
    // x = 200 lies in the right half of the 50..250 picture and x = 20 in the margin left of it,
    // so both the scaling and the centring are checked.
    EXPECT_NE(shot.pixel(200, 100), qRgb(0, 0, 255));
    EXPECT_NE(shot.pixel(20, 100), qRgb(0, 0, 255));
}

TEST(OleView, PlaceholderNamesTheObjectWhenNoPictureCanBeDrawn) {
    struct Case {
        const char* what;
        QByteArray blob;
        QString caption;
        QSize sizeHint;
    };
    // An object the view cannot draw still gets a size hint: the metafile blob takes it from its
    // 5080 x 2540 extent (192 x 96), and the other two get 120 x 80.
    const Case cases[] = {
        {"metafile", metafileBlob({5080, 2540}), "Microsoft Equation 3.0", {192, 96}},
        {"word", wordBlob(), "Microsoft Word Document", {120, 80}},
        {"package", packageBlob("report.pdf", "%PDF"), "Package: report.pdf", {120, 80}},
    };
    for (const Case& c : cases) {
        OleView view;
        view.setBlob(c.blob);
        EXPECT_FALSE(view.showsPicture()) << c.what;
        EXPECT_FALSE(view.isDamaged()) << c.what;
        EXPECT_EQ(view.caption(), c.caption) << c.what;
        EXPECT_EQ(view.sizeHint(), c.sizeHint) << c.what;
        // The bytes come back unchanged even though nothing could be drawn from them.
        EXPECT_EQ(view.blob(), c.blob) << c.what;
        // The placeholder is drawn: not a blank box.
        const QImage shot = grabbed(view, {160, 90});
        // (80, 30) lies inside the 160 x 90 view and (2, 2) at its corner; the same colour at both
        // would mean an empty box.
        EXPECT_NE(shot.pixel(80, 30), shot.pixel(2, 2)) << c.what;
    }
}

TEST(OleView, DamagedBlobsShowThePlaceholderAndKeepTheirBytes) {
    const QByteArray storage = compoundFile({{"Contents", "x"}});
    QByteArray badPicture = presentationStream(8, 1, {10, 10}, dibOf(quadrants()));
    badPicture[40] = char(0x7F);  // the DIB's header size: no such header exists
    // Each blob fails at a different stage of reading, from the header to the storage itself;
    // every one must be reported as damaged, with a problem text, while keeping its bytes.
    const QByteArray blobs[] = {
        QByteArray("BDOC\x01", 5),                          // truncated
        QByteArray("XDOC") + oleBlob(storage).mid(4),       // wrong signature
        oleBlob(storage, 1, uint32_t(storage.size() + 5)),  // D too large
        oleBlob(QByteArray(700, '\x11')),                   // not a compound file
        oleBlob(storage.left(storage.size() / 2)),          // storage cut in half
    };
    for (const QByteArray& blob : blobs) {
        OleView view;
        view.setBlob(blob);
        EXPECT_TRUE(view.isDamaged());
        EXPECT_FALSE(view.problem().isEmpty());
        EXPECT_EQ(view.caption(), "Damaged OLE object");
        EXPECT_EQ(view.blob(), blob);
        // Painting the placeholder at ordinary, flat, tiny and zero sizes must not fail; the grabs
        // themselves are discarded.
        for (QSize size : {QSize(300, 200), QSize(300, 20), QSize(3, 3), QSize(0, 0)})
            grabbed(view, size);
    }
    // A readable object whose picture is damaged still names its class.
    OleView view;
    view.setBlob(oleBlob(compoundFile(
        {{"\001CompObj", compObjStream("Bitmap Image", "P")}, {"\002OlePres000", badPicture}})));
    // Only the presentation stream is broken, so the object counts as readable: it is not damaged
    // and shows no picture, and its caption is the class name from the comp-obj stream.
    EXPECT_FALSE(view.isDamaged());
    EXPECT_FALSE(view.showsPicture());
    EXPECT_EQ(view.caption(), "Bitmap Image");
}

TEST(OleView, ClicksGoToTheOwnerAndDoubleClickRunsThePrimaryVerb) {
    RecordingOpener opener;
    OleView view;
    view.setDocumentOpener(&opener);
    view.setBlob(packageBlob("notes.txt", "hello"));
    view.resize(100, 60);
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);

    QSignalSpy clicks(&view, &OleView::clicked);
    QSignalSpy verbs(&view, &OleView::verbFinished);
    // A right click is only reported through clicked, with its button; it must not run the verb.
    QTest::mouseClick(&view, Qt::RightButton);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_TRUE(opener.opened.isEmpty());

    view.setRunVerbOnDoubleClick(false);
    // With running verbs on double-click turned off, a double click opens nothing.
    QTest::mouseDClick(&view, Qt::LeftButton);
    EXPECT_TRUE(opener.opened.isEmpty());

    view.setRunVerbOnDoubleClick(true);
    QTest::mouseDClick(&view, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1);
    // The package's file is written out under its own name, and that path is what reaches the
    // opener.
    EXPECT_TRUE(opener.opened[0].endsWith("/notes.txt"));
    EXPECT_EQ(verbs.size(), 1);
    // Removes the file written for the opener, so the test leaves nothing on disk.
    QFile::remove(opener.opened[0]);
}

TEST(OleView, AVerbWithNothingToOpenSaysSo) {
    RecordingOpener opener;
    OleView view;
    view.setDocumentOpener(&opener);
    // runVerb reports through its message in three cases: no blob, a blob with only a picture, and
    // a blob too short to read; the opener is called in none of them.
    EXPECT_EQ(view.runVerb(0).message, "The container holds no object.");
    view.setBlob(metafileBlob({100, 100}));
    EXPECT_TRUE(view.runVerb(0).message.contains("holds no document"));
    view.setBlob("BDOC");
    EXPECT_TRUE(view.runVerb(0).message.startsWith("The object cannot be opened"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

}  // namespace
}  // namespace qx
