#pragma once
// The look of the Test's registration window (key `Theme` of the machine hive): five
// theme items, colour numbers and font styles as they are stored.
//
// Colour numbers: 0x00BBGGRR is a plain colour; 0x80000000 plus an index is a system
// colour (the index's low byte is the Windows system colour index), which stands for a
// role of the desktop's palette. The core has no Qt Gui: it gives the RGB triple or the
// palette role, and widgets/dialogs/theme_color.h turns them into a QColor.

#include "core/settings/config_values.h"
#include "core/settings/settings_store.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qx::config {

using ColorNumber = uint32_t;

inline constexpr ColorNumber kSystemColorFlag = 0x80000000u;
inline constexpr ColorNumber clBtnFace = 0x8000000Fu;
inline constexpr ColorNumber clWindow = 0x80000005u;
inline constexpr ColorNumber clWindowText = 0x80000008u;
inline constexpr ColorNumber clBlue = 0x00FF0000u;
inline constexpr ColorNumber clGreen = 0x00008000u;
inline constexpr ColorNumber clNavy = 0x00800000u;

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline bool isSystemColor(ColorNumber color) {
    return (color & kSystemColorFlag) != 0;
}
inline int systemColorIndex(ColorNumber color) {
    return int(color & 0xFF);
}
// The colour of a plain colour number (the high byte is ignored).
inline Rgb plainColorRgb(ColorNumber color) {
    return {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
}
inline ColorNumber colorNumberFromRgb(Rgb rgb) {
    return ColorNumber(rgb.r) | ColorNumber(rgb.g) << 8 | ColorNumber(rgb.b) << 16;
}

// The palette roles that system colours map to; the widgets layer turns them into
// QPalette::ColorGroup and QPalette::ColorRole.
enum class PaletteGroup { Active, Inactive, Disabled };
enum class PaletteRole {
    Window,
    WindowText,
    Base,
    Text,
    Button,
    ButtonText,
    Highlight,
    HighlightedText,
    Light,
    Midlight,
    Mid,
    Dark,
    Shadow,
    ToolTipBase,
    ToolTipText,
    Link,
};
struct SystemColorRole {
    PaletteGroup group = PaletteGroup::Active;
    PaletteRole role = PaletteRole::Window;
};

// The palette role of a Windows system colour index (COLOR_BTNFACE = 15 is Button,
// COLOR_WINDOW = 5 is Base, COLOR_WINDOWTEXT = 8 is Text ...); nullopt for an index
// that names no colour, which Windows draws black.
std::optional<SystemColorRole> systemColorRole(int index);

// Font style bits as stored.
enum FontStyle : unsigned {
    kBold = 1,
    kItalic = 2,
    kUnderline = 4,
    kStrikeOut = 8,
};
using FontStyles = unsigned;

// By successive tests from strikeout down to bold: 0..15 give their bits, any other
// value gives no style at all.
FontStyles decodeFontStyle(int32_t stored);
inline int32_t encodeFontStyle(FontStyles styles) {
    return int32_t(styles & 15u);
}

// One theme item. The has-flags are fixed per item and say which values exist; a value
// whose flag is off is neither written nor read.
struct TColorThemeItem {
    bool hasBackColor = false;
    ColorNumber backColor = 0;
    bool hasFont = false;
    QString font;
    bool hasFontSize = false;
    int32_t fontSize = 0;  // points
    bool hasFontColor = false;
    ColorNumber fontColor = 0;
    bool hasFontStyle = false;
    FontStyles fontStyle = 0;
};

inline constexpr int kThemeItemCount = 5;
enum ThemeItemIndex : int {
    kTestBackground = 0,    // the window's background
    kTestSubjectLabel = 1,  // the test subject title
    kInputFields = 2,       // every input box
    kInputFieldLabels = 3,  // the label above each input box
    kResultLabels = 4,      // the two result labels
};

using ThemeItems = std::array<TColorThemeItem, kThemeItemCount>;
const ThemeItems& defaultThemeItems();

enum class ThemeAttribute { BackColor, Font, FontSize, FontColor, FontStyle };
// The item's index in decimal followed by the attribute: "0BackColor", "3FontStyle".
QString themeValueName(int index, ThemeAttribute attribute);

inline constexpr char kFullScreenMode[] = "FullScreenMode";

struct ThemeSettings {
    ThemeItems items = defaultThemeItems();
    bool fullScreenMode = false;
};

// Reads the group from a key open at `Theme`; a value that is missing or of the wrong
// type keeps its default (and is noted in the reader).
ThemeSettings readTheme(ValueReader& values);
// The values of the group in the order they are written: the items in index order,
// each attribute whose has-flag is on, then FullScreenMode.
QList<NamedValue> themeValues(const ThemeSettings& theme);

}  // namespace qx::config
