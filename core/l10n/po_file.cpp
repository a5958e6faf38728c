/*
 * Reads PO-format language modules into a map from numeric string id to text. parsePo walks the
 * data line by line, decoding each line as UTF-8 and feeding keywords, quoted continuations and
 * comments to EntryBuilder. EntryBuilder is a small state machine that assembles entries and
 * throws a Format Error naming the line on broken structure. languageModuleTexts then enforces the
 * module rules: a header whose charset, if given, is UTF-8, and other entries keyed by a unique
 * msgctxt id in 1..65535. readLanguageModule adds a file size limit and prefixes errors with the
 * path.
 */
#include "core/l10n/po_file.h"

#include "core/base/error.h"
#include "core/base/file_io.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace qx {

namespace {

// Every parse failure is built here, so messages read "line N: ...", with N counted from 1.
Error formatError(int line, const QString& what) {
    return Error(Error::Kind::Format, QStringLiteral("line %1: %2").arg(line).arg(what));
}

// Reads the quoted string at the start of `rest` (already trimmed), with its escapes.
// Only blanks may follow the closing quote.
QString parseQuoted(QStringView rest, int line) {
    if (rest.isEmpty() || rest.front() != u'"') {
        throw formatError(line, QStringLiteral("a quoted string is expected"));
    }
    QString out;
    qsizetype i = 1;
    for (;;) {
        // Running out of characters before a closing quote, even right after a backslash, means
        // the string is unclosed, since a string cannot continue on the next line.
        if (i >= rest.size())
            throw formatError(line, QStringLiteral("the string is not closed"));
        const QChar c = rest[i++];
        if (c == u'"')
            break;
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (i >= rest.size())
            throw formatError(line, QStringLiteral("the string is not closed"));
        const QChar e = rest[i++];
        // Only n, t, r, quote and backslash are known escapes. For example, \"a\\\"b\" gives a, a
        // quote, then b, while \\x throws.
        switch (e.unicode()) {
            case u'n':
                out.append(u'\n');
                break;
            case u't':
                out.append(u'\t');
                break;
            case u'r':
                out.append(u'\r');
                break;
            case u'"':
                out.append(u'"');
                break;
            case u'\\':
                out.append(u'\\');
                break;
            default:
                throw formatError(line, QStringLiteral("unknown escape \\%1").arg(e));
        }
    }
    // The caller already trimmed the line, so anything left after the quote is real text, such as
    // a second string, and it is rejected.
    if (!rest.mid(i).trimmed().isEmpty()) {
        throw formatError(line, QStringLiteral("unexpected text after the closing quote"));
    }
    return out;
}

// The entry being read, keyword by keyword.
class EntryBuilder {
public:
    // The last keyword read in the open entry: Context after msgctxt, Id after msgid, Text after
    // msgstr. None means no entry is open.
    enum class Field { None, Context, Id, Text };

    bool open() const { return field_ != Field::None; }

    // Entries may follow each other without a blank line, because a msgctxt or msgid after a
    // msgstr first finishes the previous entry. A msgctxt inside an unfinished entry, a second
    // msgid, or a msgstr not directly after msgid throws.
    void keyword(QStringView word, QString value, int line, std::vector<PoEntry>& out) {
        if (word == u"msgctxt") {
            if (field_ == Field::Text)
                finish(out);
            if (field_ != Field::None) {
                throw formatError(line, QStringLiteral("msgctxt inside an entry"));
            }
            start(line);
            entry_.hasContext = true;
            entry_.context = std::move(value);
            field_ = Field::Context;
        } else if (word == u"msgid") {
            if (field_ == Field::Text)
                finish(out);
            if (field_ == Field::Id)
                throw formatError(line, QStringLiteral("msgid without msgstr"));
            if (field_ == Field::None)
                start(line);
            entry_.id = std::move(value);
            field_ = Field::Id;
        } else if (word == u"msgstr") {
            if (field_ != Field::Id)
                throw formatError(line, QStringLiteral("msgstr without msgid"));
            entry_.text = std::move(value);
            field_ = Field::Text;
        } else if (word == u"msgid_plural" || word.startsWith(u"msgstr[")) {
            throw formatError(line,
                              QStringLiteral("plural forms are not used in language modules"));
        } else {
            throw formatError(line, QStringLiteral("unknown keyword \"%1\"").arg(word));
        }
    }

