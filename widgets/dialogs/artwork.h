#pragma once
// The suite's own pictures, drawn at run time so that no image file has to be
// shipped: the logo of the splash window and the about box, and the small flags of
// the language list.

#include <QPixmap>
#include <QString>

namespace qx {

// The product logo: a blue field with the quill-and-tick mark and the product name.
QPixmap drawLogo(const QSize& size);

// Flag i (0..10) of the language list, in its order: Bulgarian, Czech, German,
// English, Spanish, French, Italian, Dutch, Portuguese (Brazilian), Portuguese
// (Portugal), Russian. 26 by 14 pixels unless asked otherwise.
QPixmap drawLanguageFlag(int index, const QSize& size = QSize(26, 14));

}  // namespace qx
