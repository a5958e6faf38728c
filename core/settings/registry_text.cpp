/*
 * Reads and writes the registry export text of one hive. decode picks the byte decoding from the
 * byte order mark or header, and parse feeds the resulting lines to Parser. Parser holds a pointer
 * to the current Key, set by each [key] line, and adds, replaces or deletes values on that key
 * from the value lines that follow. Name lookups go through findByName, which scans short lists
 * and keeps a lazily grown case-folded index for long ones; every removal drops that index. format
 * walks the tree depth first and writes each value through formatValue, which writes strings
 * holding control characters as wrapped hex(1) bytes.
 */
#include "core/settings/registry_text.h"

#include "core/base/codepage.h"
#include "core/base/error.h"

#include <QStringDecoder>

#include <algorithm>

namespace qx::registry {

namespace {

// Key and value names compare without regard to case, so "Font" and "FONT" name the same entry.
bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Counts only C0 controls and DEL and is used for names. needsHexForm below also counts C1
// (0x80..0x9F), so a name may hold a C1 character, while a text holding one is written in hex.
bool hasControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Strings with control characters (C0, DEL, C1) are written in hex(1) form: raw, they
// would break the line or hide in an editor.
bool needsHexForm(QStringView text) {
    const bool control = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
    // Text that is not valid UTF-16 cannot be written as quoted UTF-8 either, so it also takes the
    // hex form.
    return control || !text.isValidUtf16();
}

[[noreturn]] void fail(const QString& filePath, int line, const QString& what) {
    throw Error(Error::Kind::Format,
                QStringLiteral("%1: line %2: %3").arg(filePath).arg(line).arg(what));
}

int lineOfOffset(QStringView text, qsizetype offset) {
    return int(text.left(offset).count(u'\n')) + 1;
}

// The line number of the first line of `bytes` that is not valid UTF-8.
int firstBadUtf8Line(const QByteArray& bytes) {
    // Each LF-separated line is decoded alone with a fresh stateless decoder, so the first line
    // that fails is the one reported. LF never occurs inside a multi-byte UTF-8 sequence, so
    // splitting on it cuts no character in two.
    int line = 1;
    qsizetype start = 0;
    // The <= makes sure the last line is checked too, whether or not the bytes end in LF; when
    // they do, the last pass decodes an empty slice and then the loop stops.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString ignored = decoder(QByteArrayView(bytes).sliced(start, end - start));
        if (decoder.hasError())
            return line;
        start = end + 1;
        ++line;
    }
    // This is reached only when no single line fails; it is then one past the last line.
    return line;
}

// Decodes the bytes that follow the two-byte byte order mark, which the caller has already
// matched.
QString decodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding,
                    const QString& filePath) {
    const QByteArrayView body = QByteArrayView(bytes).sliced(2);
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // An odd byte count leaves half a code unit at the end. The rest is decoded only to count its
    // lines, so the error names the last line of the file.
    if (body.size() % 2 != 0) {
        const QString whole = decoder(body.first(body.size() - 1));
        fail(filePath, lineOfOffset(whole, whole.size()),
             QStringLiteral("the UTF-16 text ends in the middle of a character (is the file "
                            "truncated?)"));
    }
    return decoder(body);
}

// Wraps text in double quotes and escapes only backslash and quote, the two escapes readQuoted
// accepts, so readQuoted gives the text back. For example, a"b is written as "a\"b".
QString quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// Reads a quoted text at line[pos] (which is '"'); moves pos past the closing quote.
QString readQuoted(QStringView line, qsizetype& pos, const QString& filePath, int lineNo) {
    // Called with pos on the opening quote; the loop starts just past it. It returns at the first
    // unescaped quote with pos just after that quote, which lets callers check what follows.
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c == u'\\') {
            // A backslash as the last character leaves nothing to escape, so the loop ends and the
            // missing closing quote is reported.
            if (pos + 1 >= line.size())
                break;
            const QChar next = line[++pos];
            if (next != u'\\' && next != u'"') {
                fail(filePath, lineNo,
                     QStringLiteral("unknown escape \"\\%1\" (only \\\\ and \\\" are allowed)")
                         .arg(next));
            }
            out += next;
            continue;
        }
        out += c;
    }
    // Reached when the line ends before an unescaped quote.
    fail(filePath, lineNo, QStringLiteral("the closing quote is missing"));
}

