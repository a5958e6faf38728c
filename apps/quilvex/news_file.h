#pragma once
// The news file of the "Quilvex Direct" window and the tree made from it.
//
// Lines of name=value; lines without "=" are ignored; names compare without regard to
// case and the first line of a name counts.
//   itemN=caption                       a group, N = 0..99
//   subitemN-M=picture|caption|link     a leaf of group N, M = 0..99
// Groups in the order of N, leaves in the order of M; empty values are skipped; a leaf
// without two "|" is skipped, and one whose group has no item line is not shown.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace qx::starter {

inline constexpr int kMaxNewsIndex = 99;
inline constexpr int kMaxLeafText = 128;  // the caption-and-link part, and the link
inline constexpr int kGroupPicture = 1;

struct NewsLeaf {
    int picture = 0;
    QString caption;
    QString link;
};

struct NewsGroup {
    QString caption;
    std::vector<NewsLeaf> leaves;
};

struct NewsTree {
    std::vector<NewsGroup> groups;
    // When a leaf's picture is not a number the building stops there: what was built
    // stays, and this says why (empty when the whole file was read).
    QString error;
};

// The lines of a fetched or saved news file: UTF-8 when it is well-formed UTF-8, else
// the machine's code page; CR LF or LF line ends.
QStringList newsLines(const QByteArray& bytes);

NewsTree buildNewsTree(const QStringList& lines);

// Whether the first line holds "404" (a server's not-found page sent as a file).
bool looksLikeNotFoundPage(const QStringList& lines);

// Only the addresses of web pages are opened: http or https with a host.
bool isWebAddress(const QString& link);

}  // namespace qx::starter
