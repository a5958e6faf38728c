#pragma once
// The RTF reader's machinery (internal to readRtf): walks the tokens, keeps the group
// state stack, routes text and control words to the destination of the current
// group, and drives the DocumentBuilder.

#include "richtext/rtf_charset.h"
#include "richtext/rtf_document_builder.h"
#include "richtext/rtf_keywords.h"
#include "richtext/rtf_lists.h"
#include "richtext/rtf_picture.h"
#include "richtext/rtf_reader_state.h"
#include "richtext/rtf_tokenizer.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QTextDocument;

namespace qx::rtf {

class Reader {
public:
    // Groups nested deeper than this keep their text, but their formatting and
    // destinations are ignored.
    static constexpr std::size_t kMaxGroupDepth = 1000;

    // `fallbackCodePage` (one CodePage supports) stands in for pages nothing converts.
    Reader(const QByteArray& rtf, QTextDocument* document, int defaultCodePage,
           int fallbackCodePage);

    void run();

private:
    struct FontEntry {
        QString name;
        QString family;
        int charset = -1;  // -1: none given
        QFont::StyleHint hint = QFont::AnyStyle;
        bool nameDone = false;
    };
    struct FieldState {
        QString instruction;
        QString href;
    };

    // Groups (rtf_reader.cpp)
    void openGroup();
    void closeGroup();
    void skipCurrentGroup();
    void endDestination(const GroupState& ended);
    void finishDocument(const GroupState& last);

    // Text (rtf_reader.cpp)
    void onText(std::string_view bytes);
    void onHexByte(unsigned char byte);
    void onSymbol(char symbol);
    void deliver(QStringView text);
    void deliverChar(char16_t ch);
    void decodeInto(std::string_view bytes, QString& out);
    void fontNameText(std::string_view bytes);
    void endFontName();
    ByteDecoder& decoder();
    ByteDecoder& fontDecoder(int font);
    void insertPicture(const GroupState& group);
    void insertImage(const GroupState& group, const DecodedPicture& picture);

    // Formats (rtf_reader.cpp)
    const QTextCharFormat& formatOf(CharState& chars);
    QTextCharFormat buildFormat(const CharState& chars) const;
    ParagraphProps paragraphProps(GroupState& group);
    QTextBlockFormat blockFormat(const ParaState& para, const ListPlan* list) const;
    ListPlan listPlan(const ParaState& para) const;

    // Control words (rtf_reader_words.cpp; destinations and their tables in
    // rtf_reader_destinations.cpp)
    void onWord(const Token& token);
    void onDestination(Kw kw);
    void onFontTableWord(Kw kw, const Token& token);
    void onColorTableWord(Kw kw, const Token& token);
    void onPictureWord(Kw kw, const Token& token);
    void onListWord(Kw kw, const Token& token);
    void onNumberingWord(Kw kw, const Token& token);
    bool onCharacterWord(Kw kw, const Token& token);
    bool onParagraphWord(Kw kw, const Token& token);
    void onBodyWord(Kw kw, const Token& token);
    RowDefinition& currentRow();

    GroupState& state() { return stack_.back(); }
    CharState& changeChars() {
        CharState& chars = stack_.back().chars;
        chars.formatValid = false;
        return chars;
    }

    QByteArray input_;  // keeps the bytes alive for the tokenizer's views
    Tokenizer tokenizer_;
    QTextDocument* document_;
    DocumentBuilder builder_;

    std::vector<GroupState> stack_;  // [0] lies outside the document group
    std::size_t overflowDepth_ = 0;  // open groups beyond kMaxGroupDepth
    int skipCount_ = 0;              // characters still to skip after \u
    bool ignorableNext_ = false;     // \* came before the next control word
    bool done_ = false;

    int documentCodePage_;
    int defaultFont_ = 0;
    ByteDecoders decoders_;
    int cachedFont_ = -2;
    ByteDecoder* cachedDecoder_ = nullptr;

    QHash<int, FontEntry> fonts_;
    int fontInTable_ = -1;  // the font table entry being read
    QList<QColor> colors_;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;
    bool colorGiven_ = false;

    ListTable lists_;
    QString levelText_;
    Numbering numbering_;
    QString listText_;
    QTextCharFormat listTextFormat_;
    PictureData picture_;
    // Pixels left for drawing metafiles: beyond them, placeholders stand in.
    qint64 metafilePixels_ = qint64(64) * 1024 * 1024;
    struct ObjectState {
        QString className;  // \objclass, e.g. "Equation.3"
        int widthTwips = 0;
        int heightTwips = 0;
        bool shown = false;  // its result put a picture or text into the document
    };
    std::optional<ObjectState> object_;  // inside an \object group
    std::vector<FieldState> fields_;
    RowDefinition topRow_;
    RowDefinition nestedRow_;
    bool borderContext_ = false;   // the last border word was a table or cell border
    bool shapeTextShown_ = false;  // the current \shp showed its text box: skip \shprslt

    QString scratch_;
};

// The target of a HYPERLINK field instruction ("url", with \l "bookmark" as "#bookmark");
// empty for other fields.
QString hyperlinkTarget(const QString& instruction);

}  // namespace qx::rtf
