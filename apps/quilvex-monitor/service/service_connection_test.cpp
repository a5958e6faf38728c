// The service object of a connection: creation, checks of each call before it runs,
// errors, undecodable bodies, the count of living objects and the observer.

#include "apps/quilvex-monitor/service/service_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace qx::monitor::testing {
namespace {

using remote::DispatchId;

// Sends the request through encode, handle and decode, as a real connection would. The reply is
// dereferenced on the assumption that it always decodes.
remote::Reply send(ServiceConnection& c, const remote::Request& request, bool* closed = nullptr) {
    bool close = false;
    const remote::Reply r = *remote::decodeReply(c.handle(remote::encodeRequest(request), &close));
    if (closed)
        *closed = close;
    return r;
}

// The computer, user "ann" and address come first, then the clientWords for them, then four zero
// integers. Note that clientWords takes the address before the user.
remote::CallRequest authorization(const QString& computer) {
    remote::CallRequest call{int32_t(DispatchId::Authorization),
                             {computer, QStringLiteral("ann"), QStringLiteral("10.0.0.7")}};
    for (int32_t w :
         remote::clientWords(computer, QStringLiteral("10.0.0.7"), QStringLiteral("ann")))
        call.arguments.push_back(w);
    for (int i = 0; i < 4; ++i) call.arguments.push_back(int32_t(0));
    return call;
}

TEST_F(ServiceTest, TheObjectIsCreatedByItsNamesBeforeAnyCall) {
    remote::ConnectionInfo info;
    ServiceConnection c(service(), info);
    // A call made before CreateObject gets kStatusNoObject, and no session is opened.
    const remote::Reply early = send(c, authorization(QStringLiteral("PC1")));
    EXPECT_EQ(early.status, remote::kStatusNoObject);
    EXPECT_TRUE(service().rows().empty());

    struct Case {
        const char* name;
        int32_t status;
    } cases[] = {
        {"Monitor.QuilvexServer", remote::kStatusOk},
        {"monitor.quilvexserver", remote::kStatusOk},
        {"{055ed68c-8290-402b-b9b1-20475f201504}", remote::kStatusOk},
        {"055ED68C-8290-402B-B9B1-20475F201504", remote::kStatusRefusedClass},
        {"Monitor.OtherServer", remote::kStatusRefusedClass},
        {"", remote::kStatusRefusedClass},
    };
    for (const Case& k : cases) {
        // Each case gets a new connection, which is destroyed at the end of its iteration. The
        // count of living objects is therefore back to 0 afterwards.
        ServiceConnection fresh(service(), info);
        EXPECT_EQ(send(fresh, remote::CreateObjectRequest{QString::fromUtf8(k.name)}).status,
                  k.status)
            << k.name;
        EXPECT_EQ(fresh.objectCreated(), k.status == remote::kStatusOk) << k.name;
    }
    EXPECT_EQ(service().instanceCount(), 0);

    // RegisteredOnly on or off, another class is refused, with different reasons.
    info.registeredOnly = false;
    ServiceConnection open(service(), info);
    const QString offReason =
        send(open, remote::CreateObjectRequest{QStringLiteral("Other.Class")}).error;
    const QString onReason =
        send(c, remote::CreateObjectRequest{QStringLiteral("Other.Class")}).error;
    EXPECT_FALSE(offReason.isEmpty());
    EXPECT_FALSE(onReason.isEmpty());
    EXPECT_NE(offReason, onReason);

    // Creating twice is harmless: one object.
    EXPECT_EQ(send(c, remote::CreateObjectRequest{QString::fromLatin1(remote::kProgramId)}).status,
              remote::kStatusOk);
    EXPECT_EQ(send(c, remote::CreateObjectRequest{QString::fromLatin1(remote::kClassId)}).status,
              remote::kStatusOk);
    EXPECT_EQ(service().instanceCount(), 1);
    EXPECT_EQ(send(c, authorization(QStringLiteral("PC1"))).result, remote::Value(int32_t(0)));
}

TEST_F(ServiceTest, MalformedCallsAreRefusedAndChangeNothing) {
    Station s(service(), QStringLiteral("PC1"), QStringLiteral("ann"), QStringLiteral("10.0.0.7"));
    ASSERT_EQ(s.authorize(), 0);
    s.start();
    // Puts the station's four session words in front of the remaining arguments, as every session
    // call expects.
    const auto wordsAnd = [&](std::vector<remote::Value> rest) {
        std::vector<remote::Value> all(s.words.begin(), s.words.end());
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct Case {
        const char* what;
        int32_t dispatchId;
        std::vector<remote::Value> arguments;
        const char* message;
    } cases[] = {
        {"unknown operation", 20, wordsAnd({}), "No operation has the dispatch identifier 20"},
        {"dispatch identifier 0", 0, {}, "No operation has the dispatch identifier 0"},
        {"one argument short", 10, wordsAnd({integer(2), QString()}),
         "QXInfQuestionAnswerAdd takes 7 arguments, not 6"},
        {"one too many", 10, wordsAnd({integer(2), QString(), flag(false), flag(false)}),
         "QXInfQuestionAnswerAdd takes 7 arguments, not 8"},
        {"a slot as a string", 10, wordsAnd({text("2"), QString(), flag(false)}),
         "Argument 5 (nAddAnswerToSet) of QXInfQuestionAnswerAdd must be a 32-bit integer, not a "
         "string"},
        {"a session word as a double",
         11,
         {real(1), integer(2), integer(3), integer(4), real(0), flag(false), flag(false)},
         "Argument 1 (nSessionID1) of QXQuestionNext must be a 32-bit integer, not a double"},
        {"a boolean as an integer", 13, wordsAnd({integer(1)}),
         "Argument 5 (bSuccessful) of QXTestFinish must be a boolean, not a 32-bit integer"},
        {"time left as null", 11, wordsAnd({remote::Null{}, flag(false), flag(false)}),
         "Argument 5 (nTimeLeft) of QXQuestionNext must be a double, not null"},
    };
    for (const Case& c : cases) {
        const remote::Reply r =
            send(s.connection(), remote::CallRequest{c.dispatchId, c.arguments});
        EXPECT_EQ(r.status, remote::kStatusBadRequest) << c.what;
        EXPECT_EQ(r.error, QString::fromUtf8(c.message)) << c.what;
    }
    // Nothing was added or answered: the first answer goes through as the first.
    const remote::Reply next = s.answer({2});
    EXPECT_EQ(next.arguments[6], flag(true));
    EXPECT_EQ(s.call(DispatchId::InfQuestionCounter, {integer(0), integer(0)}).arguments[4],
              integer(1));
    // QXInfQuestionField's field may be of any type.
    EXPECT_EQ(s.call(DispatchId::InfQuestionField,
                     {integer(0), flag(false), integer(0), real(3), integer(0), integer(0),
                      integer(0), integer(0), integer(0)})
                  .status,
              remote::kStatusOk);
}

TEST_F(ServiceTest, AnUndecodableBodyIsAnsweredAndEndsTheConnection) {
    ServiceConnection c(service(), {});
    bool close = false;
    // The body must be refused, answered with a reply that still decodes, and the connection must
    // be closed.
    const QByteArray reply = c.handle(QByteArray("\x02\xff\xff", 3), &close);
    EXPECT_TRUE(close);
    const std::optional<remote::Reply> r = remote::decodeReply(reply);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, remote::kStatusBadRequest);
    EXPECT_FALSE(r->error.isEmpty());
    // close is preset to true to show that handle() clears it for a request that decodes.
    close = true;
    c.handle(
        remote::encodeRequest(remote::CreateObjectRequest{QString::fromLatin1(remote::kProgramId)}),
        &close);
    EXPECT_FALSE(close);
}

// Starting subtest 2 fails inside the operation with the service's own message. The return value
// stays true, because it was set before the failure, and the success argument is false. Subtest 1
// then starts normally, so the failed start changed nothing.
TEST_F(ServiceTest, AnErrorInsideAnOperationFailsTheCallWithItsMessage) {
    // A subtest without questions cannot start.
    test_.header.subtestMode = 2;
    test_.header.subtests = {{true, QStringLiteral("Rivers"), 5},
                             {true, QStringLiteral("Empty"), 5}};
    Station s(service(), QStringLiteral("PC1"), QStringLiteral("ann"), QStringLiteral("10.0.0.7"));
    ASSERT_EQ(s.authorize(), 0);
    const remote::Reply r = s.start({"Lee"}, 2);
    EXPECT_EQ(r.status, remote::kStatusFailed);
    EXPECT_EQ(r.error,
              QStringLiteral("The test \"Geography\" has no questions to ask in subtest 2"));
    EXPECT_EQ(r.result, remote::Value(true)) << "bAuthorized as it stood";
    EXPECT_EQ(r.arguments[6], flag(false));
    EXPECT_EQ(s.start({"Lee"}, 1).arguments[6], flag(true)) << "the session is still in state 0";
}

TEST_F(ServiceTest, ALogThatCannotBeWrittenFailsTheOperationThatLogs) {
    options_.logFolder = dir_.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(options_.logFolder));
    Station s(service(), QStringLiteral("PC1"), QStringLiteral("ann"), QStringLiteral("10.0.0.7"));
    // The log folder is removed after the station exists, so the write that authorization makes to
    // the log fails.
    ASSERT_TRUE(QDir(options_.logFolder).removeRecursively());
    remote::CallRequest call = authorization(QStringLiteral("PC1"));
    const remote::Reply r = send(s.connection(), call);
    EXPECT_EQ(r.status, remote::kStatusFailed);
    // The client learns that the Monitor could not write, never where: the server's paths
    // are for its operator.
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("The Monitor could not write to its disk")))
        << r.error.toStdString();
    // The client's text must not contain the temporary directory's path.
    EXPECT_FALSE(r.error.contains(dir_.path())) << r.error.toStdString();
}

