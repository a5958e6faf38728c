// Sessions: authorization and its refusals, numbering, the operator lists' effect on
// clients, disconnection, and what a call on an unknown session returns.

#include "apps/quilvex-monitor/service/service_test_support.h"

#include <gtest/gtest.h>

namespace qx::monitor::testing {
namespace {

using remote::DispatchId;
using Which = OperatorLists::Which;

// Walks the rows in their order, checks that each row's number equals its 1-based position (so a
// gap or a reordering fails), and returns the computer names in that order.
std::vector<QString> computersByNumber(const QuilvexService& s) {
    std::vector<QString> out;
    int expected = 1;
    for (const SessionRow& r : s.rows()) {
        EXPECT_EQ(r.number, expected++);
        out.push_back(r.computerName);
    }
    return out;
}

// Each case gets a fresh Station with its own connection. Code 0 registers a new session, code 1
// means the same computer and user are already registered, and code 3 is a refusal.
TEST_F(ServiceTest, AuthorizationAnswersZeroOneOrThree) {
    struct Case {
        const char* what;
        const char* computer;
        const char* user;
        const char* ip;
        bool wrongOrder;
        int32_t code;
    } cases[] = {
        {"a new client", "PC1", "ann", "10.0.0.1", false, 0},
        {"the same computer and user again", "PC1", "ann", "10.0.0.9", false, 1},
        {"the same computer, another user", "PC1", "bob", "10.0.0.1", false, 0},
        {"names compare with case", "pc1", "ann", "10.0.0.1", false, 0},
        {"client words over computer + user + IP", "PC2", "ann", "10.0.0.2", true, 3},
        {"no computer name", "", "ann", "10.0.0.3", false, 3},
        {"no user name", "PC3", "", "10.0.0.3", false, 3},
        {"no IP address", "PC3", "ann", "", false, 3},
    };
    for (const Case& c : cases) {
        Station s(service(), QString::fromUtf8(c.computer), QString::fromUtf8(c.user),
                  QString::fromUtf8(c.ip));
        // Argument layout: 0–2 are the names, 3–6 the four client words, and 7–10 the session-word
        // slots, sent here as 11..14.
        std::vector<remote::Value> args = {s.computer, s.user, s.ip};
        // Station::authorize builds the words as (computer, ip, user). Swapping ip and user is the
        // wrongOrder case, which must be refused with 3.
        const remote::Words proof = c.wrongOrder ? remote::clientWords(s.computer, s.user, s.ip)
                                                 : remote::clientWords(s.computer, s.ip, s.user);
        for (int32_t w : proof) args.push_back(w);
        for (int32_t w : {11, 12, 13, 14}) args.push_back(w);
        const remote::Reply r = s.call(DispatchId::Authorization, args);
        ASSERT_EQ(r.status, remote::kStatusOk) << c.what;
        EXPECT_EQ(r.result, remote::Value(c.code)) << c.what;
        // On codes 1 and 3 every argument comes back unchanged. On 0 the service writes new
        // session words into slots 7–10, and the test checks only that slot 7 no longer holds 11.
        if (c.code != 0) {
            EXPECT_EQ(r.arguments, args) << c.what << ": the session words come back as sent";
        } else {
            EXPECT_NE(r.arguments[7], remote::Value(int32_t(11))) << c.what;
        }
    }
    // Only the three code-0 cases leave rows: PC1/ann, PC1/bob and pc1/ann. The case-sensitive
    // compare keeps pc1 apart from PC1; the repeat and the refusals add nothing.
    EXPECT_EQ(computersByNumber(service()), (std::vector<QString>{"PC1", "PC1", "pc1"}));
    const QString log = logText();
    // The refused PC2 still leaves both a connected and a disconnected line in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("] - Client connected: PC1; 10.0.0.1; ann\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("] - Client connected: PC2; 10.0.0.2; ann\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("] - Client disconnected: PC2; 10.0.0.2; ann\n")));
}

TEST_F(ServiceTest, SessionWordsAreTheDigestOfASecretKeyAndFindTheSession) {
    auto a = station("PC1");
    auto b = station("PC2");
    ASSERT_EQ(a->authorize(), 0);
    ASSERT_EQ(b->authorize(), 0);
    // The two sessions must get different words.
    EXPECT_NE(a->words, b->words);
    // Registered sessions answer to their words, and only to them.
    EXPECT_TRUE(authorized(a->call(DispatchId::InfQuestionSubtest, {text("")})));
    // Flipping the low bit of one word of a's words and handing them to b must find no session.
    remote::Words guessed = a->words;
    guessed[3] ^= 1;
    b->words = guessed;
    EXPECT_FALSE(authorized(b->call(DispatchId::InfQuestionSubtest, {text("")})));
    // A key text is 128 random bits in hexadecimal.
    const QString key = SessionRegistry::drawKeyText();
    // 128 bits at 4 bits per hex digit give 32 characters, and two draws must differ.
    EXPECT_EQ(key.size(), 32);
    EXPECT_NE(key, SessionRegistry::drawKeyText());
}

TEST_F(ServiceTest, ATakenSessionKeyRefusesWithCodeFiveAndTheRegistryMessage) {
    // Set before the first station() call, because service() builds the service lazily from
    // options_. Every session then draws the same key, so the second registration collides.
    options_.sessionKeys = [] { return QStringLiteral("the same key"); };
    auto first = station("PC1");
    ASSERT_EQ(first->authorize(), 0);
    auto second = station("PC2");
    // The arguments are built by hand rather than through authorize(), so that the reply's status
    // and error text can be checked as well as its code.
    std::vector<remote::Value> args = {second->computer, second->user, second->ip};
    for (int32_t w : remote::clientWords(second->computer, second->ip, second->user))
        args.push_back(w);
    for (int i = 0; i < 4; ++i) args.push_back(int32_t(0));
    const remote::Reply r = second->call(DispatchId::Authorization, args);
    EXPECT_EQ(r.status, remote::kStatusFailed);
    EXPECT_EQ(r.error, QStringLiteral("List item already exists - the same key"));
    EXPECT_EQ(r.result, remote::Value(int32_t(5)));
    // The refused second registration leaves only the first session.
    EXPECT_EQ(service().rows().size(), 1u);
}

TEST_F(ServiceTest, AQueuedNameRefusesOnceInTheOrderComputerAddressUser) {
    OperatorLists& lists = service().lists();
    // Queue entries match case-insensitively: "ANN" matches user ann and "pc4" matches computer
    // PC4. PC9 matches nothing and stays.
    lists.add(Which::Queue, EntryKind::UserName, QStringLiteral("ANN"));
    lists.add(Which::Queue, EntryKind::IpAddress, QStringLiteral("10.0.0.7"));
    lists.add(Which::Queue, EntryKind::ComputerName, QStringLiteral("pc4"));
    lists.add(Which::Queue, EntryKind::ComputerName, QStringLiteral("PC9"));
    const std::vector<std::vector<QString>> left = {
        {"ANN", "10.0.0.7", "PC9"},  // the computer name's entry goes first
        {"ANN", "PC9"},              // then the address's
        {"PC9"},                     // then the user's
    };
    auto s = station("PC4", "ann", "10.0.0.7");
    // Each authorize is refused with 3 and uses up exactly one matching entry, in the order
    // computer, address, user. Once all three are gone, the fourth attempt succeeds with 0.
    for (const auto& expected : left) {
        EXPECT_EQ(s->authorize(), 3);
        std::vector<QString> texts;
        for (const OperatorEntry& e : lists.entries(Which::Queue)) texts.push_back(e.text);
        EXPECT_EQ(texts, expected);
    }
    EXPECT_EQ(s->authorize(), 0);
}

TEST_F(ServiceTest, ABlockedNameRefusesEveryTime) {
    service().lists().add(Which::Blocked, EntryKind::IpAddress, QStringLiteral("10.0.0.66"));
    auto s = station("PC5", "eve", "10.0.0.66");
    EXPECT_EQ(s->authorize(), 3);
    EXPECT_EQ(s->authorize(), 3);
    // Unlike a queue entry, the blocked entry is not used up by the refusals.
    EXPECT_EQ(service().lists().entries(Which::Blocked).size(), 1);
}

TEST_F(ServiceTest, DisconnectionRenumbersTheSessionsAfterIt) {
    auto one = station("PC1");
    auto two = station("PC2");
    auto three = station("PC3");
    // The three sessions are numbered 1, 2 and 3 in registration order.
    for (Station* s : {one.get(), two.get(), three.get()}) ASSERT_EQ(s->authorize(), 0);
    service().lists().add(Which::Queue, EntryKind::ComputerName, QStringLiteral("PC8"));
    // Added after registration. "pc2" matches session two's computer case-insensitively; PC8
    // matches no session.
    service().lists().add(Which::Queue, EntryKind::ComputerName, QStringLiteral("pc2"));

    const remote::Reply r = two->call(DispatchId::Disconnection, {});
    EXPECT_EQ(r.status, remote::kStatusOk);
    // Disconnection answers with a null result, and the sessions after it move down one number.
    EXPECT_EQ(r.result, remote::Value(remote::Null{}));
    EXPECT_EQ(computersByNumber(service()), (std::vector<QString>{"PC1", "PC3"}));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("] - Client disconnected: PC2; 10.0.0.7; ann\n")));
    // Its queue entry is used up; the others stay.
    ASSERT_EQ(service().lists().entries(Which::Queue).size(), 1);
    EXPECT_EQ(service().lists().entries(Which::Queue)[0].text, QStringLiteral("PC8"));
    // Its words are gone; a second disconnection is ignored; the others still work.
    EXPECT_FALSE(authorized(two->call(DispatchId::InfQuestionSubtest, {text("")})));
    // The words no longer name a session, yet a second Disconnection is still answered with OK
    // status.
    EXPECT_EQ(two->call(DispatchId::Disconnection, {}).status, remote::kStatusOk);
    EXPECT_TRUE(authorized(three->call(DispatchId::InfQuestionSubtest, {text("")})));
    // The same names may register again, as number 3.
    EXPECT_EQ(two->authorize(), 0);
    // Re-registering appends the session at the end, after the renumbered ones.
    EXPECT_EQ(computersByNumber(service()), (std::vector<QString>{"PC1", "PC3", "PC2"}));
}

