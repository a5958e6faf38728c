/*
 * Decodes LZHUF streams. Every symbol is found by walking the adaptive Huffman tree one bit at a
 * time from the root. The tree is then updated for that symbol, so the decoder's tree changes
 * exactly as the encoder's did. Symbols below 256 are literal bytes. Any other symbol is a copy
 * whose position is read through the position tables. Both kinds of output are also written into a
 * 4096-byte ring that copies read from. The stored size bounds the output and the work.
 */
#include "core/legacy/lzhuf.h"

#include "core/base/error.h"
#include "core/legacy/old_texts.h"

#include <algorithm>
#include <array>
#include <new>

namespace qx::lzhuf {

namespace {

// The two position tables, built from the rule they follow: a prefix of 3 bits for the
// first 32 values of i, then 4, 5, 6, 7 and 8 bits; the upper 6 bits count up by one
// per prefix.
struct PositionTables {
    std::array<uint8_t, 256> code{};
    std::array<uint8_t, 256> length{};
    // The runs cover 32+48+64+48+48+16 = 256 values of i and 1+3+8+12+24+16 = 64 codes. For
    // example, i = 80 is the first value after the 32 three-bit and 48 four-bit values, so it gets
    // code 4 and length 5.
    PositionTables() {
        // (number of values of i per code, codes of that kind, prefix length)
        struct Run {
            int perCode, codes, bits;
        };
        constexpr Run runs[] = {{32, 1, 3}, {16, 3, 4}, {8, 8, 5},
                                {4, 12, 6}, {2, 24, 7}, {1, 16, 8}};
        int i = 0, c = 0;
        for (const Run& run : runs) {
            for (int k = 0; k < run.codes; ++k, ++c) {
                for (int n = 0; n < run.perCode; ++n, ++i) {
                    code[size_t(i)] = uint8_t(c);
                    length[size_t(i)] = uint8_t(run.bits);
                }
            }
        }
    }
};

const PositionTables& positionTables() {
    // A function-local static is built once, on first use, and C++ makes that initialisation
    // thread-safe.
    static const PositionTables tables;
    return tables;
}

// Bits most significant first; reading past the end is reported, not invented.
class BitReader {
public:
    BitReader(const unsigned char* data, qsizetype size) : data_(data), size_(size) {}
    // Returns -1 when the stream has no more bits.
    int bit() {
        if (pos_ >= size_)
            return -1;
        // shift_ counts the bits already taken from the current byte; the byte is left once all 8
        // are taken.
        const int b = (data_[pos_] >> (7 - shift_)) & 1;
        if (++shift_ == 8) {
            shift_ = 0;
            ++pos_;
        }
        return b;
    }
    qsizetype bytePosition() const { return pos_; }

private:
    const unsigned char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    int shift_ = 0;
};

}  // namespace

int positionCode(int i) {
    // The mask keeps any int inside the 256-entry table. decode only passes 8-bit values.
    return positionTables().code[size_t(i & 0xFF)];
}

int positionLength(int i) {
    return positionTables().length[size_t(i & 0xFF)];
}

// Leaves take nodes 0..313 with frequency 1. Their son_ entry is kNodes + symbol, and prnt_[kNodes
// + symbol] gives the leaf's node back. Nodes 314..626 then join consecutive pairs (0,1), (2,3)…
// Each son_ holds the first child only, and the second is the next index.
AdaptiveTree::AdaptiveTree() {
    for (int i = 0; i < kSymbols; ++i) {
        freq_[i] = 1;
        son_[i] = i + kNodes;
        prnt_[i + kNodes] = i;
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
        freq_[j] = freq_[i] + freq_[i + 1];
        son_[j] = i;
        prnt_[i] = prnt_[i + 1] = j;
    }
    // update's upward scan for a larger frequency stops here at the latest, so it never runs past
    // the arrays.
    freq_[kNodes] = 0xFFFF;  // a sentinel above every real frequency
    // update climbs until c is 0, and the root's parent 0 ends the climb after the root.
    prnt_[kRoot] = 0;
}

// Called by update when the root reaches kMaxFrequency. It rebuilds the whole tree from halved
// leaf counts, keeping frequencies ascending by node index.
void AdaptiveTree::rebuild() {
    // Gather the leaves at the front with their frequencies halved (rounded up).
    int j = 0;
    for (int i = 0; i < kNodes; ++i) {
        // son_ values of kNodes or more mark leaves, so exactly the 314 leaves are gathered into
        // nodes 0..313.
        if (son_[i] >= kNodes) {
            freq_[j] = (freq_[i] + 1) / 2;
            son_[j] = son_[i];
            ++j;
        }
    }
    // Join pairs of nodes into parents, keeping the frequencies in ascending order.
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
        const unsigned f = freq_[i] + freq_[i + 1];
        // Scans down to the last node whose frequency is not above f. The new parent goes just
        // after it, so equal frequencies keep their order.
        int k = n - 1;
        while (f < freq_[k]) --k;
        ++k;
        // Shifts nodes k..n-1 up by one to free slot k.
        std::copy_backward(freq_ + k, freq_ + n, freq_ + n + 1);
        std::copy_backward(son_ + k, son_ + n, son_ + n + 1);
        freq_[k] = f;
        son_[k] = i;
    }
    // Parents are relinked only once all nodes are in place. A leaf has one prnt_ entry; an
    // internal node's two children both point back.
    for (int i = 0; i < kNodes; ++i) {
        const int k = son_[i];
        if (k >= kNodes) {
            prnt_[k] = i;
        } else {
            prnt_[k] = prnt_[k + 1] = i;
        }
    }
}

