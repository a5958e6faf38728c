/*
 * Turns the bytes of an RTF picture into something a QTextDocument can show. appendHex gathers the
 * hex data; decodePicture then chooses a resource and a display size from the stated, goal and
 * decoded sizes. PNG and JPEG data that looks whole is kept as its bytes. DIBs and
 * device-dependent bitmaps are rebuilt as QImage, and Windows and enhanced metafiles are rendered
 * at their shown size while a pixel budget passed in by the caller lasts. Anything left without a
 * resource becomes a bordered box from placeholderImage. objectPlaceholder draws the same kind of
 * box for embedded objects, labelled with the name objectClassName gives.
 */
#include "richtext/rtf_picture.h"

#include "richtext/rtf_tokenizer.h"

#include "metafile/metafile.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace qx::rtf {

namespace {

// Display sides are kept within 1..16384 px. A placeholder is at most 2048 px a side, so a larger
// display size shows it stretched.
constexpr double kMaxDisplayPixels = 16384;  // larger than any page
constexpr int kMaxPlaceholderSide = 2048;    // the placeholder is stretched beyond this
constexpr int kMaxBitmapSide = 16384;
// 2540 hundredths of a millimetre make one inch, so \picw 2540 on a metafile is shown as 96 px.
constexpr double kPixelsPerHimetric = 96.0 / 2540.0;  // \picw of metafiles is in 0.01 mm
constexpr double kDefaultSide = 32;                   // a picture that states no size at all
constexpr int kMaxMetafileSide = 2048;                // drawn larger only by scaling the image
const QSizeF kDefaultObjectSize(160, 40);

// A read that would pass the end gives 0 instead of touching bytes beyond the data.
quint32 le32(const QByteArray& d, qsizetype at) {
    if (at + 4 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& d, qsizetype at) {
    if (at + 2 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData() + at);
    return quint16(p[0] | p[1] << 8);
}
void putLe32(QByteArray& d, quint32 v) {
    for (int i = 0; i < 4; ++i) d.append(char((v >> (8 * i)) & 0xFF));
}

// Whether the stored bytes reach the end marker of their format, so that the picture
// can be kept undecoded; a truncated one is decoded now to find out whether it shows.
bool looksComplete(const QByteArray& data, PictureKind kind) {
    // PNG must hold IEND within its last 16 bytes. Every other kind passed here is checked for the
    // JPEG end marker within its last 32 bytes, which allows for trailing bytes.
    if (kind == PictureKind::Png)
        return data.size() >= 12 && data.lastIndexOf("IEND") >= data.size() - 16;
    return data.size() >= 4 && data.lastIndexOf("\xFF\xD9") >= data.size() - 32;
}

// Reads only the header; an invalid size means the reader did not recognise the data.
QSize headerSize(const QByteArray& data, const char* format) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.size();
}

// A DIB is a BMP file without its 14-byte file header; the header's only information
// is where the pixels start, after the info header and the colour table.
QImage dibImage(const QByteArray& data) {
    const quint32 infoSize = le32(data, 0);
    // The info header must be at least the 12-byte core header and must fit in the data.
    if (infoSize < 12 || infoSize > quint32(data.size()))
        return {};
    qint64 paletteBytes = 0;
    if (infoSize == 12) {  // the old core header: 3-byte colour entries
        const int bits = le16(data, 10);
        // Example: an 8-bit core DIB has 256 three-byte entries, so 768 bytes.
        paletteBytes = bits <= 8 ? (qint64(1) << bits) * 3 : 0;
    } else {
        const int bits = le16(data, 14);
        const quint32 compression = le32(data, 16);
        const quint32 used = le32(data, 32);
        // A nonzero used-colour count replaces the 2^bits default; depths above 8 have no table
        // unless a count is given. Example: 4 bits with count 0 gives 16 entries, so 64 bytes.
        const qint64 entries = used ? qint64(used) : (bits <= 8 ? qint64(1) << bits : 0);
        paletteBytes = entries * 4;
        if (infoSize == 40 && compression == 3)  // BI_BITFIELDS: three colour masks
            paletteBytes += 12;
        if (infoSize == 40 && compression == 6)  // BI_ALPHABITFIELDS: four masks
            paletteBytes += 16;
    }
    // Example: a 40-byte header with 256 entries gives 14 + 40 + 1024 = 1078.
    const qint64 offset = 14 + qint64(infoSize) + paletteBytes;
    if (offset > 14 + qint64(data.size()))
        return {};
    // The file header holds the "BM" magic, the total size, a zero reserved word and the pixel
    // offset.
    QByteArray file("BM");
    putLe32(file, quint32(14 + data.size()));
    putLe32(file, 0);
    putLe32(file, quint32(offset));
    file += data;
    QImage image;
    image.loadFromData(file, "BMP");
    return image;
}

// Rows of a device-dependent bitmap: word-aligned, top row first, no colour table.
// Monochrome and true-colour bitmaps have a fixed meaning; other depths do not.
QImage deviceBitmapImage(const PictureData& p) {
    const int w = p.width;
    const int h = p.height;
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide)
        return {};
    const qint64 rowBits = qint64(w) * p.bitsPerPixel;
    // Without a stated row width, rows are padded to whole 16-bit words. Example: width 17 at 1
    // bit is 17 bits, so rowBytes is 3 and stride (17 + 15) / 16 * 2 = 4.
    const qint64 stride = p.widthBytes > 0 ? p.widthBytes : (rowBits + 15) / 16 * 2;
    const qint64 rowBytes = (rowBits + 7) / 8;
    // Each row has to fit in its stride, and all h strides have to be present in the data.
    if (stride < rowBytes || stride * h > p.data.size())
        return {};
    QImage image;
    switch (p.bitsPerPixel) {
        case 1:
            image = QImage(w, h, QImage::Format_Mono);
            if (!image.isNull())
                image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            break;
        case 24:
            image = QImage(w, h, QImage::Format_BGR888);
            break;
        case 32:
            image = QImage(w, h, QImage::Format_RGB32);
            break;
        default:
            return {};
    }
    if (image.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        // Only rowBytes are copied from each row, so the stride padding never reaches the image.
        std::memcpy(image.scanLine(y), p.data.constData() + stride * y, std::size_t(rowBytes));
    }
    return image;
}

