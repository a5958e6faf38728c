/*
 * Turns stored numbers into text a person can read, and parses that text back. Durations are day
 * fractions shown as hours, minutes and seconds, dates are day numbers counted from kDayZero, and
 * any 80-bit float can be written as the hex of its 10 encoded bytes. Each exact* function first
 * renders the value, then parses the text back. It returns the text only when the parsed result
 * compares equal to the input, and it rejects -0 itself. A null result tells the caller to fall
 * back to a form that keeps every bit.
 */
#include "apps/qxtool/value_forms.h"

#include "core/format/table_stream.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>

namespace qxtool {

namespace {

constexpr int kSecondsPerDay = 86400;
// Dates the calendar of the programs can show: years 1 to 9999.
const QDate kDayZero(1899, 12, 30);
const QDate kFirstDate(1, 1, 1);
const QDate kLastDate(9999, 12, 31);

}  // namespace

QString durationText(long double dayFraction) {
    if (!std::isfinite(dayFraction) || dayFraction < 0)
        return QStringLiteral("?");
    // The value is rounded to whole seconds, so 0.5 becomes 43200 seconds and is printed as
    // "12:00:00". Hours keep all their digits, so 1.5 days is printed as "36:00:00".
    const long double seconds = std::nearbyint(dayFraction * kSecondsPerDay);
    // This cap keeps the int64 conversion and the hour field bounded. Any larger value prints as
    // "?", which is the same output as for negative and non-finite input.
    if (seconds > 1e12L)
        return QStringLiteral("?");
    const auto total = int64_t(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

std::optional<double> parseDuration(QStringView text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,9}):([0-5]\\d):([0-5]\\d)$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Example: "25:00:00" gives 90000 seconds, and the result is 90000 / 86400 ≈ 1.0417 in double
    // precision. The regex allows at most 9 hour digits, so the int64 sum cannot overflow.
    const int64_t seconds = m.capturedView(1).toLongLong() * 3600 + m.capturedView(2).toInt() * 60 +
                            m.capturedView(3).toInt();
    return double(seconds) / kSecondsPerDay;
}

std::optional<QString> exactDurationText(long double value) {
    // -0 would read back as +0: not exact.
    if (!std::isfinite(value) || std::signbit(value) || value > 1e6L)
        return std::nullopt;
    const QString text = durationText(value);
    const auto back = parseDuration(text);
    // A duration is returned only when it is exactly seconds / 86400 as a double. A third of a day
    // held in long double prints as "08:00:00", but it parses back to the double 28800 / 86400,
    // which is a different value, so it is refused.
    if (!back || (long double)*back != value)
        return std::nullopt;
    return text;
}

std::optional<double> parseDate(QStringView text) {
    // The regex demands exactly four year digits and two digits each for month and day before
    // QDate is asked to parse. QDate then rejects impossible days such as 2023-02-30.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return double(kDayZero.daysTo(date));
}

std::optional<QString> exactDateText(long double value) {
    if (!std::isfinite(value) || value != std::floor(value) ||
        (value == 0 && std::signbit(value))) {
        return std::nullopt;
    }
    // Day 0 is "1899-12-30" and day 1 is "1899-12-31". Values outside years 1 to 9999 have no
    // four-digit form, so they are refused before any QDate arithmetic is done.
    if (value < kDayZero.daysTo(kFirstDate) || value > kDayZero.daysTo(kLastDate))
        return std::nullopt;
    const QString text = kDayZero.addDays(int64_t(value)).toString(QStringLiteral("yyyy-MM-dd"));
    const auto back = parseDate(text);
    if (!back || (long double)*back != value)
        return std::nullopt;
    return text;
}

QString x87Text(long double value) {
    unsigned char bytes[10];
    qx::tablestream::encodeExtended(value, bytes);
    // The 10 bytes always give 20 hex digits, which is exactly the count that parseX87Text's regex
    // accepts.
    return QStringLiteral("x87:") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 10).toHex());
}

std::optional<long double> parseX87Text(QStringView text) {
    static const QRegularExpression re(QStringLiteral("^x87:[0-9A-Fa-f]{20}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(text.mid(4).toLatin1());
    return qx::tablestream::decodeExtended(
        reinterpret_cast<const unsigned char*>(bytes.constData()));
}

bool fitsJsonNumber(long double value) {
    if (!std::isfinite(value) || (value == 0 && std::signbit(value)))
        return false;
    // Example: 0.1L is not the same number as the double nearest to 0.1, so the round trip through
    // double changes it and the function returns false.
    return (long double)(double)value == value;
}

bool isPlainText(const QString& text) {
    for (const QChar ch : text) {
        // Other_Control covers the C0 and C1 control characters. Tab, CR and LF are allowed
        // because a JSON string escapes them in a way that stays readable.
        if (ch.category() == QChar::Other_Control && ch != u'\t' && ch != u'\r' && ch != u'\n') {
            return false;
        }
    }
    return true;
}

}  // namespace qxtool
