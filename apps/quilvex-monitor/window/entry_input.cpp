/*
 * Turns the text of the operator's edits into entry text, and paints the small pictures used by
 * the operator lists, their buttons and the About button. Each icon function starts from a new
 * transparent pixmap, paints on it with antialiasing and wraps the result in a QIcon, so every
 * call returns its own image. Computer names are trimmed down to their last backslash-separated
 * part. IP addresses are passed unchanged to rejectInvalidIpv4, which checks and normalises them.
 */
#include "apps/quilvex-monitor/window/entry_input.h"

#include "core/settings/ipv4.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qx::monitor {

QString computerNameFromInput(const QString& text) {
    QString name = text;
    // Anything after an embedded NUL is dropped, so "PC17" followed by a NUL and more characters
    // gives "PC17".
    const qsizetype nul = name.indexOf(QChar(u'\0'));
    if (nul >= 0)
        name.truncate(nul);
    // The trailing backslash must go before the search below. Otherwise "\\PC17\" would find its
    // last backslash at the very end and be cut to "".
    if (name.endsWith(u'\\'))
        name.chop(1);
    // Text with no backslash, such as "PC17", is kept whole. Text of only backslashes comes out
    // empty: "\\" is chopped to "\", and removing up to index 0 leaves "".
    const qsizetype slash = name.lastIndexOf(u'\\');
    if (slash >= 0)
        name.remove(0, slash + 1);
    return name;
}

QString ipAddressFromInput(const QString& text) {
    // The check and the removal of leading zeros are done in rejectInvalidIpv4; the window's IP
    // edits reach it only through this name.
    return rejectInvalidIpv4(text);
}

namespace {

// Every entry and list-button picture is this size, which matches the 16x16 icon size the form's
// tool buttons request.
constexpr int kSide = 16;

QPixmap blank() {
    QPixmap pix(kSide, kSide);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
    // painted on it.
    pix.fill(Qt::transparent);
    return pix;
}

// The outline colour shared by the entry pictures and the About picture.
const QColor kInk(0x1F, 0x3A, 0x60);

}  // namespace

QIcon entryKindIcon(EntryKind kind) {
    QPixmap pix = blank();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The switch has no default, so an EntryKind outside these three cases returns the blank
    // transparent pixmap.
    switch (kind) {
        case EntryKind::ComputerName:
            // A screen on a stand.
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(0x9C, 0xC8, 0xF0));
            // The half-pixel offsets put the 1-pixel outline on pixel centres, which keeps it
            // sharp under antialiasing.
            p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
            p.fillRect(QRectF(6, 12, 4, 2), kInk);
            p.fillRect(QRectF(4, 14, 8, 1.5), kInk);
            break;
        case EntryKind::IpAddress: {
            // Three linked nodes.
            p.setPen(QPen(kInk, 1.2));
            p.drawLine(QPointF(8, 4), QPointF(3.5, 12));
            p.drawLine(QPointF(8, 4), QPointF(12.5, 12));
            p.drawLine(QPointF(3.5, 12), QPointF(12.5, 12));
            p.setBrush(QColor(0x5C, 0xB8, 0x6B));
            // The discs are painted after the lines, so they cover the line ends at each node.
            for (const QPointF c : {QPointF(8, 4), QPointF(3.5, 12), QPointF(12.5, 12)})
                p.drawEllipse(c, 2.6, 2.6);
            break;
        }
        case EntryKind::UserName: {
            // Head and shoulders.
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(0xF0, 0xC0, 0x78));
            p.drawEllipse(QPointF(8, 5), 3.2, 3.2);
            QPainterPath body;
            body.moveTo(2, 15);
            // Both control points lie at y 9.5, which bulges the curve up into shoulders.
            // closeSubpath then draws the straight bottom edge back to (2, 15).
            body.cubicTo(2, 9.5, 14, 9.5, 14, 15);
            body.closeSubpath();
            p.drawPath(body);
            break;
        }
    }
    return QIcon(pix);
}

QIcon listActionIcon(ListAction action) {
    QPixmap pix = blank();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Green marks the two add actions and red the two remove actions. Together with the count
    // below, this gives each of the four actions its own picture.
    const bool adding = action == ListAction::AddSelected || action == ListAction::AddAll;
    p.setBrush(adding ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    const bool two = action == ListAction::AddAll || action == ListAction::RemoveAll;
    // The buttons sit between the connected list and the list below: arrows point down
    // into the list to add, up out of it to remove.
    const auto arrow = [&](qreal y) {
        QPolygonF shape;
        if (adding) {
            // This draws a downward triangle: the base runs along y and the tip is at y + 6. The
            // branch below swaps them to point up.
            shape << QPointF(2, y) << QPointF(14, y) << QPointF(8, y + 6);
        } else {
            shape << QPointF(2, y + 6) << QPointF(14, y + 6) << QPointF(8, y);
        }
        p.drawPolygon(shape);
    };
    // Two arrows at y 2 and 8 fill rows 2 to 14. A single arrow at y 5 fills rows 5 to 11, centred
    // in the 16-pixel square.
    if (two) {
        arrow(2);
        arrow(8);
    } else {
        arrow(5);
    }
    return QIcon(pix);
}

QIcon aboutIcon() {
    // The size is 24x24 rather than kSide, to match the 24x24 icon size set on the About button.
    QPixmap pix(24, 24);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0x2F, 0x6F, 0xC0));
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    // If this font family is not installed, Qt falls back to another family; the pixel size and
    // bold setting still apply.
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("i"));
    return QIcon(pix);
}

}  // namespace qx::monitor
