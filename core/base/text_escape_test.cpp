/*
 * Checks escapeControls against forged log lines, terminal sequences, layout overrides and
 * ordinary text, and checks that the bounded overload cuts only between whole escapes and counts
 * what it left out.
 */
#include "core/base/text_escape.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(EscapeControls, ControlAndLayoutCharactersAreShownAsEscapes) {
    // Each case pairs an input with its expected output. The last case shows that a backslash and
    // a non-ASCII letter pass through unchanged.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("pc17"), QStringLiteral("pc17")},
        {QStringLiteral("a\n[01.01.2026 10:00:00] - Server stopped"),
         QStringLiteral("a\\x0A[01.01.2026 10:00:00] - Server stopped")},
        {QStringLiteral("\x1b]0;owned\x07"), QStringLiteral("\\x1B]0;owned\\x07")},
        {QStringLiteral("tab\there\r"), QStringLiteral("tab\\x09here\\x0D")},
        {QString(QChar(0x7F)) + QChar(0x9B), QStringLiteral("\\x7F\\x9B")},
        {QStringLiteral("abc") + QChar(0x202E) + QStringLiteral("gpj.exe"),
         QStringLiteral("abc\\u202Egpj.exe")},
        {QStringLiteral("\\PC17\\ \u0416"), QStringLiteral("\\PC17\\ \u0416")},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.in.toStdString();
}

TEST(EscapeControls, ALongTextIsCutAndSaysHowMuchIsLeft) {
    EXPECT_EQ(escapeControls(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));
    EXPECT_EQ(escapeControls(QStringLiteral("abcdefgh"), 6),
              QStringLiteral("abcdef... (2 more characters)"));
    // An escape is never cut in half.
    EXPECT_EQ(escapeControls(QStringLiteral("abcd\nef"), 6),
              QStringLiteral("abcd... (3 more characters)"));
    // 900000 characters minus the 4096 kept leaves 895904, and the suffix comes on top of the
    // 4096.
    EXPECT_EQ(escapeControls(QString(900000, u'x'), 4096).size(),
              4096 + QStringLiteral("... (895904 more characters)").size());
}

}  // namespace
}  // namespace qx
