#pragma once
// The text form of one settings hive: a registry export file.
//
//   Windows Registry Editor Version 5.00
//   <blank line>
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Norvale\Quilvex System\Theme]
//   "0BackColor"=dword:8000000f
//   "1Font"="Times New Roman"
//
// Written as UTF-8 without a byte order mark, lines ending in LF. Read as UTF-8 (with or
// without a mark) or UTF-16 with a mark, the form regedit exports; "REGEDIT4" files are
// read in the process code page. docs/settings.md describes the grammar.
//
// Only two value types are the store's own: strings and 32-bit integers. A string with
// control characters (a scrambled password may hold any), which cannot stand on one
// line between quotes, is written as hex(1): its UTF-16LE bytes and a terminating NUL. Values of
// any other type an administrator may have imported are kept as they were written.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qx::registry {

inline constexpr char kHeaderLine[] = "Windows Registry Editor Version 5.00";
inline constexpr char kOldHeaderLine[] = "REGEDIT4";

struct Value {
    enum class Type { String, Integer, Other };
    QString name;  // "" is the key's default value, "@" in the file
    Type type = Type::String;
    QString text;        // String
    int32_t number = 0;  // Integer
    QString raw;         // Other: the data after '=' exactly as it stood
};

// A key with its values and subkeys in the order they were first written. Names
// compare without regard to case and keep the case they were first written with.
struct Key {
    QString name;
    std::vector<Value> values;
    std::vector<Key> subKeys;

    // A key with no values and no subkeys.
    static Key named(const QString& keyName) {
        Key key;
        key.name = keyName;
        return key;
    }

    Value* findValue(QStringView valueName);
    const Value* findValue(QStringView valueName) const;
    Key* findSubKey(QStringView keyName);
    const Key* findSubKey(QStringView keyName) const;
    // The key at `path` below this one, or nullptr.
    const Key* find(const QStringList& path) const;
    Key* find(const QStringList& path);
    // The key at `path`, created with its missing parents.
    Key& findOrCreate(const QStringList& path);
    // Returns false when there was no such key.
    bool remove(const QStringList& path);
    // Sets a value, keeping the case of an existing name. Returns false when the value
    // was already exactly this.
    bool setValue(const Value& value);
    bool removeValue(QStringView valueName);

    // Lookups by case-folded name, so that a key with thousands of subkeys or values
    // (a blocked list, an imported hive) is read in linear time. Built on demand for
    // the entries appended since; cleared when an entry is removed.
    struct NameIndex {
        std::unordered_map<QString, size_t> positions;
        size_t covered = 0;  // entries 0..covered-1 are in `positions`
    };
    mutable NameIndex subKeyIndex;
    mutable NameIndex valueIndex;
};

// Splits a key path ("Software\\Norvale\\Quilvex System") into its names. One leading
// and one trailing backslash are allowed; an empty name in between, or a name holding a
// control character, makes `ok` false.
QStringList splitKeyPath(QStringView path, bool* ok);

// A value name can stand in the file when it holds no control character.
bool isValidValueName(QStringView name);

// Parses the bytes of a hive file whose keys all lie under `rootName`
// ("HKEY_LOCAL_MACHINE"). Empty bytes (or only white space) are an empty hive.
// Throws Error(Format) "<filePath>: line N: <what is wrong>" for anything else that
// is not a registry export.
Key parse(const QByteArray& bytes, const QString& rootName, const QString& filePath);

// Decodes the bytes to text the way parse() does (byte order mark, code page).
// Throws Error(Format) naming the file and line of undecodable bytes.
QString decode(const QByteArray& bytes, const QString& filePath);

// The file text of a hive: the header line, a blank line, then each key that holds
// values or has no subkeys, with its values, followed by a blank line.
QByteArray format(const Key& root, const QString& rootName);

// One value's line (without the line break), e.g. "\"TestDB\"=\"QXDefault.qxa\"".
QString formatValue(const Value& value);

}  // namespace qx::registry
