/*
 * Tests the filter language and the results view against a five-record sample table. matching()
 * reads a filter for the sample's fields and returns the rows shownRows keeps, so each expected
 * list holds stored record indices. The error cases check both the 1-based position and a fragment
 * of the message that Filter::parse reports. The view tests cycle nextSort on one field, check the
 * row order shownRows gives per field and direction, and read sort options with parseSort.
 */
#include "core/filter/filter.h"
#include "core/filter/results_view.h"

#include "core/format/results_database.h"

#include <gtest/gtest.h>

namespace qx::filter {
namespace {

// Five results; the Teacher of Brown is null, that of Smith empty text.
ResultsDatabase sample() {
    // One code page serves both appending and reading the sample; matching() reads with the same
    // page 1252.
    const CodePage& cp = CodePage::get(1252);
    ResultsDatabase db;
    // Every record gets MaxPoints 20 and subject Physics. `teacher` as QString() gives empty text
    // and as nullopt gives null; both turn out to be matched by "is null".
    const auto add = [&](QDate date, const char* last, const char* first, int mark, int points,
                         int questions, std::optional<QString> teacher) {
        ResultRecord r;
        r.testDate = date;
        r.lastName = QString::fromUtf8(last);
        r.firstName = QString::fromUtf8(first);
        r.mark = mark;
        r.pointsEarned = points;
        r.maxPoints = 20;
        r.questionsNum = questions;
        r.teacher = std::move(teacher);
        r.testSubject = QStringLiteral("Physics");
        db.append(r, cp);
    };
    // Appended in this order, the records are rows 0 to 4 in every expected list. Row 4 gets an
    // invalid QDate, so it has no date and only "[TestDate] is null" picks it.
    add(QDate(2026, 3, 8), "Smith", "Anna", 5, 19, 20, QString());
    // QuestionsNum 1200 is unique to this row, so "= 1200" selects row 1 alone.
    add(QDate(2026, 3, 7), "O'Brien", "Sean", 3, 12, 1200, QStringLiteral("Ivanova"));
    // The lower-case "smith" tells case-sensitive from case-insensitive comparison: "= 'Smith'"
    // gives {0} by default and {0, 2} with caseInsensitive.
    add(QDate(2026, 3, 9), "smith", "Ben", 4, 16, 20, QStringLiteral("Ivanova"));
    add(QDate(2025, 12, 31), "Brown", "Carla", 2, 7, 20, std::nullopt);
    add(QDate(), "Zed", "Anton", 4, 15, 20, QStringLiteral("Petrov"));
    return db;
}

// A fresh sample is built for each call. When parsing fails, the EXPECT reports the problem's
// position and message, and the empty list makes the comparison fail too.
std::vector<int> matching(const QString& text, const Options& options = {}) {
    const ResultsDatabase db = sample();
    Problem problem;
    const auto f = Filter::parse(text, db.results.fields(), &problem, options);
    EXPECT_TRUE(f) << text.toStdString() << ": " << problem.position << " "
                   << problem.message.toStdString();
    if (!f)
        return {};
    // The default Sort keeps stored order, which is why every expected list below rises.
    return shownRows(db.results, CodePage::get(1252), &*f, Sort{});
}

struct Case {
    const char* filter;
    std::vector<int> rows;
};

TEST(FilterTest, ExpressionsSelectTheRightRecords) {
    // Worked numbers: points are 19 12 16 7 15, so ">= 15.5" keeps rows 0 and 2. "> 'S'" keeps
    // Smith, smith and Zed, since O'Brien and Brown come before 'S'. The bare "lastname" and
    // "mark" show that field names work without brackets and in any case.
    const Case cases[] = {
        // What the filter dialog writes: one group, then a second joined by or.
        {"([LastName] = 'Smith' and [Mark] >= 4)", {0}},
        {"([LastName] = 'Smith' and [Mark] >= 4) or ([Mark] < 3)", {0, 3}},
        // An empty value with "=": empty text and null are both "".
        {"([Teacher] = '')", {0, 3}},
        {"([QuestionsNum] = 1200)", {1}},
        {"[LastName] = 'O''Brien'", {1}},
        {"[Mark] <> 4", {0, 1, 3}},
        {"[Mark] > 4", {0}},
        {"[Mark] <= 3", {1, 3}},
        {"4 < [Mark]", {0}},
        {"[PointsEarned] >= 15.5", {0, 2}},
        {"[Mark] > -1 and [Mark] < 3", {3}},
        {"[TestDate] = '2026-03-08'", {0}},
        {"[TestDate] >= '2026-03-08'", {0, 2}},
        {"[TestDate] < '2026-01-01'", {3}},  // the result without a date matches no date
        {"[TestDate] is null", {4}},
        // An empty text is stored as null.
        {"[Teacher] is null", {0, 3}},
        {"[Teacher] is not null", {1, 2, 4}},
        {"not [Teacher] is null and not ([Mark] = 4)", {1}},
        {"[LastName] like 'S%'", {0}},
        {"[LastName] like '%r%'", {1, 3}},
        {"[FirstName] like 'An__'", {0}},
        {"[FirstName] not like 'An%'", {1, 2, 3}},
        {"[LastName] > 'S'", {0, 2, 4}},
        {"lastname = 'Zed' or (mark = 2)", {3, 4}},
        {"[Mark] = [Mark] and [PointsEarned] > [Mark]", {0, 1, 2, 3, 4}},
    };
    // Each case is parsed against its own fresh table.
    for (const Case& c : cases) {
        EXPECT_EQ(matching(QString::fromUtf8(c.filter)), c.rows) << c.filter;
    }
}

TEST(FilterTest, CaseInsensitiveTextIsAnOption) {
    Options options;
    options.caseInsensitive = true;
    // Without the option, 'SMITH' equals neither Smith nor smith.
    EXPECT_EQ(matching(QStringLiteral("[LastName] = 'SMITH'")), std::vector<int>{});
    EXPECT_EQ(matching(QStringLiteral("[LastName] = 'SMITH'"), options), (std::vector<int>{0, 2}));
    EXPECT_EQ(matching(QStringLiteral("[LastName] like 's%'"), options), (std::vector<int>{0, 2}));
}

// Russian reads day.month.year and US English month/day/year, so both texts name 8 March 2026 and
// select row 0.
TEST(FilterTest, DatesInTheLocalesShortForm) {
    Options options;
    options.locale = QLocale(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(matching(QStringLiteral("[TestDate] = '08.03.2026'"), options), std::vector<int>{0});
    options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(matching(QStringLiteral("[TestDate] = '3/8/2026'"), options), std::vector<int>{0});
    EXPECT_EQ(shortDateFormat(QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("dd.MM.yyyy"));
}

struct ErrorCase {
    const char* filter;
    int position;  // 1-based
    const char* says;
};

// Positions count from 1. In "[LastName] = 'O'Brien'" the quote at 16 closes 'O', so 17 (the B) is
// where and/or was expected. "[Mark] = " has 9 characters, so 10 is one past the end.
TEST(FilterTest, ErrorsNameThePosition) {
    const ErrorCase cases[] = {
        {"[LastName] = 'O'Brien'", 17, "and or or"},
        {"[LastName] = 'Smith", 14, "not closed"},
        {"[LastNam] = 'Smith'", 1, "no field LastNam"},
        {"[LastName = 'x'", 1, "not closed with ]"},
        {"([Mark] = 4", 12, "not closed"},
        {"[Mark] = 4)", 11, "no ( before"},
        {"[Mark] = ", 10, "ends where a value"},
        {"[Mark] 4", 8, "=, <>"},
        {"[Mark] = 'four'", 10, "not a number"},
        {"[LastName] = 5", 14, "text in"},
        {"[TestDate] = '31.02.2026'", 14, "not a date"},
        {"[TestDate] = 2026", 14, "in quotes"},
        {"[Mark] = 4 and", 15, "ends where a value"},
        {"[Mark] = 4 [Mark] = 5", 12, "and or or"},
        {"[TestData] = 'x'", 1, "cannot be compared"},
        {"[Mark] like '4'", 1, "text field"},
        {"[Mark] is nothing", 11, "null is expected"},
        {"'a' = 'b'", 1, "compares a field"},
        {"[Mark] = 4 # 5", 12, "no meaning"},
        {"()", 2, "no condition"},
        {"[Mark]=5OR[Mark]=2", 9, "followed by letters"},
        {"[Mark] = --4", 11, "number is expected"},
    };
    // One sample serves all cases, since parse only reads the field list.
    const ResultsDatabase db = sample();
    for (const ErrorCase& c : cases) {
        Problem problem;
        EXPECT_FALSE(Filter::parse(QString::fromUtf8(c.filter), db.results.fields(), &problem))
            << c.filter;
        EXPECT_EQ(problem.position, c.position)
            << c.filter << ": " << problem.message.toStdString();
        EXPECT_TRUE(problem.message.contains(QString::fromUtf8(c.says)))
            << c.filter << ": " << problem.message.toStdString();
    }
}

TEST(FilterTest, EmptyTextIsNoFilter) {
    // The problem is filled beforehand to show that parse clears it for a blank text.
    Problem problem{3, QStringLiteral("old")};
    EXPECT_FALSE(Filter::parse(QStringLiteral("  "), ResultsDatabase::resultFields(), &problem));
    EXPECT_TRUE(problem.message.isEmpty());
    // " () " counts as no filter even though parse rejects "()" at position 2.
    EXPECT_TRUE(meansNoFilter(QStringLiteral(" () ")));
    EXPECT_FALSE(meansNoFilter(QStringLiteral("[Mark] = 1")));
}

TEST(FilterTest, QuotedWritesQuotesTwice) {
    EXPECT_EQ(quoted(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(matching(QStringLiteral("[LastName] = ") + quoted(QStringLiteral("O'Brien"))),
              std::vector<int>{1});
}

// Repeated nextSort on field 13 cycles Ascending, Descending, None, then Ascending again. A
// different field starts at Ascending on that field.
TEST(ResultsViewTest, SortCycleAndOrders) {
    Sort s;
    s = nextSort(s, 13);
    EXPECT_EQ(s.order, SortOrder::Ascending);
    s = nextSort(s, 13);
    EXPECT_EQ(s.order, SortOrder::Descending);
    s = nextSort(s, 13);
    EXPECT_EQ(s.order, SortOrder::None);
    s = nextSort(s, 13);
    EXPECT_EQ(s.order, SortOrder::Ascending);
    EXPECT_EQ(nextSort(s, 1).order, SortOrder::Ascending);
    EXPECT_EQ(nextSort(s, 1).field, 1);

    // Field 1 ascending puts Smith and smith between O'Brien and Zed. Field 0 puts the record
    // without a date first.
    const ResultsDatabase db = sample();
    const CodePage& cp = CodePage::get(1252);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Marks 5 3 4 2 4: equal marks keep their stored order both ways.
    EXPECT_EQ(shownRows(db.results, cp, nullptr, Sort{15, SortOrder::Ascending}, en),
              (std::vector<int>{3, 1, 2, 4, 0}));
    EXPECT_EQ(shownRows(db.results, cp, nullptr, Sort{15, SortOrder::Descending}, en),
              (std::vector<int>{0, 2, 4, 1, 3}));
    EXPECT_EQ(shownRows(db.results, cp, nullptr, Sort{1, SortOrder::Ascending}, en),
              (std::vector<int>{3, 1, 0, 2, 4}));
    EXPECT_EQ(shownRows(db.results, cp, nullptr, Sort{0, SortOrder::Ascending}, en),
              (std::vector<int>{4, 3, 1, 0, 2}));
    Problem problem;
    const auto f = Filter::parse(QStringLiteral("[Mark] >= 4"), db.results.fields(), &problem);
    ASSERT_TRUE(f);
    // [Mark] >= 4 keeps rows 0, 2 and 4. Descending by last name gives Zed first, then Smith
    // before smith. The two names compare equal, so they keep their stored order in both
    // directions.
    EXPECT_EQ(shownRows(db.results, cp, &*f, Sort{1, SortOrder::Descending}, en),
              (std::vector<int>{4, 0, 2}));
}

TEST(ResultsViewTest, SortOption) {
    const auto& fields = ResultsDatabase::resultFields();
    QString problem;
    // The field name is matched in any case and an order word may follow a comma. A name alone
    // means Ascending. An unknown field, an unknown order word or "TestData" fails.
    const auto s = parseSort(QStringLiteral("lastname,desc"), fields, &problem);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->field, 1);
    EXPECT_EQ(s->order, SortOrder::Descending);
    EXPECT_EQ(parseSort(QStringLiteral("Mark"), fields, &problem)->order, SortOrder::Ascending);
    EXPECT_FALSE(parseSort(QStringLiteral("Marks"), fields, &problem));
    EXPECT_TRUE(problem.contains(QLatin1String("no field Marks")));
    EXPECT_FALSE(parseSort(QStringLiteral("Mark,up"), fields, &problem));
    EXPECT_FALSE(parseSort(QStringLiteral("TestData"), fields, &problem));
}

}  // namespace
}  // namespace qx::filter
