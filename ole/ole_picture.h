#pragma once
// Pictures of an OLE object's cached presentation. A DIB is drawn by giving it the
// BMP file header it lacks and letting Qt decode it. Metafiles cannot be drawn here
// (neither Qt nor a maintained library on the platform reads them); for those only
// the extent is known, which still sizes the placeholder shown instead.

#include "ole/ole_object.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace qx {

// A BMP file holding `dib` (a BITMAPINFO or BITMAPCOREINFO header, colours, bits):
// the 14-byte file header whose pixel offset is computed from the DIB's header.
// Throws Error(Format) when the DIB's header is unreadable or overruns the bytes.
QByteArray bmpFromDib(const QByteArray& dib);

// The DIB's size in pixels from its header (the image is not decoded); an invalid
// size when the header is unreadable.
QSize dibPixelSize(const QByteArray& dib);

// Whether this system can draw the presentation at all (DIBs only).
bool canDrawPresentation(const OlePresentation& presentation);

// The decoded picture of a DIB presentation. Throws Error(Format) when the
// presentation is not a DIB or its bytes do not decode.
QImage presentationImage(const OlePresentation& presentation);

// The size the object wants on screen at `dpi` dots per inch: its extent (HIMETRIC,
// 0.01 mm) converted, else a DIB's pixel size; invalid when neither is known.
QSize presentationPixelSize(const OlePresentation& presentation, double dpi = 96.0);

}  // namespace qx
