/*
 * Builds old-format test files from scratch, so the decoders and the converter can be tested
 * against known bytes. oldFile chains the steps: oldQuestionTable builds the old field set,
 * oldData lays out the 267-byte header and table stream, lhcContainer adds size, CRC and the LZHUF
 * bit stream, and cipherContainer wraps it in container mode 0, 1 or 2. The encoder's adaptive
 * Huffman tree must change after every symbol exactly as the decoder's does, or the codes stop
 * agreeing.
 */
#include "core/legacy/testing/old_file_writer.h"

#include "core/base/byte_io.h"
#include "core/base/codepage.h"
#include "core/format/blowfish.h"
#include "core/format/crc32.h"
#include "core/format/table_stream.h"

#include <array>
#include <cassert>
#include <vector>

namespace qx::testing {

namespace {

constexpr int kChars = 314;             // 256 literals + 58 copy lengths (3..60)
// 314 leaves need 313 internal nodes: 627 in all, indices 0..626, with the root at 626.
constexpr int kTable = 2 * kChars - 1;  // nodes
constexpr int kTop = kTable - 1;        // the root's node
constexpr int kWindow = 4096;
constexpr int kMaxMatch = 60;
constexpr int kMinMatch = 3;
// 4096 − 60 = 4036 spaces, standing for the decoder's preset ring content before the first data
// byte.
constexpr int kPreset = kWindow - kMaxMatch;  // spaces before the data

// The adaptive Huffman tree as the encoder keeps it. Nodes are kept in ascending order
// of frequency; child[n] is the first of a node's two children (a leaf is kTable + symbol),
// up[x] the node above node or leaf x.
class EncoderTree {
public:
    // Leaves take nodes 0..313 with weight 1, and each internal node joins the next two lower
    // nodes. weight[kTable] = 0xFFFF is a sentinel that stops the scan in count. up[kTop] = 0 ends
    // the climb, because node 0 can never be a parent.
    EncoderTree() : weight(kTable + 1), child(kTable), up(kTable + kChars) {
        for (int s = 0; s < kChars; ++s) {
            weight[size_t(s)] = 1;
            child[size_t(s)] = kTable + s;
            up[size_t(kTable + s)] = s;
        }
        int low = 0;
        for (int n = kChars; n < kTable; ++n, low += 2) {
            weight[size_t(n)] = weight[size_t(low)] + weight[size_t(low + 1)];
            child[size_t(n)] = low;
            up[size_t(low)] = n;
            up[size_t(low + 1)] = n;
        }
        weight[kTable] = 0xFFFF;
        up[kTop] = 0;
    }

    // The code of `symbol`, first bit first.
    std::vector<int> codeOf(int symbol) const {
        // Each bit is 0 when a node is its parent's first child and 1 when it is the second. The
        // root adds no bit. This must be read before count changes the tree.
        std::vector<int> reversed;
        for (int n = up[size_t(kTable + symbol)]; n != kTop; n = up[size_t(n)])
            reversed.push_back(n - child[size_t(up[size_t(n)])]);
        return {reversed.rbegin(), reversed.rend()};
    }

    void count(int symbol) {
        // When the root's total reaches 0x8000, all weights are halved first.
        if (weight[kTop] == 0x8000)
            halve();
        int n = up[size_t(kTable + symbol)];
        while (true) {
            // Each node from the symbol's node up to the root gains 1. If that makes it heavier
            // than its right neighbour, it swaps places with the last node lighter than it, so the
            // order stays ascending.
            const unsigned w = ++weight[size_t(n)];
            if (w > weight[size_t(n + 1)]) {
                // Move n past every node now lighter than it: swap with the last of them.
                int last = n + 1;
                while (w > weight[size_t(last + 1)]) ++last;
                weight[size_t(n)] = weight[size_t(last)];
                weight[size_t(last)] = w;
                const int mine = child[size_t(n)], theirs = child[size_t(last)];
                child[size_t(last)] = mine;
                child[size_t(n)] = theirs;
                setUp(mine, last);
                setUp(theirs, n);
                n = last;
            }
            n = up[size_t(n)];
            if (n == 0)
                break;
        }
    }

private:
    // Internal children come in adjacent pairs, so both get the new parent; a leaf entry has only
    // itself.
    void setUp(int c, int parent) {
        up[size_t(c)] = parent;
        if (c < kTable)
            up[size_t(c + 1)] = parent;
    }

