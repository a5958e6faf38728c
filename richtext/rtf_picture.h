#pragma once
// Pictures of RTF (\pict): what the control words say about one picture, and how it
// becomes an image resource of a QTextDocument with a display size.
//
// Sizes: RTF gives the display size in twips (\picwgoal, \pichgoal; 1/1440 inch) and
// the document works in pixels at 96 per inch, so 15 twips make one pixel. \picw and
// \pich are pixels for bitmaps and 0.01 mm for metafiles.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QVariant>

#include <string_view>

namespace qx::rtf {

inline constexpr double kTwipsPerPixel = 15.0;

enum class PictureKind {
    Unknown,
    Png,               // \pngblip
    Jpeg,              // \jpegblip
    Dib,               // \dibitmap: a device-independent bitmap without its file header
    DeviceBitmap,      // \wbitmap: raw rows of a device-dependent bitmap
    WindowsMetafile,   // \wmetafile
    EnhancedMetafile,  // \emfblip
    MacPict,           // \macpict
    Os2Metafile,       // \pmmetafile
};

struct PictureData {
    PictureKind kind = PictureKind::Unknown;
    int width = 0;         // \picw
    int height = 0;        // \pich
    int goalWidth = 0;     // \picwgoal, twips
    int goalHeight = 0;    // \pichgoal, twips
    int scaleX = 100;      // \picscalex, percent
    int scaleY = 100;      // \picscaley, percent
    int bitsPerPixel = 0;  // \wbmbitspixel
    int widthBytes = 0;    // \wbmwidthbytes
    QByteArray data;

    // Appends hexadecimal picture data: pairs of hex digits; anything else (spaces,
    // stray letters) is ignored. A lone digit waits for its partner.
    void appendHex(std::string_view text);
    void appendBinary(std::string_view bytes) {
        data.append(bytes.data(), qsizetype(bytes.size()));
    }

private:
    int pendingNibble_ = -1;
};

struct DecodedPicture {
    // PNG or JPEG bytes as stored (QByteArray), or a decoded or placeholder QImage.
    QVariant resource;
    QSizeF displaySize;  // pixels
    bool placeholder = false;
};

// Never fails: a picture that cannot be shown (damaged or truncated data, a metafile the
// player cannot draw, a Mac or OS/2 picture) becomes a placeholder of its display size.
// Metafiles are drawn at their display size into a transparent image, while
// `metafilePixels` (when given) has room for their pixels; it is reduced by each one
// drawn, so that a document of many large metafiles costs bounded time and memory.
DecodedPicture decodePicture(const PictureData& picture, qint64* metafilePixels = nullptr);

// A white image with a light border, standing in for a picture that cannot be drawn.
QImage placeholderImage(QSizeF size);

// The stand-in for an embedded object that shows no picture of its own: the placeholder
// at the picture's display size (or a default box when it states none) with the
// object's class named in it ("Microsoft Equation 3.0" for "Equation.3").
DecodedPicture objectPlaceholder(const PictureData& picture, const QString& progId);

// The name people know a class by, from its ProgID; the ProgID itself when unknown.
QString objectClassName(const QString& progId);

}  // namespace qx::rtf
