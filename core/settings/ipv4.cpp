#include "core/settings/ipv4.h"

#include <QStringList>

#include <algorithm>

namespace qx {

namespace {

// The number a group of decimal digits stands for (capped, so that a long group is
// simply out of range), or -1 when the group is not a number.
int groupValue(QStringView group) {
    if (group.isEmpty())
        return -1;
    int value = 0;
    for (QChar c : group) {
        if (c < u'0' || c > u'9')
            return -1;
        value = std::min(value * 10 + (c.unicode() - u'0'), 100000);
    }
    return value;
}

qsizetype nthDot(const QString& text, int n) {
    qsizetype pos = -1;
    for (int i = 0; i < n; ++i) {
        pos = text.indexOf(u'.', pos + 1);
        if (pos < 0)
            return -1;
    }
    return pos;
}

}  // namespace

Ipv4Result normalizeIpv4(const QString& input, Ipv4Mode mode) {
    QString text;
    for (QChar c : input) {
        if (!c.isSpace())
            text += c;
    }
    if (text.isEmpty())
        return {QString(), true};

    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == u'0') ++zeros;
    text.remove(0, zeros);
    if (text.startsWith(u'.'))
        text.prepend(u'0');

    for (int n = 1; n <= 3; ++n) {
        const qsizetype dot = nthDot(text, n);
        if (dot < 0)
            break;
        if (dot + 1 == text.size()) {
            text += u'0';
            continue;
        }
        qsizetype end = dot + 1;
        while (end < text.size() && text[end] == u'0') ++end;
        text.remove(dot + 1, end - dot - 1);
        if (dot + 1 == text.size() || text[dot + 1] == u'.')
            text.insert(dot + 1, u'0');
    }

    if (text == QLatin1String("0.0.0.0"))
        return {QString(), true};

    // The fourth group is everything after the third dot, so that extra characters make
    // it out of range or not a number rather than being ignored.
    QStringList groups = text.split(u'.');
    if (groups.size() > 4)
        groups = QStringList{groups[0], groups[1], groups[2], groups.mid(3).join(u'.')};
    if (groups.size() != 4)
        return {QString(), false};
    for (int i = 0; i < 4; ++i) {
        const int value = groupValue(groups[i]);
        if (value < 0)
            return {QString(), false};
        const int lowest = i < 3 ? 0 : 1;
        if (value >= lowest && value <= 255)
            continue;
        if (mode == Ipv4Mode::Rejecting)
            return {QString(), false};
        groups[i] = QString::number(std::clamp(value, 0, 255));
        return {groups.join(u'.'), false};
    }
    return {text, true};
}

QString correctIpv4(const QString& input) {
    Ipv4Result result{input, false};
    for (int pass = 0; pass < 4 && !result.valid; ++pass) {
        result = normalizeIpv4(result.text, Ipv4Mode::Correcting);
    }
    return result.text;
}

QString rejectInvalidIpv4(const QString& input) {
    return normalizeIpv4(input, Ipv4Mode::Rejecting).text;
}

}  // namespace qx
