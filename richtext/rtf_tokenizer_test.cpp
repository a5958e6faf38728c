/*
 * Checks the tokenizer against inline expectations. tokens() drives next() until End and renders
 * each token as a short string, so a whole token sequence compares as one vector. The case table
 * covers delimiting spaces, negative and saturated parameters, hex bytes, escaped line ends and
 * symbols, overlong words and truncated input. Two further tests drive skipGroup() and
 * takeBinary() directly.
 */
#include "richtext/rtf_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::rtf {
namespace {

// Tokens as short strings: "{", "}", "W:fs24", "W!" (overlong word), "S:~", "H:e9", "T:abc".
std::vector<std::string> tokens(std::string_view input) {
    Tokenizer tokenizer(input);
    std::vector<std::string> out;
    for (Token t = tokenizer.next(); t.type != TokenType::End; t = tokenizer.next()) {
        switch (t.type) {
            case TokenType::GroupStart:
                out.push_back("{");
                break;
            case TokenType::GroupEnd:
                out.push_back("}");
                break;
            case TokenType::ControlWord:
                // An overlong word shows neither its letters nor its parameter, only the marker
                // W!.
                out.push_back(t.overlong ? std::string("W!")
                                         : "W:" + std::string(t.word) +
                                               (t.hasParam ? std::to_string(t.param) : ""));
                break;
            case TokenType::ControlSymbol:
                out.push_back(std::string("S:") + t.symbol);
                break;
            case TokenType::HexByte: {
                static const char hex[] = "0123456789abcdef";
                // Prints two lowercase hex digits, high nibble first, so \'e9 and \'E9 both read
                // H:e9.
                out.push_back(std::string("H:") + hex[t.byte >> 4] + hex[t.byte & 15]);
                break;
            }
            case TokenType::Text:
                out.push_back("T:" + std::string(t.text));
                break;
            case TokenType::End:
                break;
        }
    }
    return out;
}

TEST(RtfTokenizer, SplitsTheSyntax) {
    const std::string longWord(40, 'x');
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"{\\rtf1 abc}", {"{", "W:rtf1", "T:abc", "}"}},
        // The space after a word is its delimiter; a second space is text.
        {"\\fs24  x", {"W:fs24", "T: x"}},
        {"\\par\\pard", {"W:par", "W:pard"}},
        {"\\li-720\\fi-x", {"W:li-720", "W:fi", "T:-x"}},
        // Absurd parameters saturate instead of overflowing.
        {"\\fs99999999999999", {"W:fs2147483647"}},
        {"\\u-99999999999999", {"W:u-2147483648"}},
        {"\\'e9\\'E9\\'4x", {"H:e9", "H:e9", "H:04", "T:x"}},
        {"\\'zz", {"S:'", "T:zz"}},
        // Line ends in the file are no text; after a backslash they are \par.
        {"a\r\nb", {"T:a", "T:b"}},
        {"a\\\nb", {"T:a", "S:\n", "T:b"}},
        {"\\\\\\{\\}\\~\\-\\_", {"S:\\", "S:{", "S:}", "S:~", "S:-", "S:_"}},
        {"\\*\\foo", {"S:*", "W:foo"}},
        {"\\" + longWord + " text", {"W!", "T:text"}},
        {"abc\\", {"T:abc"}},
        {"", {}},
    };
    // Streaming the input names the failing case in the message.
    for (const Case& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;
}

TEST(RtfTokenizer, SkipGroupHonoursEscapesAndBinaryData) {
    // The group holds a nested group, an escaped brace and three binary braces.
    Tokenizer tokenizer("{\\*\\x {a}\\}\\bin3 }}}}tail");
    EXPECT_EQ(tokenizer.next().type, TokenType::GroupStart);
    EXPECT_TRUE(tokenizer.skipGroup());
    const Token after = tokenizer.next();
    EXPECT_EQ(after.type, TokenType::Text);
    EXPECT_EQ(after.text, "tail");

    // Without a closing brace, skipGroup consumes everything, so the next token is End.
    Tokenizer unclosed("{\\*\\x {never closed");
    unclosed.next();
    EXPECT_FALSE(unclosed.skipGroup());
    EXPECT_EQ(unclosed.next().type, TokenType::End);
}

TEST(RtfTokenizer, BinaryDataIsCutAtTheEndOfInput) {
    // The parameter fits in an int. The space after it is the word's delimiter, so only abc
    // remains as binary data.
    Tokenizer tokenizer("\\bin999999999 abc");
    const Token word = tokenizer.next();
    ASSERT_EQ(word.word, "bin");
    EXPECT_EQ(tokenizer.takeBinary(word.param), "abc");
    // A negative count is treated as zero and takes nothing.
    EXPECT_EQ(tokenizer.takeBinary(-5), "");
    EXPECT_EQ(tokenizer.next().type, TokenType::End);
}

}  // namespace
}  // namespace qx::rtf
