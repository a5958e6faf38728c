/*
 * Decodes a news file's bytes into lines and builds the group-and-leaf tree from them.
 * buildNewsTree never walks the lines in order: it asks the first-value table for the generated
 * names item0..item99 and subitemN-0..subitemN-99, so any other name is ignored.
 */
#include "apps/quilvex/news_file.h"

#include "core/base/codepage.h"

#include <QHash>
#include <QUrl>

namespace qx::starter {

namespace {

// name=value pairs, the first line of each name (case-insensitive) kept.
QHash<QString, QString> firstValues(const QStringList& lines) {
    QHash<QString, QString> values;
    for (const QString& line : lines) {
        // Only the first "=" splits: "a=b=c" gives name "a" and value "b=c"; the name is
        // lowercased but not trimmed.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).toLower();
        if (!values.contains(name))
            values.insert(name, line.mid(eq + 1));
    }
    return values;
}

}  // namespace

QStringList newsLines(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    const QString text = CodePage::isWellFormedUtf8(b.constData(), b.size())
                             ? QString::fromUtf8(b)
                             : CodePage::system().toUnicode(b);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final line break leaves one empty string after the split; dropping it turns empty input
    // into an empty list.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

NewsTree buildNewsTree(const QStringList& lines) {
    const QHash<QString, QString> values = firstValues(lines);
    NewsTree tree;
    for (int n = 0; n <= kMaxNewsIndex; ++n) {
        const QString caption = values.value(QStringLiteral("item%1").arg(n));
        if (caption.isEmpty())
            continue;
        tree.groups.push_back({caption, {}});
        for (int m = 0; m <= kMaxNewsIndex; ++m) {
            const QString value = values.value(QStringLiteral("subitem%1-%2").arg(n).arg(m));
            if (value.isEmpty())
                continue;
            const qsizetype bar = value.indexOf(u'|');
            if (bar < 0)
                continue;
            // The cut comes before the second bar is sought, so a leaf whose caption has 128 or
            // more characters loses that bar and is skipped.
            const QString rest = value.mid(bar + 1).left(kMaxLeafText);
            const qsizetype second = rest.indexOf(u'|');
            if (second < 0)
                continue;
            const QString pictureText = value.left(bar).trimmed();
            bool ok = false;
            const int picture = pictureText.toInt(&ok, 10);
            // Checked only after both bars were found: a leaf lacking a bar is skipped quietly,
            // but a bad picture ends the build with what was made so far.
            if (!ok) {
                tree.error = QStringLiteral("'%1' is not a valid integer value").arg(pictureText);
                return tree;
            }
            tree.groups.back().leaves.push_back(
                {picture, rest.left(second).trimmed(),
                 rest.mid(second + 1).trimmed().left(kMaxLeafText)});
        }
    }
    return tree;
}

bool looksLikeNotFoundPage(const QStringList& lines) {
    // Any "404" anywhere in the first line counts.
    return !lines.isEmpty() && lines.constFirst().contains(QLatin1String("404"));
}

bool isWebAddress(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace qx::starter