void skipBlanks(QStringView line, qsizetype& pos) {
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t')) ++pos;
}

// Returns the value of one hexadecimal digit in either case, or -1. Callers fold the -1 into their
// ok flag.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Parses "1f,00,2a" (possibly empty) into bytes.
QByteArray parseHexBytes(QStringView list, const QString& filePath, int lineNo) {
    QByteArray out;
    // A blank list is zero bytes, as in "hex:" with nothing after it. A non-blank list that holds
    // an empty item, such as "1f,,00", fails below.
    if (list.trimmed().isEmpty())
        return out;
    for (QStringView item : list.split(u',')) {
        item = item.trimmed();
        int value = 0;
        // Each item must be one or two digits: "a" and "0a" both give 10, while "100" fails.
        bool ok = !item.isEmpty() && item.size() <= 2;
        for (QChar c : item) {
            const int d = hexDigit(c);
            ok = ok && d >= 0;
            // max(d, 0) keeps the arithmetic going after a bad digit; ok has already recorded the
            // failure.
            value = value * 16 + std::max(d, 0);
        }
        if (!ok) {
            // The message quotes only the first 16 characters of the bad item.
            fail(filePath, lineNo,
                 QStringLiteral("\"%1\" is not a hexadecimal byte").arg(item.left(16)));
        }
        out.append(char(value));
    }
    return out;
}

// Holds the state for parsing one file. rootName and filePath are references, and lines are views
// into the decoded text; all of them must outlive run(), as they do in parse(). current points
// into root's tree. It is nullptr before the first [key] line and after a deletion line, and
// keyLine sets it afresh after each change to the tree, because adding or removing subkeys can
// move keys within their vectors.
struct Parser {
    const QString& rootName;
    const QString& filePath;
    QList<QStringView> lines;
    Key root;
    Key* current = nullptr;

    static QStringView trimmedLine(QStringView line) {
        return line.trimmed();  // also drops the CR of CR LF line ends
    }

    // Handles "[path]", which opens or creates the key and makes it current, and "[-path]", which
    // deletes the key with its subkeys. The first name must be the hive root, compared without
    // case, and is then dropped so that the path is relative to root.
    void keyLine(QStringView line, int lineNo) {
        if (!line.endsWith(u']'))
            fail(filePath, lineNo, QStringLiteral("the closing ] is missing"));
        // run() has checked the leading '[' and this method checks the ']', so inner is what lies
        // between them. "[]" gives an empty inner, which splitKeyPath turns into no names, and
        // that is rejected below.
        QStringView inner = line.sliced(1, line.size() - 2);
        const bool deletion = inner.startsWith(u'-');
        if (deletion)
            inner = inner.sliced(1);
        bool ok = false;
        QStringList path = splitKeyPath(inner, &ok);
        if (!ok || path.isEmpty()) {
            fail(filePath, lineNo, QStringLiteral("\"%1\" is not a valid key path").arg(inner));
        }
        if (!sameName(path.first(), rootName)) {
            fail(filePath, lineNo,
                 QStringLiteral("the key \"%1\" does not belong to %2").arg(inner, rootName));
        }
        path.removeFirst();
        // Deleting the root itself removes nothing. In both cases, value lines that follow fail
        // until the next [key] line.
        if (deletion) {
            if (!path.isEmpty())
                root.remove(path);
            current = nullptr;
            return;
        }
        current = &root.findOrCreate(path);
    }