TEST_F(ServiceTest, ALostConnectionKeepsItsSessionAndItsNames) {
    auto first = station("PC1");
    ASSERT_EQ(first->authorize(), 0);
    const remote::Words words = first->words;
    // Destroying the Station ends its connection without a Disconnection call, so the session
    // stays registered.
    first.reset();  // the connection ends without QXDisconnection
    auto again = station("PC1");
    // The same names are already registered, so the service answers 1 and gives no new words.
    EXPECT_EQ(again->authorize(), 1);
    // A new Station on a new connection reuses the old words, and they still name the surviving
    // session.
    again->words = words;  // the old words still name the session
    EXPECT_TRUE(authorized(again->call(DispatchId::InfQuestionSubtest, {text("")})));
}

TEST_F(ServiceTest, ABlockedClientIsEndedAtItsNextCallWithItsResultRecorded) {
    auto s = station("PC17");
    ASSERT_EQ(s->authorize(), 0);
    // StartTest's three arguments follow the four words, so index 6 is its returned flag.
    ASSERT_TRUE(std::get<bool>(s->start().arguments[6]));
    // Answers the first question with slot 2, then moves on with QuestionNext.
    s->answer({2});
    // The lowercase entry blocks PC17 through the case-insensitive match while its session is
    // mid-test.
    service().lists().add(Which::Blocked, EntryKind::ComputerName, QStringLiteral("pc17"));

    // The next call of any kind finds the session blocked. It is refused, the session is removed,
    // the disconnection is logged, and the result so far is written.
    const remote::Reply r =
        s->call(DispatchId::InfQuestionType, {integer(0), integer(0), integer(0)});
    EXPECT_FALSE(authorized(r));
    EXPECT_TRUE(service().rows().empty());
    EXPECT_TRUE(
        logText().contains(QStringLiteral("] - Client disconnected: PC17; 10.0.0.7; ann\n")));
    const std::vector<ResultRecord> recorded = results();
    ASSERT_EQ(recorded.size(), 1u);
    // The recorded result counts all 3 questions, but only the one answer given.
    EXPECT_EQ(recorded[0].questionsNum, 3);
    EXPECT_EQ(recorded[0].answers.size(), 1u);
    EXPECT_EQ(recorded[0].rightAnswers, 1);
    EXPECT_EQ(service().lists().entries(Which::Blocked).size(), 1);
    // The blocked entry stays, so registering again is refused.
    EXPECT_EQ(s->authorize(), 3);
}

