#pragma once
// The QColor of a stored colour number, for code that links Qt Gui (the core itself
// does not): a plain colour is its RGB value, a system colour the colour of its role
// in the given palette. Header only, so that the core library stays free of Qt Gui.

#include "core/settings/config_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

namespace qx::config {

inline QPalette::ColorGroup toQtColorGroup(PaletteGroup group) {
    switch (group) {
        case PaletteGroup::Inactive:
            return QPalette::Inactive;
        case PaletteGroup::Disabled:
            return QPalette::Disabled;
        case PaletteGroup::Active:
            break;
    }
    return QPalette::Active;
}

inline QPalette::ColorRole toQtColorRole(PaletteRole role) {
    switch (role) {
        case PaletteRole::Window:
            return QPalette::Window;
        case PaletteRole::WindowText:
            return QPalette::WindowText;
        case PaletteRole::Base:
            return QPalette::Base;
        case PaletteRole::Text:
            return QPalette::Text;
        case PaletteRole::Button:
            return QPalette::Button;
        case PaletteRole::ButtonText:
            return QPalette::ButtonText;
        case PaletteRole::Highlight:
            return QPalette::Highlight;
        case PaletteRole::HighlightedText:
            return QPalette::HighlightedText;
        case PaletteRole::Light:
            return QPalette::Light;
        case PaletteRole::Midlight:
            return QPalette::Midlight;
        case PaletteRole::Mid:
            return QPalette::Mid;
        case PaletteRole::Dark:
            return QPalette::Dark;
        case PaletteRole::Shadow:
            return QPalette::Shadow;
        case PaletteRole::ToolTipBase:
            return QPalette::ToolTipBase;
        case PaletteRole::ToolTipText:
            return QPalette::ToolTipText;
        case PaletteRole::Link:
            return QPalette::Link;
    }
    return QPalette::Window;
}

inline QColor themeColor(ColorNumber color, const QPalette& palette) {
    if (!isSystemColor(color)) {
        const Rgb rgb = plainColorRgb(color);
        return QColor(rgb.r, rgb.g, rgb.b);
    }
    const auto role = systemColorRole(systemColorIndex(color));
    if (!role)
        return QColor(Qt::black);
    return palette.color(toQtColorGroup(role->group), toQtColorRole(role->role));
}

// The colour number of a colour picked by the user: always a plain colour.
inline ColorNumber colorNumberOf(const QColor& color) {
    return colorNumberFromRgb(
        {uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue())});
}

// The font of a theme item over `base`: the item's family, size and styles where it
// has them.
inline QFont themeFont(const TColorThemeItem& item, const QFont& base) {
    QFont f = base;
    if (item.hasFont && !item.font.isEmpty())
        f.setFamily(item.font);
    if (item.hasFontSize && item.fontSize > 0)
        f.setPointSize(item.fontSize);
    if (item.hasFontStyle) {
        f.setBold(item.fontStyle & kBold);
        f.setItalic(item.fontStyle & kItalic);
        f.setUnderline(item.fontStyle & kUnderline);
        f.setStrikeOut(item.fontStyle & kStrikeOut);
    }
    return f;
}

}  // namespace qx::config
