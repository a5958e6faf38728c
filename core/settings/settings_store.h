#pragma once
// The settings store: two hives, each a registry export text file (registry_text.h).
//
//   machine hive  $QUILVEX_MACHINE_STORE, else /etc/quilvex/machine.reg
//   user hive     $QUILVEX_USER_STORE, else $XDG_CONFIG_HOME/quilvex/user.reg
//                 ($XDG_CONFIG_HOME defaults to ~/.config)
//
// RegistryKey works like the platform registry object the programs were designed
// around: open one key at a time, test, read and write its values, delete keys.
// Key paths and value names compare without regard to case and keep the case they
// were first written with.
//
// Reading: openKey() reads the hive file once and the key's values are then read from
// that snapshot. A missing file is an empty hive. A file that cannot be read or is
// damaged is also treated as empty; lastError() names the file (and line) and the
// problem.
//
// Writing: every write takes an exclusive advisory lock on the hive (qx::FileLock),
// re-reads the file, changes it and replaces it whole through a temporary file, fsync
// and rename. Two programs writing different values so keep each other's, and a crash
// leaves either the old or the new file. A damaged file is never replaced: the write
// throws Error(Format) naming the file and line. beginUpdate()/endUpdate() (or
// writeValues()) put several writes into one locked read-modify-write.
//
// Not thread-safe: one RegistryKey is used by one thread. Keys of the same hive in
// different threads or processes are serialized by the lock.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <variant>

namespace qx {

enum class Hive { Machine, User };

// The product key; key paths in config.h are relative to it.
inline constexpr char16_t kProductKey[] = u"SOFTWARE\\Norvale\\Quilvex System";

// The product key joined with a relative path ("" or "." is the product key itself).
QString productKeyPath(const QString& relative = {});

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER": the first name of every key in the file.
QString hiveRootName(Hive hive);

// The file that holds the hive, from the environment as described above.
QString hiveFilePath(Hive hive);

// One value for writeValues(): a string or a 32-bit integer.
struct NamedValue {
    QString name;
    std::variant<QString, int32_t> data;
};

class RegistryKey {
public:
    enum class ValueType { None, String, Integer, Other };

    explicit RegistryKey(Hive hive);
    ~RegistryKey();  // drops an update that endUpdate() did not finish
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    Hive hive() const;
    const QString& filePath() const;

    // Opens the key at `path`, a full path from the hive root
    // ("Software\\Norvale\\Quilvex System\\Theme"); closes the key open before. With
    // `canCreate` a missing key is created (and written to the file at once). Returns
    // false when the key is missing and !canCreate, when the path is not valid, or when
    // the key would have to be created but the hive cannot be written; lastError() then
    // says why, with the file path.
    bool openKey(const QString& path, bool canCreate);
    void closeKey();
    bool isOpen() const;
    // The open key's path as it was given to openKey().
    QString currentPath() const;

    // Whether a key exists, by full path from the hive root (the open key is kept).
    bool keyExists(const QString& path) const;

    // The values of the open key; with no key open, there are none.
    bool valueExists(const QString& name) const;
    ValueType valueType(const QString& name) const;
    // "" when missing. Throws Error(Format) when the value is not a string.
    QString readString(const QString& name) const;
    // Throws Error(NotFound) when missing, Error(Format) when not an integer.
    int32_t readInteger(const QString& name) const;
    QStringList valueNames() const;
    QStringList subKeyNames() const;

    // Write into the open key (it is created again if another program deleted it).
    // Throw Error(Usage) when no key is open or the name cannot be stored, Error(Io)
    // when the file cannot be written, Error(Format) when the file is damaged.
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int32_t value);
    // All in one locked read-modify-write.
    void writeValues(const QList<NamedValue>& values);
    // Returns whether the value existed. Throws like the writes.
    bool deleteValue(const QString& name);

    // Deletes the key at `path` (full path from the hive root) with its subkeys. Returns
    // false, with lastError(), when it does not exist or the hive cannot be written.
    bool deleteKey(const QString& path);

    // Several changes in one locked read-modify-write: beginUpdate() takes the lock and
    // reads the file; writes, deletes and openKey(..., true) then change the held copy;
    // endUpdate() writes the file once and releases the lock; cancelUpdate() drops the
    // changes. While an update is open, another RegistryKey of the same hive in the same
    // thread cannot write (it throws Error(Usage) rather than wait forever).
    // beginUpdate() throws like the writes; endUpdate() throws Error(Io) when the file
    // cannot be written (the lock is released and the file left as it was).
    void beginUpdate();
    void endUpdate();
    void cancelUpdate();
    bool isUpdating() const;

    // Why the last openKey() or deleteKey() failed, or what was wrong with the file
    // when it was last read ("" when nothing).
    QString lastError() const;
    // What was wrong with the file when it was last read (it was then taken as empty):
    // unreadable or damaged, with the file path and line. "" when it was fine or missing.
    QString fileProblem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace qx
