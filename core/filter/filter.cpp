/*
 * Turns a filter text into a tree of Node values checked against a list of field definitions, and
 * tests table rows against that tree. tokenize splits the text into Tokens, and Parser descends
 * through or, and, not and parentheses down to single conditions. Along the way it resolves field
 * names and reads each constant as the kind of the field it meets. Every fault is thrown as a Fail
 * with a 0-based position, and Filter::parse catches it and reports it 1-based. Filter::matches
 * walks the tree with an Evaluator for one row, decoding text through the given code page.
 */
#include "core/filter/filter.h"

#include "core/format/results_database.h"

#include <QRegularExpression>

#include <cmath>

namespace qx::filter {

namespace {

// The kind of value a comparison works on, fixed at parse time from the field's type.
enum class Cls { Text, Number, Date };
enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

// A field index of -1 means the operand is a constant. Only the member that matches the
// comparison's Cls is filled: the text, the number, or the day as a day number.
struct Operand {
    int field = -1;  // a field of the record, or a constant below
    QString text;
    double number = 0;
    qint64 day = 0;
};

}  // namespace

// And and Or use both children, and Not uses only `a`. A leaf holds its operands, and `negate`
// turns is null into is not null and like into not like.
struct Node {
    enum class Kind { And, Or, Not, Compare, IsNull, Like } kind = Kind::Compare;
    std::unique_ptr<Node> a, b;
    Op op = Op::Eq;
    Cls cls = Cls::Text;
    Operand lhs, rhs;  // Compare; IsNull and Like use lhs.field, Like rhs.text
    bool negate = false;
};

namespace {

enum class Tok { Field, Name, Text, Number, Minus, LParen, RParen, Compare, End, Bad };

struct Token {
    Tok type = Tok::End;
    QString text;  // field or word name, text constant, number digits
    Op op = Op::Eq;
    int pos = 0;  // 0-based
};

// Thrown by the tokenizer and the parser. The message is shown to the user as it stands.
struct Fail {
    int pos;  // 0-based
    QString message;
};

void readTokens(const QString& s, std::vector<Token>& out);

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The tokens up to the first fault, which ends the list as a Bad token: the parser
// reports it only when it gets there, so that the first fault in reading order is named.
std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    try {
        readTokens(s, out);
    } catch (const Fail& fail) {
        Token bad;
        bad.type = Tok::Bad;
        bad.pos = fail.pos;
        bad.text = fail.message;
        out.push_back(bad);
    }
    return out;
}

// Appends the tokens of `s`, skipping white space, and ends with an End token at position n. A
// fault is thrown as a Fail and leaves the tokens read so far in `out`.
void readTokens(const QString& s, std::vector<Token>& out) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        const int pos = int(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = pos;
        if (c == u'[') {
            const qsizetype close = s.indexOf(u']', i + 1);
            if (close < 0)
                throw Fail{pos, QStringLiteral("the field name is not closed with ]")};
            t.type = Tok::Field;
            // Spaces just inside the brackets are dropped, so "[ Name ]" names the field Name.
            t.text = s.mid(i + 1, close - i - 1).trimmed();
            if (t.text.isEmpty())
                throw Fail{pos, QStringLiteral("the brackets name no field")};
            i = close + 1;
        } else if (c == u'\'') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == u'\'') {
                    // Two quotes in a row stand for one quote in the text and do not close it.
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        value += u'\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += s[j++];
            }
            if (!closed) {
                throw Fail{pos, QStringLiteral("the text is not closed with ' (a quote inside a "
                                               "text is written twice: 'O''Brien')")};
            }
            t.type = Tok::Text;
            t.text = value;
            i = j;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            bool dot = false;
            // At most one dot is taken, so "1.25" is one token and a second dot ends it.
            while (j < n && (s[j].isDigit() || (s[j] == u'.' && !dot))) {
                dot = dot || s[j] == u'.';
                ++j;
            }
            // Rejects "12abc" at the position of the first letter, instead of reading a number
            // followed by a name.
            if (j < n && isWordChar(s[j]))
                throw Fail{int(j), QStringLiteral("a number is followed by letters")};
            t.type = Tok::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'-') {
            t.type = Tok::Minus;
            ++i;
        } else if (c == u'(' || c == u')') {
            t.type = c == u'(' ? Tok::LParen : Tok::RParen;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            t.type = Tok::Compare;
            const QChar next = i + 1 < n ? s[i + 1] : QChar();
            // '=' always stands alone. '<' takes a following '>' as <> or a following '=' as <=,
            // and '>' takes a following '=' as >=.
            if (c == u'=') {
                t.op = Op::Eq;
                ++i;
            } else if (c == u'<' && next == u'>') {
                t.op = Op::Ne;
                i += 2;
            } else if (next == u'=') {
                t.op = c == u'<' ? Op::Le : Op::Ge;
                i += 2;
            } else {
                t.op = c == u'<' ? Op::Lt : Op::Gt;
                ++i;
            }
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && isWordChar(s[j])) ++j;
            t.type = Tok::Name;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            throw Fail{pos, QStringLiteral("the character %1 has no meaning here").arg(c)};
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.type = Tok::End;
    end.pos = int(n);
    out.push_back(end);
}

