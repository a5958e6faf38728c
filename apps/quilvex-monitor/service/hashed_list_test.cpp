/*
 * Unit tests for THashedList and its registry item. They check the MD5 word layout and the signed
 * order, that the list stays sorted, the duplicate error, capacity growth, take and changeKey, and
 * the class check in assign.
 */
#include "apps/quilvex-monitor/service/hashed_list.h"
#include "apps/quilvex-monitor/service/session_registry.h"

#include "core/base/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace qx::monitor {
namespace {

// Returns the message of an Error thrown by f, or an empty string when f returns normally; other
// exception types pass on to the test.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

TEST(HashedList, DigestWordsAreTheMd5BytesReadLittleEndian) {
    // RFC 1321: MD5("abc") = 90015098 3cd24fb0 d6963f7d 28e17f72.
    const Digest d = md5Digest("abc");
    // The first four bytes 90 01 50 98, read low byte first, give 0x98500190.
    EXPECT_EQ(uint32_t(d.words[0]), 0x98500190u);
    EXPECT_EQ(uint32_t(d.words[1]), 0xb04fd23cu);
    EXPECT_EQ(uint32_t(d.words[2]), 0x7d3f96d6u);
    EXPECT_EQ(uint32_t(d.words[3]), 0x727fe128u);
}

TEST(HashedList, DigestsOrderWordByWordAsSignedNumbers) {
    const auto digest = [](int32_t a, int32_t b) { return Digest{{a, b, 0, 0}}; };
    // 0x80000000 as int32_t is the most negative value, so it sorts before zero.
    EXPECT_LT(digest(int32_t(0x80000000), 0), digest(0, 0));  // negative first
    EXPECT_LT(digest(-1, 5), digest(0, -7));                  // the first word decides
    EXPECT_LT(digest(3, -2), digest(3, 1));                   // then the second
    EXPECT_EQ(digest(3, 1), digest(3, 1));
}

TEST(HashedList, ItemsStaySortedAndAreFoundByDigest) {
    THashedList list([](const QString& key) { return std::make_unique<THashedListItem>(key); });
    std::vector<QString> keys;
    // Multiplying by 7919 gives 200 distinct key texts, and the strict order checked below also
    // shows that no two of them share a digest.
    for (int i = 0; i < 200; ++i) keys.push_back(QStringLiteral("key %1").arg(i * 7919));
    for (const QString& k : keys) list.add(k);
    ASSERT_EQ(list.count(), 200);
    for (int i = 1; i < list.count(); ++i)
        EXPECT_LT(list.item(i - 1)->digest(), list.item(i)->digest());
    for (const QString& k : keys) {
        const auto found = list.find(digestOfKey(k));
        ASSERT_NE(found.item, nullptr) << k.toStdString();
        EXPECT_EQ(found.item->keyText(), k);
        EXPECT_EQ(list.item(found.index), found.item);
        EXPECT_EQ(found.lastSign, 0);
        EXPECT_EQ(found.item->positionMark(), 1);
        EXPECT_EQ(found.item->owner(), &list);
    }
    const auto missing = list.find(digestOfKey(QStringLiteral("not there")));
    EXPECT_EQ(missing.item, nullptr);
    // A miss still reports which side of the last probed item the digest fell on.
    EXPECT_NE(missing.lastSign, 0);
    EXPECT_EQ(list.item(-1), nullptr);
    EXPECT_EQ(list.item(200), nullptr);
}

TEST(HashedList, AddingATakenDigestFailsAndChangesNothing) {
    THashedList list([](const QString& key) { return std::make_unique<THashedListItem>(key); });
    list.add(QStringLiteral("12345"));
    EXPECT_EQ(errorOf([&] { list.add(QStringLiteral("12345")); }),
              QStringLiteral("List item already exists - 12345"));
    EXPECT_EQ(list.count(), 1);
}

TEST(HashedList, CapacityGrowsByFourThenSixteenThenAQuarter) {
    THashedList list([](const QString& key) { return std::make_unique<THashedListItem>(key); });
    std::vector<int> capacities;
    for (int i = 0; i < 120; ++i) {
        // The capacity is recorded only when it changes, so the list holds one entry per grow step
        // across 120 adds.
        list.add(QString::number(i));
        if (capacities.empty() || capacities.back() != list.capacity())
            capacities.push_back(list.capacity());
    }
    // +4 while at most 8, +16 while at most 64, then a quarter.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
}

TEST(HashedList, TakingAnItemShiftsTheRestAndMarksIt) {
    THashedList list([](const QString& key) { return std::make_unique<THashedListItem>(key); });
    for (int i = 0; i < 5; ++i) list.add(QString::number(i));
    const THashedListItem* third = list.item(3);
    std::unique_ptr<THashedListItem> taken = list.take(2);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->positionMark(), 0);
    EXPECT_EQ(taken->owner(), nullptr);
    EXPECT_EQ(list.count(), 4);
    // The item that was at index 3 moves down to 2 once index 2 is taken.
    EXPECT_EQ(list.item(2), third);
    EXPECT_EQ(list.find(taken->digest()).item, nullptr);
    EXPECT_EQ(list.take(9), nullptr);
}

TEST(HashedList, ChangingAKeyMovesTheItemOrRestoresItOnFailure) {
    THashedList list([](const QString& key) { return std::make_unique<THashedListItem>(key); });
    for (int i = 0; i < 6; ++i) list.add(QStringLiteral("k%1").arg(i));
    THashedListItem& item = *list.find(digestOfKey(QStringLiteral("k2"))).item;

    list.changeKey(item, QStringLiteral("renamed"));
    EXPECT_EQ(list.find(digestOfKey(QStringLiteral("renamed"))).item, &item);
    EXPECT_EQ(list.find(digestOfKey(QStringLiteral("k2"))).item, nullptr);
    EXPECT_EQ(item.digest(), digestOfKey(QStringLiteral("renamed")));

    // k4 is already present, so the re-insert fails and the item must come back under renamed.
    EXPECT_EQ(errorOf([&] { list.changeKey(item, QStringLiteral("k4")); }),
              QStringLiteral("List item already exists - k4"));
    EXPECT_EQ(item.keyText(), QStringLiteral("renamed"));
    EXPECT_EQ(list.find(digestOfKey(QStringLiteral("renamed"))).item, &item);
    // The failed change neither loses the item nor adds a copy, and the order stays strict.
    EXPECT_EQ(list.count(), 6);
    for (int i = 1; i < list.count(); ++i)
        EXPECT_LT(list.item(i - 1)->digest(), list.item(i)->digest());
}

TEST(HashedList, RegistryItemsAssignOnlyTheirOwnClass) {
    THashedQXClientsItem a(QStringLiteral("a"));
    THashedQXClientsItem b(QStringLiteral("b"));
    TestDatabase db;
    ClockSeededRandom rng;
    a.client = std::make_shared<TQXTestClient>(db, rng);
    // The registry item's assign copies the shared client pointer, so both items refer to one
    // client.
    b.assign(a);
    EXPECT_EQ(b.client, a.client);
    THashedListItem plain(QStringLiteral("c"));
    // A plain item does not fit a registry item; the message names the source class first, then
    // the target class.
    EXPECT_EQ(errorOf([&] { b.assign(plain); }),
              QStringLiteral("Cannot assign a THashedListItem to a THashedQXClientsItem"));
}

}  // namespace
}  // namespace qx::monitor