    // Returns the number of extra lines consumed by continuations.
    int valueLine(QStringView line, qsizetype index) {
        // index counts from 0 into lines, so the reported line is index + 1.
        const int lineNo = int(index) + 1;
        if (!current)
            fail(filePath, lineNo, QStringLiteral("a value line before any [key] line"));
        Value value;
        qsizetype pos = 0;
        // '@' names the default value, whose name stays empty; any other name is a quoted string
        // read from the start of the line.
        if (line[0] == u'@') {
            pos = 1;
        } else {
            value.name = readQuoted(line, pos, filePath, lineNo);
        }
        skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=') {
            fail(filePath, lineNo, QStringLiteral("\"=\" is missing after the value name"));
        }
        ++pos;
        skipBlanks(line, pos);
        // The data is copied to a QString because hex continuation lines are appended to it below.
        QString data = line.sliced(pos).toString();
        int extra = 0;
        // The data kinds are tried in this order: quoted text, dword:, a lone '-' that deletes the
        // value, then any hex form.
        if (data.startsWith(u'"')) {
            qsizetype p = 0;
            value.text = readQuoted(data, p, filePath, lineNo);
            // Only blanks may follow the closing quote; "a"x, for example, is rejected.
            if (!QStringView(data).sliced(p).trimmed().isEmpty()) {
                fail(filePath, lineNo, QStringLiteral("text after the closing quote"));
            }
            value.type = Value::Type::String;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QStringView digits = QStringView(data).sliced(6).trimmed();
            uint32_t n = 0;
            // At most eight digits keep the number within 32 bits. For example, 8000000f gives n =
            // 0x8000000F, which is stored as the int32_t -2147483633.
            bool ok = !digits.isEmpty() && digits.size() <= 8;
            for (QChar c : digits) {
                const int d = hexDigit(c);
                ok = ok && d >= 0;
                n = n * 16 + uint32_t(std::max(d, 0));
            }
            if (!ok) {
                fail(filePath, lineNo, QStringLiteral("dword: needs 1 to 8 hexadecimal digits"));
            }
            value.type = Value::Type::Integer;
            value.number = int32_t(n);
        } else if (data == u'-') {
            // A deletion line removes the value if it exists and stores nothing; it has no
            // continuation, so no extra lines are consumed.
            current->removeValue(value.name);
            return 0;
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // A trailing backslash joins the next line, trimmed, onto the data, and extra counts
            // the joined lines so that run() skips them. For example, "hex:01," plus a backslash
            // followed by the line "  02" gives "hex:01,02" with extra = 1.
            while (data.endsWith(u'\\')) {
                data.chop(1);
                ++extra;
                const QStringView next = index + extra < lines.size()
                                             ? trimmedLine(lines[index + extra])
                                             : QStringView();
                // A missing or blank next line ends the data early; lineNo + extra - 1 is the line
                // that holds the backslash.
                if (next.isEmpty()) {
                    fail(filePath, lineNo + extra - 1,
                         QStringLiteral("the value continues past the end of its data (the line "
                                        "ends with \\ and no data follows)"));
                }
                data += next;
            }
            hexValue(data, value, lineNo);
        } else {
            fail(filePath, lineNo,
                 QStringLiteral("unknown value data (expected \"text\", dword:, hex: or -)"));
        }
        // setValue keeps the case of an existing name and replaces its data.
        current->setValue(value);
        return extra;
    }

    // Accepts "hex:" (type 3) and "hex(N):" with N in hexadecimal: "hex(7):" gives 7 and "hex(a):"
    // gives 10. "hex():" and data without a colon fail.
    void hexValue(const QString& data, Value& value, int lineNo) {
        const qsizetype colon = data.indexOf(u':');
        const QStringView kind = QStringView(data).first(colon < 0 ? 0 : colon);
        int type = 3;  // plain "hex:" is binary
        bool ok = colon >= 0;
        if (ok && kind.size() > 3) {
            ok = kind.size() > 5 && kind[3] == u'(' && kind.endsWith(u')');
            if (ok)
                type = kind.sliced(4, kind.size() - 5).toInt(&ok, 16);
        }
        if (!ok || kind.size() < 3) {
            fail(filePath, lineNo, QStringLiteral("hex data needs the form hex: or hex(N):"));
        }
        const QByteArray bytes =
            parseHexBytes(QStringView(data).sliced(colon + 1), filePath, lineNo);
        // Types 1 and 2 become strings. Their bytes are decoded as UTF-16LE and one trailing NUL
        // is dropped, so hex(2):41,00,00,00 gives "A". Both types are stored as String, so they
        // are written back later as quoted text or hex(1).
        if (type == 1 || type == 2) {  // REG_SZ, REG_EXPAND_SZ: UTF-16LE with a NUL
            if (bytes.size() % 2 != 0) {
                fail(filePath, lineNo,
                     QStringLiteral("a hex(%1) text has an odd byte count").arg(type));
            }
            QString text = QStringDecoder(QStringConverter::Utf16LE)(bytes);
            if (text.endsWith(QChar(0)))
                text.chop(1);
            value.type = Value::Type::String;
            value.text = text;
        } else if (type == 4) {  // REG_DWORD in little-endian bytes
            if (bytes.size() != 4)
                fail(filePath, lineNo, QStringLiteral("hex(4) needs 4 bytes"));
            value.type = Value::Type::Integer;
            value.number =
                int32_t(uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
                        uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24);
        } else {
            // Any other type keeps its whole data text. The continuations are already joined and
            // their backslashes removed, so formatValue writes it back on a single line.
            value.type = Value::Type::Other;
            value.raw = data;
        }
    }

    // Lines are split on LF only, and trimmedLine drops the CR of CR LF. Blank lines before the
    // header are skipped, but any other line before it fails, including a ';' comment. i also
    // moves past the lines that hex continuations consumed.
    void run(const QString& text) {
        lines = QStringView(text).split(u'\n');
        bool headerSeen = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringView line = trimmedLine(lines[i]);
            const int lineNo = int(i) + 1;
            if (line.isEmpty())
                continue;
            if (!headerSeen) {
                if (line != QLatin1String(kHeaderLine) && line != QLatin1String(kOldHeaderLine)) {
                    fail(filePath, lineNo,
                         QStringLiteral("not a registry export: the first line must be \"%1\"")
                             .arg(QLatin1String(kHeaderLine)));
                }
                headerSeen = true;
                continue;
            }
            if (line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[')) {
                keyLine(line, lineNo);
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                i += valueLine(line, i);
            } else {
                fail(filePath, lineNo,
                     QStringLiteral("unexpected text \"%1\" (expected [key] or \"name\"=value)")
                         .arg(line.left(24)));
            }
        }
    }
};

