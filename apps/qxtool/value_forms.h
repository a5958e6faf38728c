#pragma once
// Text forms of stored values shared by the JSON forms and the listings. Every
// "exact" form is offered only when reading it back gives the very same value, so
// a readable form never costs a bit of the stored one.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace qxtool {

// "hh:mm:ss" for a duration held as a fraction of 24 hours, rounded to whole
// seconds; hours go past 23 when they must. Negative or non-finite: "?".
QString durationText(long double dayFraction);

// Parses "h:mm:ss" (any number of hour digits) into a day fraction computed the way
// the programs compute it: seconds / 86400 in double precision.
std::optional<double> parseDuration(QStringView text);

// The "hh:mm:ss" form of a stored time when parseDuration gives it back exactly.
std::optional<QString> exactDurationText(long double value);

// A date ("yyyy-mm-dd") for a day number counted from 30 December 1899, and back.
std::optional<double> parseDate(QStringView text);
std::optional<QString> exactDateText(long double value);

// The 80-bit float as "x87:" and the hex digits of its 10 stored bytes (the
// little-endian order of the file), for values no JSON number can carry exactly.
QString x87Text(long double value);
std::optional<long double> parseX87Text(QStringView text);

// True when the value is a finite double other than -0: a JSON number then carries
// it exactly (JSON readers drop the sign of zero).
bool fitsJsonNumber(long double value);

// True when the text holds no control character other than tab, CR and LF, so it
// reads well as a JSON string.
bool isPlainText(const QString& text);

}  // namespace qxtool