    // The leaves are collected in node order with weights halved, rounding up so none reaches 0.
    // They fill nodes 0..313, and the parents of consecutive pairs are then inserted into weight
    // order.
    void halve() {
        std::vector<unsigned> w;
        std::vector<int> leaves;
        for (int n = 0; n < kTable; ++n) {
            if (child[size_t(n)] >= kTable) {
                w.push_back((weight[size_t(n)] + 1) / 2);
                leaves.push_back(child[size_t(n)]);
            }
        }
        assert(int(leaves.size()) == kChars);
        for (int n = 0; n < kChars; ++n) {
            weight[size_t(n)] = w[size_t(n)];
            child[size_t(n)] = leaves[size_t(n)];
        }
        // Parents of consecutive pairs, each inserted after the last node not heavier.
        int pair = 0;
        for (int n = kChars; n < kTable; ++n, pair += 2) {
            const unsigned sum = weight[size_t(pair)] + weight[size_t(pair + 1)];
            int slot = n;
            while (slot > 0 && sum < weight[size_t(slot - 1)]) --slot;
            for (int m = n; m > slot; --m) {
                weight[size_t(m)] = weight[size_t(m - 1)];
                child[size_t(m)] = child[size_t(m - 1)];
            }
            weight[size_t(slot)] = sum;
            child[size_t(slot)] = pair;
        }
        // The shifting above moved nodes around, so every up link is rebuilt at the end.
        for (int n = 0; n < kTable; ++n) setUp(child[size_t(n)], n);
    }

