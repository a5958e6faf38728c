/*
 * Unit tests of the news file parsing. Each builds a tree from literal text, mostly through
 * newsLines so line ends are handled as in a fetched file, and checks groups, leaves, cuts, the
 * stop on a bad picture, the not-found test, decoding and which links count as web addresses.
 */
#include "apps/quilvex/news_file.h"

#include <gtest/gtest.h>

namespace qx::starter {
namespace {

QStringList lines(const char* text) {
    return newsLines(QByteArray(text));
}

TEST(NewsFile, AGroupWithOneLeaf) {
    const NewsTree t = buildNewsTree(
        lines("item0=Documents\r\nsubitem0-0=3|Manual|https://example.org/manual.html\r\n"));
    ASSERT_EQ(t.groups.size(), 1u);
    EXPECT_EQ(t.groups[0].caption, QStringLiteral("Documents"));
    ASSERT_EQ(t.groups[0].leaves.size(), 1u);
    EXPECT_EQ(t.groups[0].leaves[0].picture, 3);
    EXPECT_EQ(t.groups[0].leaves[0].caption, QStringLiteral("Manual"));
    EXPECT_EQ(t.groups[0].leaves[0].link, QStringLiteral("https://example.org/manual.html"));
    EXPECT_TRUE(t.error.isEmpty());
}

TEST(NewsFile, OrderOrphansEmptyGroupsAndSkippedLeaves) {
    // Groups follow N, not file order: item1 comes before item7 though its line is later. ITEM1
    // wins because names are lowercased and the first line counts; the orphan subitem2-5 and
    // item100 are never looked up.
    const NewsTree t =
        buildNewsTree(lines("subitem2-5=1|Orphan|http://a/\n"  // no item2: not shown
                            "item7=Empty group\n"              // no leaves
                            "ITEM1=First\n"                    // names without regard to case
                            "item1=Second line of item1 ignored\n"
                            "subitem1-3= 4 |  Late  | http://b/ \n"
                            "subitem1-1=2|Early|http://c/\n"
                            "subitem1-2=5|One bar only\n"  // skipped
                            "subitem1-4=\n"                // empty: skipped
                            "no equals sign here\n"
                            "item100=Out of range\n"));
    ASSERT_EQ(t.groups.size(), 2u);
    EXPECT_EQ(t.groups[0].caption, QStringLiteral("First"));
    ASSERT_EQ(t.groups[0].leaves.size(), 2u);
    EXPECT_EQ(t.groups[0].leaves[0].caption, QStringLiteral("Early"));
    EXPECT_EQ(t.groups[0].leaves[1].caption, QStringLiteral("Late"));
    EXPECT_EQ(t.groups[0].leaves[1].picture, 4);
    EXPECT_EQ(t.groups[0].leaves[1].link, QStringLiteral("http://b/"));
    EXPECT_EQ(t.groups[1].caption, QStringLiteral("Empty group"));
    EXPECT_TRUE(t.groups[1].leaves.empty());
}

TEST(NewsFile, LongValuesAreCut) {
    const QString longLink = QStringLiteral("http://x/") + QString(200, u'a');
    // Built from a list, skipping newsLines. The first leaf's rest is "C|" plus 209 characters,
    // cut to 128; the second leaf's 130-character caption pushes its second bar past the cut.
    const NewsTree t = buildNewsTree(
        {QStringLiteral("item0=G"), QStringLiteral("subitem0-0=0|C|") + longLink,
         QStringLiteral("subitem0-1=0|") + QString(130, u'c') + QStringLiteral("|http://y/")});
    ASSERT_EQ(t.groups[0].leaves.size(), 1u);           // the second lost its link to the cut
    EXPECT_EQ(t.groups[0].leaves[0].link.size(), 126);  // 128 minus "C|"
}

TEST(NewsFile, APictureThatIsNoNumberStopsTheBuilding) {
    const NewsTree t =
        buildNewsTree(lines("item0=G\nsubitem0-0=1|A|http://a/\n"
                            "subitem0-1=x|B|http://b/\nsubitem0-2=1|C|http://c/\n"
                            "item1=H\n"));
    ASSERT_EQ(t.groups.size(), 1u);
    EXPECT_EQ(t.groups[0].leaves.size(), 1u);
    EXPECT_EQ(t.error, QStringLiteral("'x' is not a valid integer value"));
}

TEST(NewsFile, NotFoundPagesAndTextForms) {
    EXPECT_TRUE(looksLikeNotFoundPage(lines("HTTP/1.1 404 Not Found\nitem0=x\n")));
    // A 404 after the first line does not count.
    EXPECT_FALSE(looksLikeNotFoundPage(lines("item0=x\nsubitem0-0=404|a|b\n")));
    EXPECT_FALSE(looksLikeNotFoundPage({}));
    // UTF-8 when well formed, else the code page; a byte order mark is dropped.
    EXPECT_EQ(
        newsLines("\xEF\xBB\xBFitem0=\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8"),
        QStringList{QStringLiteral("item0=Новости")});
}

TEST(NewsFile, OnlyWebAddressesAreOpened) {
    // Schemes compare without regard to case; any other scheme, a bare path and an address without
    // a host are refused.
    const struct {
        const char* link;
        bool web;
    } cases[] = {{"http://example.org/a", true},
                 {"HTTPS://example.org", true},
                 {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false},
                 {"javascript:alert(1)", false},
                 {"ftp://example.org/", false},
                 {"http://", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isWebAddress(QString::fromLatin1(c.link)), c.web) << c.link;
}

}  // namespace
}  // namespace qx::starter