bool isMetafile(PictureKind kind) {
    return kind == PictureKind::WindowsMetafile || kind == PictureKind::EnhancedMetafile ||
           kind == PictureKind::Os2Metafile;
}

// Uses the first size available, in this order: the goal size in twips, the decoded pixels, the
// stated size (hundredths of a millimetre for metafiles, pixels otherwise), and finally 32 px. A
// positive scale percentage is applied afterwards. Example: a goal of 1440 twips at 15 twips per
// pixel is 96 px, and 48 px at scale 50.
double displaySide(int goal, int stated, int decoded, int scale, PictureKind kind) {
    double side = 0;
    if (goal > 0)
        side = goal / kTwipsPerPixel;
    else if (decoded > 0)
        side = decoded;
    else if (stated > 0)
        side = isMetafile(kind) ? stated * kPixelsPerHimetric : stated;
    else
        side = kDefaultSide;
    if (scale > 0)
        side = side * scale / 100.0;
    return std::clamp(side, 1.0, kMaxDisplayPixels);
}

}  // namespace

void PictureData::appendHex(std::string_view text) {
    // The table is built once; the loop skips bytes whose entry is below zero.
    static const std::array<signed char, 256> kNibble = [] {
        std::array<signed char, 256> table{};
        for (int i = 0; i < 256; ++i)
            table[std::size_t(i)] = static_cast<signed char>(hexDigitValue(char(i)));
        return table;
    }();
    // Written in place: the data arrives in short lines, and growing the array line by
    // line with exact reservations would copy it over and over.
    const qsizetype start = data.size();
    // Reserves the largest number of bytes the text can yield, plus one for a digit carried over
    // from the last call. The exact length is set after the loop.
    data.resize(start + qsizetype(text.size() / 2) + 1);
    char* out = data.data() + start;
    // A lone digit left at the end of one call waits in pendingNibble_ and pairs with the first
    // digit of the next call: "4" and then "1" give the byte 0x41.
    int pending = pendingNibble_;
    for (const char c : text) {
        const int v = kNibble[static_cast<unsigned char>(c)];
        if (v < 0)
            continue;
        if (pending < 0) {
            pending = v;
        } else {
            *out++ = char(pending << 4 | v);
            pending = -1;
        }
    }
    pendingNibble_ = pending;
    data.resize(out - data.constData());
}

