#include "report/printed_report.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/filter/filter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <cmath>

namespace qx::report {

namespace {

// Band heights and positions in millimetres, from the left margin and the band's top.
constexpr double kContentWidth = 197.380;
constexpr double kTitleHeight = 10.848;
constexpr double kHeaderHeight = 15.346;
constexpr double kHeaderBarTop = 8.467;
constexpr double kBarHeight = 6.879;
constexpr double kDetailHeight = 6.879;
constexpr double kDetailTextTop = 1.588;
constexpr double kFooterHeight = 5.821;
constexpr double kSummaryHeight = 16.933;
constexpr double kSummaryValueLeft = 55.033;
constexpr double kLabelLeft = 0.529;

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kDotBlue(0xB3, 0xB3, 0xFF);

struct Column {
    double left, right;  // right < 0: left-aligned from left, to the next column
    const char* title;
};
// Last Name, First Name, Middle Name from their left edges; the numbers centred.
const Column kColumns[] = {
    {2.381, 37.042, "Last Name"},      {37.042, 69.850, "First Name"},
    {69.850, 109.009, "Middle Name"},  {109.009, 144.199, "Points earned"},
    {147.902, 177.006, "Max. Points"}, {180.446, 195.792, "Mark"},
};

double pageBottom() {
    return kPageHeightMm - kMarginMm;
}

Item text(double left, double top, double width, double height, const QString& s, double pt,
          bool bold, const QColor& color, int align) {
    Item i;
    i.kind = Item::Kind::Text;
    i.mm = QRectF(kMarginMm + left, top, width, height);
    i.text = s;
    i.points = pt;
    i.bold = bold;
    i.color = color;
    i.align = align;
    return i;
}

Item line(double top, const QColor& color, double widthPt, bool dotted) {
    Item i;
    i.kind = dotted ? Item::Kind::DottedLine : Item::Kind::Line;
    i.mm = QRectF(kMarginMm, top, kContentWidth, 0);
    i.color = color;
    i.lineWidthPt = widthPt;
    return i;
}

int field(const Table& t, const char* name) {
    return t.fieldIndex(QLatin1String(name));
}

}  // namespace

QString averagePointsText(double value) {
    return QLocale::c().toString(value, 'f', 2);
}

QString averageMarkText(double value) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(qint64(std::nearbyint(value)));
}

Layout::Layout(const Table& table, std::vector<int> rows, const CodePage& cp, const QDate& today)
    : table_(table),
      rows_(std::move(rows)),
      cp_(cp),
      today_(today),
      lastName_(field(table, "LastName")),
      firstName_(field(table, "FirstName")),
      middleName_(field(table, "MiddleName")),
      points_(field(table, "PointsEarned")),
      maxPoints_(field(table, "MaxPoints")),
      mark_(field(table, "Mark")) {
    // The summary counts the marks (a result without one is not counted) and averages
    // over the same results.
    double points = 0, marks = 0;
    int withPoints = 0;
    for (int r : rows_) {
        if (mark_ >= 0 && !table_.value(r, mark_).isNull()) {
            ++summary_.peopleTested;
            marks += double(table_.value(r, mark_).toInt());
        }
        if (points_ >= 0 && !table_.value(r, points_).isNull()) {
            ++withPoints;
            points += double(table_.value(r, points_).toInt());
        }
    }
    summary_.averagePoints = withPoints ? points / withPoints : 0;
    summary_.averageMark = summary_.peopleTested ? marks / summary_.peopleTested : 0;

    // Details fill each page down to the footer; the summary follows the last one, on
    // a page of its own when it does not fit under it.
    const double bottom = pageBottom() - kFooterHeight;
    int next = 0;
    const int total = int(rows_.size());
    bool first = true;
    while (true) {
        double y = kMarginMm + (first ? kTitleHeight : 0) + kHeaderHeight;
        PageRows p;
        p.first = next;
        while (next < total && y + kDetailHeight <= bottom + 1e-9) {
            y += kDetailHeight;
            ++next;
            ++p.count;
        }
        if (next == total && y + kSummaryHeight <= bottom + 1e-9)
            p.summary = true;
        pages_.push_back(p);
        first = false;
        if (p.summary)
            break;
    }
}

