/*
 * Tests the OLE container reader and the picture helpers against blobs built in memory by the
 * fixture helpers, so no sample files are needed. Most tests wrap a compound file made by
 * compoundFile in oleBlob, parse it with OleObject::parse, and check the name, document,
 * presentation and problems it yields. Fatal damage is checked through the thrown error's message.
 * Damage inside single streams is checked through problems(). The last test feeds DIB bytes
 * straight to bmpFromDib and dibPixelSize.
 */
#include "ole/ole_object.h"
#include "ole/ole_picture.h"
#include "tests/support/ole_fixtures.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace qx {
namespace {

using namespace qx::testing;

// Channel values stay within 0..255: x*30 reaches 180 at x = 6 and y*50 reaches 200 at y = 4.
QImage testImage() {
    // Odd width, so the DIB rows need padding; every pixel different.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 30, y * 50, 200));
    }
    return image;
}

// Returns the message of the Format error that parse throws, or an empty string when parse
// succeeds. A blob that wrongly parses therefore fails every contains(reason) check, since no
// expected reason is empty.
QString parseError(const QByteArray& blob) {
    try {
        OleObject::parse(blob);
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        return e.message();
    }
    return {};
}

TEST(OleObject, PackageGivesItsFileAndKeepsTheBlob) {
    // Filled with seeded random bytes below, so any byte lost, reordered or truncated on the way
    // to document().bytes shows up, and every run sees the same data.
    QByteArray data(20000, '\0');  // beyond the small-stream cutoff of compound files
    QRandomGenerator rng(7);
    for (char& c : data) c = char(rng.bounded(256));
    const QByteArray blob = packageBlob("report.pdf", data);

    const OleObject object = OleObject::parse(blob);
    EXPECT_EQ(object.blob(), blob);
    EXPECT_EQ(object.drawAspect(), 1);
    EXPECT_EQ(object.clsid(), QLatin1String(kPackageClsid));
    EXPECT_TRUE(object.isPackage());
    EXPECT_EQ(object.displayName(), "Package: report.pdf");
    EXPECT_EQ(object.document().kind, OleDocument::Kind::PackagedFile);
    EXPECT_EQ(object.document().fileName, "report.pdf");
    EXPECT_EQ(object.document().bytes, data);
    EXPECT_TRUE(object.problems().isEmpty()) << object.problems().join("; ").toStdString();
}

// The folders of a Windows path are dropped from document().fileName and from the display name,
// leaving only the final component.
TEST(OleObject, PackageNamesTheFileWithoutItsFolders) {
    const OleObject object = OleObject::parse(packageBlob("C:\\Work\\plan.xlsx", "x"));
    EXPECT_EQ(object.document().fileName, "plan.xlsx");
    EXPECT_EQ(object.displayName(), "Package: plan.xlsx");
}

// For a Word object the storage itself is the document, so the bytes handed out are the blob after
// its 12-byte header. They must begin with the compound file signature.
TEST(OleObject, WordObjectOpensItsStorageAsADocFile) {
    const QByteArray blob = wordBlob();
    const OleObject object = OleObject::parse(blob);
    EXPECT_EQ(object.displayName(), "Microsoft Word Document");
    EXPECT_EQ(object.progId(), "Word.Document.8");
    EXPECT_EQ(object.clsid(), QLatin1String(kWordClsid));
    EXPECT_TRUE(object.entries().contains("WordDocument"));
    EXPECT_EQ(object.document().kind, OleDocument::Kind::StorageFile);
    EXPECT_EQ(object.document().fileName, "document.doc");
    EXPECT_EQ(object.document().bytes, blob.mid(12));
    EXPECT_TRUE(object.document().bytes.startsWith("\xD0\xCF\x11\xE0"));
    EXPECT_FALSE(object.presentation().has_value());
}

// Each case builds a storage with an optional CompObj stream and an optional CLSID, then checks
// which source displayName() falls back to.
TEST(OleObject, ClassNameFallsBackFromUserTypeToClsidToProgId) {
    struct Case {
        const char* what;
        QByteArray compObj;  // empty: no CompObj stream
        QString clsid;
        QString expected;
    };
    const Case cases[] = {
        {"Unicode user type wins", compObjStream("Word", "Word.Document.8", "Документ Word"),
         kWordClsid, "Документ Word"},
        {"no CompObj, known CLSID", {}, kWordClsid, "Microsoft Word Document"},
        {"damaged CompObj, known CLSID", QByteArray(40, '\xFF'), kWordClsid,
         "Microsoft Word Document"},
        {"ProgID only", compObjStream("", "Acme.Thing.1"), {}, "Acme.Thing.1"},
        {"nothing known", {}, {}, "OLE object"},
    };
    for (const Case& c : cases) {
        // A Contents stream is always present, so the storage never lacks entries even when there
        // is no CompObj stream.
        std::vector<StreamEntry> streams{{"Contents", "x"}};
        if (!c.compObj.isEmpty())
            streams.push_back({"\001CompObj", c.compObj});
        const OleObject object = OleObject::parse(oleBlob(compoundFile(streams, c.clsid)));
        EXPECT_EQ(object.displayName(), c.expected) << c.what;
    }
}

