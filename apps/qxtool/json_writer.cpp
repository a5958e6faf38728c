/*
 * Writes JSON straight into a byte buffer as calls arrive, with no document tree in between. Each
 * key or value call first runs beforeValue, which uses the stack of open containers and the
 * after-key flag to choose the comma, newline and indentation owed. A container opened inside an
 * inline one is inline too. Calls must nest like the JSON they produce: each end matches an open
 * begin, and inside an object each value follows a key.
 */
#include "apps/qxtool/json_writer.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace qxtool {

QByteArray jsonQuote(const QString& text) {
    static const char kHex[] = "0123456789abcdef";
    const auto escape = [&](QByteArray& out, char16_t c) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) out.append(kHex[(c >> shift) & 0xF]);
    };
    QByteArray out;
    // A lower bound only: escapes and multi-byte characters grow the buffer past it.
    out.reserve(text.size() + 2);
    out.append('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The short JSON escapes; continue skips the UTF-8 encoding below for these characters.
        switch (c) {
            case '"':
                out.append("\\\"");
                continue;
            case '\\':
                out.append("\\\\");
                continue;
            case '\n':
                out.append("\\n");
                continue;
            case '\r':
                out.append("\\r");
                continue;
            case '\t':
                out.append("\\t");
                continue;
            case '\b':
                out.append("\\b");
                continue;
            case '\f':
                out.append("\\f");
                continue;
            default:
                break;
        }
        // A valid high-low pair is one code point above U+FFFF; toUtf8 turns the two units into
        // its four UTF-8 bytes, and the extra ++i skips the low half.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.mid(i, 2).toUtf8());
            ++i;
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || QChar::isSurrogate(c) || c == 0x2028 ||
                   c == 0x2029) {
            // Control characters (C0, DEL, C1), stray surrogate halves and the
            // JavaScript line separators are escaped: readable and safe to paste anywhere.
            escape(out, c);
        } else if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            // Two-byte UTF-8 for code points below U+0800: U+00E9 gives 0xC3 0xA9.
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            // Three bytes for the rest of the BMP; no surrogate reaches this branch, since each
            // one was either paired or escaped above.
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
    return out;
}

void JsonWriter::newline(int depth) {
    out_.append('\n');
    out_.append(QByteArray(depth * indent_, ' '));
}

// Right after a key, nothing is owed because the value shares the key's line, and at top level
// nothing is owed either. Otherwise a comma goes out if the container already holds something. In
// a block container a newline follows, indented one level deeper than the container's own bracket.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (stack_.empty())
        return;
    Level& top = stack_.back();
    if (!top.empty)
        out_.append(top.inlined ? ", " : ",");
    if (!top.inlined)
        newline(int(stack_.size()));
    top.empty = false;
}

void JsonWriter::begin(char bracket, bool inlined) {
    beforeValue();
    out_.append(bracket);
    // Inside an inline container everything stays on the line.
    const bool parentInline = !stack_.empty() && stack_.back().inlined;
    stack_.push_back({inlined || parentInline});
}

// Needs an open container. The closing bracket gets its own line at the parent's depth only for a
// non-empty block container, so an empty one prints as {} or []. For example, beginObject, key a,
// integer 1, key b, beginArray(true), 45, 60, endArray, endObject gives {, then a new line with
// two spaces and "a": 1 plus a comma, then "b": [45, 60], then } on its own line.
void JsonWriter::end(char bracket) {
    const Level top = stack_.back();
    stack_.pop_back();
    if (!top.empty && !top.inlined)
        newline(int(stack_.size()));
    out_.append(bracket);
}

void JsonWriter::beginObject(bool inlined) {
    begin('{', inlined);
}
void JsonWriter::endObject() {
    end('}');
}
void JsonWriter::beginArray(bool inlined) {
    begin('[', inlined);
}
void JsonWriter::endArray() {
    end(']');
}

void JsonWriter::key(const QString& name) {
    beforeValue();
    out_.append(jsonQuote(name));
    out_.append(": ");
    afterKey_ = true;
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null");
}

void JsonWriter::boolean(bool v) {
    beforeValue();
    out_.append(v ? "true" : "false");
}

void JsonWriter::integer(int64_t v) {
    beforeValue();
    out_.append(QByteArray::number(qlonglong(v)));
}

void JsonWriter::number(double v) {
    beforeValue();
    // Finite doubles use the shortest digits that read back to the same double, so 0.1 prints as
    // 0.1; non-finite ones become null.
    out_.append(std::isfinite(v) ? QByteArray::number(v, 'g', QLocale::FloatingPointShortest)
                                 : QByteArray("null"));
}

void JsonWriter::string(const QString& v) {
    beforeValue();
    out_.append(jsonQuote(v));
}

// The final newline is added only here. Clearing the stack and the flag lets the writer start a
// new document even if containers were left open.
QByteArray JsonWriter::take() {
    out_.append('\n');
    stack_.clear();
    afterKey_ = false;
    return std::exchange(out_, QByteArray());
}

}  // namespace qxtool