std::vector<Item> Layout::page(int index) const {
    std::vector<Item> items;
    const PageRows& p = pages_.at(size_t(index));
    double y = kMarginMm;
    if (index == 0) {
        Item bg;
        bg.kind = Item::Kind::Fill;
        bg.mm = QRectF(kMarginMm, y, kContentWidth, kTitleHeight);
        bg.color = kNavy;
        items.push_back(bg);
        items.push_back(text(0, y, kContentWidth, kTitleHeight,
                             QStringLiteral("Your Custom Report Example"), 26, true, Qt::white,
                             Qt::AlignCenter));
        y += kTitleHeight;
    }
    Item bar;
    bar.kind = Item::Kind::Fill;
    bar.mm = QRectF(kMarginMm, y + kHeaderBarTop, kContentWidth, kBarHeight);
    bar.color = kNavy;
    items.push_back(bar);
    for (size_t c = 0; c < std::size(kColumns); ++c) {
        const Column& col = kColumns[c];
        items.push_back(text(col.left, y + kHeaderBarTop, col.right - col.left, kBarHeight,
                             QLatin1String(col.title), 12, true, Qt::white,
                             (c < 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter));
    }
    y += kHeaderHeight;

    const auto textAt = [&](int row, int f) {
        return f < 0 ? QString() : filter::textOf(table_.value(row, f), cp_);
    };
    const auto numberAt = [&](int row, int f) {
        return f < 0 || table_.value(row, f).isNull()
                   ? QString()
                   : QString::number(table_.value(row, f).toInt());
    };
    for (int k = 0; k < p.count; ++k) {
        const int row = rows_[size_t(p.first + k)];
        const QString values[] = {textAt(row, lastName_),    textAt(row, firstName_),
                                  textAt(row, middleName_),  numberAt(row, points_),
                                  numberAt(row, maxPoints_), numberAt(row, mark_)};
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            const Column& col = kColumns[c];
            items.push_back(text(col.left, y + kDetailTextTop, col.right - col.left - 0.5,
                                 kDetailHeight - kDetailTextTop, values[c], 12, c == 0 || c == 5,
                                 c == 5 ? kRed : kNavy,
                                 (c < 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop));
        }
        items.push_back(line(y + kDetailHeight, kDotBlue, 0.75, true));
        y += kDetailHeight;
    }

    if (p.summary) {
        items.push_back(line(y, kNavy, 0.75, false));
        const std::pair<double, std::pair<const char*, QString>> lines[] = {
            {1.588, {"People tested:", QString::number(summary_.peopleTested)}},
            {6.615, {"Average points earned:", averagePointsText(summary_.averagePoints)}},
            {11.642, {"Average mark:", averageMarkText(summary_.averageMark)}},
        };
        for (const auto& [top, labelValue] : lines) {
            items.push_back(text(kLabelLeft, y + top, kSummaryValueLeft - kLabelLeft, 5,
                                 QLatin1String(labelValue.first), 10, false, kNavy,
                                 Qt::AlignLeft | Qt::AlignTop));
            items.push_back(text(kSummaryValueLeft, y + top, 60, 5, labelValue.second, 10, false,
                                 kNavy, Qt::AlignLeft | Qt::AlignTop));
        }
    }

    const double footer = pageBottom() - kFooterHeight;
    items.push_back(line(footer, kNavy, 0.75, false));
    items.push_back(text(kLabelLeft, footer + 0.8, 80, kFooterHeight - 0.8,
                         today_.toString(filter::shortDateFormat(QLocale())), 10, false, kNavy,
                         Qt::AlignLeft | Qt::AlignTop));
    items.push_back(text(160.338, footer + 0.8, 197.115 - 160.338, kFooterHeight - 0.8,
                         QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount()), 10, false,
                         kNavy, Qt::AlignRight | Qt::AlignTop));
    return items;
}

void drawItems(QPainter& painter, const std::vector<Item>& items, double pxPerMm) {
    const auto px = [pxPerMm](const QRectF& r) {
        return QRectF(r.left() * pxPerMm, r.top() * pxPerMm, r.width() * pxPerMm,
                      r.height() * pxPerMm);
    };
    for (const Item& i : items) {
        switch (i.kind) {
            case Item::Kind::Fill:
                painter.fillRect(px(i.mm), i.color);
                break;
            case Item::Kind::Line:
            case Item::Kind::DottedLine: {
                QPen pen(i.color);
                pen.setWidthF(std::max(1.0, i.lineWidthPt * 25.4 / 72.0 * pxPerMm));
                pen.setStyle(i.kind == Item::Kind::DottedLine ? Qt::DotLine : Qt::SolidLine);
                painter.setPen(pen);
                const QRectF r = px(i.mm);
                painter.drawLine(r.topLeft(), r.topRight());
                break;
            }
            case Item::Kind::Text: {
                QFont font(i.family);
                font.setPixelSize(std::max(1, int(std::lround(i.points * 25.4 / 72.0 * pxPerMm))));
                font.setBold(i.bold);
                painter.setFont(font);
                painter.setPen(i.color);
                painter.drawText(px(i.mm), i.align | Qt::TextSingleLine, i.text);
                break;
            }
        }
    }
}

bool printPages(QPagedPaintDevice& device, const Layout& layout, int from, int to,
                const std::function<bool()>& keepGoing) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The device's own margins are zero: the layout places everything from the paper's
    // edge.
    const double pxPerMm = device.logicalDpiX() / 25.4;
    for (int i = std::max(0, from); i <= std::min(to, layout.pageCount() - 1); ++i) {
        if (keepGoing && !keepGoing())
            break;
        if (i > std::max(0, from))
            device.newPage();
        drawItems(painter, layout.page(i), pxPerMm);
    }
    return painter.end();
}

void writePdf(const QString& path, const Table& table, const std::vector<int>& rows,
              const CodePage& cp) {
    const Layout layout(table, rows, cp);
    // Made in memory and then written as any file is replaced, so that a failure (a full
    // disk) leaves no half file and an existing one as it was.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Report"));
        writer.setCreator(QStringLiteral("Quilvex System"));
        ok = printPages(writer, layout, 0, layout.pageCount() - 1);
    }
    if (!ok || pdf.data().isEmpty())
        throw Error(Error::Kind::Io, QStringLiteral("Cannot write the PDF file \"%1\"").arg(path));
    writeFileAtomically(path, pdf.data());
}

}  // namespace qx::report
