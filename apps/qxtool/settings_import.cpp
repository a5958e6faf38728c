// Strict like import-json: an unknown key, a value of the wrong type or a password in
// the wrong place is reported with its JSON pointer, and then nothing is written.

#include "apps/qxtool/settings_import.h"

#include "apps/qxtool/settings_command.h"

#include "core/base/error.h"
#include "core/settings/config.h"
#include "core/settings/registry_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <cmath>
#include <variant>

namespace qxtool {

namespace {

using qx::Error;
using qx::Hive;

// The value that the top-level "format" key must have. If the key is missing, the value is
// undefined, which also fails this check.
const char kFormatName[] = "quilvex-settings";
// The only accepted "version". The key itself is optional.
constexpr int kFormVersion = 1;

struct ValueToWrite {
    QString name;
    // A QString holds a plain string or an already scrambled password. An int32_t holds a dword,
    // with values above INT32_MAX stored as the negative number that has the same 32 bits.
    std::variant<QString, int32_t> data;
};

struct KeyToWrite {
    QString path;  // from the hive root
    // The JSON pointer of the key, for example "/user/Test\\Settings". Every message about the key
    // or its values is built from it.
    QString where;
    QList<ValueToWrite> values;
};

// One JSON pointer token (RFC 6901): "~" and "/" are escaped.
QString pointerToken(QString name) {
    // "~" is escaped before "/". Otherwise the "~1" written for a slash would be escaped again
    // into "~01". Example: "a/b~c" becomes "/a~1b~0c".
    name.replace(u'~', QLatin1String("~0"));
    name.replace(u'/', QLatin1String("~1"));
    return u'/' + name;
}

class Reader {
public:
    explicit Reader(const QString& source) : source_(source) {}

    // Both parts, checked; the keys of `hive` (QJsonObject gives them sorted by name).
    QList<KeyToWrite> read(const QByteArray& json, Hive hive) const;

private:
    // Every check ends here. The thrown Error(Value) reads "<source>: <pointer>: <message>", and
    // because it unwinds out of read(), importSettings never reaches the store.
    [[noreturn]] void fail(const QString& where, const QString& message) const {
        throw Error(Error::Kind::Value, QStringLiteral("%1: %2: %3").arg(source_, where, message));
    }

    // Checks one "machine" or "user" object and turns it into KeyToWrite entries in the order the
    // object iterates its keys. An absent part gives an empty list.
    QList<KeyToWrite> part(const QJsonValue& v, Hive hive, const QString& where) const;
    // Resolves the three value forms to a stored variant. holdsPassword is true when this name
    // must carry a password; the other way round, any "password" form in a slot that does not hold
    // a password is rejected.
    std::variant<QString, int32_t> value(const QJsonValue& v, bool holdsPassword,
                                         const QString& where) const;
    // Accepts true or false, a JSON number, or a decimal or 0x text, within the signed-or-unsigned
    // 32-bit range.
    int32_t dword(const QJsonValue& v, const QString& where) const;

    QString source_;
};

QList<KeyToWrite> Reader::read(const QByteArray& json, Hive hive) const {
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        // pe.offset counts bytes. Example: for "{\n  x" with the error at offset 4, `before` holds
        // one newline, so the line is 2. The last newline is at index 1, so the column is 4 − 2 +
        // 1 = 3, the "x". With no newline, the column is offset + 1.
        const QByteArray before = json.left(pe.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = pe.offset - (before.lastIndexOf('\n') + 1) + 1;
        throw Error(Error::Kind::Format, QStringLiteral("%1: line %2, column %3: %4")
                                             .arg(source_, QString::number(line),
                                                  QString::number(column), pe.errorString()));
    }
    if (!doc.isObject())
        fail(QStringLiteral("/"), QStringLiteral("expected an object"));
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        // QJsonObject iterates keys sorted by name, so the first unknown key in that order is the
        // one reported.
        static const QStringList known = {QStringLiteral("format"), QStringLiteral("version"),
                                          QStringLiteral("machine"), QStringLiteral("user")};
        if (!known.contains(it.key())) {
            fail(pointerToken(it.key()),
                 QStringLiteral("unknown key (known: %1)").arg(known.join(QLatin1String(", "))));
        }
    }
    if (top.value(QLatin1String("format")) != QLatin1String(kFormatName)) {
        fail(QStringLiteral("/format"),
             QStringLiteral("expected \"format\": \"%1\"").arg(QLatin1String(kFormatName)));
    }
    // A missing "version" is accepted. A present one must compare equal to 1, and a JSON number
    // 1.0 also does.
    if (top.contains(QLatin1String("version")) &&
        top.value(QLatin1String("version")) != QJsonValue(kFormVersion)) {
        fail(QStringLiteral("/version"),
             QStringLiteral("this qxtool reads version %1").arg(kFormVersion));
    }
    // Both parts are checked, so that a slip in the one not imported now is found too.
    const QList<KeyToWrite> machine =
        part(top.value(QLatin1String("machine")), Hive::Machine, QStringLiteral("/machine"));
    const QList<KeyToWrite> user =
        part(top.value(QLatin1String("user")), Hive::User, QStringLiteral("/user"));
    // The requested part is checked for presence only after both parts have been validated. So an
    // error in either part is reported before "there is no part" is.
    const char* wanted = hive == Hive::Machine ? "machine" : "user";
    if (!top.contains(QLatin1String(wanted))) {
        fail(QStringLiteral("/"),
             QStringLiteral("there is no \"%1\" part to import").arg(QLatin1String(wanted)));
    }
    return hive == Hive::Machine ? machine : user;
}

QList<KeyToWrite> Reader::part(const QJsonValue& v, Hive hive, const QString& where) const {
    QList<KeyToWrite> keys;
    // An absent "machine" or "user" is not an error here. read() alone decides whether the hive
    // being imported needs its part.
    if (v.isUndefined())
        return keys;
    if (!v.isObject())
        fail(where, QStringLiteral("expected an object of keys"));
    const QJsonObject o = v.toObject();
    for (auto k = o.begin(); k != o.end(); ++k) {
        KeyToWrite key;
        key.where = where + pointerToken(k.key());
        key.path = qx::productKeyPath(k.key());
        bool ok = false;
        // Only the ok flag is used. The pieces that splitKeyPath returns are discarded.
        qx::registry::splitKeyPath(key.path, &ok);
        if (!ok) {
            fail(key.where, QStringLiteral("not a key path: write names separated by one "
                                           "backslash, or \".\" for the product key"));
        }
        if (!k.value().isObject())
            fail(key.where, QStringLiteral("expected an object of values"));
        const QJsonObject values = k.value().toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString at = key.where + pointerToken(it.key());
            if (!qx::registry::isValidValueName(it.key()))
                fail(at, QStringLiteral("a value name cannot hold control characters"));
            key.values.append(
                {it.key(), value(it.value(), holdsDefaultPassword(hive, key.path, it.key()), at)});
        }
        keys.append(key);
    }
    return keys;
}

