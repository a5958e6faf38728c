#pragma once
// LZHUF: LZSS over a 4096-byte ring with adaptive Huffman coding of the symbols, the
// compression of the old (3.2) test databases. Only decoding is needed: old files
// are read, never written.
//
// Parameters (they are part of the format):
//   ring of 4096 bytes, positions 0..4035 start as spaces, writing starts at 4036;
//   look-ahead 60, threshold 2: symbols 0..255 are literal bytes, 256..313 copies of
//   symbol - 253 bytes (3..60);
//   an adaptive Huffman tree of 627 nodes, leaf frequencies starting at 1, rebuilt with
//   halved leaf frequencies when the root reaches 0x8000;
//   a copy's position: 8 bits, a table gives its upper 6 bits and how many more bits
//   follow; the copy starts (write position - position - 1) modulo 4096.
//   Bits are taken from each byte most significant first.
// See docs/formats/old-test-database.md.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qx::lzhuf {

inline constexpr int kRingSize = 4096;
inline constexpr int kLookAhead = 60;
inline constexpr int kThreshold = 2;
inline constexpr int kSymbols = 256 - kThreshold + kLookAhead;  // 314
inline constexpr int kNodes = 2 * kSymbols - 1;                 // 627
inline constexpr int kRoot = kNodes - 1;
inline constexpr unsigned kMaxFrequency = 0x8000;
inline constexpr int kStartPosition = kRingSize - kLookAhead;  // 4036

// The position tables: for the first 8 bits i of a position, the upper 6 bits of the
// position (code) and the number of bits its prefix code takes (length).
int positionCode(int i);
int positionLength(int i);

// The adaptive Huffman tree shared by the decoder (and any encoder): node and leaf
// frequencies, children and parents, as the algorithm defines them.
class AdaptiveTree {
public:
    AdaptiveTree();
    // The child index chosen by `bit` below internal node `node`'s first child.
    int firstChild(int node) const { return son_[node]; }
    // Leaves are numbered kNodes + symbol in the child table.
    static bool isLeaf(int child) { return child >= kNodes; }
    int rootFirstChild() const { return son_[kRoot]; }
    int parentOfSymbol(int symbol) const { return prnt_[symbol + kNodes]; }
    int parent(int node) const { return prnt_[node]; }
    unsigned rootFrequency() const { return freq_[kRoot]; }
    // Counts one more occurrence of `symbol`, reordering (and rebuilding) as needed.
    void update(int symbol);

private:
    void rebuild();
    unsigned freq_[kNodes + 1];
    int prnt_[kNodes + kSymbols];
    int son_[kNodes];
};

// Decodes `size` bytes of bit stream into exactly `expected` bytes. `baseOffset` is
// where the stream starts in the enclosing data and `what` names it, for messages.
// Throws Error(SizeMismatch) when the stream ends before `expected` bytes came out or a
// copy would run past them, Error(Resources) when the output cannot be allocated. Never
// allocates more than the stream can honestly produce (about 48 bytes per input byte).
// On a throw, `partial` (when given) receives the bytes decoded so far.
QByteArray decode(const char* data, qsizetype size, qint64 expected, qsizetype baseOffset,
                  const QString& what, QByteArray* partial = nullptr);

}  // namespace qx::lzhuf