// Keywords are matched without regard to case, so AND, And and and are the same.
bool isWord(const Token& t, const char* word) {
    return t.type == Tok::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Types not listed here cannot be compared or matched with like. The parser rejects such a field
// when a condition uses it.
std::optional<Cls> classOf(FieldType type) {
    switch (type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::FmtMemo:
            return Cls::Text;
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
            return Cls::Number;
        case FieldType::Date:
        case FieldType::DateTime:
            return Cls::Date;
        default:
            return std::nullopt;
    }
}

// An operand as written, before the field it meets decides how a constant is read. `field` is set
// only for a Field.
struct RawOperand {
    Tok type = Tok::End;  // Field, Text or Number
    QString text;
    double number = 0;
    int pos = 0;
    int field = -1;
};

class Parser {
public:
    Parser(const QString& text, const std::vector<FieldDef>& fields, const Options& options)
        : tokens_(tokenize(text)), fields_(fields), options_(options) {}

    // The whole text must form one or-expression. Any token left over is either a ) without a
    // matching ( or a place where and or or is missing.
    std::unique_ptr<Node> parseAll() {
        auto node = parseOr();
        if (peek().type != Tok::End) {
            throw Fail{peek().pos, peek().type == Tok::RParen
                                       ? QStringLiteral("this ) has no ( before it")
                                       : QStringLiteral("and or or is expected here")};
        }
        return node;
    }

private:
    // A tokenizer fault is reported only when parsing reaches the Bad token, so a parse error
    // earlier in the text is named first.
    const Token& peek() const {
        const Token& t = tokens_[next_];
        if (t.type == Tok::Bad)
            throw Fail{t.pos, t.text};
        return t;
    }
    // Never moves past the last token (End or Bad), so a peek after a take stays in bounds.
    const Token& take() { return tokens_[next_ < tokens_.size() - 1 ? next_++ : next_]; }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->a = std::move(a);
        node->b = std::move(b);
        return node;
    }

    // Precedence from loosest to tightest is or, then and, then not and parentheses. Chains are
    // built left to right, so a or b or c is (a or b) or c.
    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (isWord(peek(), "or")) {
            take();
            left = join(Node::Kind::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        while (isWord(peek(), "and")) {
            take();
            left = join(Node::Kind::And, std::move(left), parseNot());
        }
        return left;
    }

    std::unique_ptr<Node> parseNot() {
        if (isWord(peek(), "not")) {
            take();
            // not applies only to the next not, parenthesised group or condition, so not a and b
            // means (not a) and b.
            return join(Node::Kind::Not, parseNot(), nullptr);
        }
        if (peek().type == Tok::LParen) {
            const Token open = take();
            if (peek().type == Tok::RParen)
                throw Fail{peek().pos, QStringLiteral("the parentheses hold no condition")};
            auto inner = parseOr();
            if (peek().type != Tok::RParen) {
                // The unclosed ( is named by its 1-based position, the same numbering that
                // Filter::parse reports.
                throw Fail{
                    peek().pos,
                    peek().type == Tok::End
                        ? QStringLiteral("the ( at %1 is not closed with )").arg(open.pos + 1)
                        : QStringLiteral(") is expected here")};
            }
            take();
            return inner;
        }
        return parseCondition();
    }

    RawOperand parseOperand() {
        const Token& t = peek();
        RawOperand o;
        o.pos = t.pos;
        if (t.type == Tok::End)
            throw Fail{t.pos, QStringLiteral("the filter ends where a value is expected")};
        // A bare word that is not a keyword is also read as a field name, so [Name] and Name mean
        // the same. Either form must name an existing field, matched in any case.
        if (t.type == Tok::Field || (t.type == Tok::Name && !isKeyword(t))) {
            o.type = Tok::Field;
            o.text = t.text;
            o.field = fieldIndex(t.text);
            if (o.field < 0)
                throw Fail{t.pos, QStringLiteral("there is no field %1").arg(t.text)};
            take();
            return o;
        }
        if (t.type == Tok::Text) {
            o.type = Tok::Text;
            o.text = t.text;
            take();
            return o;
        }
        bool negative = false;
        // A minus is only a sign and must come right before a number, so -5 is read as the number
        // -5.
        if (t.type == Tok::Minus) {
            negative = true;
            take();
            if (peek().type != Tok::Number)
                throw Fail{peek().pos, QStringLiteral("a number is expected after -")};
        }
        if (peek().type == Tok::Number) {
            o.type = Tok::Number;
            o.text = take().text;
            o.number = o.text.toDouble() * (negative ? -1 : 1);
            return o;
        }
        throw Fail{t.pos, QStringLiteral("a field in [ ], a text in ' ' or a number is expected "
                                         "here")};
    }

    bool isKeyword(const Token& t) const {
        for (const char* w : {"and", "or", "not", "is", "null", "like"}) {
            if (isWord(t, w))
                return true;
        }
        return false;
    }

    int fieldIndex(const QString& name) const {
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    }

    Cls fieldClass(const RawOperand& o) const {
        const auto cls = classOf(fields_[size_t(o.field)].type);
        if (!cls) {
            throw Fail{o.pos, QStringLiteral("the field %1 holds data that cannot be compared")
                                  .arg(fields_[size_t(o.field)].name)};
        }
        return *cls;
    }

    // Reads a constant the way the field it meets needs it. Text comes only from a quoted text. A
    // number comes from a number, or from a quoted text that parses as one ('12' gives 12). A date
    // comes only from a quoted text in ISO form or the locale's short form, and is stored as a day
    // number.
    Operand constantAs(Cls cls, const RawOperand& o) const {
        Operand out;
        switch (cls) {
            case Cls::Text:
                if (o.type != Tok::Text) {
                    throw Fail{o.pos, QStringLiteral("a text field is compared with a text in "
                                                     "quotes: '%1'")
                                          .arg(o.text)};
                }
                out.text = o.text;
                break;
            case Cls::Number: {
                if (o.type == Tok::Number) {
                    out.number = o.number;
                    break;
                }
                bool ok = false;
                // Spaces around the number are ignored, so ' 12 ' gives 12.
                out.number = o.text.trimmed().toDouble(&ok);
                if (!ok)
                    throw Fail{o.pos, QStringLiteral("'%1' is not a number").arg(o.text)};
                break;
            }
            case Cls::Date: {
                if (o.type != Tok::Text) {
                    throw Fail{
                        o.pos,
                        QStringLiteral("a date is written in quotes: '2026-03-08' "
                                       "or '%1'")
                            .arg(QDate(2026, 3, 8).toString(shortDateFormat(options_.locale)))};
                }
                const QDate date = parseDate(o.text, options_.locale);
                if (!date.isValid()) {
                    throw Fail{
                        o.pos,
                        QStringLiteral("'%1' is not a date (write 2026-03-08 or %2)")
                            .arg(o.text,
                                 QDate(2026, 3, 8).toString(shortDateFormat(options_.locale)))};
                }
                out.day = qint64(toDayNumber(date));
                break;
            }
        }
        return out;
    }

    std::unique_ptr<Node> parseCondition() {
        const RawOperand left = parseOperand();
        auto node = std::make_unique<Node>();
        const Token& t = peek();
        // An operand is followed by is [not] null, [not] like, or a comparison operator. The first
        // two accept only a field on the left.
        if (isWord(t, "is")) {
            if (left.type != Tok::Field)
                throw Fail{left.pos, QStringLiteral("is null follows a field")};
            take();
            if (isWord(peek(), "not")) {
                take();
                node->negate = true;
            }
            if (!isWord(peek(), "null"))
                throw Fail{peek().pos, QStringLiteral("null is expected after is")};
            take();
            node->kind = Node::Kind::IsNull;
            node->lhs.field = left.field;
            return node;
        }
        if (isWord(t, "not") || isWord(t, "like")) {
            if (isWord(t, "not")) {
                take();
                node->negate = true;
                if (!isWord(peek(), "like"))
                    throw Fail{peek().pos, QStringLiteral("like is expected after not")};
            }
            take();
            // like works only on text fields, and its pattern must be a quoted text, never a
            // field.
            if (left.type != Tok::Field || fieldClass(left) != Cls::Text)
                throw Fail{left.pos, QStringLiteral("like follows a text field")};
            const RawOperand pattern = parseOperand();
            if (pattern.type != Tok::Text) {
                throw Fail{pattern.pos, QStringLiteral("like takes a text in quotes with % and _")};
            }
            node->kind = Node::Kind::Like;
            node->lhs.field = left.field;
            node->rhs.text = pattern.text;
            return node;
        }
        if (t.type != Tok::Compare) {
            throw Fail{t.pos, t.type == Tok::End
                                  ? QStringLiteral("the filter ends where =, <>, <, <=, >, >=, "
                                                   "is or like is expected")
                                  : QStringLiteral("=, <>, <, <=, >, >=, is or like is expected "
                                                   "here")};
        }
        node->kind = Node::Kind::Compare;
        node->op = take().op;
        const RawOperand right = parseOperand();
        // At least one side must be a field. Two fields must hold the same kind of value, and a
        // field met by a constant reads the constant as the field's kind.
        if (left.type != Tok::Field && right.type != Tok::Field)
            throw Fail{left.pos, QStringLiteral("a condition compares a field in [ ]")};
        if (left.type == Tok::Field && right.type == Tok::Field) {
            node->cls = fieldClass(left);
            if (fieldClass(right) != node->cls) {
                throw Fail{right.pos, QStringLiteral("%1 and %2 hold different kinds of values")
                                          .arg(fields_[size_t(left.field)].name,
                                               fields_[size_t(right.field)].name)};
            }
            node->lhs.field = left.field;
            node->rhs.field = right.field;
            return node;
        }
        const RawOperand& field = left.type == Tok::Field ? left : right;
        const RawOperand& constant = left.type == Tok::Field ? right : left;
        node->cls = fieldClass(field);
        Operand value = constantAs(node->cls, constant);
        Operand f;
        f.field = field.field;
        // The sides keep their written order and the operator is not mirrored, so 5 < [Count]
        // keeps the constant on the left and matches a Count greater than 5.
        if (left.type == Tok::Field) {
            node->lhs = f;
            node->rhs = value;
        } else {
            node->lhs = value;
            node->rhs = f;
        }
        return node;
    }

    std::vector<Token> tokens_;
    size_t next_ = 0;
    const std::vector<FieldDef>& fields_;
    const Options& options_;
};

// `pattern` with % (any run of characters) and _ (one character) against `s`.
bool likeMatch(const QString& s, const QString& pattern, Qt::CaseSensitivity cs) {
    // Case-insensitive matching compares case-folded characters, one UTF-16 code unit at a time.
    const auto same = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    // starP and starS remember the last % seen and where in `s` its run began. On a mismatch the
    // run grows by one character and matching resumes after that %. Against 'abbc', the pattern
    // 'a%c' fails on both b's and then matches c at the end.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < pattern.size() && pattern[pi] == u'%') {
            starP = pi++;
            starS = si;
        } else if (pi < pattern.size() && (pattern[pi] == u'_' || same(pattern[pi], s[si]))) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < pattern.size() && pattern[pi] == u'%') ++pi;
    // Matches only when the whole pattern is used up. Any % left at the end of the pattern was
    // skipped just above, so 'ab%' matches 'ab'.
    return pi == pattern.size();
}

