/*
 * Gives access to settings kept in per-hive registry text files through RegistryKey. Each
 * RegistryKey holds in Impl a parsed copy of its hive file and the names of one open key; reads
 * come from that copy, and openKey refreshes it. Outside an update, each write takes the file's
 * lock, rereads the file, applies the change, and writes the file atomically if anything changed.
 * Between beginUpdate and endUpdate the lock stays held, changes go to the copy, and endUpdate
 * writes them once. A thread-local set of held paths refuses a second lock on the same file from
 * the same thread.
 */
#include "core/settings/settings_store.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/settings/registry_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <utility>

namespace qx {

namespace {

using registry::Key;
using registry::Value;

// Hive files whose lock this thread holds: a second lock of the same file from the same
// thread would wait for itself forever, so it is refused instead.
QSet<QString>& locksHeldByThisThread() {
    // The set is thread_local, so it never holds another thread's locks; only the same-thread case
    // is refused here.
    thread_local QSet<QString> held;
    return held;
}

// The exclusive lock of one hive file, taken after making sure its folder exists.
class HiveLock {
public:
    // The steps run in order: refuse a same-thread relock, create the folder, take the lock, then
    // record the path. If taking the lock throws, the path is never recorded.
    explicit HiveLock(const QString& filePath) : filePath_(filePath) {
        if (locksHeldByThisThread().contains(filePath)) {
            throw Error(Error::Kind::Usage,
                        QStringLiteral("The settings file \"%1\" is being updated through "
                                       "another key of this program: finish that update first")
                            .arg(filePath));
        }
        const QString folder = QFileInfo(filePath).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("Cannot create the folder \"%1\" for the settings file "
                                       "\"%2\"")
                            .arg(folder, filePath));
        }
        lock_ = std::make_unique<FileLock>(filePath);
        locksHeldByThisThread().insert(filePath);
    }
    // The path is removed in the destructor body, which runs before lock_ is destroyed.
    ~HiveLock() { locksHeldByThisThread().remove(filePath_); }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    QString filePath_;
    std::unique_ptr<FileLock> lock_;
};

QString nonEmptyEnv(const char* name) {
    return qEnvironmentVariable(name);
}

Value stringValue(const QString& name, const QString& text) {
    Value v;
    v.name = name;
    v.type = Value::Type::String;
    v.text = text;
    return v;
}

Value integerValue(const QString& name, int32_t number) {
    Value v;
    v.name = name;
    v.type = Value::Type::Integer;
    v.number = number;
    return v;
}

// Reads a hive file; a missing file is an empty hive. Throws on any other problem.
Key readHiveFile(const QString& filePath, const QString& rootName) {
    QByteArray bytes;
    try {
        // Only NotFound becomes an empty hive; other read errors and all parse errors propagate.
        bytes = readWholeFile(filePath);
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::NotFound)
            return Key::named(rootName);
        throw;
    }
    return registry::parse(bytes, rootName, filePath);
}

// As above, but a file that cannot be read or is damaged is an empty hive too, and
// `problem` says why.
Key readHiveForReading(const QString& filePath, const QString& rootName, QString* problem) {
    // problem is cleared first, so an empty problem after the call means the file was read and
    // parsed, or was missing.
    problem->clear();
    try {
        return readHiveFile(filePath, rootName);
    } catch (const Error& e) {
        *problem = e.message();
        return Key::named(rootName);
    }
}

}  // namespace

// Leading backslashes are dropped. "" or "." gives the product key itself, and "Theme" gives the
// product key, a backslash, then Theme.
QString productKeyPath(const QString& relative) {
    QString rel = relative;
    while (rel.startsWith(u'\\')) rel.remove(0, 1);
    const QString product = QString::fromUtf16(kProductKey);
    if (rel.isEmpty() || rel == u'.')
        return product;
    return product + u'\\' + rel;
}

QString hiveRootName(Hive hive) {
    return hive == Hive::Machine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                 : QStringLiteral("HKEY_CURRENT_USER");
}

