#pragma once
// The string id of a text as a type of its own: a window, an error or a log line names
// its text by a TextId, and a bare number does not compile where one is expected, so a
// mistyped number cannot show another text.
//
// The ids the code uses are named in strings/strings.tsv and generated into
// "strings/ids/text_ids.h" (in the build tree) as qx::ids::<owner>::<Name>. A TextId is
// made from a number only where ids come from outside the code: the built-in tables and
// the language modules, which are keyed by the plain number.
//
// Nothing but the language: every layer, core/base included, may use it.

namespace qx {

class TextId {
public:
    // No text (an error made without one).
    constexpr TextId() = default;
    constexpr explicit TextId(int value) : value_(value) {}

    constexpr int value() const { return value_; }
    // True when it names a text.
    constexpr explicit operator bool() const { return value_ != 0; }

    friend constexpr bool operator==(TextId, TextId) = default;

private:
    int value_ = 0;
};

}  // namespace qx