DecodedPicture decodePicture(const PictureData& picture, qint64* metafilePixels) {
    DecodedPicture out;
    QSize decoded;
    switch (picture.kind) {
        case PictureKind::Png:
        case PictureKind::Jpeg: {
            const char* format = picture.kind == PictureKind::Png ? "png" : "jpeg";
            const QSize size = headerSize(picture.data, format);
            // Data whose header is valid and that looks complete is stored undecoded. Otherwise it
            // is decoded now, and a failed decode leaves the resource invalid.
            if (size.isValid() && looksComplete(picture.data, picture.kind)) {
                out.resource = picture.data;  // decoded when drawn; kept for writing back
                decoded = size;
            } else {
                QImage image;
                if (image.loadFromData(picture.data, format)) {
                    out.resource = image;
                    decoded = image.size();
                }
            }
            break;
        }
        case PictureKind::Dib:
        case PictureKind::DeviceBitmap: {
            const QImage image = picture.kind == PictureKind::Dib ? dibImage(picture.data)
                                                                  : deviceBitmapImage(picture);
            if (!image.isNull()) {
                out.resource = image;
                decoded = image.size();
            }
            break;
        }
        default:
            break;  // Mac and OS/2 pictures have no renderer here
    }
    // Metafiles have no decoded size here, so their stated size in hundredths of a millimetre is
    // used unless a goal size is given.
    out.displaySize = QSizeF(displaySide(picture.goalWidth, picture.width, decoded.width(),
                                         picture.scaleX, picture.kind),
                             displaySide(picture.goalHeight, picture.height, decoded.height(),
                                         picture.scaleY, picture.kind));
    if (picture.kind == PictureKind::WindowsMetafile ||
        picture.kind == PictureKind::EnhancedMetafile) {
        // Drawn at the size it is shown at, so text and lines are as sharp as the screen.
        QSizeF size = out.displaySize;
        // Example: a display size of 4000×1000 is rendered at 2048×512.
        if (size.width() > kMaxMetafileSide || size.height() > kMaxMetafileSide)
            size.scale(kMaxMetafileSide, kMaxMetafileSide, Qt::KeepAspectRatio);
        const QSize pixels(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
        const qint64 area = qint64(pixels.width()) * pixels.height();
        // A null budget means no limit. A picture whose area exceeds what is left is not rendered
        // and falls through to the placeholder, as does a failed render. OS/2 metafiles never
        // reach this branch.
        if (!metafilePixels || *metafilePixels >= area) {
            if (metafilePixels)
                *metafilePixels -= area;
            const QImage image = metafile::renderImage(picture.data, pixels);
            if (!image.isNull())
                out.resource = image;
        }
    }
    // Unknown kinds, failed decodes and unrendered metafiles all end here, shown as a box of the
    // display size.
    if (!out.resource.isValid()) {
        out.resource = placeholderImage(out.displaySize);
        out.placeholder = true;
    }
    return out;
}

QString objectClassName(const QString& progId) {
    static const struct {
        const char* prefix;
        const char* name;
    } kClasses[] = {
        {"Equation.DSMT", "MathType Equation"},
        {"Equation", "Microsoft Equation 3.0"},
        {"Word.Document", "Microsoft Word Document"},
        {"Word.Picture", "Microsoft Word Picture"},
        {"Excel.Sheet", "Microsoft Excel Worksheet"},
        {"Excel.Chart", "Microsoft Excel Chart"},
        {"PowerPoint.Show", "Microsoft PowerPoint Presentation"},
        {"PowerPoint.Slide", "Microsoft PowerPoint Slide"},
        {"MSGraph.Chart", "Microsoft Graph Chart"},
        {"Visio.Drawing", "Microsoft Visio Drawing"},
        {"MSDraw", "Microsoft Drawing"},
        {"CorelDraw.Graphic", "CorelDRAW Graphic"},
        {"Paint.Picture", "Bitmap Image"},
        {"PBrush", "Bitmap Image"},
        {"AcroExch.Document", "Adobe Acrobat Document"},
        {"Acrobat.Document", "Adobe Acrobat Document"},
        {"Outlook.", "Outlook Message"},
        {"WordPad.Document", "WordPad Document"},
        {"SoundRec", "Wave Sound"},
        {"MPlayer", "Media Clip"},
        {"Package", "Package"},
    };
    // The first prefix that matches wins, ignoring case, so a longer prefix must come before any
    // shorter prefix it starts with. An unknown id, empty included, is returned unchanged.
    for (const auto& known : kClasses) {
        if (progId.startsWith(QLatin1String(known.prefix), Qt::CaseInsensitive))
            return QLatin1String(known.name);
    }
    return progId;
}

DecodedPicture objectPlaceholder(const PictureData& picture, const QString& progId) {
    DecodedPicture out;
    // Width and height each fall back to the 160×40 default on their own when neither a goal size
    // nor a stated size exists. No decoded size is used.
    const bool stated = picture.goalWidth > 0 || picture.width > 0;
    const bool statedHeight = picture.goalHeight > 0 || picture.height > 0;
    out.displaySize = QSizeF(
        stated ? displaySide(picture.goalWidth, picture.width, 0, picture.scaleX, picture.kind)
               : kDefaultObjectSize.width(),
        statedHeight
            ? displaySide(picture.goalHeight, picture.height, 0, picture.scaleY, picture.kind)
            : kDefaultObjectSize.height());
    QImage image = placeholderImage(out.displaySize);
    const QString name = objectClassName(progId);
    // Text needs the fonts of a GUI application; without one the box stays plain.
    if (!name.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPainter painter(&image);
        QFont font = QGuiApplication::font();
        // Example: a 40 px box gets 12 px text and a 15 px box gets 9 px, since the height less 6
        // is kept within 6..12.
        font.setPixelSize(std::clamp(image.height() - 6, 6, 12));
        painter.setFont(font);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        // The inset keeps the text off the border, and a longer name is cut short with an ellipsis
        // at the right.
        const QRect box = image.rect().adjusted(3, 1, -3, -1);
        painter.drawText(box, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(name, Qt::ElideRight, box.width()));
    }
    out.resource = image;
    out.placeholder = true;
    return out;
}

QImage placeholderImage(QSizeF size) {
    // Each side is rounded and kept within 1..2048, so even a zero size gives a 1×1 image with a
    // one-pixel grey border on white.
    const int w = std::clamp(qRound(size.width()), 1, kMaxPlaceholderSide);
    const int h = std::clamp(qRound(size.height()), 1, kMaxPlaceholderSide);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    const QRgb border = qRgb(200, 200, 200);
    for (int x = 0; x < w; ++x) {
        image.setPixel(x, 0, border);
        image.setPixel(x, h - 1, border);
    }
    for (int y = 0; y < h; ++y) {
        image.setPixel(0, y, border);
        image.setPixel(w - 1, y, border);
    }
    return image;
}

}  // namespace qx::rtf