// Writes a key's header line and its values, then recurses into the subkeys in stored order,
// joining paths with a backslash. The root is written only when it holds values. Any other key is
// also written when it has no subkeys, so an empty leaf key survives a round trip, while a key
// with only subkeys is implied by their paths.
void formatKey(const Key& key, const QString& path, bool isRoot, QString& out) {
    const bool written =
        isRoot ? !key.values.empty() : (!key.values.empty() || key.subKeys.empty());
    if (written) {
        out += u'[' + path + QStringLiteral("]\n");
        for (const Value& v : key.values) out += formatValue(v) + u'\n';
        out += u'\n';
    }
    for (const Key& sub : key.subKeys) formatKey(sub, path + u'\\' + sub.name, false, out);
}

QString hexText(const QString& prefix, const QByteArray& bytes) {
    // Wrapped like regedit: lines of at most 80 characters, continued with "\".
    QString out;
    // The first line starts with the prefix, such as "name"=hex(1):, and continuation lines start
    // with two spaces.
    QString line = prefix;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QString piece = QString::number(uint8_t(bytes[i]), 16).rightJustified(2, u'0');
        if (i + 1 < bytes.size())
            piece += u',';
        // The line is broken before a piece that would take it past 77 characters, which leaves
        // room for the trailing backslash. The line.size() > 2 test keeps at least one piece on
        // every continuation line.
        if (line.size() + piece.size() > 77 && line.size() > 2) {
            out += line + QStringLiteral("\\\n");
            line = QStringLiteral("  ");
        }
        line += piece;
    }
    return out + line;
}

}  // namespace

