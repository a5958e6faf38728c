#pragma once
// Normalisation of an IPv4 address typed into a field masked as four groups of up to
// three digits separated by dots, blanks standing for empty positions. The correcting
// mode helps while the user edits (it pulls an out-of-range number into 0..255); the
// rejecting mode decides what is stored (anything not valid becomes "").

#include <QString>

namespace qx {

enum class Ipv4Mode { Correcting, Rejecting };

struct Ipv4Result {
    QString text;
    bool valid = false;  // false: corrected but not yet an address (correcting mode only)
};

// One pass:
//  1. blanks are dropped; nothing left gives "" (valid: no address);
//  2. leading zeros are dropped, "0" is put back before a leading dot;
//  3. after each of the three dots, zeros are dropped and an empty group becomes "0";
//  4. "0.0.0.0" gives "" (valid);
//  5. the groups must be numbers, the first three 0..255, the last 1..255; the first
//     number out of range is replaced by the nearest of 0..255 (correcting, not valid)
//     or gives "" (rejecting); a group that is not a number gives "" in both modes;
//  6. otherwise the text is valid.
Ipv4Result normalizeIpv4(const QString& input, Ipv4Mode mode);

// The correcting mode applied up to four times while the text is not valid: the text
// to show in the field.
QString correctIpv4(const QString& input);

// The rejecting mode: the address to store, "" when there is none or it is not valid.
QString rejectInvalidIpv4(const QString& input);

}  // namespace qx