    std::vector<unsigned> weight;
    std::vector<int> child;
    std::vector<int> up;
};

// Writes bits most significant first within each byte; finish pads the last byte with zeros.
class BitWriter {
public:
    void put(int bit) {
        acc_ = uint8_t(acc_ << 1 | (bit & 1));
        if (++count_ == 8) {
            out.append(char(acc_));
            acc_ = 0;
            count_ = 0;
        }
    }
    void put(unsigned value, int bits) {
        for (int b = bits - 1; b >= 0; --b) put(int(value >> b) & 1);
    }
    QByteArray finish() {
        while (count_ != 0) put(0);
        return out;
    }

private:
    QByteArray out;
    uint8_t acc_ = 0;
    int count_ = 0;
};

// The prefix of the upper six bits of a position: written as the first `bits` bits of
// the smallest 8-bit value the decoder maps to `upper`.
struct PositionPrefix {
    unsigned value;
    int bits;
};
// Worked example: upper 5 falls in the band starting at 4 (5 bits, span 8), whose first byte is 32
// + 48 = 80. The byte is 80 + 1·8 = 88, and 88 >> 3 = 11, written as 01011. The six bands together
// cover all 256 first bytes.
PositionPrefix positionPrefix(int upper) {
    // 3-bit prefixes cover 32 values of the first byte each, 4-bit 16, ... 8-bit 1.
    struct Band {
        int firstUpper, count, bits;
    };
    constexpr Band bands[] = {{0, 1, 3},   {1, 3, 4},   {4, 8, 5},
                              {12, 12, 6}, {24, 24, 7}, {48, 16, 8}};
    int firstByte = 0;
    for (const Band& b : bands) {
        const int span = 1 << (8 - b.bits);
        if (upper < b.firstUpper + b.count) {
            const int byte = firstByte + (upper - b.firstUpper) * span;
            return {unsigned(byte) >> (8 - b.bits), b.bits};
        }
        firstByte += b.count * span;
    }
    assert(false);
    return {0, 0};
}

}  // namespace

QByteArray lzhufEncode(const QByteArray& data) {
    // The decoder's ring as one line: the preset spaces, then the data.
    const QByteArray line = QByteArray(kPreset, ' ') + data;
    std::array<std::vector<int>, 256> seen;  // where each byte value stood, last ones last
    // Only every 97th preset position is listed, so matches against the preset can start only at
    // those spaces.
    for (int i = 0; i < kPreset; i += 97) seen[' '].push_back(i);
    EncoderTree tree;
    BitWriter bits;
    const auto symbol = [&](int s) {
        for (int b : tree.codeOf(s)) bits.put(b);
        tree.count(s);
    };
    int at = kPreset;
    const int end = int(line.size());
    while (at < end) {
        int bestLength = 0, bestDistance = 0;
        const auto& candidates = seen[uint8_t(line[at])];
        int tried = 0;
        // At most the 200 most recent candidates are tried, and the scan stops at the first one
        // more than 4096 back. A match may overlap the current position; the decoder copies byte
        // by byte and so reproduces it.
        for (auto it = candidates.rbegin(); it != candidates.rend() && tried < 200; ++it, ++tried) {
            const int distance = at - *it;
            if (distance > kWindow)
                break;
            int length = 0;
            while (length < kMaxMatch && at + length < end &&
                   line[*it + length] == line[at + length])
                ++length;
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        // Matches shorter than 3 go out as a literal. A length of 10 becomes symbol 256 + 7 = 263.
        const int step = bestLength >= kMinMatch ? bestLength : 1;
        if (step == 1) {
            symbol(uint8_t(line[at]));
        } else {
            symbol(256 + bestLength - kMinMatch);
            // Distance 4096 gives position 4095, whose upper 6 bits are 63, the top of the last
            // band. The low 6 bits are written raw.
            const int position = bestDistance - 1;
            const PositionPrefix prefix = positionPrefix(position >> 6);
            bits.put(prefix.value, prefix.bits);
            bits.put(unsigned(position & 0x3F), 6);
        }
        // Every consumed byte is listed, including bytes inside a match, so later searches can
        // find them.
        for (int k = 0; k < step; ++k, ++at) seen[uint8_t(line[at])].push_back(at);
    }
    return bits.finish();
}

// The layout is "@LHC", then the uncompressed size at bytes 4..7, the CRC of the uncompressed data
// at 8..11, and then the bit stream.
QByteArray lhcContainer(const QByteArray& data) {
    QByteArray out("@LHC");
    putU32(out, uint32_t(data.size()));
    putU32(out, crc32(data.constData(), size_t(data.size())));
    return out + lzhufEncode(data);
}

Table oldQuestionTable(const std::vector<OldQuestion>& questions) {
    std::vector<FieldDef> f;
    const auto add = [&f](const QString& name, FieldType type) {
        f.push_back(FieldDef::make(name, type));
    };
    add(QStringLiteral("Vopros"), FieldType::ParadoxOle);
    for (int n = 1; n <= 6; ++n) add(QStringLiteral("Otvet%1").arg(n), FieldType::ParadoxOle);
    add(QStringLiteral("Ball"), FieldType::Integer);
    add(QStringLiteral("ColOtv"), FieldType::Integer);
    add(QStringLiteral("PravOtv"), FieldType::Integer);
    for (const char* s : {"L", "T", "W", "H"})
        add(QStringLiteral("VoprSize%1").arg(QLatin1String(s)), FieldType::Integer);
    for (int n = 1; n <= 6; ++n) {
        for (const char* s : {"L", "T", "W", "H"})
            add(QStringLiteral("Otv%1Size%2").arg(n).arg(QLatin1String(s)), FieldType::Integer);
    }
    for (int n = 1; n <= 6; ++n) add(QStringLiteral("Combine%1").arg(n), FieldType::Integer);
    for (int n = 1; n <= 6; ++n) add(QStringLiteral("Percent%1").arg(n), FieldType::Integer);
    for (int n = 0; n <= 6; ++n) add(QStringLiteral("RunVerb%1").arg(n), FieldType::Integer);
    Table t(f);
    for (const OldQuestion& q : questions) {
        const int r = t.appendRecord();
        const auto set = [&](const QString& name, Value v) {
            t.setValue(r, t.requireField(name), v);
        };
        set(QStringLiteral("Vopros"), Value::bytes(q.question));
        // Only the question's own answers are set; the remaining Otvet fields stay unset, which
        // the conversion test relies on.
        for (size_t n = 0; n < q.answers.size(); ++n)
            set(QStringLiteral("Otvet%1").arg(n + 1), Value::bytes(q.answers[n]));
        set(QStringLiteral("Ball"), Value::integer(q.points));
        set(QStringLiteral("ColOtv"), Value::integer(q.answerCount));
        set(QStringLiteral("PravOtv"), Value::integer(q.type));
        for (int slot = 0; slot <= 6; ++slot) {
            const QString prefix =
                slot == 0 ? QStringLiteral("VoprSize") : QStringLiteral("Otv%1Size").arg(slot);
            const OldQuestion::Box& b = q.boxes[slot];
            set(prefix + u'L', Value::integer(b.left));
            set(prefix + u'T', Value::integer(b.top));
            set(prefix + u'W', Value::integer(b.width));
            set(prefix + u'H', Value::integer(b.height));
        }
        for (int n = 1; n <= 6; ++n) {
            set(QStringLiteral("Combine%1").arg(n), Value::integer(q.combine[n - 1]));
            set(QStringLiteral("Percent%1").arg(n), Value::integer(q.percent[n - 1]));
        }
        for (int n = 0; n <= 6; ++n)
            set(QStringLiteral("RunVerb%1").arg(n), Value::integer(q.runVerb[n]));
    }
    return t;
}

QByteArray oldData(const QByteArray& subject, double testTime, int32_t totalPoints,
                   const Table& questions, int codePage) {
    // Layout: the length byte and subject in the 255-byte area, the double at 255, the total
    // points at 263, and the table stream from 267.
    QByteArray out(255, '\xCC');  // the unused rest of the area holds whatever was there
    out[0] = char(subject.size());
    out.replace(1, subject.size(), subject);
    putDouble(out, testTime);
    putU32(out, uint32_t(totalPoints));
    return out + tableStreamBytes(questions, CodePage::get(codePage));
}

QByteArray cipherContainer(const QByteArray& plain, const QString& password, int mode,
                           const ContainerName& name) {
    // Mode 1 stores the given name block and mode 2 stores none; both are built by TBFH.
    if (mode == 2 || mode == 1) {
        TBFH c;
        c.setKeyword(password);
        if (mode == 1)
            c.setName(name);
        return c.encipher(plain);
    }
    // Mode 0: name block first, its check after it, then the initial vector.
    Blowfish bf;
    bf.setKey(password.toLatin1());
    // A 264-byte name block: the name with its terminating zero from offset 0, 0x33 filling the
    // rest, and the two values at 256 and 260.
    QByteArray block(264, '\x33');
    block.replace(0, name.name.size() + 1, name.name + '\0');
    auto* b = reinterpret_cast<unsigned char*>(block.data());
    storeU32(b + 256, name.value1);
    storeU32(b + 260, name.value2);
    // The check is taken over the plain block, before encryptCbc enciphers it in place.
    const uint32_t check = crc32Raw(0, b, 264);
    const uint32_t iv[2] = {0x0BADF00D, 0x12345678};
    uint32_t chain[2] = {iv[0], iv[1]};
    bf.encryptCbc(b, 264, chain);
    QByteArray data = plain;
    // Padding always adds 1 to 8 bytes valued 1, 2, …; 13 bytes get 1, 2, 3, and 16 bytes get a
    // full block of 8.
    const int pad = 8 - int(plain.size() % 8);
    for (int i = 1; i <= pad; ++i) data.append(char(i));
    // The data's CBC chain restarts from the initial vector instead of continuing from the name
    // block.
    chain[0] = iv[0];
    chain[1] = iv[1];
    bf.encryptCbc(reinterpret_cast<unsigned char*>(data.data()), size_t(data.size()), chain);
    QByteArray file("QXA\x00", 4);
    file.append(block);
    putU32(file, check);
    putU32(file, iv[0]);
    putU32(file, iv[1]);
    return file + data;
}

QByteArray oldFile(const std::vector<OldQuestion>& questions, const QString& password, int mode,
                   const QByteArray& subject, int codePage) {
    int total = 0;
    for (const OldQuestion& q : questions) total += q.points;
    // The test time is always 0.03125 and the total points are the sum of the questions' points.
    const QByteArray data = oldData(subject, 0.03125, total, oldQuestionTable(questions), codePage);
    return cipherContainer(lhcContainer(data), password, mode);
}

std::vector<OldQuestion> threeOldQuestions() {
    std::vector<OldQuestion> qs(3);
    // Question i (counting from 0) has 3 + i answers, points i + 1 and type i. Each answer blob
    // carries 40·(a + 1) bytes of value 0x80 + a, so bytes above 127 must survive the round trip.
    for (int i = 0; i < 3; ++i) {
        OldQuestion& q = qs[size_t(i)];
        q.question = QByteArray("{\\rtf1 Question ") + QByteArray::number(i + 1) + "}";
        for (int a = 0; a < 3 + i; ++a) {
            QByteArray blob =
                "answer " + QByteArray::number(i + 1) + "." + QByteArray::number(a + 1);
            blob.append(QByteArray(40 * (a + 1), char(0x80 + a)));  // bytes above 127 survive
            q.answers.push_back(blob);
        }
        q.points = i + 1;
        q.answerCount = 3 + i;
        q.type = i;
        q.boxes[0] = {512, 384, 256, 96};
        for (int a = 1; a <= 6; ++a) q.boxes[a] = {10 * a, 100 + 50 * a, 300, 40};
        q.combine[0] = 2;
        q.combine[1] = i == 1 ? 3 : 0;
        q.percent[0] = 100;
        q.runVerb[0] = -1;
        q.runVerb[1] = i;
    }
    return qs;
}

}  // namespace qx::testing