// For the machine hive this is an environment override, else a fixed path under /etc. For the user
// hive it is an override, else XDG_CONFIG_HOME when that is absolute, else ~/.config. The result
// is made absolute against the current directory, so a relative override depends on where the
// program runs.
QString hiveFilePath(Hive hive) {
    QString path;
    if (hive == Hive::Machine) {
        path = nonEmptyEnv("QUILVEX_MACHINE_STORE");
        if (path.isEmpty())
            path = QStringLiteral("/etc/quilvex/machine.reg");
    } else {
        path = nonEmptyEnv("QUILVEX_USER_STORE");
        if (path.isEmpty()) {
            QString config = nonEmptyEnv("XDG_CONFIG_HOME");
            // XDG base directories must be absolute; a relative one is ignored.
            if (config.isEmpty() || QDir::isRelativePath(config)) {
                config = QDir::homePath() + QStringLiteral("/.config");
            }
            path = config + QStringLiteral("/quilvex/user.reg");
        }
    }
    return QFileInfo(path).absoluteFilePath();
}

// open, openNames and openPathText describe the open key. lastError holds the last openKey or
// deleteKey failure, loadProblem holds the last read failure that left tree empty, and dirty
// records whether the held copy changed during an update.
struct RegistryKey::Impl {
    Hive hive = Hive::Machine;
    QString filePath;
    QString rootName;
    Key tree;  // what reads see: the file as last read, with this key's own changes
    bool open = false;
    QStringList openNames;
    QString openPathText;
    QString lastError;
    QString loadProblem;
    std::unique_ptr<HiveLock> lock;  // held while an update is open
    bool dirty = false;

    Key emptyTree() const { return Key::named(rootName); }

    Key readHive() const { return readHiveFile(filePath, rootName); }

    // Refreshes the snapshot for reading; problems leave an empty hive and a note.
    void load() { tree = readHiveForReading(filePath, rootName, &loadProblem); }

    // Applies `change` (returns whether it changed anything) in one locked
    // read-modify-write, or to the held copy while an update is open.
    template <typename Change>
    void modify(Change&& change) {
        // While an update is open, the lock is held and tree was read under it, so the change goes
        // straight to tree and endUpdate writes it.
        if (lock) {
            if (change(tree))
                dirty = true;
            return;
        }
        // The lock is taken before the read, so no other writer that takes the same lock can
        // change the file between this read and the write.
        HiveLock held(filePath);
        Key fresh = readHive();
        if (change(fresh))
            writeFileAtomically(filePath, registry::format(fresh, rootName));
        // The copy becomes the fresh tree even when nothing was written, so later reads also see
        // changes that others made meanwhile. loadProblem is cleared because the file has just
        // parsed.
        tree = std::move(fresh);
        loadProblem.clear();
    }

    // The open key may be missing from tree after a reload or a deleteKey; reads then see no key.
    const Key* openedKey() const { return open ? tree.find(openNames) : nullptr; }

    const Value* value(const QString& name) const {
        const Key* key = openedKey();
        return key ? key->findValue(name) : nullptr;
    }

    void requireOpen() const {
        if (!open) {
            throw Error(Error::Kind::Usage,
                        QStringLiteral("No key of the settings file \"%1\" is open").arg(filePath));
        }
    }

    void requireValidName(const QString& name) const {
        if (!registry::isValidValueName(name)) {
            throw Error(Error::Kind::Usage,
                        QStringLiteral("A value name with control characters cannot be stored "
                                       "in \"%1\"")
                            .arg(filePath));
        }
    }

    QString describe(const QString& name) const {
        return QStringLiteral("The value \"%1\" of the key \"%2\" in \"%3\"")
            .arg(name, openPathText, filePath);
    }

    void write(const QList<Value>& values) {
        requireOpen();
        // Names are checked before locking, so a bad name means nothing is written.
        for (const Value& v : values) requireValidName(v.name);
        modify([&](Key& root) {
            // Creating the open key counts as a change, so a key that was removed meanwhile is
            // recreated together with the values.
            bool changed = root.find(openNames) == nullptr;
            Key& key = root.findOrCreate(openNames);
            for (const Value& v : values) changed = key.setValue(v) || changed;
            return changed;
        });
    }
};