namespace {

// Below this many entries a scan is as quick as keeping an index.
constexpr size_t kIndexFrom = 16;

// Position of the entry named `name` in `items` (by their `name` member), through
// `index`, which is brought up to date with the entries appended since it was built.
template <typename Item>
Item* findByName(std::vector<Item>& items, Key::NameIndex& index, QStringView name) {
    // Short lists are scanned in order; with kIndexFrom = 16, a list of 15 entries never builds an
    // index.
    if (items.size() < kIndexFrom) {
        for (Item& item : items) {
            if (sameName(item.name, name))
                return &item;
        }
        return nullptr;
    }
    if (index.covered > items.size()) {
        index.positions.clear();  // entries went away behind the index's back
        index.covered = 0;
    }
    // Only the entries added since the last call are indexed. try_emplace keeps the first position
    // for a case-folded name, which matches the scan above, since the scan also returns the first
    // match.
    for (; index.covered < items.size(); ++index.covered)
        index.positions.try_emplace(items[index.covered].name.toCaseFolded(), index.covered);
    // The name looked up is case-folded the same way, so "Font" finds "FONT".
    const auto it = index.positions.find(name.toString().toCaseFolded());
    return it == index.positions.end() ? nullptr : &items[it->second];
}

// Called after an erase. Positions after the erased entry shift down, so the whole index is
// dropped and rebuilt on the next long lookup.
void forget(Key::NameIndex& index) {
    index.positions.clear();
    index.covered = 0;
}

}  // namespace

Value* Key::findValue(QStringView valueName) {
    return findByName(values, valueIndex, valueName);
}

// The const overloads reuse the non-const lookups. Those may grow the mutable index but change no
// entry.
const Value* Key::findValue(QStringView valueName) const {
    return const_cast<Key*>(this)->findValue(valueName);
}

Key* Key::findSubKey(QStringView keyName) {
    return findByName(subKeys, subKeyIndex, keyName);
}

const Key* Key::findSubKey(QStringView keyName) const {
    return const_cast<Key*>(this)->findSubKey(keyName);
}

// Walks one name at a time; an empty path returns this key itself.
Key* Key::find(const QStringList& path) {
    Key* key = this;
    for (const QString& part : path) {
        key = key->findSubKey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

const Key* Key::find(const QStringList& path) const {
    return const_cast<Key*>(this)->find(path);
}

// Missing keys are appended in path order, each with the case given in path. push_back may
// reallocate key->subKeys, so the loop continues only from the element it has just appended.
Key& Key::findOrCreate(const QStringList& path) {
    Key* key = this;
    for (const QString& part : path) {
        Key* sub = key->findSubKey(part);
        if (!sub) {
            key->subKeys.push_back(Key::named(part));
            sub = &key->subKeys.back();
        }
        key = sub;
    }
    return *key;
}

// An empty path, meaning this key itself, is never removed. The last name is matched by a linear
// scan, since the index is dropped after the erase anyway.
bool Key::remove(const QStringList& path) {
    if (path.isEmpty())
        return false;
    Key* parent = find(path.first(path.size() - 1));
    if (!parent)
        return false;
    const auto it = std::find_if(parent->subKeys.begin(), parent->subKeys.end(),
                                 [&](const Key& k) { return sameName(k.name, path.last()); });
    if (it == parent->subKeys.end())
        return false;
    parent->subKeys.erase(it);
    forget(parent->subKeyIndex);
    return true;
}

bool Key::setValue(const Value& value) {
    Value* existing = findValue(value.name);
    if (!existing) {
        values.push_back(value);
        return true;
    }
    // All four data fields are compared whatever the type, so false means that nothing would
    // change.
    if (existing->type == value.type && existing->text == value.text &&
        existing->number == value.number && existing->raw == value.raw) {
        return false;
    }
    // The data is replaced but the name is restored as first written, so setting "font" over an
    // existing "Font" keeps "Font".
    const QString keptName = existing->name;
    *existing = value;
    existing->name = keptName;
    return true;
}

bool Key::removeValue(QStringView valueName) {
    // Removes the first value whose name matches without case.
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const Value& v) { return sameName(v.name, valueName); });
    if (it == values.end())
        return false;
    values.erase(it);
    forget(valueIndex);
    return true;
}

