/*
 * Tests openWithPassword against real files written by ResultsDatabase: one saved with the keyword
 * "right" and one with the empty keyword. Each scenario feeds a queue of typed answers to the ask
 * callback and counts the ask and notify calls, so the order stored, then empty, then up to three
 * prompts is checked, along with Cancel and a weak keyword that simply fails to open. A second
 * test checks the NotFound error for a missing path and the Format error for a file that is not a
 * database.
 */
#include "core/format/password_open.h"

#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/format/results_database.h"
#include "strings/ids/text_ids.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>

namespace qx {
namespace {

// `stored` is passed as the stored password, `result` is the expected return value, and `prompts`
// and `notices` are the expected numbers of ask and notify calls.
struct Scenario {
    const char* name;
    QString stored;
    std::vector<std::optional<QString>> typed;  // what the user types, nullopt = Cancel
    std::optional<QString> result;
    int prompts;
    int notices;
};

TEST(OpenWithPassword, StoredEmptyThenThreePrompts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qxr"));
    ResultsDatabase().save(path, QStringLiteral("right"));
    const QString empty = dir.filePath(QStringLiteral("e.qxr"));
    ResultsDatabase().save(empty, QString());

    const QString R = QStringLiteral("right"), W = QStringLiteral("wrong");
    // Traced for "third entry right": the stored W fails and the empty keyword fails, because the
    // file was saved with "right". The prompts then give W (notice), W (notice) and R, which makes
    // 3 prompts and 2 notices. For "cancel": W draws one notice, and the nullopt ends the
    // procedure after 2 prompts.
    const Scenario scenarios[] = {
        {"stored password opens", R, {}, R, 0, 0},
        {"second entry right", QString(), {W, R}, R, 2, 1},
        {"third entry right", W, {W, W, R}, R, 3, 2},
        {"three wrong entries", QString(), {W, W, W}, std::nullopt, 3, 2},
        {"cancel", QString(), {W, std::nullopt}, std::nullopt, 2, 1},
        {"weak keyword typed", QString(), {QStringLiteral("w3814"), R}, R, 2, 1},
    };
    for (const Scenario& s : scenarios) {
        // The queue is consumed front first, one entry per ask call, so each scenario lists
        // exactly the answers its prompts will take.
        std::deque<std::optional<QString>> typed(s.typed.begin(), s.typed.end());
        int prompts = 0, notices = 0;
        PasswordPrompt prompt{
            [&]() -> std::optional<QString> {
                ++prompts;
                auto t = typed.front();
                typed.pop_front();
                return t;
            },
            [&](TextId id, const QString& msg) {
                ++notices;
                EXPECT_EQ(id, ids::shared::PasswordIncorrect);
                EXPECT_TRUE(msg.startsWith(QStringLiteral("Entered password is incorrect.")));
            }};
        EXPECT_EQ(openWithPassword(path, s.stored, prompt), s.result) << s.name;
        EXPECT_EQ(prompts, s.prompts) << s.name;
        EXPECT_EQ(notices, s.notices) << s.name;
    }
    // A database without password opens with the empty keyword, whatever is stored.
    EXPECT_EQ(openWithPassword(empty, QStringLiteral("stale"), {}), QString());
}

TEST(OpenWithPassword, MissingAndForeignFiles) {
    QTemporaryDir dir;
    try {
        openWithPassword(dir.filePath(QStringLiteral("none.qxa")), QString(), {});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::NotFound);
        EXPECT_EQ(e.textId(), ids::shared::DatabaseNotFound);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Database not found.")));
    }
    const QString text = dir.filePath(QStringLiteral("notes.qxa"));
    // A file that exists and can be read, but does not begin with a database header, must fail as
    // Format, not Io.
    writeFileAtomically(text, QByteArray(600, 'x'));
    try {
        openWithPassword(text, QString(), {});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Format);
        EXPECT_TRUE(e.message().contains(QStringLiteral("bad magic")));
    }
}

}  // namespace
}  // namespace qx
