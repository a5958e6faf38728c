/*
 * Implements the settings command: runSettings matches the first argument against a table of
 * actions, checks the argument count and that the value-kind options come only with set, then
 * calls one run function with the hive chosen by --user. list, get and set go through a
 * RegistryKey opened at paths under the product key. export reads the whole hive file, parses it
 * into a qx::registry::Key tree and formats it again, and import hands the file bytes to
 * importSettings. holdsDefaultPassword is the shared test that keeps the two default passwords of
 * the machine product key out of listings, get and export, and lets set write them only scrambled.
 */
#include "apps/qxtool/settings_command.h"

#include "apps/qxtool/settings_import.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/config.h"
#include "core/settings/registry_text.h"
#include "core/settings/settings_store.h"

namespace qxtool {

namespace {

using qx::Error;
using qx::Hive;
using qx::RegistryKey;

// Listed in place of a scrambled default password; the tests look for it after "TestDefault = ".
const char kHiddenPassword[] = "(scrambled password, not shown)";

void write(QIODevice* device, const QString& text) {
    device->write(text.toUtf8());
}

// Trailing backslashes are chopped and the comparison ignores case, so the product key path with
// one or more backslashes appended, in any letter case, still counts as the product key.
bool isProductKey(const QString& path) {
    QString p = path;
    while (p.endsWith(u'\\')) p.chop(1);
    return p.compare(qx::productKeyPath(), Qt::CaseInsensitive) == 0;
}

// A string as it is listed: quoted, with \\, \" and control characters escaped.
QString displayString(const QString& text) {
    // Backslash and quote are escaped before anything else, so an \x escape in the output cannot
    // be confused with a stored backslash. Example: a, tab, b lists as "a\x09b".
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // Two lowercase hex digits padded with zero: 0x1F gives \x1f and DEL gives \x7f.
            // Characters from 0x80 up are copied unchanged.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

QString displayValue(const RegistryKey& key, const QString& name) {
    // A default password shows only whether it is empty. An empty string reads "" (no password).
    // Any other content, and any non-string type, shows the hidden-password text.
    if (holdsDefaultPassword(key.hive(), key.currentPath(), name)) {
        return key.valueType(name) == RegistryKey::ValueType::String &&
                       key.readString(name).isEmpty()
                   ? QStringLiteral("\"\" (no password)")
                   : QLatin1String(kHiddenPassword);
    }
    switch (key.valueType(name)) {
        case RegistryKey::ValueType::String:
            return displayString(key.readString(name));
        case RegistryKey::ValueType::Integer: {
            const int32_t n = key.readInteger(name);
            // Signed decimal, then the unsigned bit pattern in 8 hex digits: -7 gives "-7
            // (0xfffffff9)".
            return QStringLiteral("%1 (0x%2)").arg(n).arg(uint32_t(n), 8, 16, QLatin1Char('0'));
        }
        case RegistryKey::ValueType::Other:
        case RegistryKey::ValueType::None:
            break;
    }
    // Reached for Other and None. The value is only described and is never read or changed.
    return QStringLiteral("(a value of another type, kept as it is)");
}

// NotFound when openKey failed and the file had no problem, meaning the key is absent. Format when
// the store file itself could not be parsed. The message comes from lastError in both cases.
[[noreturn]] void keyMissing(const RegistryKey& key) {
    throw Error(key.fileProblem().isEmpty() ? Error::Kind::NotFound : Error::Kind::Format,
                key.lastError());
}

// Depth first: a key's header and values come before its subkeys, so "Monitor" is listed before
// "Monitor\Socket". The root is shown as "." and the unnamed default value as "@". Every call
// reopens the shared key by its full path.
void listKey(RegistryKey& key, const QString& relative, QIODevice* out) {
    if (!key.openKey(qx::productKeyPath(relative), false))
        keyMissing(key);
    write(out, QStringLiteral("[%1]\n").arg(relative.isEmpty() ? QStringLiteral(".") : relative));
    for (const QString& name : key.valueNames()) {
        const QString shownName = name.isEmpty() ? QStringLiteral("@") : name;
        write(out, QStringLiteral("  %1 = %2\n").arg(shownName, displayValue(key, name)));
    }
    // Copied into a local list before recursing, because each nested call reopens the shared key
    // at another path.
    const QStringList subKeys = key.subKeyNames();
    for (const QString& sub : subKeys) {
        listKey(key, relative.isEmpty() ? sub : relative + u'\\' + sub, out);
    }
}

// A missing product key in a readable store lists nothing and succeeds. A file problem is thrown
// as Format with the text of fileProblem.
int runList(const Invocation& inv, Hive hive) {
    RegistryKey key(hive);
    if (!key.openKey(qx::productKeyPath(), false)) {
        if (!key.fileProblem().isEmpty())
            throw Error(Error::Kind::Format, key.fileProblem());
        return kExitOk;  // an empty store lists nothing
    }
    listKey(key, QString(), inv.out);
    return kExitOk;
}

// args[1] is the key path relative to the product key and args[2] is the value name. The key is
// opened first, so a missing key is reported before the password check.
int runGet(const Invocation& inv, Hive hive) {
    const QString path = qx::productKeyPath(inv.args[1]);
    const QString& name = inv.args[2];
    RegistryKey key(hive);
    if (!key.openKey(path, false))
        keyMissing(key);
    if (holdsDefaultPassword(hive, path, name)) {
        throw Error(
            Error::Kind::Value,
            QStringLiteral("%1 holds a scrambled password, which is never shown").arg(name));
    }
    switch (key.valueType(name)) {
        case RegistryKey::ValueType::None:
            throw Error(Error::Kind::NotFound,
                        QStringLiteral("The key \"%1\" in \"%2\" has no value \"%3\"")
                            .arg(path, key.filePath(), name));
        case RegistryKey::ValueType::String:
            // Printed raw, without the escaping that list applies, so a script gets the exact
            // stored text.
            write(inv.out, key.readString(name) + u'\n');
            return kExitOk;
        case RegistryKey::ValueType::Integer:
            // Printed signed, so a value stored from 0x8000000F reads -2147483633.
            write(inv.out, QString::number(key.readInteger(name)) + u'\n');
            return kExitOk;
        case RegistryKey::ValueType::Other:
            break;
    }
    throw Error(Error::Kind::Format,
                QStringLiteral("The value \"%1\" is neither a string nor a dword").arg(name));
}

// Accepts decimal from INT32_MIN to UINT32_MAX, or 0x followed by hex digits. The result is the
// low 32 bits: 4294967295 gives -1 and 0x8000000F (2147483663) gives -2147483633.
int32_t parseDword(const QString& text) {
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = qint64(text.mid(2).toULongLong(&ok, 16));
        // Limits the input to "0x" plus 8 digits. "0x1FFFFFFFF" has 11 characters and is refused,
        // even though toULongLong parses it.
        ok = ok && text.size() <= 10;
    } else {
        value = text.toLongLong(&ok, 10);
    }
    // 4294967296 and -2147483649 fall outside and become usage errors.
    if (!ok || value < INT32_MIN || value > qint64(UINT32_MAX)) {
        throw UsageError{QStringLiteral(
            "--dword takes a 32-bit integer: -2147483648 to 4294967295, or 0x0 to 0xffffffff")};
    }
    return int32_t(uint32_t(value));
}

int runSet(const Invocation& inv, Hive hive) {
    const QString path = qx::productKeyPath(inv.args[1]);
    const QString& name = inv.args[2];
    const int kinds = int(inv.has("string")) + int(inv.has("dword")) + int(inv.has("password"));
    if (kinds != 1) {
        throw UsageError{QStringLiteral(
            "settings set takes exactly one of --string S, --dword N, --password P")};
    }
    // --password must be given exactly when the target is a default password. A plain --string or
    // --dword cannot overwrite one, and --password cannot land on any other value.
    const bool password = holdsDefaultPassword(hive, path, name);
    if (password != inv.has("password")) {
        throw UsageError{password ? QStringLiteral("%1 holds a scrambled password: give it with "
                                                   "--password P (\"\" for none)")
                                        .arg(name)
                                  : QStringLiteral("--password is only for TestDefault and "
                                                   "ResultsDefault of the product key")};
    }
    // Parsed before the key is opened, so a bad number leaves the store untouched.
    const std::optional<int32_t> dword =
        inv.has("dword") ? std::optional<int32_t>(parseDword(inv.value("dword"))) : std::nullopt;
    RegistryKey key(hive);
    // true creates missing keys along the path. Any failure is reported as Io with the message
    // from lastError.
    if (!key.openKey(path, true))
        throw Error(Error::Kind::Io, key.lastError());
    if (dword) {
        key.writeInteger(name, *dword);
    } else if (password) {
        key.writeString(name, qx::config::scramblePassword(inv.password()));
    } else {
        key.writeString(name, inv.value("string"));
    }
    return kExitOk;
}

// A missing hive file exports as an empty hive. Errors of any other kind are rethrown.
int runExport(const Invocation& inv, Hive hive) {
    const QString path = qx::hiveFilePath(hive);
    QByteArray bytes;
    try {
        bytes = qx::readWholeFile(path);
    } catch (const Error& e) {
        if (e.kind() != Error::Kind::NotFound)
            throw;
    }
    const QString root = qx::hiveRootName(hive);
    qx::registry::Key tree = qx::registry::parse(bytes, root, path);
    bool hidden = false;
    // The passwords are removed only from the parsed tree. The file itself is not touched.
    if (hive == Hive::Machine) {
        bool ok = false;
        if (qx::registry::Key* product =
                tree.find(qx::registry::splitKeyPath(qx::productKeyPath(), &ok))) {
            hidden = product->removeValue(QString(qx::config::kTestDefault));
            // hidden is placed after the call, so the second removal runs even when the first one
            // succeeded.
            hidden = product->removeValue(QString(qx::config::kResultsDefault)) || hidden;
        }
    }
    QString text = QString::fromUtf8(qx::registry::format(tree, root));
    if (hidden) {
        // The note goes after the first line of the formatted text. If that text has no newline,
        // indexOf returns -1 and the note goes at the very start.
        text.insert(text.indexOf(u'\n') + 1,
                    QStringLiteral("; TestDefault and ResultsDefault (scrambled passwords) are "
                                   "left out\n"));
    }
    write(inv.out, text);
    return kExitOk;
}

int runImport(const Invocation& inv, Hive hive) {
    const QString& path = inv.args[1];
    // The quoted path labels the errors of the import; the tests expect them to begin with qxtool:
    // "path": .
    importSettings(qx::readWholeFile(path), QStringLiteral("\"%1\"").arg(path), hive);
    return kExitOk;
}

}  // namespace

// The default passwords are never shown, and are set only through --password (or a
// {"password"} value in an import), which scrambles them.
bool holdsDefaultPassword(Hive hive, const QString& keyPath, const QString& name) {
    // Only the machine hive holds them. Names are compared without regard to case, so
    // "testdefault" is caught too.
    return hive == Hive::Machine && isProductKey(keyPath) &&
           (name.compare(qx::config::kTestDefault, Qt::CaseInsensitive) == 0 ||
            name.compare(qx::config::kResultsDefault, Qt::CaseInsensitive) == 0);
}

// The required argument count includes the action itself: "get KEY VALUE" needs 3. Without --user
// the machine hive is used.
int runSettings(const Invocation& inv) {
    const QString action = inv.args.value(0);
    const Hive hive = inv.has("user") ? Hive::User : Hive::Machine;
    const struct {
        const char* name;
        int args;
        const char* synopsis;
        int (*run)(const Invocation&, Hive);
    } actions[] = {
        {"list", 1, "settings list [--user]", runList},
        {"get", 3, "settings get KEY VALUE [--user]", runGet},
        {"set", 3, "settings set KEY VALUE (--string S | --dword N | --password P) [--user]",
         runSet},
        {"export", 1, "settings export [--user]", runExport},
        {"import", 2, "settings import FILE [--user]", runImport},
    };
    for (const auto& a : actions) {
        if (action != QLatin1String(a.name))
            continue;
        if (inv.args.size() != a.args) {
            throw UsageError{QStringLiteral("usage: qxtool %1").arg(QLatin1String(a.synopsis))};
        }
        // Checked before any action runs, so "list --string x" is refused without reading the
        // store.
        if (action != QLatin1String("set") &&
            (inv.has("string") || inv.has("dword") || inv.has("password"))) {
            throw UsageError{QStringLiteral("--string, --dword and --password go with set only")};
        }
        return a.run(inv, hive);
    }
    throw UsageError{QStringLiteral(
        "settings needs an action: list, get KEY VALUE, set KEY VALUE ..., export, or "
        "import FILE")};
}

}  // namespace qxtool
