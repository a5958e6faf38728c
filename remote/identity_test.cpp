#include "remote/identity.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

namespace qx::remote {
namespace {

// Expected words from an independent MD5 (Python's hashlib) of the ANSI bytes.
TEST(Identity, ClientWordsAreTheDigestOfComputerAddressUser) {
    const struct {
        const char* computer;
        const char* ip;
        const char* user;
        int codePage;
        Words words;
    } cases[] = {
        {"PC17", "192.168.1.10", "ivanov", 1251, {426967237, 2135983007, 429753164, -91557229}},
        // The same three names in the order computer, user, address give other words.
        {"PC17", "ivanov", "192.168.1.10", 1251, {272907679, 1756625358, -2064250540, -427442097}},
        // Cyrillic names: their bytes in the code page, not UTF-8 ...
        {"КОМП-1", "10.0.0.1", "Иванов", 1251, {118369496, -1978032857, 688161222, 1050480407}},
        // ... and '?' where the page has no such letter.
        {"КОМП-1", "10.0.0.1", "Иванов", 1252, {-1628643333, 1373144879, -148885741, -997506286}},
        {"", "", "", 1252, {-645128748, 78774415, -1744207639, 2118318316}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.computer);
        EXPECT_EQ(clientWords(QString::fromUtf8(c.computer), QString::fromUtf8(c.ip),
                              QString::fromUtf8(c.user), CodePage::get(c.codePage)),
                  c.words);
    }
}

TEST(Identity, DigestBytesAreReadAsLittleEndianWords) {
    EXPECT_EQ(wordsOfDigest(QByteArray::fromHex("0100000002000000ffffffff00000080")),
              (Words{1, 2, -1, INT32_MIN}));
    EXPECT_THROW(wordsOfDigest(QByteArray(15, '\0')), Error);
}

TEST(Identity, ListsUseTheDegreeSign) {
    const struct {
        QStringList items;
        QString text;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("Algebra")}, QStringLiteral("Algebra")},
        {{QStringLiteral("Ivanov"), QStringLiteral(""), QStringLiteral("Ivanovich")},
         QStringLiteral("Ivanov\u00B0\u00B0Ivanovich")},
        {{QStringLiteral("a"), QString()}, QStringLiteral("a\u00B0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joinList(c.items), c.text);
        EXPECT_EQ(splitList(c.text), c.items);
    }
    // The separator is one character and one UTF-8 sequence on the wire.
    EXPECT_EQ(QString(QChar(kListSeparator)).toUtf8(), QByteArray("\xC2\xB0"));
    EXPECT_EQ(CodePage::get(1251).fromUnicode(QString(QChar(kListSeparator))), QByteArray("\xB0"));
}

TEST(Identity, ThisMachineHasANameAndAUser) {
    const MachineIdentity id = localIdentity();
    EXPECT_FALSE(id.computerName.isEmpty());
    EXPECT_FALSE(id.userName.isEmpty());
    if (!id.ipAddress.isEmpty()) {
        EXPECT_FALSE(id.ipAddress.startsWith(QStringLiteral("127.")));
        EXPECT_EQ(id.ipAddress.count(QLatin1Char('.')), 3);
    }
}

}  // namespace
}  // namespace qx::remote
