#pragma once
// How RTF maps onto QTextDocument, for code that reads or edits what readRtf produced
// and hands it to writeRtf.
//
// Units: the document works in pixels at 96 per inch (1 px = 3/4 pt = 15 twips):
// paragraph margins, indents, spacing, tab positions and picture sizes are pixels;
// font sizes are points (\fs is half-points).

#include <QTextFormat>

namespace qx {

// Character property (bool) of text that RTF marks \protect: the editor keeps the
// user from changing it. Written back as \protect.
inline constexpr int kRtfProtectedProperty = QTextFormat::UserProperty + 0x5201;

// Scheme of the names under which readRtf stores pictures as document resources
// ("qx-rtf-picture:17.png"); each name is unique within the process.
inline constexpr char kRtfPictureScheme[] = "qx-rtf-picture";

}  // namespace qx
