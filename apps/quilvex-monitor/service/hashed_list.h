#pragma once
// THashedList: items kept sorted by the MD5 digest of their key text, for look-up by
// digest in logarithmic time. The Monitor's session registry (THashedQXClients) is one:
// a session's four words are the digest of its key text, so a call finds its session
// by the words it carries.
//
// Order: the digest's 16 bytes read as four little-endian 32-bit words, compared first
// word first, each as a signed number. A list never holds two items with one digest.
// Not thread-safe: the service uses it under its one-operation-at-a-time lock.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qx::monitor {

struct Digest {
    std::array<int32_t, 4> words{};
    // Signed word by word, first word first.
    auto operator<=>(const Digest&) const = default;
};

// MD5 of `bytes`, read as four little-endian words.
Digest md5Digest(const QByteArray& bytes);
// The digest of a key text: MD5 of its characters in the system code page.
Digest digestOfKey(const QString& keyText);

class THashedList;

class THashedListItem {
public:
    explicit THashedListItem(QString keyText);
    virtual ~THashedListItem() = default;
    THashedListItem(const THashedListItem&) = delete;
    THashedListItem& operator=(const THashedListItem&) = delete;

    const QString& keyText() const { return keyText_; }
    const Digest& digest() const { return digest_; }
    // -1 before it was ever inserted, 1 while in a list, 0 after it was taken out.
    int positionMark() const { return mark_; }
    THashedList* owner() const { return owner_; }

    // The item class, for messages.
    virtual QString className() const { return QStringLiteral("THashedListItem"); }
    // Copies what `source` holds. Throws Error(Usage) "Cannot assign a %s to a %s"
    // when the classes do not fit.
    virtual void assign(const THashedListItem& source);

private:
    friend class THashedList;
    QString keyText_;
    Digest digest_;
    int mark_ = -1;
    THashedList* owner_ = nullptr;
};

class THashedList {
public:
    using ItemFactory = std::function<std::unique_ptr<THashedListItem>(const QString& keyText)>;

    // `factory` makes the items of the list's class (fixed for the list's life).
    explicit THashedList(ItemFactory factory);
    virtual ~THashedList();
    THashedList(const THashedList&) = delete;
    THashedList& operator=(const THashedList&) = delete;

    // Creates an item with the key text and inserts it at its sorted place. Throws
    // Error(Value) "List item already exists - <key text>" when the digest is present.
    THashedListItem& add(const QString& keyText);

    struct FindResult {
        THashedListItem* item = nullptr;  // null when not found
        int index = -1;                   // where the search ended
        int lastSign = 0;                 // last comparison: searched digest vs probed item
    };
    FindResult find(const Digest& digest) const;

    THashedListItem* item(int index) const;  // null out of range
    // Takes the item at `index` out of the list (the rest shift down) and hands it over.
    std::unique_ptr<THashedListItem> take(int index);
    // Takes it out and frees it.
    void remove(int index) { take(index); }
    int count() const { return int(items_.size()); }
    int capacity() const { return capacity_; }
    void clear();

    // Re-keys an item of this list: takes it out, sets the new key text and digest and
    // inserts it again. If that fails (the new digest is taken) the old key and digest
    // are restored, the item is put back and the error passes on.
    void changeKey(THashedListItem& item, const QString& newKeyText);

private:
    // Takes `item` over only when it is placed; on an error the caller still owns it.
    void insert(std::unique_ptr<THashedListItem>&& item);
    void grow();

    ItemFactory factory_;
    std::vector<std::unique_ptr<THashedListItem>> items_;
    int capacity_ = 0;
};

}  // namespace qx::monitor
