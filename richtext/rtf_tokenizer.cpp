/*
 * Implements the RTF tokenizer over a string_view. next() looks at the byte at pos_ and returns a
 * brace, a text run, a control symbol or a \'hh byte, or hands control words to controlWord().
 * Every token returned has moved pos_ past its bytes, and tokens hold views into the input rather
 * than copies. skipGroup() and takeBinary() advance the same position, so callers can mix them
 * with next(): skipGroup() right after a GroupStart, takeBinary() right after a \bin word.
 */
#include "richtext/rtf_tokenizer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qx::rtf {

namespace {

constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end a run of plain text.
constexpr std::array<bool, 256> kStopsText = [] {
    // Only braces, the backslash and line ends are set. Every other byte, high bytes and NUL
    // included, stays inside a text run.
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>('{')] = true;
    table[static_cast<unsigned char>('}')] = true;
    table[static_cast<unsigned char>('\\')] = true;
    table[static_cast<unsigned char>('\r')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    return table;
}();

}  // namespace

Token Tokenizer::next() {
    Token token;
    const std::size_t size = input_.size();
    // Line ends loop back here, and everything else returns a token. So one call skips only the
    // line ends that come before a token.
    while (pos_ < size) {
        const char c = input_[pos_];
        if (c == '{') {
            ++pos_;
            token.type = TokenType::GroupStart;
            return token;
        }
        if (c == '}') {
            ++pos_;
            token.type = TokenType::GroupEnd;
            return token;
        }
        if (c == '\r' || c == '\n') {  // line ends in the file carry no meaning
            ++pos_;
            continue;
        }
        if (c != '\\') {
            const std::size_t start = pos_;
            while (pos_ < size && !kStopsText[static_cast<unsigned char>(input_[pos_])]) ++pos_;
            token.type = TokenType::Text;
            token.text = input_.substr(start, pos_ - start);
            return token;
        }
        ++pos_;  // the backslash
        if (pos_ >= size)
            break;  // a backslash at the very end means nothing
        const char after = input_[pos_];
        // A letter after the backslash starts a control word. pos_ still points at that letter,
        // where controlWord() expects to begin.
        if (isLetter(after))
            return controlWord();
        // Consumes the symbol character itself before the \' check, so every path below starts
        // past it.
        ++pos_;
        // \'4x gives byte 0x04 and leaves x as text. \'zz falls through to the symbol ' followed
        // by text zz, since pos_ is already past the quote.
        if (after == '\'') {
            int value = -1;
            if (pos_ < size)
                value = hexDigitValue(input_[pos_]);
            if (value >= 0) {
                ++pos_;
                const int low = pos_ < size ? hexDigitValue(input_[pos_]) : -1;
                if (low >= 0) {
                    value = value * 16 + low;
                    ++pos_;
                }
                token.type = TokenType::HexByte;
                token.byte = static_cast<unsigned char>(value);
                return token;
            }
        }
        token.type = TokenType::ControlSymbol;
        // A backslash before a carriage return reports '\n', like one before a line feed. In a
        // backslash-CR-LF sequence the LF is then skipped as an ordinary line end.
        token.symbol = (after == '\r') ? '\n' : after;
        return token;
    }
    token.type = TokenType::End;
    return token;
}

Token Tokenizer::controlWord() {
    Token token;
    token.type = TokenType::ControlWord;
    const std::size_t size = input_.size();
    const std::size_t start = pos_;
    while (pos_ < size && isLetter(input_[pos_])) ++pos_;
    const std::size_t length = pos_ - start;
    // Letters beyond kMaxWordLength are still consumed, so a 40-letter word yields one overlong
    // token rather than a second word.
    token.overlong = length > kMaxWordLength;
    token.word = input_.substr(start, token.overlong ? kMaxWordLength : length);

    bool negative = false;
    // A minus counts only when a digit follows it. In \fi-x the word gets no parameter and -x
    // stays as text.
    if (pos_ + 1 < size && input_[pos_] == '-' && isDigit(input_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < size && isDigit(input_[pos_])) {
        // Saturate instead of overflowing: an absurd parameter still ends up in range.
        constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<int>::max()) + 1;
        std::int64_t value = 0;
        while (pos_ < size && isDigit(input_[pos_])) {
            // Digits stop accumulating once value reaches kLimit, so the int64 cannot overflow
            // however many digits follow. For 99999999999999 it stops at 9999999999 while the rest
            // are still consumed.
            if (value < kLimit)
                value = value * 10 + (input_[pos_] - '0');
            ++pos_;
        }
        // kLimit is INT_MAX + 1, so the negated value is exactly INT_MIN: -99999999999999 ends as
        // -2147483648. A positive value is cut back to 2147483647 just below.
        if (value > kLimit)
            value = kLimit;
        value = negative ? -value : value;
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
        token.hasParam = true;
        token.param = static_cast<int>(value);
    }
    if (pos_ < size && input_[pos_] == ' ')
        ++pos_;  // the delimiting space belongs to the word
    return token;
}

bool Tokenizer::skipGroup() {
    const std::size_t size = input_.size();
    // Depth starts at one because next() already consumed the opening brace.
    int depth = 1;
    while (pos_ < size) {
        const char c = input_[pos_++];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return true;
        } else if (c == '\\' && pos_ < size) {
            const char after = input_[pos_];
            if (isLetter(after)) {
                // Control words are parsed whole so that a \bin parameter is known and its raw
                // bytes can be skipped, braces among them.
                const Token word = controlWord();
                if (word.word == "bin" && word.hasParam)
                    takeBinary(word.param);
            } else {
                ++pos_;  // \{ \} \\ and the other symbols
            }
        }
    }
    // The input ran out inside the group, and pos_ now equals the input size.
    return false;
}

std::string_view Tokenizer::takeBinary(std::int64_t count) {
    // A negative count takes nothing. Larger counts are cut to what remains, so a huge \bin before
    // three bytes returns those three.
    if (count < 0)
        count = 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(count, std::int64_t(remaining())));
    const std::string_view data = input_.substr(pos_, n);
    pos_ += n;
    return data;
}

}  // namespace qx::rtf