void AdaptiveTree::update(int symbol) {
    // Rebuilding before the increment keeps every count below the 0xFFFF sentinel.
    if (freq_[kRoot] == kMaxFrequency)
        rebuild();
    // This is the leaf's own node, not its parent. The loop counts it first, then each ancestor up
    // to the root.
    int c = prnt_[symbol + kNodes];
    do {
        const unsigned k = ++freq_[c];
        // Keep the frequencies ascending: swap c with the last node of lower frequency.
        int l = c + 1;
        // Only when the increment breaks the ascending order. For example, if k becomes 5 and
        // nodes c+1..c+3 hold 4 while c+4 holds 6, l stops at c+3. The two nodes swap frequencies
        // and subtrees.
        if (k > freq_[l]) {
            while (k > freq_[++l]) {
            }
            --l;
            freq_[c] = freq_[l];
            freq_[l] = k;

            const int i = son_[c];
            prnt_[i] = l;
            // An internal node has two children (i and i+1) that must now name l as parent.
            if (i < kNodes)
                prnt_[i + 1] = l;

            const int j = son_[l];
            son_[l] = i;
            prnt_[j] = c;
            if (j < kNodes)
                prnt_[j + 1] = c;
            son_[c] = j;

            // Counting continues from the node's new place, so the next step climbs to the parent
            // of l.
            c = l;
        }
        c = prnt_[c];
    } while (c != 0);
}