template <typename T>
bool compareWith(Op op, const T& a, const T& b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Le:
            return a <= b;
        case Op::Gt:
            return a > b;
        case Op::Ge:
            return a >= b;
    }
    return false;
}

struct Evaluator {
    const Table& table;
    int row;
    const CodePage& cp;
    Qt::CaseSensitivity cs;

    // Field text is decoded with the code page, unless the value says it is UTF-8 (see textOf).
    QString text(const Operand& o) const {
        return o.field < 0 ? o.text : textOf(table.value(row, o.field), cp);
    }
    double number(const Operand& o) const {
        if (o.field < 0)
            return o.number;
        const Value& v = table.value(row, o.field);
        return v.isReal() ? double(v.toReal()) : double(v.toInt());
    }
    // A date field holds a day number, and the fraction of a date-time is dropped, so 45000.75
    // gives day 45000. A null or non-finite value has no day.
    std::optional<qint64> day(const Operand& o) const {
        if (o.field < 0)
            return o.day;
        const Value& v = table.value(row, o.field);
        if (v.isNull())
            return std::nullopt;
        const double d = v.isReal() ? double(v.toReal()) : double(v.toInt());
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::floor(d));
    }

    bool eval(const Node& n) const {
        switch (n.kind) {
            case Node::Kind::And:
                return eval(*n.a) && eval(*n.b);
            case Node::Kind::Or:
                return eval(*n.a) || eval(*n.b);
            case Node::Kind::Not:
                return !eval(*n.a);
            case Node::Kind::IsNull:
                return table.value(row, n.lhs.field).isNull() != n.negate;
            case Node::Kind::Like:
                return likeMatch(text(n.lhs), n.rhs.text, cs) != n.negate;
            case Node::Kind::Compare:
                break;
        }
        switch (n.cls) {
            case Cls::Text:
                // QString::compare gives a negative, zero or positive result, which is compared
                // with 0 by the same operator. For 'a' < 'b' this becomes -1 < 0.
                return compareWith(n.op, text(n.lhs).compare(text(n.rhs), cs), 0);
            case Cls::Number:
                return compareWith(n.op, number(n.lhs), number(n.rhs));
            case Cls::Date: {
                // A result without a date has no place on the calendar: it matches no
                // comparison (ask for it with is null).
                const auto a = day(n.lhs);
                const auto b = day(n.rhs);
                return a && b && compareWith(n.op, *a, *b);
            }
        }
        return false;
    }
};

}  // namespace

