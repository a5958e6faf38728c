#pragma once
// The control words the reader acts on. Every other word is ignored (or, after \*,
// its whole group is skipped).

#include <string_view>

namespace qx::rtf {

enum class Kw {
    Unknown,
    // Document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, Unicode, UnicodeSkip,
    // Destinations read for their content
    FontTable, ColorTable, Picture, ShapePicture, Field, FieldInstruction, FieldResult,
    Object, ObjectResult, NumberingText, ListText, Numbering, NumberingTextBefore,
    NumberingTextAfter, ListTable, List, ListLevel, LevelText, ListOverrideTable,
    ListOverride, UnicodeAlternative, UnicodeText, NestedTableProperties, Shape,
    ShapeInstructions, ShapeText, ShapeResult,
    // Destinations skipped whole (their text is never document text)
    SkippedDestination,
    // Character formatting
    Plain, Font, FontSize, Bold, Italic, Underline, UnderlineDotted, UnderlineDash,
    UnderlineDashDot, UnderlineDashDotDot, UnderlineWave, UnderlineNone, Strike, Super, Sub,
    NoSuperSub, Up, Down, ForegroundColor, Highlight, Hidden, Protect, Caps, SmallCaps,
    // Paragraph formatting
    Pard, Par, Line, Tab, AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent,
    RightIndent, FirstIndent, SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, InTable,
    NestLevel, RtlParagraph, LtrParagraph, PageBreakBefore, TabPosition, TabRight, TabCenter,
    TabDecimal, ListOverrideIndex, ListLevelIndex,
    // Special characters and breaks
    EmDash, EnDash, EmSpace, EnSpace, QuarterSpace, Bullet, LeftQuote, RightQuote,
    LeftDoubleQuote, RightDoubleQuote, ZeroWidthJoiner, ZeroWidthNonJoiner, LtrMark, RtlMark,
    Page, Section,
    // Tables
    RowDefaults, CellRight, CellEnd, NestedCellEnd, RowEnd, NestedRowEnd, CellBackground,
    RowGap, RowLeft, CellBorder, RowBorder, BorderStyle, BorderNone,
    // Picture properties
    PngBlip, JpegBlip, DibBitmap, DeviceBitmap, WindowsMetafile, EnhancedMetafile, MacPict,
    Os2Metafile, PicWidth, PicHeight, PicGoalWidth, PicGoalHeight, PicScaleX, PicScaleY,
    BitmapBitsPerPixel, BitmapWidthBytes, Binary,
    // Font table
    FontCharset, FontFamilyNil, FontFamilyRoman, FontFamilySwiss, FontFamilyModern,
    FontFamilyScript, FontFamilyDecor, FontFamilyTech,
    // Colour table
    Red, Green, Blue,
    // List table
    ListId, LevelNumberFormat, LevelStartAt,
    // Paragraph numbering (\pn)
    NumberingBullet, NumberingBody, NumberingContinue, NumberingLevel, NumberingDecimal,
    NumberingUpperLetter, NumberingLowerLetter, NumberingUpperRoman, NumberingLowerRoman,
    NumberingStart, NumberingFont, NumberingIndent,
};

Kw keywordOf(std::string_view word);

}  // namespace qx::rtf