    // A bare quoted line extends the field read last. For example, msgstr "" followed by "ab" and
    // "cd" gives abcd.
    void continuation(const QString& value, int line) {
        switch (field_) {
            case Field::Context:
                entry_.context += value;
                break;
            case Field::Id:
                entry_.id += value;
                break;
            case Field::Text:
                entry_.text += value;
                break;
            case Field::None:
                throw formatError(line, QStringLiteral("a string outside an entry"));
        }
    }

    // A comment ends a complete entry; inside an incomplete one it is an error.
    void comment(int line, std::vector<PoEntry>& out) {
        if (field_ == Field::Text) {
            finish(out);
        } else if (field_ != Field::None) {
            throw formatError(line, QStringLiteral("comment inside an entry"));
        }
    }

    // The flag waits for the next entry. start() copies it into that entry and clears it, so it
    // marks only the entry after the flag line.
    void markFuzzy() { pendingFuzzy_ = true; }

    // Called once after the last line. A final entry that reached msgstr is kept; one stopped at
    // msgctxt or msgid throws.
    void end(int line, std::vector<PoEntry>& out) {
        if (field_ == Field::Text) {
            finish(out);
        } else if (field_ != Field::None) {
            throw formatError(line, QStringLiteral("the last entry has no msgstr"));
        }
    }

private:
    // Records the line of the entry's first keyword; languageModuleTexts quotes that line in its
    // errors.
    void start(int line) {
        entry_ = PoEntry{};
        entry_.line = line;
        entry_.fuzzy = pendingFuzzy_;
        pendingFuzzy_ = false;
    }
    void finish(std::vector<PoEntry>& out) {
        out.push_back(std::move(entry_));
        entry_ = PoEntry{};
        field_ = Field::None;
    }

    PoEntry entry_;
    Field field_ = Field::None;
    bool pendingFuzzy_ = false;
};

// Flags are comma-separated after "#,", so "#, fuzzy, c-format" and "#,fuzzy" both match. A plain
// "#" comment that merely contains the word does not.
bool isFuzzyFlagLine(QStringView line) {
    if (!line.startsWith(u"#,"))
        return false;
    for (QStringView flag : line.mid(2).split(u',')) {
        if (flag.trimmed() == u"fuzzy")
            return true;
    }
    return false;
}

// The charset named by the header's Content-Type line, if any.
std::optional<QString> headerCharset(const QString& header) {
    // Works on the decoded msgstr, where \n escapes are already line breaks. Only the first
    // Content-Type line counts. For example, "Content-Type: text/plain; charset=UTF-8" yields
    // "UTF-8", skipping the 8 characters of "charset=" and stopping at any ';'.
    for (QStringView line : QStringView(header).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u"Content-Type:", Qt::CaseInsensitive))
            continue;
        const qsizetype at = line.indexOf(u"charset=", 0, Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        QStringView charset = line.mid(at + 8);
        const qsizetype end = charset.indexOf(u';');
        if (end >= 0)
            charset = charset.left(end);
        return charset.trimmed().toString();
    }
    return std::nullopt;
}

}  // namespace