// An operation that finds no session, or one in a state it does not work in, clears the
// outputs it clears on entry and leaves every other argument as the caller sent it.
TEST_F(ServiceTest, OutputsAreClearedOnEntryAndTheRestComeBackAsSent) {
    // One sent value of each wire type: text, integer, real, flag and bytes.
    const remote::Value S = text("as sent"), L = integer(77), D = real(7.5), B = flag(true);
    const remote::Value V = QByteArray("as sent");
    // The cleared form of each type. Bytes clear to a null value rather than an empty array.
    const remote::Value clearedS = QString(), clearedL = int32_t(0), clearedD = 0.0,
                        clearedB = false;
    const remote::Value null = remote::Null{};
    struct Case {
        DispatchId id;
        std::vector<remote::Value> sent;
        std::vector<remote::Value> cleared;  // what comes back
        // Stateless cases are checked only on the unknown session and skipped for the registered
        // one.
        bool stateless;                      // works in every state of a known session
    } cases[] = {
        {DispatchId::InfTest, {S, S, B}, {clearedS, clearedS, B}, true},
        {DispatchId::InfInputFields, {L, B, S, S}, {L, B, clearedS, clearedS}, true},
        {DispatchId::InfQuestionField,
         {L, B, L, V, L, L, L, L, L},
         {L, clearedB, clearedL, null, clearedL, clearedL, clearedL, clearedL, clearedL},
         false},
        {DispatchId::InfQuestionCounter, {L, L}, {clearedL, clearedL}, false},
        {DispatchId::InfQuestionSubtest, {S}, {clearedS}, false},
        {DispatchId::InfQuestionTime, {D}, {clearedD}, false},
        {DispatchId::InfQuestionType, {L, L, L}, {clearedL, clearedL, clearedL}, false},
        {DispatchId::InfQuestionAnswerAdd, {L, S, B}, {L, S, clearedB}, false},
        {DispatchId::QuestionNext, {D, B, B}, {D, B, B}, false},
        {DispatchId::QuestionBypass, {B}, {clearedB}, false},
        {DispatchId::TestFinish, {B}, {clearedB}, false},
        {DispatchId::InfTestResult,
         {L, L, L, L, L},
         {clearedL, clearedL, clearedL, clearedL, clearedL},
         false},
        {DispatchId::TestRestart, {B}, {B}, false},
        {DispatchId::StartTest, {S, integer(0), B}, {S, integer(0), B}, false},
    };
    auto unknown = station("PC1");
    // Words the test takes as naming no session. call() sends them in front of each case's
    // arguments.
    unknown->words = {1, 2, 3, 4};
    auto registered = station("PC2");
    // Registered but never started, so this session stays in state 0 for every case below.
    ASSERT_EQ(registered->authorize(), 0);
    for (const Case& c : cases) {
        const char* name = remote::findOperation(int32_t(c.id))->name;
        const remote::Reply r = unknown->call(c.id, c.sent);
        ASSERT_EQ(r.status, remote::kStatusOk) << name;
        EXPECT_EQ(r.result, remote::Value(false)) << name;
        // The unknown session's reply echoes the four words first, then the arguments as the
        // service left them.
        std::vector<remote::Value> expected = {int32_t(1), int32_t(2), int32_t(3), int32_t(4)};
        expected.insert(expected.end(), c.cleared.begin(), c.cleared.end());
        EXPECT_EQ(r.arguments, expected) << name << " on an unknown session";
        if (c.stateless)
            continue;
        // A registered session in state 0, where these operations do nothing.
        const remote::Reply known = registered->call(c.id, c.sent);
        EXPECT_EQ(known.result, remote::Value(true)) << name;
        EXPECT_EQ(std::vector<remote::Value>(known.arguments.begin() + 4, known.arguments.end()),
                  c.cleared)
            << name << " in state 0";
    }
}

}  // namespace
}  // namespace qx::monitor::testing