// Records every notification as text, so whole sequences can be compared at once.
class RecordingObserver final : public ServiceObserver {
public:
    void sessionAdded(const SessionRow& row) override {
        events << QStringLiteral("added %1 %2").arg(row.number).arg(row.computerName);
    }
    void sessionChanged(const SessionRow& row) override {
        events << QStringLiteral("changed %1 state %2 answered %3")
                      .arg(row.number)
                      .arg(int(row.state))
                      .arg(row.answered);
    }
    void sessionRemoved(int number, int remaining) override {
        events << QStringLiteral("removed %1 left %2").arg(number).arg(remaining);
    }
    void logLine(const QString& line) override { lines << line; }
    void instanceCountChanged(int count) override { counts << count; }
    QStringList events, lines;
    QList<int> counts;
};

TEST_F(ServiceTest, AnObserverSeesSessionsLogLinesAndServiceObjects) {
    RecordingObserver seen;
    service().setObserver(&seen);
    {
        auto a = station("PC1");
        auto b = station("PC2");
        ASSERT_EQ(a->authorize(), 0);
        ASSERT_EQ(b->authorize(), 0);
        a->start();
        a->answer({2});
        a->call(DispatchId::Disconnection, {});
    }
    // The events follow session 1 from its start through its answer to a state-2 change and its
    // removal. The block's end destroys both stations, but PC2's session stays, because a lost
    // connection ends no session.
    EXPECT_EQ(seen.events,
              (QStringList{"added 1 PC1", "added 2 PC2", "changed 1 state 1 answered 0",
                           "changed 1 state 1 answered 1", "changed 1 state 2 answered 1",
                           "removed 1 left 1"}));
    // The count of living objects rises as each station creates its object and falls as each is
    // destroyed at the block's end.
    EXPECT_EQ(seen.counts, (QList<int>{1, 2, 1, 0}));
    // Three log lines are expected, and the third must be the disconnection line.
    ASSERT_EQ(seen.lines.size(), 3);
    EXPECT_TRUE(
        seen.lines[2].endsWith(QStringLiteral("] - Client disconnected: PC1; 10.0.0.7; ann")));
    // With PC1 removed, PC2 is renumbered to 1, so the numbers keep no gap.
    EXPECT_EQ(service().rows().at(0).number, 1);
    EXPECT_EQ(service().rows().at(0).computerName, QStringLiteral("PC2"));
    // The observer is detached before seen goes out of scope.
    service().setObserver(nullptr);
}