std::variant<QString, int32_t> Reader::value(const QJsonValue& v, bool holdsPassword,
                                             const QString& where) const {
    QJsonValue typed = v;
    QString type;
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // An object form must have exactly one member. Both {} and {"string": "a", "dword": 1}
        // fail here, before the member's name is looked at.
        if (o.size() != 1) {
            fail(where, QStringLiteral("expected one of {\"string\": S}, {\"dword\": N}, "
                                       "{\"password\": P}"));
        }
        type = o.begin().key();
        typed = o.begin().value();
    } else if (v.isString()) {
        type = QStringLiteral("string");
    } else if (v.isDouble() || v.isBool()) {
        type = QStringLiteral("dword");
    } else {
        fail(where, QStringLiteral("expected a string, an integer, true, false or an object "
                                   "{\"string\" | \"dword\" | \"password\": ...}"));
    }

    // This runs before the unknown-type check. So {"foo": 1} in a password slot reports the
    // password rule, and anywhere else it reports the unknown type.
    if (holdsPassword != (type == QLatin1String("password"))) {
        fail(where, holdsPassword
                        ? QStringLiteral("a default password is given as {\"password\": P} "
                                         "(\"\" for none), so that it is stored scrambled")
                        : QStringLiteral("only TestDefault and ResultsDefault of the machine's "
                                         "product key hold a password"));
    }
    if (type == QLatin1String("dword"))
        return dword(typed, where);
    if (type != QLatin1String("string") && type != QLatin1String("password")) {
        fail(where,
             QStringLiteral("unknown type \"%1\" (known: string, dword, password)").arg(type));
    }
    if (!typed.isString())
        fail(where, QStringLiteral("expected a string"));
    // The password itself is never repeated in a message.
    return holdsPassword ? qx::config::scramblePassword(typed.toString()) : typed.toString();
}

int32_t Reader::dword(const QJsonValue& v, const QString& where) const {
    const QString range = QStringLiteral("-2147483648 to 4294967295, or 0x0 to 0xffffffff");
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    double number = 0;
    if (v.isDouble()) {
        number = v.toDouble();
    } else if (v.isString()) {
        const QString text = v.toString();
        bool ok = false;
        // At most 10 characters means at most 8 hex digits. "0x" alone fails because the empty
        // remainder does not parse. Example: "0xffffffff" gives 4294967295, and it is stored as
        // -1.
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            number = double(text.mid(2).toULongLong(&ok, 16));
            ok = ok && text.size() <= 10;
        } else {
            number = double(text.toLongLong(&ok, 10));
        }
        if (!ok)
            fail(where, QStringLiteral("\"%1\" is not a 32-bit integer: %2").arg(text, range));
    } else {
        fail(where, QStringLiteral("expected an integer, true, false or a text in decimal or "
                                   "0x hexadecimal"));
    }
    // This rejects fractions such as 1.5 and anything outside −2147483648 to 4294967295. A decimal
    // text that overflows long long has already failed at toLongLong.
    if (number != std::floor(number) || number < double(INT32_MIN) || number > double(UINT32_MAX)) {
        fail(where, QStringLiteral("%1 is not a 32-bit integer: %2")
                        .arg(QString::number(number, 'g', 17), range));
    }
    // The value goes through int64 and uint32 so that 3000000000 keeps its 32 bits and comes out
    // as −1294967296, while negative inputs are kept unchanged.
    return int32_t(uint32_t(int64_t(number)));
}

}  // namespace

void importSettings(const QByteArray& json, const QString& source, Hive hive) {
    // The whole description is parsed and checked before the store is touched. Any Value or Format
    // error therefore leaves the hive unchanged.
    const QList<KeyToWrite> keys = Reader(source).read(json, hive);
    qx::RegistryKey store(hive);
    store.beginUpdate();
    for (const KeyToWrite& k : keys) {
        // A key that cannot be opened ends the import with the store's own message as an Io error.
        if (!store.openKey(k.path, true))
            throw Error(Error::Kind::Io, store.lastError());
        for (const ValueToWrite& v : k.values) {
            // The variant's active member decides between writing a string and writing an integer.
            if (const auto* text = std::get_if<QString>(&v.data)) {
                store.writeString(v.name, *text);
            } else {
                store.writeInteger(v.name, std::get<int32_t>(v.data));
            }
        }
    }
    store.endUpdate();
}

}  // namespace qxtool
