#include "core/settings/scramble.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(Scramble, TwiceGivesTheTextBackAndDependsOnTheKey) {
    const QByteArray pw("Passw0rd\xE9", 9);
    EXPECT_EQ(Scramble(Scramble(pw, 0x37), 0x37), pw);
    EXPECT_NE(Scramble(pw, 0x37), Scramble(pw, 0x38));
    EXPECT_EQ(Scramble(QByteArray(), 1), QByteArray());
    // Byte i (1-based) is XORed with k + i.
    EXPECT_EQ(Scramble(QByteArray("\0\0\0", 3), 0xFE), QByteArray("\xFF\x00\x01", 3));
    EXPECT_EQ(Scramble(Scramble(QStringLiteral("pässword"))), QStringLiteral("pässword"));
}

}  // namespace
}  // namespace qx