// A Package stream holding a zip is opened as EmbeddedBytes. The content type in its
// [Content_Types].xml picks the extension of the made-up file name, and the zip bytes are handed
// out unchanged.
TEST(OleObject, OfficeOpenXmlPackageStreamOpensAsItsOwnKind) {
    struct Case {
        const char* contentType;
        const char* fileName;
    };
    const Case cases[] = {
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
         "document.docx"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         "document.xlsx"},
    };
    for (const Case& c : cases) {
        const QByteArray types =
            QByteArray("<Types><Override ContentType=\"") + c.contentType + "\"/></Types>";
        const QByteArray zip = zipFile({{"[Content_Types].xml", types}, {"a.xml", "<a/>"}});
        const OleObject object = OleObject::parse(oleBlob(compoundFile(
            {{"\001CompObj", compObjStream("Microsoft Word Document", "Word.Document.12")},
             {"Package", zip}})));
        EXPECT_EQ(object.document().kind, OleDocument::Kind::EmbeddedBytes);
        EXPECT_EQ(object.document().fileName, c.fileName);
        EXPECT_EQ(object.document().bytes, zip);
    }
}

// An object that carries only class information and a picture gives Kind::None.
TEST(OleObject, NothingToOpenForAnObjectWithoutADocument) {
    const OleObject object = OleObject::parse(metafileBlob({1000, 500}));
    EXPECT_EQ(object.displayName(), "Microsoft Equation 3.0");
    EXPECT_EQ(object.document().kind, OleDocument::Kind::None);
}

// Round-trips pixels through a DIB presentation. Each pixel is compared so row padding or channel
// order errors fail at the exact coordinate.
TEST(OleObject, DibPresentationDecodesToTheSamePixels) {
    const QImage image = testImage();
    const OleObject object = OleObject::parse(dibBlob(image, {2540, 1270}));
    ASSERT_TRUE(object.presentation().has_value());
    const OlePresentation& p = *object.presentation();
    EXPECT_EQ(p.format, OlePictureFormat::Dib);
    EXPECT_EQ(p.aspect, 1);
    EXPECT_EQ(p.extentHimetric, QSize(2540, 1270));
    EXPECT_TRUE(canDrawPresentation(p));

    const QImage decoded = presentationImage(p).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(decoded.pixel(x, y), image.pixel(x, y)) << x << "," << y;
    }
    // One inch by half an inch at 96 dpi; without an extent the bitmap's own size.
    EXPECT_EQ(presentationPixelSize(p), QSize(96, 48));
    // Clearing the extent makes presentationPixelSize fall back to the bitmap's own 7 x 5 size.
    OlePresentation noExtent = p;
    noExtent.extentHimetric = {};
    EXPECT_EQ(presentationPixelSize(noExtent), image.size());
}

// A Windows metafile of a 100 x 100 window filled by a red rectangle without outline.
QByteArray redMetafile() {
    return QByteArray::fromHex(
        "0100090000032f0000000200080000000000"  // header: 47 words, 2 objects
        "050000000c0264006400"                  // SETWINDOWEXT 100 x 100
        "07000000fc020000ff0000000000"          // CREATEBRUSHINDIRECT solid red
        "040000002d010000"                      // SELECTOBJECT 0
        "08000000fa0205000000000000000000"      // CREATEPENINDIRECT null pen
        "040000002d010100"                      // SELECTOBJECT 1
        "070000001b046400640000000000"          // RECTANGLE 0,0-100,100
        "030000000000");                        // EOF
}

