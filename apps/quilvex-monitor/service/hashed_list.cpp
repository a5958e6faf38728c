/*
 * Keeps items in a vector sorted by the MD5 digest of their key text, so that find can
 * binary-search by digest. add makes an item through the list's factory and hands it to insert,
 * which locates the slot with find, refuses a digest already present and only then moves the item
 * in and marks it as owned. take detaches an item and returns ownership to the caller. changeKey
 * chains take and insert and puts the old key back when the new digest collides.
 */
#include "apps/quilvex-monitor/service/hashed_list.h"

#include "core/base/byte_io.h"
#include "core/base/codepage.h"
#include "core/base/error.h"

#include <QCryptographicHash>

namespace qx::monitor {

Digest md5Digest(const QByteArray& bytes) {
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    const auto* p = reinterpret_cast<const unsigned char*>(md5.constData());
    Digest d;
    // Word i comes from MD5 bytes 4i to 4i+3; the header and tests describe these as little-endian
    // words, so bytes 90 01 50 98 give 0x98500190.
    for (int i = 0; i < 4; ++i) d.words[size_t(i)] = int32_t(loadU32(p + 4 * i));
    return d;
}

Digest digestOfKey(const QString& keyText) {
    return md5Digest(CodePage::system().fromUnicode(keyText));
}

THashedListItem::THashedListItem(QString keyText)
    : keyText_(std::move(keyText)), digest_(digestOfKey(keyText_)) {}

void THashedListItem::assign(const THashedListItem& source) {
    // Reaching this base version means the classes do not fit; a subclass overrides it for its own
    // class.
    throw Error(Error::Kind::Usage,
                QStringLiteral("Cannot assign a %1 to a %2").arg(source.className(), className()));
}

THashedList::THashedList(ItemFactory factory) : factory_(std::move(factory)) {}

THashedList::~THashedList() {
    clear();
}

THashedList::FindResult THashedList::find(const Digest& digest) const {
    FindResult r;
    int low = 0;
    int high = count() - 1;
    while (low <= high) {
        // On a miss, index and lastSign keep the last probe, which insert uses to place a new
        // digest.
        const int mid = (low + high) / 2;
        r.index = mid;
        const auto order = digest <=> items_[size_t(mid)]->digest();
        if (order == 0) {
            r.lastSign = 0;
            r.item = items_[size_t(mid)].get();
            return r;
        }
        if (order < 0) {
            r.lastSign = -1;
            high = mid - 1;
        } else {
            r.lastSign = 1;
            low = mid + 1;
        }
    }
    return r;
}

void THashedList::grow() {
    // Growth from 0 gives 4, 8, 12, then 28, 44, 60, 76, then a quarter more: 95, 118, 147.
    if (capacity_ > 64) {
        capacity_ += capacity_ / 4;
    } else if (capacity_ > 8) {
        capacity_ += 16;
    } else {
        capacity_ += 4;
    }
    items_.reserve(size_t(capacity_));
}

void THashedList::insert(std::unique_ptr<THashedListItem>&& item) {
    const FindResult found = find(item->digest());
    if (found.item) {
        throw Error(Error::Kind::Value,
                    QStringLiteral("List item already exists - %1").arg(item->keyText()));
    }
    // Index -1 only comes from an empty list. Example: digests 10, 20, 30 and a new 25 end at
    // index 2 with lastSign -1, so 25 goes in at 2, before 30.
    int at = found.index < 0 ? 0 : found.index;
    if (found.lastSign > 0)
        ++at;
    if (count() == capacity_)
        grow();
    item->owner_ = this;
    // The item is moved only after the duplicate check, so a throw above leaves the caller's
    // pointer intact.
    item->mark_ = 1;
    items_.insert(items_.begin() + at, std::move(item));
}

THashedListItem& THashedList::add(const QString& keyText) {
    std::unique_ptr<THashedListItem> item = factory_(keyText);
    THashedListItem& ref = *item;
    insert(std::move(item));
    return ref;
}

THashedListItem* THashedList::item(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)].get() : nullptr;
}

std::unique_ptr<THashedListItem> THashedList::take(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<THashedListItem> item = std::move(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    item->mark_ = 0;
    item->owner_ = nullptr;
    return item;
}

void THashedList::clear() {
    items_.clear();
    items_.shrink_to_fit();
    // Storage is released and the step counter restarts, so the next add grows to 4 again.
    capacity_ = 0;
}

void THashedList::changeKey(THashedListItem& item, const QString& newKeyText) {
    const FindResult at = find(item.digest());
    // The lookup uses the item's current digest; a different item with that digest, or none, means
    // this item is not in the list.
    if (at.item != &item) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("The item %1 is not in this list").arg(item.keyText()));
    }
    std::unique_ptr<THashedListItem> owned = take(at.index);
    const QString oldKey = owned->keyText_;
    const Digest oldDigest = owned->digest_;
    owned->keyText_ = newKeyText;
    owned->digest_ = digestOfKey(newKeyText);
    try {
        insert(std::move(owned));  // takes the item over only once it is placed
    } catch (...) {
        // The old digest's slot was just freed by take, so putting the item back under its old key
        // finds no duplicate.
        owned->keyText_ = oldKey;
        owned->digest_ = oldDigest;
        insert(std::move(owned));
        throw;
    }
}

}  // namespace qx::monitor
