/*
 * Maps Windows system colour indexes to palette roles, decodes stored font-style numbers, builds
 * the five default theme items, and reads and lists the values of the theme group. readTheme and
 * themeValues walk the items in index order and use the same value names from themeValueName. Each
 * item's has-flags, set in defaultThemeItems, decide which of its attributes are read or listed at
 * all. The defaults are also the fallback of every read, because a ThemeSettings starts from them.
 */
#include "core/settings/config_theme.h"

namespace qx::config {

std::optional<SystemColorRole> systemColorRole(int index) {
    using G = PaletteGroup;
    using R = PaletteRole;
    // By Windows system colour index (COLOR_SCROLLBAR = 0 ... COLOR_MENUBAR = 30). Index
    // 25 is unused by Windows.
    static const std::optional<SystemColorRole> kRoles[] = {
        SystemColorRole{G::Active, R::Button},             // 0 scroll bar
        SystemColorRole{G::Active, R::Dark},               // 1 desktop background
        SystemColorRole{G::Active, R::Highlight},          // 2 active caption
        SystemColorRole{G::Inactive, R::Highlight},        // 3 inactive caption
        SystemColorRole{G::Active, R::Window},             // 4 menu
        SystemColorRole{G::Active, R::Base},               // 5 window
        SystemColorRole{G::Active, R::Shadow},             // 6 window frame
        SystemColorRole{G::Active, R::WindowText},         // 7 menu text
        SystemColorRole{G::Active, R::Text},               // 8 window text
        SystemColorRole{G::Active, R::HighlightedText},    // 9 caption text
        SystemColorRole{G::Active, R::Window},             // 10 active border
        SystemColorRole{G::Inactive, R::Window},           // 11 inactive border
        SystemColorRole{G::Active, R::Dark},               // 12 application workspace
        SystemColorRole{G::Active, R::Highlight},          // 13 highlight
        SystemColorRole{G::Active, R::HighlightedText},    // 14 highlight text
        SystemColorRole{G::Active, R::Button},             // 15 button face
        SystemColorRole{G::Active, R::Dark},               // 16 button shadow
        SystemColorRole{G::Disabled, R::Text},             // 17 grey text
        SystemColorRole{G::Active, R::ButtonText},         // 18 button text
        SystemColorRole{G::Inactive, R::HighlightedText},  // 19 inactive caption text
        SystemColorRole{G::Active, R::Light},              // 20 button highlight
        SystemColorRole{G::Active, R::Shadow},             // 21 3D dark shadow
        SystemColorRole{G::Active, R::Midlight},           // 22 3D light
        SystemColorRole{G::Active, R::ToolTipText},        // 23 tooltip text
        SystemColorRole{G::Active, R::ToolTipBase},        // 24 tooltip background
        std::nullopt,                                      // 25 unused
        SystemColorRole{G::Active, R::Link},               // 26 hot-tracked item
        SystemColorRole{G::Active, R::Highlight},          // 27 active caption gradient
        SystemColorRole{G::Inactive, R::Highlight},        // 28 inactive caption gradient
        SystemColorRole{G::Active, R::Highlight},          // 29 menu highlight
        SystemColorRole{G::Active, R::Window},             // 30 menu bar
    };
    // The table has 31 entries, so indexes 0 to 30 are accepted; any index outside that range
    // gives nullopt, just like entry 25.
    if (index < 0 || index >= int(std::size(kRoles)))
        return std::nullopt;
    // A copy of the table entry; for index 25 this is the entry's own nullopt.
    return kRoles[index];
}

FontStyles decodeFontStyle(int32_t stored) {
    // Any value outside 0..15 counts as no style at all, not as a fallback; for example, a stored
    // 20 gives 0 even when the default was bold.
    if (stored < 0 || stored > 15)
        return 0;
    // Each test takes off its bit before the next one. For example, 13 has 13/8 = 1, so strikeout
    // is set and 5 is left; 5/4 = 1, so underline is set and 1 is left; 1/2 = 0, so italic is not
    // set; 1 gives bold.
    FontStyles styles = 0;
    int v = stored;
    if (v / 8 == 1) {
        styles |= kStrikeOut;
        v %= 8;
    }
    if (v / 4 == 1) {
        styles |= kUnderline;
        v %= 4;
    }
    if (v / 2 == 1) {
        styles |= kItalic;
        v %= 2;
    }
    if (v == 1)
        styles |= kBold;
    return styles;
}

// Built once by the lambda on first call and shared after that. Any attribute whose has-flag stays
// false is never read or written for that item; for example, item 0 holds only a back colour.
const ThemeItems& defaultThemeItems() {
    static const ThemeItems items = [] {
        ThemeItems t{};
        TColorThemeItem& background = t[kTestBackground];
        background.hasBackColor = true;
        background.backColor = clBtnFace;

        TColorThemeItem& subject = t[kTestSubjectLabel];
        // The chained assignment turns on all four flags; the back colour stays off for this item.
        subject.hasFont = subject.hasFontSize = subject.hasFontColor = subject.hasFontStyle = true;
        subject.font = QStringLiteral("Times New Roman");
        subject.fontSize = 26;
        subject.fontColor = clBlue;
        subject.fontStyle = kBold;

        TColorThemeItem& fields = t[kInputFields];
        fields.hasBackColor = fields.hasFont = fields.hasFontColor = true;
        fields.backColor = clWindow;
        fields.font = QStringLiteral("MS Sans Serif");
        fields.fontColor = clWindowText;

        TColorThemeItem& labels = t[kInputFieldLabels];
        labels.hasFont = labels.hasFontSize = labels.hasFontColor = labels.hasFontStyle = true;
        labels.font = QStringLiteral("MS Sans Serif");
        labels.fontSize = 12;
        labels.fontColor = clGreen;
        labels.fontStyle = kBold;

        TColorThemeItem& results = t[kResultLabels];
        results.hasFont = results.hasFontColor = true;
        results.font = QStringLiteral("Times New Roman");
        results.fontColor = clNavy;
        return t;
    }();
    return items;
}

QString themeValueName(int index, ThemeAttribute attribute) {
    // The names must stay in the order of the ThemeAttribute enum, because the enum's value is the
    // index into this table; for example, index 2 with Font gives "2Font".
    static const char* const kNames[] = {"BackColor", "Font", "FontSize", "FontColor", "FontStyle"};
    return QString::number(index) + QLatin1String(kNames[int(attribute)]);
}

// The defaults inside ThemeSettings are the fallbacks. A value that is missing or of the wrong
// type keeps them, and the reader notes it.
ThemeSettings readTheme(ValueReader& values) {
    ThemeSettings theme;
    for (int i = 0; i < kThemeItemCount; ++i) {
        TColorThemeItem& item = theme.items[i];
        const auto name = [i](ThemeAttribute a) { return themeValueName(i, a); };
        if (item.hasBackColor) {
            // Colour numbers are stored as 32-bit integers. The casts keep all 32 bits, so a
            // system colour with the high bit set round-trips through a negative integer.
            item.backColor = ColorNumber(
                values.readInteger(name(ThemeAttribute::BackColor), int32_t(item.backColor)));
        }
        if (item.hasFont)
            item.font = values.readString(name(ThemeAttribute::Font), item.font);
        if (item.hasFontSize) {
            item.fontSize = values.readInteger(name(ThemeAttribute::FontSize), item.fontSize);
        }
        if (item.hasFontColor) {
            item.fontColor = ColorNumber(
                values.readInteger(name(ThemeAttribute::FontColor), int32_t(item.fontColor)));
        }
        if (item.hasFontStyle) {
            // The current style is encoded to give the fallback, and the result is decoded again,
            // so a missing value keeps the default style.
            item.fontStyle = decodeFontStyle(values.readInteger(name(ThemeAttribute::FontStyle),
                                                                encodeFontStyle(item.fontStyle)));
        }
    }
    // FullScreenMode comes after all item values and falls back to false.
    theme.fullScreenMode = values.readBool(QLatin1String(kFullScreenMode), false);
    return theme;
}

// Uses the same names, order and has-flag tests as readTheme, so each listed value is one that
// readTheme asks for.
QList<NamedValue> themeValues(const ThemeSettings& theme) {
    QList<NamedValue> out;
    for (int i = 0; i < kThemeItemCount; ++i) {
        const TColorThemeItem& item = theme.items[i];
        const auto name = [i](ThemeAttribute a) { return themeValueName(i, a); };
        if (item.hasBackColor)
            out.push_back({name(ThemeAttribute::BackColor), int32_t(item.backColor)});
        if (item.hasFont)
            out.push_back({name(ThemeAttribute::Font), item.font});
        if (item.hasFontSize)
            out.push_back({name(ThemeAttribute::FontSize), item.fontSize});
        if (item.hasFontColor)
            out.push_back({name(ThemeAttribute::FontColor), int32_t(item.fontColor)});
        if (item.hasFontStyle) {
            out.push_back({name(ThemeAttribute::FontStyle), encodeFontStyle(item.fontStyle)});
        }
    }
    // Stored as the integer 1 or 0; readBool treats any nonzero value as true.
    out.push_back({QLatin1String(kFullScreenMode), int32_t(theme.fullScreenMode ? 1 : 0)});
    return out;
}

}  // namespace qx::config
