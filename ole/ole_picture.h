#pragma once
// Pictures of an OLE object's cached presentation. A DIB is drawn by giving it the
// BMP file header it lacks and letting Qt decode it; Windows metafiles and enhanced
// metafiles by the metafile player (metafile/metafile.h), at the size they are shown.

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

// Whether this system can draw the presentation at all: a DIB, or a metafile whose
// header the player reads.
bool canDrawPresentation(const OlePresentation& presentation);
bool isMetafilePresentation(const OlePresentation& presentation);

// The decoded picture of a presentation: a DIB at its own pixels, a metafile drawn at
// `size` (its extent at 96 dpi when invalid; at most 2048 pixels a side). Throws
// Error(Format) when it cannot be drawn or its bytes do not decode.
QImage presentationImage(const OlePresentation& presentation, QSize size = {});

// The size the object wants on screen at `dpi` dots per inch: its extent (HIMETRIC,
// 0.01 mm) converted, else a DIB's pixel size; invalid when neither is known.
QSize presentationPixelSize(const OlePresentation& presentation, double dpi = 96.0);

}  // namespace qx