std::optional<Filter> Filter::parse(const QString& text, const std::vector<FieldDef>& fields,
                                    Problem* problem, const Options& options) {
    if (problem)
        *problem = Problem{};
    // A blank text gives nullopt with the Problem left empty, which tells it apart from a fault.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        Parser parser(text, fields, options);
        Filter f;
        f.root_ = parser.parseAll();
        f.text_ = text;
        f.caseInsensitive_ = options.caseInsensitive;
        return f;
    } catch (const Fail& fail) {
        // Fail positions are 0-based and the Problem's position is 1-based, so a fault at the
        // first character reports 1.
        if (problem)
            *problem = Problem{fail.pos + 1, fail.message};
        return std::nullopt;
    }
}

bool Filter::matches(const Table& table, int row, const CodePage& cp) const {
    // A Filter without a tree matches every row.
    if (!root_)
        return true;
    const Evaluator e{table, row, cp, caseInsensitive_ ? Qt::CaseInsensitive : Qt::CaseSensitive};
    return e.eval(*root_);
}

// The locale's short date format with any run of y widened to four, so "dd.MM.yy" becomes
// "dd.MM.yyyy".
QString shortDateFormat(const QLocale& locale) {
    QString f = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression year(QStringLiteral("y+"));
    f.replace(year, QStringLiteral("yyyy"));
    return f;
}

QDate parseDate(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    // The ISO form is tried first, so it is read the same way in every locale.
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = locale.toDate(t, shortDateFormat(locale));
    return d;
}

QString textOf(const Value& value, const CodePage& cp) {
    const Value::TextView v = value.textView();
    // A missing text and an empty text both give an empty string.
    if (!v.data || v.size == 0)
        return QString();
    if (v.utf8Page)
        return QString::fromUtf8(v.data, v.size);
    return cp.toUnicode(QByteArray::fromRawData(v.data, v.size));
}

QDate dateOf(const Value& value) {
    if (value.isNull())
        return {};
    return fromDayNumber(double(value.isReal() ? value.toReal() : (long double)value.toInt()));
}

// "()" counts as no filter here, although Filter::parse rejects it as parentheses that hold no
// condition.
bool meansNoFilter(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("()");
}

// Writes a text as a filter constant: each quote is doubled and the whole is wrapped in quotes, so
// don't becomes 'don''t'.
QString quoted(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}  // namespace qx::filter
