#pragma once
// Old (3.2) test databases written for tests, independently of the reader: an LZHUF
// encoder of its own (greedy LZSS over the 4096-byte ring, its own adaptive Huffman
// tree), the "@LHC" container and the cipher container in each of its modes.

#include "core/format/stream_codec.h"
#include "core/format/table.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qx::testing {

// The LZHUF bit stream of `data` (no header).
QByteArray lzhufEncode(const QByteArray& data);

// "@LHC", U, CRC-32, then the bit stream.
QByteArray lhcContainer(const QByteArray& data);

// One question of an old table. Placements in pixels, slot 0 the question.
struct OldQuestion {
    QByteArray question;
    std::vector<QByteArray> answers;  // up to 6; missing ones stay null
    int points = 1;
    int answerCount = 0;
    int type = 0;
    struct Box {
        int left = 0, top = 0, width = 0, height = 0;
    };
    Box boxes[7];
    int combine[6] = {};
    int percent[6] = {};
    int runVerb[7] = {};
};

// A table with the old field set holding `questions`.
Table oldQuestionTable(const std::vector<OldQuestion>& questions);

// The uncompressed data: the 255-byte subject area, test time, total points, the table
// stream of `questions` in code page `codePage`.
QByteArray oldData(const QByteArray& subject, double testTime, int32_t totalPoints,
                   const Table& questions, int codePage = 1252);

// The cipher container around `plain`: mode 2, mode 1 (with `name`) or mode 0 (the legacy
// layout, with `name`).
QByteArray cipherContainer(const QByteArray& plain, const QString& password, int mode,
                           const ContainerName& name = {"C:\\TESTS\\OLD.QXA", 5, 6});

// A whole old file.
QByteArray oldFile(const std::vector<OldQuestion>& questions, const QString& password = {},
                   int mode = 2, const QByteArray& subject = "Physics", int codePage = 1252);

// Three questions with distinct blobs and placements.
std::vector<OldQuestion> threeOldQuestions();

}  // namespace qx::testing