// Many workstations at once: every operation is one step, every test ends with its
// result, numbers stay without gaps.
TEST_F(ServiceTest, ConcurrentWorkstationsEachGetTheirOwnCompleteTest) {
    constexpr int kStations = 8;
    constexpr int kTests = 5;
    service();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kStations; ++i) {
        threads.emplace_back([&, i] {
            Station s(service(), QStringLiteral("PC%1").arg(i), QStringLiteral("user"),
                      QStringLiteral("10.0.1.%1").arg(i));
            if (s.authorize() != 0)
                ++failures;
            // Each round must start, finish on its third answer, report a mark of 5 in argument 8
            // and then restart. Any other outcome counts as a failure.
            for (int t = 0; t < kTests; ++t) {
                if (!std::get<bool>(s.start({QStringLiteral("Station %1").arg(i)}).arguments[6]))
                    ++failures;
                s.answer({2});
                s.answer({1, 3});
                if (!std::get<bool>(s.answer({1, 12, 2, 11}).arguments[5]))
                    ++failures;
                const remote::Reply r =
                    s.call(DispatchId::InfTestResult,
                           {integer(0), integer(0), integer(0), integer(0), integer(0)});
                if (r.arguments[8] != remote::Value(int32_t(5)))
                    ++failures;
                s.call(DispatchId::TestRestart, {flag(false)});
            }
            // The odd stations, 1, 3, 5 and 7, disconnect, so four sessions are left.
            if (i % 2)
                s.call(DispatchId::Disconnection, {});
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    const std::vector<ResultRecord> recorded = results();
    // Eight stations with five tests each must leave 40 results, every one with a mark of 5.
    EXPECT_EQ(int(recorded.size()), kStations * kTests);
    for (const ResultRecord& r : recorded) EXPECT_EQ(r.mark, 5);
    const std::vector<SessionRow> rows = service().rows();
    ASSERT_EQ(int(rows.size()), kStations / 2);
    // Even with removals happening concurrently, the four remaining sessions are numbered 1 to 4.
    for (size_t n = 0; n < rows.size(); ++n) EXPECT_EQ(rows[n].number, int(n) + 1);
}

}  // namespace
}  // namespace qx::monitor::testing
