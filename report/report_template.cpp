/*
 * Converts report layouts between their in-memory form and JSON files, and supplies the built-in
 * layout. makeDefault builds the built-in template from the textItem, box and line helpers, and
 * defaultTemplate builds it once and shares it. Writing goes templateToJson, then itemToJson for
 * each item. Reading goes readTemplateFile, then templateFromJson, then Reader::read: it checks
 * the file's format and version, reads each band, passes each item through Reader::item, and last
 * runs bandHeightsProblem on the whole. Every refusal in Reader is an Error of kind Format.
 * kBandKeys, indexed by Band, names the bands in both directions, so its order must follow the
 * enum.
 */
#include "report/report_template.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "report/printed_report.h"
#include "strings/ids/text_ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <set>

namespace qx::report {

namespace {

// What a template may hold at most: more is not a report, it is an attack on memory.
constexpr int kMaxItemsPerBand = 500;
// Caps on a label's text and on a field's name or font family. The point and line-width bounds
// apply to font size and line thickness as read from a file.
constexpr qsizetype kMaxTextLength = 2000;
constexpr qsizetype kMaxNameLength = 200;
constexpr double kMinPoints = 1;
constexpr double kMaxPoints = 300;
constexpr double kMaxLineWidthPt = 20;

// Width of the full-width boxes and lines in the built-in template. Every column's right edge
// stays within it, and the last one ends at 195.792.
constexpr double kContentWidth = 197.380;
// Colours of the built-in template. kNavy is written to the file as "#000080", the form the colour
// check accepts.
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kDotBlue(0xB3, 0xB3, 0xFF);

// Band names as they appear in a file, indexed by the Band value. The order here must match the
// enum, because bandKey, templateToJson and Reader::read all index the table that way.
const char* const kBandKeys[kBandCount] = {"title", "pageHeader", "detail", "pageFooter",
                                           "summary"};

// Builds a text item. The string goes into text for a label and into field for any other kind, so
// callers pass a field name together with Kind::Field. Font family and italic keep TemplateItem's
// defaults.
TemplateItem textItem(TemplateItem::Kind kind, double left, double top, double width, double height,
                      const QString& s, double pt, bool bold, const QColor& color, int align) {
    TemplateItem i;
    i.kind = kind;
    i.mm = QRectF(left, top, width, height);
    (kind == TemplateItem::Kind::Label ? i.text : i.field) = s;
    i.points = pt;
    i.bold = bold;
    i.color = color;
    i.align = align;
    return i;
}

// A filled box spanning the whole content width, from top down for height millimetres of its band.
TemplateItem box(double top, double height, const QColor& color) {
    TemplateItem i;
    i.kind = TemplateItem::Kind::Box;
    i.mm = QRectF(0, top, kContentWidth, height);
    i.color = color;
    return i;
}

// A horizontal line across the content width. Its rectangle has zero height because a line runs
// along its rectangle's top edge.
TemplateItem line(double top, const QColor& color, double widthPt, bool dotted) {
    TemplateItem i;
    i.kind = TemplateItem::Kind::Line;
    i.mm = QRectF(0, top, kContentWidth, 0);
    i.color = color;
    i.lineWidthPt = widthPt;
    i.dotted = dotted;
    return i;
}

// Builds the built-in layout band by band, in millimetres from each band's top and the left
// margin. Every item stays inside its band's height; for example, the title box and label both
// take the full 10.848 mm.
ReportTemplate makeDefault() {
    using K = TemplateItem::Kind;
    ReportTemplate t;
    BandLayout& title = t.band(Band::Title);
    title.heightMm = 10.848;
    title.items.push_back(box(0, title.heightMm, kNavy));
    title.items.push_back(textItem(K::Label, 0, 0, kContentWidth, title.heightMm,
                                   QStringLiteral("Your Custom Report Example"), 26, true,
                                   Qt::white, Qt::AlignCenter));

    // Last Name, First Name, Middle Name from their left edges; the numbers centred.
    struct Column {
        // Each right edge is where the next column starts, except before "Max. Points" and "Mark".
        // There, gaps of 3.703 and 3.44 mm are left.
        double left, right;
        const char* title;
        const char* field;
    };
    const Column columns[] = {
        {2.381, 37.042, "Last Name", "LastName"},
        {37.042, 69.850, "First Name", "FirstName"},
        {69.850, 109.009, "Middle Name", "MiddleName"},
        {109.009, 144.199, "Points earned", "PointsEarned"},
        {147.902, 177.006, "Max. Points", "MaxPoints"},
        {180.446, 195.792, "Mark", "Mark"},
    };
    // The header's bar sits 8.467 mm down and ends at 8.467 + 6.879 = 15.346, exactly the header
    // band's height. This leaves the top of the band empty.
    constexpr double kBarTop = 8.467;
    constexpr double kBarHeight = 6.879;
    BandLayout& header = t.band(Band::PageHeader);
    header.heightMm = 15.346;
    header.items.push_back(box(kBarTop, kBarHeight, kNavy));
    // Headings use the same left edges and widths as the detail cells below. c < 3 picks the three
    // name columns for left alignment, and the numeric columns are centred.
    for (size_t c = 0; c < std::size(columns); ++c) {
        const Column& col = columns[c];
        header.items.push_back(textItem(
            K::Label, col.left, kBarTop, col.right - col.left, kBarHeight, QLatin1String(col.title),
            12, true, Qt::white, (c < 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter));
    }

    // Detail text starts 1.588 mm down and fills the rest of the 6.879 mm row, which is 5.291 mm.
    // Each cell is 0.5 mm narrower than its column; for example, Last Name is 37.042 − 2.381 − 0.5
    // = 34.161 mm.
    constexpr double kTextTop = 1.588;
    BandLayout& detail = t.band(Band::Detail);
    detail.heightMm = 6.879;
    for (size_t c = 0; c < std::size(columns); ++c) {
        const Column& col = columns[c];
        // Text is bold only in the first and last columns (c == 0 and c == 5). The last column,
        // Mark, is red and the others are navy.
        detail.items.push_back(textItem(K::Field, col.left, kTextTop, col.right - col.left - 0.5,
                                        detail.heightMm - kTextTop, QLatin1String(col.field), 12,
                                        c == 0 || c == 5, c == 5 ? kRed : kNavy,
                                        (c < 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop));
    }
    // The dotted separator's top equals the detail height, so it runs along the row's bottom edge.
    detail.items.push_back(line(detail.heightMm, kDotBlue, 0.75, true));

    BandLayout& footer = t.band(Band::PageFooter);
    footer.heightMm = 5.821;
    // A solid rule runs along the footer's top. The footer texts start 0.8 mm below it and fill
    // the remaining 5.021 mm.
    footer.items.push_back(line(0, kNavy, 0.75, false));
    footer.items.push_back(textItem(K::Field, 0.529, 0.8, 80, footer.heightMm - 0.8,
                                    QLatin1String(kFieldDate), 10, false, kNavy,
                                    Qt::AlignLeft | Qt::AlignTop));
    // The page counter is right-aligned in a box from 160.338 to 197.115 mm, so its text ends at
    // the same place however many digits it has.
    footer.items.push_back(textItem(K::Field, 160.338, 0.8, 197.115 - 160.338,
                                    footer.heightMm - 0.8, QLatin1String(kFieldPageOf), 10, false,
                                    kNavy, Qt::AlignRight | Qt::AlignTop));

    // Each summary row pairs a label in the left 54.504 mm (55.033 − 0.529) with its figure's
    // field, which begins at 55.033 mm.
    constexpr double kValueLeft = 55.033;
    constexpr double kLabelLeft = 0.529;
    BandLayout& summary = t.band(Band::Summary);
    summary.heightMm = 16.933;
    summary.items.push_back(line(0, kNavy, 0.75, false));
    // Rows start 5.027 mm apart and are 5 mm high. The last one ends at 11.642 + 5 = 16.642 mm,
    // inside the 16.933 mm band.
    const std::tuple<double, const char*, const char*> lines[] = {
        {1.588, "People tested:", kFieldPeopleTested},
        {6.615, "Average points earned:", kFieldAveragePoints},
        {11.642, "Average mark:", kFieldAverageMark},
    };
    for (const auto& [top, label, field] : lines) {
        summary.items.push_back(textItem(K::Label, kLabelLeft, top, kValueLeft - kLabelLeft, 5,
                                         QLatin1String(label), 10, false, kNavy,
                                         Qt::AlignLeft | Qt::AlignTop));
        summary.items.push_back(textItem(K::Field, kValueLeft, top, 60, 5, QLatin1String(field), 10,
                                         false, kNavy, Qt::AlignLeft | Qt::AlignTop));
    }
    return t;
}

// Maps a kind to its name in the file. The return after the switch covers a Kind value outside the
// enumerators, which the switch does not handle.
const char* kindKey(TemplateItem::Kind kind) {
    switch (kind) {
        case TemplateItem::Kind::Label:
            return "label";
        case TemplateItem::Kind::Field:
            return "field";
        case TemplateItem::Kind::Box:
            return "box";
        case TemplateItem::Kind::Line:
            return "line";
    }
    return "label";
}

// Reduces the horizontal bits of a Qt alignment to one of the three names Reader accepts. Centre
// is tested first, then right; anything else, including no horizontal bit, becomes "left".
QString hAlignKey(int align) {
    if (align & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (align & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Reduces the vertical bits the same way: "center" wins, then "bottom", and anything else is
// "top". Reading ORs the two names back together, so Qt::AlignCenter round-trips as center and
// center.
QString vAlignKey(int align) {
    if (align & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (align & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// Writes the entries every kind shares, then only what its kind uses. Text kinds get text or field
// plus font and alignment; lines get width and dotting; boxes get nothing more. Entries left out
// are not read back, so the reader gives them TemplateItem's defaults.
QJsonObject itemToJson(const TemplateItem& i) {
    QJsonObject o;
    o.insert(QLatin1String("kind"), QLatin1String(kindKey(i.kind)));
    o.insert(QLatin1String("left"), i.mm.left());
    o.insert(QLatin1String("top"), i.mm.top());
    o.insert(QLatin1String("width"), i.mm.width());
    o.insert(QLatin1String("height"), i.mm.height());
    // HexRgb gives lowercase #rrggbb without alpha, the only form Reader's colour check accepts.
    o.insert(QLatin1String("color"), i.color.name(QColor::HexRgb));
    o.insert(QLatin1String("visible"), i.visible);
    switch (i.kind) {
        case TemplateItem::Kind::Label:
        case TemplateItem::Kind::Field:
            if (i.kind == TemplateItem::Kind::Label)
                o.insert(QLatin1String("text"), i.text);
            else
                o.insert(QLatin1String("field"), i.field);
            o.insert(QLatin1String("font"), QJsonObject{{QLatin1String("family"), i.family},
                                                        {QLatin1String("size"), i.points},
                                                        {QLatin1String("bold"), i.bold},
                                                        {QLatin1String("italic"), i.italic}});
            o.insert(QLatin1String("align"), hAlignKey(i.align));
            o.insert(QLatin1String("valign"), vAlignKey(i.align));
            break;
        case TemplateItem::Kind::Box:
            break;
        case TemplateItem::Kind::Line:
            o.insert(QLatin1String("lineWidth"), i.lineWidthPt);
            o.insert(QLatin1String("dotted"), i.dotted);
            break;
    }
    return o;
}

// Reads one template, collecting where it is. Every failure throws Damaged.
class Reader {
public:
    // name_ serves only in messages and as the first argument of each Error.
    explicit Reader(QString name) : name_(std::move(name)) {}

    // Throws the damaged-template error. where names the place in the file, for example "band
    // \"title\", item 2, font". It is left out of the text when empty, as for faults at file
    // level.
    [[noreturn]] void damaged(const QString& where, const QString& what) const {
        const QString detail = where.isEmpty() ? what : where + QStringLiteral(": ") + what;
        throw Error(Error::Kind::Format,
                    QStringLiteral("The report template \"%1\" is damaged: %2").arg(name_, detail),
                    ids::report::ReportTemplateDamaged, {name_, detail});
    }

    // Refuses any key not in known, naming the first such key met. QJsonObject iterates its keys
    // in sorted order, so with two unknown keys the alphabetically first is reported.
    void onlyKeys(const QJsonObject& o, const QString& where,
                  std::initializer_list<const char*> known) const {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == QLatin1String(k);
            if (!ok)
                damaged(where, QStringLiteral("unknown entry \"%1\"").arg(it.key()));
        }
    }

    // Returns the value of a required key. Only an absent key fails here; a present null passes
    // and is left to the type check that follows.
    QJsonValue need(const QJsonObject& o, const QString& where, const char* key) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            damaged(where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return v;
    }

    // Accepts only a JSON number that is finite and within lo to hi inclusive, so a string such as
    // "1" or a boolean fails. The bounds appear in the message, for example "from 0 to 203.65".
    double number(const QJsonValue& v, const QString& where, const char* key, double lo,
                  double hi) const {
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi)
            damaged(where, QStringLiteral("\"%1\" must be a number from %2 to %3")
                               .arg(QLatin1String(key))
                               .arg(lo)
                               .arg(hi));
        return v.toDouble();
    }

    // Only a JSON true or false passes; 0 and 1 are refused.
    bool flag(const QJsonValue& v, const QString& where, const char* key) const {
        if (!v.isBool())
            damaged(where, QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }

    // Length is counted in QString UTF-16 units, so a character outside the Basic Multilingual
    // Plane counts twice toward max.
    QString text(const QJsonValue& v, const QString& where, const char* key, qsizetype max) const {
        if (!v.isString() || v.toString().size() > max)
            damaged(where, QStringLiteral("\"%1\" must be a text of at most %2 characters")
                               .arg(QLatin1String(key))
                               .arg(max));
        return v.toString();
    }

    template <typename T>
    T choice(const QJsonValue& v, const QString& where, const char* key,
             std::initializer_list<std::pair<const char*, T>> choices) const {
        QStringList names;
        for (const auto& [name, value] : choices) {
            if (v.toString() == QLatin1String(name))
                return value;
            names << QStringLiteral("\"%1\"").arg(QLatin1String(name));
        }
        damaged(
            where,
            QStringLiteral("\"%1\" must be one of %2").arg(QLatin1String(key), names.join(u',')));
    }

    // Reads one item. Unknown keys fail before any value is checked. Kind is read first because it
    // decides whether field is required.
    TemplateItem item(const QJsonValue& value, const QString& where) const {
        if (!value.isObject())
            damaged(where, QStringLiteral("an item must be an object"));
        const QJsonObject o = value.toObject();
        onlyKeys(o, where,
                 {"kind", "left", "top", "width", "height", "color", "visible", "text", "field",
                  "font", "align", "valign", "lineWidth", "dotted"});
        using K = TemplateItem::Kind;
        TemplateItem i;
        i.kind = choice<K>(
            need(o, where, "kind"), where, "kind",
            {{"label", K::Label}, {"field", K::Field}, {"box", K::Box}, {"line", K::Line}});
        // Left is from the margin: an item may reach the page's right edge, not beyond.
        const double right = kPageWidthMm - kMarginMm;
        // left is read before width, and top before height, because each later bound depends on
        // the earlier value. An item at left 150 may be at most right − 150 mm wide, so its right
        // edge never passes the page's right edge.
        const double left = number(need(o, where, "left"), where, "left", 0, right);
        const double top = number(need(o, where, "top"), where, "top", 0, kPageHeightMm);
        const double width = number(need(o, where, "width"), where, "width", 0, right - left);
        // A height may reach from top down to the page's bottom; band heights are not compared per
        // item.
        const double height =
            number(need(o, where, "height"), where, "height", 0, kPageHeightMm - top);
        i.mm = QRectF(left, top, width, height);
        // The text check caps the colour at 7 characters, then the pattern demands exactly '#'
        // plus six hex digits. Names such as "navy" and short forms are therefore refused.
        if (o.contains(QLatin1String("color"))) {
            static const QRegularExpression rgb(QStringLiteral("^#[0-9a-fA-F]{6}$"));
            const QString c = text(o.value(QLatin1String("color")), where, "color", 7);
            if (!rgb.match(c).hasMatch())
                damaged(where, QStringLiteral("\"color\" must be written #rrggbb"));
            i.color = QColor(c);
        }
        if (o.contains(QLatin1String("visible")))
            i.visible = flag(o.value(QLatin1String("visible")), where, "visible");
        if (o.contains(QLatin1String("text")))
            i.text = text(o.value(QLatin1String("text")), where, "text", kMaxTextLength);
        // A Field item must have field; a label or box may carry one too, which is read and
        // length-checked but not looked up. For Field items, an empty name is refused and a name
        // starting with '#' must be among specialFields(). Any other name, such as "TestSubject",
        // is accepted as a results field.
        if (i.kind == K::Field || o.contains(QLatin1String("field"))) {
            i.field = text(need(o, where, "field"), where, "field", kMaxNameLength);
            if (i.kind == K::Field && (i.field.isEmpty() || (i.field.startsWith(u'#') &&
                                                             !specialFields().contains(i.field))))
                damaged(where, QStringLiteral("there is no field \"%1\"").arg(i.field));
        }
        // A font object, when present, needs both family and size, while bold and italic keep
        // their defaults when absent. Its errors carry ", font" after the item's place.
        if (o.contains(QLatin1String("font"))) {
            const QString at = where + QStringLiteral(", font");
            const QJsonValue fv = o.value(QLatin1String("font"));
            if (!fv.isObject())
                damaged(at, QStringLiteral("the font must be an object"));
            const QJsonObject f = fv.toObject();
            onlyKeys(f, at, {"family", "size", "bold", "italic"});
            i.family = text(need(f, at, "family"), at, "family", kMaxNameLength);
            // A family made only of spaces counts as empty.
            if (i.family.trimmed().isEmpty())
                damaged(at, QStringLiteral("\"family\" is empty"));
            i.points = number(need(f, at, "size"), at, "size", kMinPoints, kMaxPoints);
            if (f.contains(QLatin1String("bold")))
                i.bold = flag(f.value(QLatin1String("bold")), at, "bold");
            if (f.contains(QLatin1String("italic")))
                i.italic = flag(f.value(QLatin1String("italic")), at, "italic");
        }
        // Alignment defaults to left and top. Each axis is read on its own from align and valign,
        // then the two are ORed together.
        int h = Qt::AlignLeft;
        int v = Qt::AlignTop;
        if (o.contains(QLatin1String("align")))
            h = choice<int>(
                o.value(QLatin1String("align")), where, "align",
                {{"left", Qt::AlignLeft}, {"center", Qt::AlignHCenter}, {"right", Qt::AlignRight}});
        if (o.contains(QLatin1String("valign")))
            v = choice<int>(
                o.value(QLatin1String("valign")), where, "valign",
                {{"top", Qt::AlignTop}, {"center", Qt::AlignVCenter}, {"bottom", Qt::AlignBottom}});
        i.align = h | v;
        // Line width and dotting are read for any kind, though only lines write them. A width of 0
        // is allowed.
        if (o.contains(QLatin1String("lineWidth")))
            i.lineWidthPt =
                number(o.value(QLatin1String("lineWidth")), where, "lineWidth", 0, kMaxLineWidthPt);
        if (o.contains(QLatin1String("dotted")))
            i.dotted = flag(o.value(QLatin1String("dotted")), where, "dotted");
        return i;
    }

    // Checks run in a fixed order: parse, format, version, unknown top-level keys, bands and
    // items, then band heights. The version comes before the key check, so a later version with
    // new entries is reported as newer, not damaged.
    ReportTemplate read(const QByteArray& json) const {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
        // Anything but a JSON object naming the format is some other file.
        const QJsonObject top = doc.object();
        if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
            top.value(QLatin1String("format")).toString() != QLatin1String(kTemplateFormat)) {
            // A template cut short or mangled still shows what it was: its bands
            // (written first) or its format name.
            if (parseError.error != QJsonParseError::NoError && json.trimmed().startsWith('{') &&
                (json.contains(QByteArrayLiteral(R"("bands")")) ||
                 json.contains(QByteArray(kTemplateFormat))))
                damaged(QString(), QStringLiteral("%1 at character %2")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset + 1));
            // Everything else is foreign: valid JSON of the wrong shape, a JSON list, or an object
            // with another format or none.
            throw Error(Error::Kind::Format,
                        QStringLiteral("\"%1\" is not a report template").arg(name_),
                        ids::report::ReportTemplateForeign, {name_});
        }
        // The version must be a whole JSON number of at least 1. "1" as a string, or 1.5, is
        // damaged rather than foreign or newer.
        const QJsonValue version = top.value(QLatin1String("version"));
        if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
            version.toDouble() < 1)
            damaged(QString(), QStringLiteral("\"version\" must be a whole number from 1"));
        if (version.toDouble() > kTemplateVersion) {
            // 'f' with 0 decimals writes a whole version such as 2 as "2", the second argument of
            // the newer-version error.
            const QString v = QString::number(version.toDouble(), 'f', 0);
            throw Error(Error::Kind::Format,
                        QStringLiteral("The report template \"%1\" is of version %2, newer than "
                                       "this program reads")
                            .arg(name_, v),
                        ids::report::ReportTemplateNewer, {name_, v});
        }
        onlyKeys(top, QString(), {"format", "version", "bands"});
        const QJsonValue bandsValue = need(top, QString(), "bands");
        if (!bandsValue.isObject())
            damaged(QString(), QStringLiteral("\"bands\" must be an object"));
        const QJsonObject bands = bandsValue.toObject();
        // Unknown band names are rejected before missing ones are looked for. A misspelt band such
        // as "summery" is therefore reported as an unknown entry rather than as a missing
        // "summary".
        onlyKeys(bands, QStringLiteral("bands"),
                 {kBandKeys[0], kBandKeys[1], kBandKeys[2], kBandKeys[3], kBandKeys[4]});
        ReportTemplate t;
        // Bands are read in enum order and each one is required, so the message names the first
        // band at fault in that order.
        for (int b = 0; b < kBandCount; ++b) {
            const QString where = QStringLiteral("band \"%1\"").arg(QLatin1String(kBandKeys[b]));
            const QJsonValue bv = need(bands, QStringLiteral("bands"), kBandKeys[b]);
            if (!bv.isObject())
                damaged(where, QStringLiteral("a band must be an object"));
            const QJsonObject band = bv.toObject();
            onlyKeys(band, where, {"height", "items"});
            // Each height alone is bounded by the page height; whether the bands fit together is
            // left to the final check.
            t.bands[size_t(b)].heightMm =
                number(need(band, where, "height"), where, "height", 0, kPageHeightMm);
            const QJsonValue items = need(band, where, "items");
            // The item cap is checked before any item is read.
            if (!items.isArray() || items.toArray().size() > kMaxItemsPerBand)
                damaged(where, QStringLiteral("\"items\" must be a list of at most %1 items")
                                   .arg(kMaxItemsPerBand));
            const QJsonArray list = items.toArray();
            // Items keep their file order, and n + 1 gives positions counted from 1 in messages.
            for (qsizetype n = 0; n < list.size(); ++n)
                t.bands[size_t(b)].items.push_back(
                    item(list.at(n), where + QStringLiteral(", item %1").arg(n + 1)));
        }
        // This last check runs after every value has passed its own bounds, and refuses bands that
        // together overflow a page.
        const QString heights = bandHeightsProblem(t);
        if (!heights.isEmpty())
            damaged(QString(), heights);
        return t;
    }

private:
    QString name_;
};

}  // namespace

// Relies on kBandKeys being in Band order.
QString bandKey(Band band) {
    return QLatin1String(kBandKeys[size_t(band)]);
}

// The template is built on the first call only and kept for the life of the program. C++ makes
// that first initialisation safe across threads, and every caller shares the one instance.
const ReportTemplate& defaultTemplate() {
    static const ReportTemplate t = makeDefault();
    return t;
}

// Returns a new list on each call. item() calls it only for field names that begin with '#'.
QStringList specialFields() {
    return {QLatin1String(kFieldDate),         QLatin1String(kFieldPageOf),
            QLatin1String(kFieldPage),         QLatin1String(kFieldPages),
            QLatin1String(kFieldPeopleTested), QLatin1String(kFieldAveragePoints),
            QLatin1String(kFieldAverageMark)};
}

// Reader::read calls this, and it also applies to templates built in memory, which skip the
// reading bounds.
QString bandHeightsProblem(const ReportTemplate& t) {
    const double title = t.band(Band::Title).heightMm;
    const double header = t.band(Band::PageHeader).heightMm;
    const double detail = t.band(Band::Detail).heightMm;
    const double footer = t.band(Band::PageFooter).heightMm;
    const double summary = t.band(Band::Summary).heightMm;
    for (const double h : {title, header, detail, footer, summary}) {
        // NaN compares false in every later test and would pass them all, so non-finite values are
        // refused first.
        if (!std::isfinite(h) || h < 0)
            return QStringLiteral("a band's height is not a length");
    }
    // 1 mm is the floor for the detail band; the test refuses 0.
    if (detail < 1)
        return QStringLiteral("the detail band must be at least 1 mm high");
    // The same sums the pages are laid out with (printed_report.cpp).
    const double bottom = kPageHeightMm - kMarginMm - footer;
    // The first page must hold the top margin, title, page header and at least one detail row
    // above the footer. The 1e-9 slack lets a template that fills the page exactly, up to
    // rounding, pass. A detail band of 400 mm fails here.
    if (kMarginMm + title + header + detail > bottom + 1e-9)
        return QStringLiteral(
            "the title, page header, detail and page footer bands do not fit "
            "on one page");
    // The summary is checked with the page header, but without title or detail.
    if (kMarginMm + header + summary > bottom + 1e-9)
        return QStringLiteral(
            "the page header, summary and page footer bands do not fit on one "
            "page");
    return QString();
}

// Bands are inserted in enum order, but QJsonObject keeps keys sorted. The file therefore lists
// "bands" before "format" and "version", and band and item entries appear alphabetically.
QByteArray templateToJson(const ReportTemplate& t) {
    QJsonObject bands;
    for (int b = 0; b < kBandCount; ++b) {
        QJsonArray items;
        for (const TemplateItem& i : t.bands[size_t(b)].items) items.append(itemToJson(i));
        bands.insert(QLatin1String(kBandKeys[b]),
                     QJsonObject{{QLatin1String("height"), t.bands[size_t(b)].heightMm},
                                 {QLatin1String("items"), items}});
    }
    const QJsonObject top{{QLatin1String("format"), QLatin1String(kTemplateFormat)},
                          {QLatin1String("version"), kTemplateVersion},
                          {QLatin1String("bands"), bands}};
    // Indented output writes each entry as "key": value with one space after the colon.
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// A new Reader is made for each call; name only labels the messages.
ReportTemplate templateFromJson(const QByteArray& json, const QString& name) {
    return Reader(name).read(json);
}

// Reads at most kTemplateMaxBytes. The path is passed on as the name, so messages name the whole
// path.
ReportTemplate readTemplateFile(const QString& path) {
    ReadLimits limits;
    limits.maxSize = kTemplateMaxBytes;
    QByteArray bytes;
    try {
        bytes = readWholeFile(path, limits);
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::Format)  // larger than any template
            throw Error(Error::Kind::Format,
                        QStringLiteral("\"%1\" is not a report template").arg(path),
                        ids::report::ReportTemplateForeign, {path});
        // Other errors, such as a missing or unreadable file, pass through unchanged.
        throw;
    }
    return templateFromJson(bytes, path);
}

void writeTemplateFile(const QString& path, const ReportTemplate& t) {
    // The whole JSON text is built before the atomic write starts.
    writeFileAtomically(path, templateToJson(t));
}

}  // namespace qx::report
