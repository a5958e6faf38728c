#pragma once
// Splits RTF bytes into tokens: group braces, control words with their numeric
// parameter, control symbols, \'hh bytes and runs of plain text. The tokenizer keeps
// no state beyond its position, so it can never be driven into unbounded work: every
// call consumes at least one byte or reports the end.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx::rtf {

// The value of a hexadecimal digit, or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

enum class TokenType {
    End,            // no more input
    GroupStart,     // {
    GroupEnd,       // }
    ControlWord,    // \letters[-]digits
    ControlSymbol,  // \ and one non-letter (\~ \- \_ \* \{ \} \\ \| \: and line ends)
    HexByte,        // \'hh
    Text,           // a run of plain bytes (no braces, backslashes or line ends)
};

struct Token {
    TokenType type = TokenType::End;
    std::string_view word;   // ControlWord: the letters (at most kMaxWordLength of them)
    bool hasParam = false;   // ControlWord: a numeric parameter followed the letters
    int param = 0;           // ControlWord: the parameter, saturated to the int range
    bool overlong = false;   // ControlWord: had more letters than any real word: unknown
    char symbol = 0;         // ControlSymbol: the character after the backslash
    unsigned char byte = 0;  // HexByte: the value
    std::string_view text;   // Text: the raw bytes
};

class Tokenizer {
public:
    // The longest control word the format defines has fewer letters than this.
    static constexpr std::size_t kMaxWordLength = 32;

    // `input` must stay alive and unchanged while the tokenizer and its tokens are used.
    explicit Tokenizer(std::string_view input) : input_(input) {}

    Token next();

    // Consumes the rest of the group whose opening brace was the last GroupStart, its
    // closing brace included. Braces inside \bin data or escaped as \{ \} do not count.
    // Returns false when the input ends before the group closes.
    bool skipGroup();

    // Takes up to `count` raw bytes that follow \binN (fewer when the input ends first).
    std::string_view takeBinary(std::int64_t count);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return input_.size() - pos_; }

private:
    Token controlWord();

    std::string_view input_;
    std::size_t pos_ = 0;
};

}  // namespace qx::rtf