std::vector<PoEntry> parsePo(const QByteArray& data) {
    QByteArrayView bytes(data);
    // These three bytes are dropped when the data starts with them, so the first line's keyword is
    // still found.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    std::vector<PoEntry> out;
    EntryBuilder entry;
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        ++lineNo;
        // A final line without '\n' runs to the end of the data; a '\r' before '\n' is removed by
        // the trim below.
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView raw = bytes.sliced(pos, end - pos);
        pos = end + 1;

        // A fresh stateless decoder per line reports a bad byte sequence against that line's own
        // number.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(raw);
        if (decoder.hasError())
            throw formatError(lineNo, QStringLiteral("not valid UTF-8"));
        const QStringView line = QStringView(decoded).trimmed();

        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            // Obsolete entries (#~) are comments too; they carry no text in force.
            entry.comment(lineNo, out);
            if (isFuzzyFlagLine(line))
                entry.markFuzzy();
            continue;
        }
        if (line.startsWith(u'"')) {
            entry.continuation(parseQuoted(line, lineNo), lineNo);
            continue;
        }
        // The keyword ends at a blank or a quote, so msgid"x" is read as well. Unknown words
        // starting with "msg" are rejected by the builder.
        qsizetype wordEnd = 0;
        while (wordEnd < line.size() && !line[wordEnd].isSpace() && line[wordEnd] != u'"') {
            ++wordEnd;
        }
        const QStringView word = line.left(wordEnd);
        if (!word.startsWith(u"msg")) {
            throw formatError(lineNo, QStringLiteral("unexpected text \"%1\"").arg(word));
        }
        entry.keyword(word, parseQuoted(line.mid(wordEnd).trimmed(), lineNo), lineNo, out);
    }
    // With empty data, or only comments, no entry is open and an empty list is returned.
    entry.end(lineNo, out);
    return out;
}

QHash<int, QString> languageModuleTexts(const QByteArray& data) {
    QHash<int, QString> texts;
    QHash<int, int> lineOfId;
    for (const PoEntry& e : parsePo(data)) {
        // An entry without msgctxt is accepted only as the header, the one with an empty msgid. A
        // header that names no charset passes.
        if (!e.hasContext) {
            if (!e.id.isEmpty()) {
                throw formatError(e.line, QStringLiteral("the entry has no string id (msgctxt)"));
            }
            const std::optional<QString> charset = headerCharset(e.text);
            if (charset && charset->compare(u"UTF-8", Qt::CaseInsensitive) != 0) {
                throw formatError(
                    e.line, QStringLiteral("the module must be UTF-8, its header says charset=%1")
                                .arg(*charset));
            }
            continue;
        }
        bool ok = false;
        const int id = e.context.toInt(&ok);
        // The digit check keeps the context to plain decimal digits, rejecting signs. Leading
        // zeros pass, so "007" is id 7. Contexts like "0" or "70000" fail the range test, and
        // overflowing digit strings fail ok.
        const bool digitsOnly =
            !e.context.isEmpty() && std::all_of(e.context.cbegin(), e.context.cend(),
                                                [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!ok || !digitsOnly || id < 1 || id > 65535) {
            throw formatError(
                e.line,
                QStringLiteral("msgctxt \"%1\" is not a string id").arg(e.context.left(40)));
        }
        // Repeats are checked before the fuzzy and empty filter, so a second entry for an id is an
        // error even when the first carried no text; "7" then "007" clashes.
        if (const auto seen = lineOfId.constFind(id); seen != lineOfId.cend()) {
            throw formatError(
                e.line,
                QStringLiteral("string id %1 is already given on line %2").arg(id).arg(*seen));
        }
        lineOfId.insert(id, e.line);
        // Fuzzy or empty translations are left out, so lookups fall back to later modules or the
        // built-in table.
        if (!e.fuzzy && !e.text.isEmpty())
            texts.insert(id, e.text);
    }
    return texts;
}

QHash<int, QString> readLanguageModule(const QString& path) {
    const QFileInfo info(path);
    // The size limit is checked only for an existing regular file; other paths go straight to
    // readWholeFile.
    if (info.exists() && info.isFile() && info.size() > kMaxPoFileSize) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("\"%1\": a language module of %2 bytes is too large")
                        .arg(path)
                        .arg(info.size()));
    }
    const QByteArray data = readWholeFile(path);
    // Only parse errors are rewrapped, as "\"path\", line N: ...". Errors from readWholeFile come
    // before the try and pass through unchanged.
    try {
        return languageModuleTexts(data);
    } catch (const Error& e) {
        throw Error(Error::Kind::Format, QStringLiteral("\"%1\", %2").arg(path, e.message()));
    }
}

}  // namespace qx