QByteArray decode(const char* data, qsizetype size, qint64 expected, qsizetype baseOffset,
                  const QString& what, QByteArray* partial) {
    QByteArray out;
    // Builds the error without throwing it, and copies the output so far into partial at that
    // moment. Every failure made here is of kind SizeMismatch.
    const auto fail = [&](const QString& detail, TextId id, const QString& text) -> Error {
        if (partial)
            *partial = out;
        return oldtext::error(Error::Kind::SizeMismatch, id, text,
                              QStringLiteral("%1: %2").arg(what, detail));
    };
    if (expected < 0) {
        throw fail(QStringLiteral("the stored size %1 is negative").arg(expected),
                   oldtext::kSizeMismatchId, oldtext::sizeMismatch());
    }
    // A literal takes at least one bit, a copy of at most 60 bytes at least ten: no
    // honest stream yields more than 48 bytes per byte, whatever the stored size says.
    const qint64 producible = qint64(size) * 48 + 64;
    std::unique_ptr<AdaptiveTree> tree;
    std::unique_ptr<unsigned char[]> ring;
    try {
        tree = std::make_unique<AdaptiveTree>();
        ring = std::make_unique<unsigned char[]>(kRingSize);
        // The reserve is capped by producible. For example, a 10-byte stream stored as 0x7FFFFFFF
        // bytes reserves only 544.
        out.reserve(qsizetype(std::min(expected, producible)));
    } catch (const std::bad_alloc&) {
        throw Error(Error::Kind::Resources, oldtext::noDictionaryMemory(),
                    oldtext::kNoDictionaryMemoryId);
    }
    // Positions 0..4035 start as spaces, so early copies can produce spaces never written, and the
    // rest of the ring starts as zeros.
    std::fill(ring.get(), ring.get() + kStartPosition, static_cast<unsigned char>(' '));
    std::fill(ring.get() + kStartPosition, ring.get() + kRingSize, static_cast<unsigned char>(0));

    BitReader bits(reinterpret_cast<const unsigned char*>(data), size);
    // The reported offset is the end of the stream within the enclosing data.
    const auto endsEarly = [&]() {
        return fail(QStringLiteral("the bit stream ends early at offset %1 after %2 of %3 bytes")
                        .arg(baseOffset + size)
                        .arg(out.size())
                        .arg(expected),
                    oldtext::kSizeMismatchId, oldtext::sizeMismatch());
    };
    const auto readBit = [&]() {
        const int b = bits.bit();
        if (b < 0)
            throw endsEarly();
        return b;
    };

    // r is the ring's write position. Masking with kRingSize - 1 wraps it, because 4096 is a power
    // of two.
    int r = kStartPosition;
    try {
        // Stops at exactly expected bytes. An expected size of 0 reads no bits and returns empty
        // output.
        while (out.size() < expected) {
            const qsizetype symbolOffset = baseOffset + bits.bytePosition();
            int c = tree->rootFirstChild();
            while (!AdaptiveTree::isLeaf(c)) c = tree->firstChild(c + readBit());
            const int symbol = c - kNodes;
            // Updated for copies as well as literals, in the same order as the encoder, or later
            // symbols would decode through a different tree.
            tree->update(symbol);
            if (symbol < 256) {
                out.append(char(symbol));
                ring[size_t(r)] = static_cast<unsigned char>(symbol);
                r = (r + 1) & (kRingSize - 1);
                continue;
            }
            int i = 0;
            // The first 8 bits of the position give, through the tables, its upper 6 bits and its
            // prefix length. length - 2 more bits then complete the low 6 bits. For example, i = 0
            // has length 3, so one more bit follows. Positions span 0..4095.
            for (int n = 0; n < 8; ++n) i = (i << 1) | readBit();
            const int upper = positionCode(i);
            for (int n = positionLength(i) - 2; n > 0; --n) i = (i << 1) | readBit();
            const int position = upper << 6 | (i & 0x3F);
            // Symbol 256 copies 3 bytes and symbol 313 copies 60.
            const int length = symbol - 256 + kThreshold + 1;
            // Checked before any byte of the copy is written, so the output never exceeds
            // expected.
            if (out.size() + length > expected) {
                throw fail(QStringLiteral("a copy of %1 bytes at offset %2 would run past the "
                                          "stored size %3 (%4 bytes decoded)")
                               .arg(length)
                               .arg(symbolOffset)
                               .arg(expected)
                               .arg(out.size()),
                           oldtext::kSizeMismatchId, oldtext::sizeMismatch());
            }
            // Position 0 starts at the byte just written. The copy goes byte by byte, so it may
            // read bytes it has itself just written; this is how a long run of one byte comes out.
            int from = (r - position - 1) & (kRingSize - 1);
            for (int k = 0; k < length; ++k) {
                const unsigned char b = ring[size_t(from)];
                from = (from + 1) & (kRingSize - 1);
                out.append(char(b));
                ring[size_t(r)] = b;
                r = (r + 1) & (kRingSize - 1);
            }
        }
    } catch (const std::bad_alloc&) {
        throw Error(Error::Kind::Resources, oldtext::noDictionaryMemory(),
                    oldtext::kNoDictionaryMemoryId);
    }
    return out;
}

}  // namespace qx::lzhuf