// tree starts empty; the file is read later by openKey, a write, or beginUpdate.
RegistryKey::RegistryKey(Hive hive) : d_(std::make_unique<Impl>()) {
    d_->hive = hive;
    d_->filePath = hiveFilePath(hive);
    d_->rootName = hiveRootName(hive);
    d_->tree = d_->emptyTree();
}

RegistryKey::~RegistryKey() = default;

Hive RegistryKey::hive() const {
    return d_->hive;
}

const QString& RegistryKey::filePath() const {
    return d_->filePath;
}

// Any open key is closed first, so a failed open leaves no key open. Outside an update the copy is
// reloaded, and a load problem stays in lastError even when the open succeeds.
bool RegistryKey::openKey(const QString& path, bool canCreate) {
    closeKey();
    d_->lastError.clear();
    bool valid = false;
    const QStringList names = registry::splitKeyPath(path, &valid);
    if (!valid) {
        d_->lastError = QStringLiteral("\"%1\" is not a valid key path").arg(path);
        return false;
    }
    if (!d_->lock)
        d_->load();
    d_->lastError = d_->loadProblem;
    if (!d_->tree.find(names)) {
        if (!canCreate) {
            // When the file could not be read, the load problem is reported instead of "does not
            // exist", because the empty tree says nothing about the file.
            d_->lastError = d_->loadProblem.isEmpty()
                                ? QStringLiteral("The key \"%1\" does not exist in \"%2\"")
                                      .arg(path, d_->filePath)
                                : d_->loadProblem;
            return false;
        }
        try {
            // The check is repeated on the freshly read file, since another writer may have
            // created the key since the load.
            d_->modify([&](Key& root) {
                const bool existed = root.find(names) != nullptr;
                root.findOrCreate(names);
                return !existed;
            });
        } catch (const Error& e) {
            d_->lastError =
                QStringLiteral("Cannot create the key \"%1\": %2").arg(path, e.message());
            return false;
        }
    }
    d_->open = true;
    d_->openNames = names;
    d_->openPathText = path;
    return true;
}

void RegistryKey::closeKey() {
    d_->open = false;
    d_->openNames.clear();
    d_->openPathText.clear();
}

bool RegistryKey::isOpen() const {
    return d_->open;
}

QString RegistryKey::currentPath() const {
    return d_->openPathText;
}

bool RegistryKey::keyExists(const QString& path) const {
    bool valid = false;
    const QStringList names = registry::splitKeyPath(path, &valid);
    if (!valid)
        return false;
    // During an update the held copy counts, including changes that are not yet written.
    if (d_->lock)
        return d_->tree.find(names) != nullptr;
    // Looked up in the file as it is now, leaving the open key's snapshot alone.
    QString ignored;
    return readHiveForReading(d_->filePath, d_->rootName, &ignored).find(names) != nullptr;
}

bool RegistryKey::valueExists(const QString& name) const {
    return d_->value(name) != nullptr;
}

RegistryKey::ValueType RegistryKey::valueType(const QString& name) const {
    const Value* v = d_->value(name);
    if (!v)
        return ValueType::None;
    switch (v->type) {
        case Value::Type::String:
            return ValueType::String;
        case Value::Type::Integer:
            return ValueType::Integer;
        case Value::Type::Other:
            break;
    }
    return ValueType::Other;
}

// A missing value reads as an empty string, while readInteger throws NotFound for one; a value of
// another type throws Format.
QString RegistryKey::readString(const QString& name) const {
    const Value* v = d_->value(name);
    if (!v)
        return QString();
    if (v->type != Value::Type::String) {
        throw Error(Error::Kind::Format, d_->describe(name) + QStringLiteral(" is not a string"));
    }
    return v->text;
}

int32_t RegistryKey::readInteger(const QString& name) const {
    const Value* v = d_->value(name);
    if (!v)
        throw Error(Error::Kind::NotFound, d_->describe(name) + QStringLiteral(" is missing"));
    if (v->type != Value::Type::Integer) {
        throw Error(Error::Kind::Format,
                    d_->describe(name) + QStringLiteral(" is not an integer (dword)"));
    }
    return v->number;
}