// Extent 5080 x 2540 hundredths of a millimetre is 2 x 1 inch, which is 192 x 96 pixels at 96 dpi.
// That is the size presentationImage uses when no size is asked.
TEST(OleObject, MetafileIsDrawnAtTheSizeAsked) {
    const OleObject object = OleObject::parse(oleBlob(
        compoundFile({{"\001CompObj", compObjStream("Microsoft Equation 3.0", "Equation.3")},
                      {"\002OlePres000", presentationStream(3, 1, {5080, 2540}, redMetafile())}})));
    ASSERT_TRUE(object.presentation().has_value());
    const OlePresentation& p = *object.presentation();
    EXPECT_EQ(p.format, OlePictureFormat::Metafile);
    EXPECT_TRUE(canDrawPresentation(p));
    EXPECT_EQ(presentationPixelSize(p), QSize(192, 96));
    const QImage atExtent = presentationImage(p);
    EXPECT_EQ(atExtent.size(), QSize(192, 96));
    // Drawn at 40 x 30, the rectangle still fills the picture, so the centre pixel must be red.
    const QImage image = presentationImage(p, {40, 30});
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(20, 15), QColor(Qt::red));
    // Bytes that are no metafile stay undrawn; the extent still sizes the object.
    OlePresentation broken = p;
    broken.data = QByteArray(40, 'x');
    EXPECT_FALSE(canDrawPresentation(broken));
    EXPECT_THROW(presentationImage(broken), Error);
    EXPECT_EQ(presentationPixelSize(broken), QSize(192, 96));
}

// The CompObj, Ole10Native and presentation streams sit under a child storage rather than at the
// top level, and are still found. Draw aspect 4 matches the presentation made for aspect 4.
TEST(OleObject, PackageAndIconInAChildStorage) {
    const QByteArray storage = compoundFile(
        {{"MBD0001/\001CompObj", compObjStream("Package", "Package")},
         {"MBD0001/\001Ole10Native",
          ole10NativeStream("plaintext.txt", "C:\\t\\plaintext.txt", "hi")},
         {"MBD0001/\002OlePres000", presentationStream(3, 4, {846, 846}, redMetafile())}});
    const OleObject object = OleObject::parse(oleBlob(storage, 4));
    EXPECT_EQ(object.displayName(), "Package: plaintext.txt");
    EXPECT_EQ(object.document().kind, OleDocument::Kind::PackagedFile);
    EXPECT_EQ(object.document().bytes, "hi");
    ASSERT_TRUE(object.presentation().has_value());
    EXPECT_TRUE(canDrawPresentation(*object.presentation()));
}

// Names come from different evidence here. The Outlook case has only its streams and no CLSID.
// Others have a CLSID alone or a ProgID alone. An unknown ProgID is shown as it stands.
TEST(OleObject, ClassNamesOfCommonObjects) {
    struct Case {
        std::vector<StreamEntry> streams;
        QString clsid;
        QString name;
    };
    const Case cases[] = {
        {{{"__properties_version1.0", QByteArray(32, '\0')},
          {"__substg1.0_0037001F", QByteArray("S\0u\0b\0", 6)}},
         {},
         "Outlook Message"},
        {{{"Contents", "x"}}, "{B801CA65-A1FC-11D0-85AD-444553540000}", "Adobe Acrobat Document"},
        {{{"Equation Native", "x"}}, "{0002CE03-0000-0000-C000-000000000046}", "MathType Equation"},
        {{{"\001CompObj", compObjStream("", "Visio.Drawing.11")}}, {}, "Microsoft Visio Drawing"},
        {{{"\001CompObj", compObjStream("", "Some.Thing.1")}}, {}, "Some.Thing.1"},
    };
    for (const Case& c : cases) {
        const OleObject object = OleObject::parse(oleBlob(compoundFile(c.streams, c.clsid)));
        EXPECT_EQ(object.displayName(), c.name);
    }
}

// Draw aspect 1 picks the metafile even though it cannot be drawn, because a match on aspect
// outranks drawability.
TEST(OleObject, PresentationForTheDrawAspectIsChosenBeforeADrawableOne) {
    // A metafile stream whose bytes are no metafile cannot be drawn.
    const QByteArray storage = compoundFile(
        {{"\002OlePres000", presentationStream(3, 1, {100, 100}, QByteArray(18, '\0'))},
         {"\002OlePres001", presentationStream(8, 4, {200, 200}, dibOf(testImage()))}});
    EXPECT_EQ(OleObject::parse(oleBlob(storage, 1)).presentation()->format,
              OlePictureFormat::Metafile);
    EXPECT_EQ(OleObject::parse(oleBlob(storage, 4)).presentation()->format, OlePictureFormat::Dib);
    // An aspect neither was made for: the one we can draw.
    EXPECT_EQ(OleObject::parse(oleBlob(storage, 2)).presentation()->format, OlePictureFormat::Dib);
    // presentationCount counts every presentation stream read, not only the chosen one.
    EXPECT_EQ(OleObject::parse(oleBlob(storage, 1)).presentationCount(), 2);
}

