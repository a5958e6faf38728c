#pragma once
// Making new OLE container blobs. Without an OLE runtime the only objects this system
// creates are packages: a file (a picture, a document) embedded whole, in the layout
// Windows' packager uses, so that other programs can open it too. A picture's package
// also caches the picture as its presentation, so the Test draws it.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace qx {

// A container blob ("BDOC" header and compound file) holding `data` as the packaged
// file `fileName` (only its last path component is stored). When `picture` is not
// null it becomes the object's cached presentation (scaled down to at most
// kMaxPresentationSide pixels a side). Throws Error(Value) for a file too large for a
// package, Error(Io) when the compound file cannot be written.
QByteArray makePackageBlob(const QString& fileName, const QByteArray& data,
                           const QImage& picture = QImage());

inline constexpr int kMaxPresentationSide = 1024;

// A bottom-up 24-bit DIB (BITMAPINFOHEADER, no colour table) of `image`.
QByteArray dibFromImage(const QImage& image);

// The "\002OlePres000" stream caching `picture` as the object's presentation: a DIB for
// the content aspect (scaled down to at most kMaxPresentationSide pixels a side), its
// extent the picture's own size at 96 dpi in 0.01 mm.
QByteArray presentationStream(const QImage& picture);

}  // namespace qx