QStringList RegistryKey::valueNames() const {
    QStringList names;
    if (const Key* key = d_->openedKey()) {
        for (const Value& v : key->values) names << v.name;
    }
    return names;
}

QStringList RegistryKey::subKeyNames() const {
    QStringList names;
    if (const Key* key = d_->openedKey()) {
        for (const Key& k : key->subKeys) names << k.name;
    }
    return names;
}

void RegistryKey::writeString(const QString& name, const QString& value) {
    d_->write({stringValue(name, value)});
}

void RegistryKey::writeInteger(const QString& name, int32_t value) {
    d_->write({integerValue(name, value)});
}

// The values are converted first and then written in one call, so they all land in one
// read-modify-write, or in the held copy.
void RegistryKey::writeValues(const QList<NamedValue>& values) {
    QList<Value> converted;
    for (const NamedValue& nv : values) {
        if (const auto* text = std::get_if<QString>(&nv.data)) {
            converted << stringValue(nv.name, *text);
        } else {
            converted << integerValue(nv.name, std::get<int32_t>(nv.data));
        }
    }
    d_->write(converted);
}

// Needs an open key. The result is true only when the value existed in the freshly read file, or
// in the held copy, not in the older snapshot.
bool RegistryKey::deleteValue(const QString& name) {
    d_->requireOpen();
    bool existed = false;
    d_->modify([&](Key& root) {
        Key* key = root.find(d_->openNames);
        existed = key && key->removeValue(name);
        return existed;
    });
    return existed;
}

// Takes a path relative to the hive root that names a key other than the root; on failure
// lastError says why. The open key stays open, so if it lay below the deleted key, reads find
// nothing.
bool RegistryKey::deleteKey(const QString& path) {
    d_->lastError.clear();
    bool valid = false;
    const QStringList names = registry::splitKeyPath(path, &valid);
    if (!valid || names.isEmpty()) {
        d_->lastError = QStringLiteral("\"%1\" is not a key that can be deleted").arg(path);
        return false;
    }
    bool removed = false;
    try {
        d_->modify([&](Key& root) {
            removed = root.remove(names);
            return removed;
        });
    } catch (const Error& e) {
        d_->lastError = QStringLiteral("Cannot delete the key \"%1\": %2").arg(path, e.message());
        return false;
    }
    if (!removed) {
        d_->lastError =
            QStringLiteral("The key \"%1\" does not exist in \"%2\"").arg(path, d_->filePath);
    }
    return removed;
}

// The lock is taken before the read, so the copy matches the file for as long as the update stays
// open.
void RegistryKey::beginUpdate() {
    if (d_->lock) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("An update of \"%1\" is already open").arg(d_->filePath));
    }
    auto lock = std::make_unique<HiveLock>(d_->filePath);
    d_->tree = d_->readHive();  // throws on a damaged file; the lock is then released
    d_->loadProblem.clear();
    // The lock is stored only after the read succeeds, so a failed begin leaves no update open.
    d_->lock = std::move(lock);
    d_->dirty = false;
}

void RegistryKey::endUpdate() {
    if (!d_->lock) {
        throw Error(Error::Kind::Usage,
                    QStringLiteral("No update of \"%1\" is open").arg(d_->filePath));
    }
    // dirty is reset before writing, so after a failed write the update is closed with nothing
    // pending.
    const bool dirty = std::exchange(d_->dirty, false);
    if (!dirty) {
        d_->lock.reset();
        return;
    }
    try {
        writeFileAtomically(d_->filePath, registry::format(d_->tree, d_->rootName));
    } catch (const Error&) {
        d_->lock.reset();
        d_->load();  // what the file really holds
        throw;
    }
    d_->lock.reset();
}

// Drops the held changes without writing and reloads the copy from the file; with no update open
// it does nothing.
void RegistryKey::cancelUpdate() {
    if (!d_->lock)
        return;
    d_->lock.reset();
    d_->dirty = false;
    d_->load();
}

bool RegistryKey::isUpdating() const {
    return d_->lock != nullptr;
}

QString RegistryKey::lastError() const {
    return d_->lastError;
}

QString RegistryKey::fileProblem() const {
    return d_->loadProblem;
}

}  // namespace qx