// Each case expects a Format error whose message contains the given fragment.
TEST(OleObject, DamagedBlobsAreRefusedWithTheReason) {
    const QByteArray storage = compoundFile({{"Contents", "x"}});
    struct Case {
        const char* what;
        QByteArray blob;
        QString reason;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "truncated"},
        {"header cut", QByteArray("BDOC\x01\0\0\0", 8), "truncated"},
        {"wrong signature", QByteArray("XDOC") + oleBlob(storage).mid(4), "does not start"},
        {"length beyond the end", oleBlob(storage, 1, uint32_t(storage.size() + 1)),
         QStringLiteral("only %1 follow").arg(storage.size())},
        {"huge length", oleBlob(storage, 1, 0xFFFFFFFF), "should hold 4294967295 bytes"},
        {"no storage", oleBlob(QByteArray()), "no storage image"},
        {"not a compound file", oleBlob(QByteArray(600, 'z')), "not a compound file"},
        {"storage cut short", oleBlob(storage.left(600)), "not a compound file"},
    };
    for (const Case& c : cases) {
        // parseError runs a second time only to print the message when the check fails.
        EXPECT_TRUE(parseError(c.blob).contains(c.reason))
            << c.what << ": " << parseError(c.blob).toStdString();
    }
}

TEST(OleObject, DamagedStreamsAreLeftOutAndNamed) {
    QByteArray presentation = presentationStream(8, 1, {10, 10}, dibOf(testImage()));
    // Removing the last 10 bytes leaves the header's data size larger than what remains.
    presentation.chop(10);  // the data size now runs past the stream's end
    QByteArray native = ole10NativeStream("a.txt", "a.txt", "abc");
    native[0] = char(0x7F);  // the stated size runs past the stream's end
    // Only the CompObj stream is intact, so there is no picture and no document.
    const OleObject object =
        OleObject::parse(oleBlob(compoundFile({{"\001CompObj", compObjStream("Package", "Package")},
                                               {"\001Ole10Native", native},
                                               {"\002OlePres000", presentation}},
                                              QString::fromLatin1(kPackageClsid))));
    EXPECT_FALSE(object.presentation().has_value());
    EXPECT_EQ(object.document().kind, OleDocument::Kind::None);
    // With the Ole10Native stream left out there is no package label, so the name falls back to
    // the user type "Package" from CompObj instead of "Package: …".
    EXPECT_EQ(object.displayName(), "Package");
    // Exactly two problems: one for each damaged stream and none for CompObj.
    ASSERT_EQ(object.problems().size(), 2);
    EXPECT_TRUE(object.problems().join('\n').contains("the Ole10Native stream"));
    EXPECT_TRUE(object.problems().join('\n').contains("the picture data"));
}

// Each damaged copy of a good DIB must make bmpFromDib throw and dibPixelSize return an invalid
// size.
TEST(OlePicture, DibHeadersThatCannotBeRightAreRefused) {
    const QByteArray good = dibOf(testImage());
    QByteArray unknownHeader = good;
    // The first byte of a DIB is the low byte of its header size. 13 matches no known header.
    unknownHeader[0] = 13;
    QByteArray tooManyColours = good;
    tooManyColours[32] = char(0xFF);  // biClrUsed
    tooManyColours[33] = char(0xFF);
    // Only the 40-byte header is kept, so a stated palette cannot fit.
    QByteArray paletteBeyondEnd = good.left(40);
    paletteBeyondEnd[14] = 8;  // 8 bits per pixel: a 1024-byte colour table must follow
    for (const QByteArray& dib : {unknownHeader, tooManyColours, paletteBeyondEnd}) {
        EXPECT_THROW(bmpFromDib(dib), Error);
        EXPECT_FALSE(dibPixelSize(dib).isValid());
    }
    // A good DIB gains only the 14-byte BMP file header. Its data offset at byte 10 is 14 + 40 =
    // 54, so no colour table sits before the bits.
    const QByteArray bmp = bmpFromDib(good);
    EXPECT_TRUE(bmp.startsWith("BM"));
    EXPECT_EQ(bmp.size(), good.size() + 14);
    EXPECT_EQ(bmp[10], char(54));  // bits right after the 14 + 40 header bytes
}

}  // namespace
}  // namespace qx
