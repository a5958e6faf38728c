#pragma once
// A streaming JSON writer that keeps keys in the order they are written (QJsonObject
// sorts them, which would scatter a record's fields alphabetically) and prints
// doubles in their shortest exact form, so a reader gets back the same double.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace qxtool {

class JsonWriter {
public:
    // Containers are indented by `indent` spaces per level; an inline container is
    // written on one line ("[45, 60, 75, 90]") and so is everything inside it.
    explicit JsonWriter(int indent = 2) : indent_(indent) {}

    void beginObject(bool inlined = false);
    void endObject();
    void beginArray(bool inlined = false);
    void endArray();
    // The key of the next value inside an object.
    void key(const QString& name);

    void null();
    void boolean(bool v);
    void integer(int64_t v);
    // A finite double; callers handle NaN and infinities (JSON has no form for them).
    void number(double v);
    void string(const QString& v);
    void latin1String(const char* v) { string(QString::fromLatin1(v)); }

    // The finished text (with a final newline); the writer is empty afterwards.
    QByteArray take();
    // The text written so far, for a caller that writes it out as it goes; the writer
    // carries on where it stands, and take() gives the rest.
    QByteArray takeWritten() { return std::exchange(out_, QByteArray()); }
    qsizetype pending() const { return out_.size(); }

private:
    struct Level {
        bool inlined;
        bool empty = true;
    };
    void beforeValue();
    void begin(char bracket, bool inlined);
    void end(char bracket);
    void newline(int depth);

    int indent_;
    QByteArray out_;
    std::vector<Level> stack_;
    bool afterKey_ = false;
};

// `text` as a JSON string literal, quotes included.
QByteArray jsonQuote(const QString& text);

}  // namespace qxtool