QStringList splitKeyPath(QStringView path, bool* ok) {
    *ok = true;
    if (path.startsWith(u'\\'))
        path = path.sliced(1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    QStringList names;
    if (path.isEmpty())
        return names;
    for (QStringView name : path.split(u'\\')) {
        if (name.isEmpty() || hasControlCharacter(name)) {
            *ok = false;
            return {};
        }
        names << name.toString();
    }
    return names;
}

bool isValidValueName(QStringView name) {
    return !hasControlCharacter(name);
}

// Chooses the decoding from the first bytes. A UTF-16LE or UTF-16BE byte order mark comes first,
// then the old header, which is read in the system code page; anything else is read as UTF-8 with
// an optional mark. Whichever is chosen, text holding a NUL is refused.
QString decode(const QByteArray& bytes, const QString& filePath) {
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = decodeUtf16(bytes, QStringConverter::Utf16LE, filePath);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodeUtf16(bytes, QStringConverter::Utf16BE, filePath);
    } else if (bytes.startsWith(kOldHeaderLine)) {
        text = CodePage::system().toUnicode(bytes);  // REGEDIT4 files are ANSI
    } else {
        // The UTF-8 mark is skipped because trimming would not remove it, and the header
        // comparison would then fail.
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(body);
        // The body is decoded whole first. Only on an error is it scanned again line by line to
        // name the bad line.
        if (decoder.hasError()) {
            fail(filePath, firstBadUtf8Line(body),
                 QStringLiteral("not UTF-8 text (binary data or a damaged file)"));
        }
    }
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        fail(filePath, lineOfOffset(text, nul),
             QStringLiteral("binary data (a NUL character) in the text"));
    }
    return text;
}

// Both decode errors and parse errors throw from here. The parser borrows rootName and filePath by
// reference, and both live for the whole call.
Key parse(const QByteArray& bytes, const QString& rootName, const QString& filePath) {
    const QString text = decode(bytes, filePath);
    Parser parser{rootName, filePath, {}, Key::named(rootName), nullptr};
    parser.run(text);
    return std::move(parser.root);
}

// Names are quoted, and the empty name is written as @. Integers are written as eight lowercase
// hex digits of the unsigned bits, so -1 gives dword:ffffffff.
QString formatValue(const Value& value) {
    const QString name = value.name.isEmpty() ? QStringLiteral("@") : quote(value.name);
    switch (value.type) {
        case Value::Type::Integer:
            return name + QStringLiteral("=dword:") +
                   QString::number(uint32_t(value.number), 16).rightJustified(8, u'0');
        case Value::Type::Other:
            return name + u'=' + value.raw;
        case Value::Type::String:
            break;
    }
    // A text holding a control character or invalid UTF-16 is written in hex instead. For example,
    // a, tab, b becomes hex(1):61,00,09,00,62,00,00,00.
    if (!needsHexForm(value.text)) {
        return name + u'=' + quote(value.text);
    }
    QByteArray bytes = QStringEncoder(QStringConverter::Utf16LE)(value.text);
    // The two zero bytes are the UTF-16 NUL that hexValue strips again on reading.
    bytes.append(2, '\0');
    return hexText(name + QStringLiteral("=hex(1):"), bytes);
}

// Output always uses the new header, UTF-8 and LF line ends, even when the input was REGEDIT4 or
// UTF-16.
QByteArray format(const Key& root, const QString& rootName) {
    QString out = QLatin1String(kHeaderLine) + QStringLiteral("\n\n");
    formatKey(root, rootName, true, out);
    return out.toUtf8();
}

}  // namespace qx::registry
