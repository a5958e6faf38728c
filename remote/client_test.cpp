/*
 * Tests Client and QuilvexClient against FakeServer scripts on the loopback address. RuleService
 * checks each call against the operations table and rewrites its outputs by a fixed rule, so a
 * test can see both what was sent and which values were written back. The QuilvexClient tests
 * cover every typed operation, a failure status that still writes its outputs, replies that do not
 * fit an operation, and sessionResume. The Client tests cover transport failures and the closing
 * they cause, the reply timeout, replies cut into any pieces, the exchange observer, and refused
 * connections and objects.
 */
#include "remote/client.h"

#include "remote/fake_server.h"
#include "remote/operations.h"
#include "remote/quilvex_client.h"
#include "tests/support/closed_port.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <mutex>

namespace qx::remote {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::readFrame;
using testing::writeFrame;
using testing::writeRaw;

// Writes `v` little-endian, low byte first. For example, 0x01020304 becomes the bytes 04 03 02 01.
QByteArray le32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A service that checks each call against the operations table and answers by a fixed
// rule, so a test can tell which outputs were written from which inputs: strings get
// "out:" in front, integers gain 100, doubles 0.5, booleans flip, a VARIANT becomes
// bytes. It records every call.
class RuleService {
public:
    FakeServer::Script script() {
        // The script captures `this`, so the service must outlive the server that runs it. In the
        // test below it is declared before the server's scope.
        return [this](QTcpSocket& socket) {
            while (std::optional<QByteArray> body = readFrame(socket)) {
                writeFrame(socket, encodeReply(answer(*body)));
            }
        };
    }

    // Returns a copy taken under the lock, because the server's thread appends to calls_.
    std::vector<CallRequest> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    Reply answer(const QByteArray& body) {
        const std::optional<Request> request = decodeRequest(body);
        if (!request)
            return Reply{kStatusBadRequest, QStringLiteral("undecodable"), {}, Null{}};
        const auto* call = std::get_if<CallRequest>(&*request);
        // A request that is not a call, such as create-object, gets a default Reply and is not
        // recorded.
        if (!call)
            return Reply{};
        {
            // A call is recorded before it is validated, so rejected calls appear in calls() too.
            std::lock_guard lock(mutex_);
            calls_.push_back(*call);
        }
        const OperationInfo* op = findOperation(call->dispatchId);
        if (!op)
            return Reply{kStatusBadRequest, QStringLiteral("unknown operation"), {}, Null{}};
        if (call->arguments.size() != op->arguments.size()) {
            return Reply{kStatusBadRequest, QStringLiteral("wrong argument count"), {}, Null{}};
        }
        Reply reply;
        reply.arguments = call->arguments;
        for (size_t i = 0; i < op->arguments.size(); ++i) {
            Value& v = reply.arguments[i];
            const WireType want = op->arguments[i].type;
            // A Variant slot accepts any value; every other slot must hold the matching
            // alternative.
            const bool fits = want == WireType::Variant ||
                              (want == WireType::String && std::holds_alternative<QString>(v)) ||
                              (want == WireType::Int32 && std::holds_alternative<int32_t>(v)) ||
                              (want == WireType::Double && std::holds_alternative<double>(v)) ||
                              (want == WireType::Bool && std::holds_alternative<bool>(v));
            if (!fits) {
                return Reply{kStatusBadRequest,
                             QStringLiteral("argument %1 has the wrong type").arg(i + 1),
                             {},
                             Null{}};
            }
            // Input arguments go back exactly as sent; only outputs are rewritten. For example, an
            // int32 output of 30 comes back as 130.
            if (!op->arguments[i].output)
                continue;
            if (auto* s = std::get_if<QString>(&v))
                *s = QStringLiteral("out:") + *s;
            if (auto* n = std::get_if<int32_t>(&v))
                *n += 100;
            if (auto* d = std::get_if<double>(&v))
                *d += 0.5;
            if (auto* b = std::get_if<bool>(&v))
                *b = !*b;
            // This runs after the typed rules, so a Variant output always comes back as the bytes
            // "blob", whatever it held.
            if (want == WireType::Variant)
                v = QByteArray("blob");
        }
        // Operations with an Int32 result get 0, Authorized ones get true, and all others get
        // Null. This is why authorization() is expected to return 0 and the other operations true.
        reply.result = op->result == ResultKind::Int32        ? Value(int32_t(0))
                       : op->result == ResultKind::Authorized ? Value(true)
                                                              : Value(Null{});
        return reply;
    }

    std::mutex mutex_;
    std::vector<CallRequest> calls_;
};

std::vector<Value> withSession(const Words& s, std::vector<Value> rest) {
    // Every session operation starts with the four session words, so an expected call is the
    // session followed by that operation's own arguments.
    std::vector<Value> all{s[0], s[1], s[2], s[3]};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Each typed call reaches the server with its dispatch identifier and every argument in
// order, and each output takes the server's value.
TEST(QuilvexClient, EveryOperationSendsItsArgumentsAndTakesItsOutputs) {
    RuleService service;
    std::vector<CallRequest> expected;
    {
        FakeServer server(service.script());
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
        QuilvexClient qx(client);

        Words session{7, -8, 9, 10};
        const Words clientId{1, 2, 3, 4};
        EXPECT_EQ(qx.authorization(QStringLiteral("PC17"), QStringLiteral("ivanov"),
                                   QStringLiteral("10.0.0.5"), clientId, session),
                  0);
        expected.push_back({1,
                            {QStringLiteral("PC17"), QStringLiteral("ivanov"),
                             QStringLiteral("10.0.0.5"), 1, 2, 3, 4, 7, -8, 9, 10}});
        // The session words are outputs of authorization: {7, -8, 9, 10} each gain 100.
        EXPECT_EQ(session, (Words{107, 92, 109, 110}));
        // Later calls send this copy, so the expected requests below all carry {107, 92, 109,
        // 110}.
        const Words s = session;

        QString testName = QStringLiteral("a"), testsList;
        bool timing = false;
        EXPECT_TRUE(qx.infTest(s, testName, testsList, timing));
        // The expected request holds the inputs as sent. The outputs then come back rewritten: "a"
        // becomes "out:a", an empty string becomes "out:", and false becomes true.
        expected.push_back({2, withSession(s, {QStringLiteral("a"), QString(), false})});
        EXPECT_EQ(testName, QStringLiteral("out:a"));
        EXPECT_EQ(testsList, QStringLiteral("out:"));
        EXPECT_TRUE(timing);

        bool show = true;
        QString label = QStringLiteral("L"), hint = QStringLiteral("H");
        EXPECT_TRUE(qx.infInputFields(s, 7, show, label, hint));
        expected.push_back(
            {3, withSession(s, {7, true, QStringLiteral("L"), QStringLiteral("H")})});
        EXPECT_FALSE(show);
        EXPECT_EQ(label, QStringLiteral("out:L"));
        EXPECT_EQ(hint, QStringLiteral("out:H"));

        bool ok = false;
        EXPECT_TRUE(qx.startTest(s, QStringLiteral("Ivanov\u00B0Ivan"), 2, ok));
        expected.push_back({4, withSession(s, {QStringLiteral("Ivanov\u00B0Ivan"), 2, false})});
        EXPECT_TRUE(ok);

        int32_t type = 1, left = 2, top = 3, width = 4, height = 5, verb = 6;
        Value field;
        EXPECT_TRUE(qx.infQuestionField(s, 11, show, type, field, left, top, width, height, verb));
        // `field` is sent as Null, because a default Value holds Null, and comes back as "blob"
        // since its slot is a Variant.
        expected.push_back({5, withSession(s, {11, false, 1, Null{}, 2, 3, 4, 5, 6})});
        EXPECT_EQ(std::make_tuple(show, type, left, top, width, height, verb),
                  std::make_tuple(true, 101, 102, 103, 104, 105, 106));
        EXPECT_EQ(field, Value(QByteArray("blob")));

        int32_t no = 0, count = 30;
        EXPECT_TRUE(qx.infQuestionCounter(s, no, count));
        expected.push_back({6, withSession(s, {0, 30})});
        EXPECT_EQ(std::make_pair(no, count), std::make_pair(100, 130));

        QString subtest;
        EXPECT_TRUE(qx.infQuestionSubtest(s, subtest));
        expected.push_back({7, withSession(s, {QString()})});
        EXPECT_EQ(subtest, QStringLiteral("out:"));

        double time = 0.25;
        EXPECT_TRUE(qx.infQuestionTime(s, time));
        expected.push_back({8, withSession(s, {0.25})});
        EXPECT_EQ(time, 0.75);

        int32_t qtype = 3, c1 = 4, c2 = 5;
        EXPECT_TRUE(qx.infQuestionType(s, qtype, c1, c2));
        expected.push_back({9, withSession(s, {3, 4, 5})});
        EXPECT_EQ(std::make_tuple(qtype, c1, c2), std::make_tuple(103, 104, 105));

        ok = false;
        EXPECT_TRUE(qx.infQuestionAnswerAdd(s, 12, QStringLiteral("unused"), ok));
        expected.push_back({10, withSession(s, {12, QStringLiteral("unused"), false})});
        EXPECT_TRUE(ok);

        double timeLeft = 0.125;
        bool end = false, next = true;
        EXPECT_TRUE(qx.questionNext(s, timeLeft, end, next));
        expected.push_back({11, withSession(s, {0.125, false, true})});
        EXPECT_EQ(std::make_tuple(timeLeft, end, next), std::make_tuple(0.625, true, false));

        bool canBypass = false;
        EXPECT_TRUE(qx.questionBypass(s, canBypass));
        expected.push_back({12, withSession(s, {false})});
        EXPECT_TRUE(canBypass);

        ok = true;
        EXPECT_TRUE(qx.testRestart(s, ok));
        // The expected identifiers follow each operation's own dispatch identifier, not the order
        // of the calls, so 15 comes before 14 here.
        expected.push_back({15, withSession(s, {true})});
        EXPECT_FALSE(ok);

        int32_t earned = 1, total = 2, correct = 3, asked = 4, mark = 5;
        EXPECT_TRUE(qx.infTestResult(s, earned, total, correct, asked, mark));
        expected.push_back({14, withSession(s, {1, 2, 3, 4, 5})});
        EXPECT_EQ(std::make_tuple(earned, total, correct, asked, mark),
                  std::make_tuple(101, 102, 103, 104, 105));

        ok = false;
        EXPECT_TRUE(qx.testFinish(s, ok));
        expected.push_back({13, withSession(s, {false})});
        EXPECT_TRUE(ok);

        qx.disconnection(s);
        // disconnection sends only the session words.
        expected.push_back({16, withSession(s, {})});
    }
    const std::vector<CallRequest> calls = service.calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i], expected[i]);
    }
}

// A script that answers the create-object request and then every call with `reply`.
FakeServer::Script answerWith(Reply reply) {
    // The reply is copied into the script, and every frame, the create-object request included,
    // gets that same reply.
    return [reply](QTcpSocket& socket) {
        while (std::optional<QByteArray> body = readFrame(socket))
            writeFrame(socket, encodeReply(reply));
    };
}

TEST(QuilvexClient, AFailedCallWritesItsOutputsAndThrowsTheServersMessage) {
    // The failed reply's arguments carry 11 to 14 in the session slots, 7 to 10, which lets the
    // test see outputs written despite the failure.
    FakeServer server(answerWith(Reply{kStatusFailed,
                                       QStringLiteral("No client object associated with such ID"),
                                       {QStringLiteral("PC"), QStringLiteral("u"),
                                        QStringLiteral("ip"), 1, 2, 3, 4, 11, 12, 13, 14},
                                       Null{}}));
    Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
    QuilvexClient qx(client);
    Words session{};
    try {
        qx.authorization(QStringLiteral("PC"), QStringLiteral("u"), QStringLiteral("ip"),
                         {1, 2, 3, 4}, session);
        FAIL() << "no exception";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.reason(), ClientError::Reason::Status);
        EXPECT_EQ(e.status(), kStatusFailed);
        EXPECT_EQ(
            e.message(),
            QStringLiteral("QXAuthorization failed: No client object associated with such ID"));
    }
    // The outputs were written even though the call threw.
    EXPECT_EQ(session, (Words{11, 12, 13, 14}));
    EXPECT_TRUE(client.isConnected());  // the server said no; the connection is fine
}

TEST(QuilvexClient, AReplyThatDoesNotFitTheOperationChangesNothing) {
    const Words s{1, 2, 3, 4};
    const struct {
        Reply reply;
        const char* message;
    } cases[] = {
        {Reply{kStatusOk, QString(), {1, 2, 3, 4, 5, 6}, true},
         "The reply to QXInfQuestionType does not fit the operation: 6 arguments came back instead "
         "of 7"},
        {Reply{kStatusOk, QString(), {1, 2, 3, 4, 5, QStringLiteral("6"), 7}, true},
         "The reply to QXInfQuestionType does not fit the operation: argument 6 (nAnswerCount1) is "
         "a string where "
         "an integer was expected"},
        {Reply{kStatusOk, QString(), {1, 2, 3, 4, 5, 6, 7}, int32_t(1)},
         "The reply to QXInfQuestionType does not fit the operation: the return value is an "
         "integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FakeServer server(answerWith(c.reply));
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
        QuilvexClient qx(client);
        int32_t type = -1, c1 = -1, c2 = -1;
        try {
            qx.infQuestionType(s, type, c1, c2);
            ADD_FAILURE() << "no exception";
        } catch (const ClientError& e) {
            EXPECT_EQ(e.reason(), ClientError::Reason::Malformed);
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
        // A reply that does not fit leaves every output as it was.
        EXPECT_EQ(std::make_tuple(type, c1, c2), std::make_tuple(-1, -1, -1));
    }
}

// Makes one call with operation 6 and returns why it failed, also passing back the message when
// asked for it. ADD_FAILURE marks the test failed if the call returns instead.
ClientError::Reason reasonOfCall(Client& client, QString* message = nullptr) {
    try {
        client.call(6, {1, 2, 3, 4, 0, 0});
    } catch (const ClientError& e) {
        if (message)
            *message = e.message();
        return e.reason();
    }
    ADD_FAILURE() << "the call did not fail";
    return ClientError::Reason::Status;
}

// QXSessionResume: where the session stands comes back typed; the session words and the
// state are written only when it resumed, and answers that are not slot numbers are a
// reply that does not fit.
TEST(QuilvexClient, SessionResumeReadsWhereTheSessionStands) {
    struct Answer {
        int32_t result;
        const char* answers;
    };
    // The three answers give a resumed session with slots 3 and 11 separated by U+00B0, a result
    // of 2 with no slots, and a slot that is not a number.
    const std::vector<Answer> answers = {{0, "3\u00B011"}, {2, ""}, {0, "3\u00B0x"}};
    FakeServer server([&answers](QTcpSocket& socket) {
        for (const Answer& a : answers) {
            const std::optional<QByteArray> body = readFrame(socket);
            if (!body)
                return;
            const std::optional<Request> request = decodeRequest(*body);
            Reply reply;
            reply.arguments = std::get<CallRequest>(*request).arguments;
            // Slots 7 to 16 of the reply hold the new session words, the state, the question
            // number, the question count, the answer slots, the time left and the pause flag.
            for (int i = 0; i < 4; ++i) reply.arguments[size_t(7 + i)] = int32_t(50 + i);
            reply.arguments[11] = int32_t(kSessionTesting);
            reply.arguments[12] = int32_t(4);
            reply.arguments[13] = int32_t(30);
            reply.arguments[14] = QString::fromUtf8(a.answers);
            reply.arguments[15] = 0.25;
            reply.arguments[16] = true;
            reply.result = a.result;
            writeFrame(socket, encodeReply(reply));
        }
    });
    Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
    QuilvexClient qx(client);
    const Words clientId{1, 2, 3, 4};
    Words session{};
    QuilvexClient::ResumeState where;
    ASSERT_EQ(qx.sessionResume(QStringLiteral("PC1"), QStringLiteral("ann"),
                               QStringLiteral("10.0.0.1"), clientId, session, where),
              kResumeResumed);
    EXPECT_EQ(session, (Words{50, 51, 52, 53}));
    EXPECT_EQ(where.state, kSessionTesting);
    EXPECT_EQ(where.questionNo, 4);
    EXPECT_EQ(where.questionCount, 30);
    EXPECT_EQ(where.answers, (std::vector<int32_t>{3, 11}));
    EXPECT_EQ(where.timeLeft, 0.25);
    EXPECT_TRUE(where.paused);

    Words untouched{9, 9, 9, 9};
    QuilvexClient::ResumeState none;
    // A result of 2 comes back as kResumeNothing, and neither the session words nor the state are
    // written.
    EXPECT_EQ(qx.sessionResume(QStringLiteral("PC1"), QStringLiteral("ann"),
                               QStringLiteral("10.0.0.1"), clientId, untouched, none),
              kResumeNothing);
    EXPECT_EQ(untouched, (Words{9, 9, 9, 9}));
    EXPECT_EQ(none.state, 0);

    // The slot "x" is not a number, so the reply counts as Malformed and `untouched` still keeps
    // its words.
    try {
        qx.sessionResume(QStringLiteral("PC1"), QStringLiteral("ann"), QStringLiteral("10.0.0.1"),
                         clientId, untouched, none);
        ADD_FAILURE() << "a slot that is no number was taken";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.reason(), ClientError::Reason::Malformed);
    }
    EXPECT_EQ(untouched, (Words{9, 9, 9, 9}));
}

TEST(Client, TransportFailuresSayWhatHappenedAndCloseTheConnection) {
    const QByteArray wellFormed =
        encodeReply(Reply{kStatusOk, QString(), {1, 2, 3, 4, 5, 6}, true});
    const struct {
        const char* name;
        FakeServer::Script script;
        ClientError::Reason reason;
        const char* messageStart;
    } cases[] = {
        {"closed before the reply", [](QTcpSocket& socket) { readFrame(socket); },
         ClientError::Reason::Closed, "closed the connection while waiting for the reply"},
        {"closed mid reply",
         [&](QTcpSocket& socket) {
             readFrame(socket);
             // Only the first nine bytes of a valid frame are sent; the script then returns and
             // closes the connection partway through the reply.
             writeRaw(socket, frame(wellFormed).left(9));
         },
         ClientError::Reason::Closed, "closed the connection while reading the reply"},
        {"closed inside the length",
         [](QTcpSocket& socket) {
             readFrame(socket);
             // Two bytes fall short of a full length prefix, so the client fails while reading it.
             writeRaw(socket, QByteArray("\x10\x00", 2));
         },
         ClientError::Reason::Closed, "closed the connection while reading the reply"},
        {"oversized length",
         [](QTcpSocket& socket) {
             readFrame(socket);
             // The announced length is one past kMaxReplyBody. The 64 bytes that follow show that
             // the check happens before the body is read.
             writeRaw(socket, le32(kMaxReplyBody + 1) + QByteArray(64, 'x'));
         },
         ClientError::Reason::Malformed,
         "announced a reply of 67108865 bytes, more than the limit of 67108864 bytes"},
        {"largest length, no body",
         [](QTcpSocket& socket) {
             readFrame(socket);
             // The largest 32-bit length with no body behind it is rejected on the length alone.
             writeRaw(socket, le32(0xFFFFFFFF));
         },
         ClientError::Reason::Malformed, "announced a reply of 4294967295 bytes"},
        {"malformed body",
         [](QTcpSocket& socket) {
             readFrame(socket);
             // decodeReply rejects this body. The readFrame that follows keeps the server open
             // until the client closes, so the failure is Malformed and not Closed.
             writeFrame(socket, QByteArray("\x81\x00", 2));
             readFrame(socket);
         },
         ClientError::Reason::Malformed,
         "Malformed reply from 127.0.0.1:%1: reply: status needs 4 bytes at offset 1, but only 1 "
         "remain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.script);
        Client client;
        client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
        QString message;
        EXPECT_EQ(reasonOfCall(client, &message), c.reason);
        // "%1" in a case's message stands for the server's port, which is known only once the
        // server is running.
        const QString start = QString::fromLatin1(c.messageStart)
                                  .replace(QLatin1String("%1"), QString::number(server.port()));
        EXPECT_TRUE(message.contains(start)) << message.toStdString();
        EXPECT_FALSE(client.isConnected());
        // The failure closed the connection, so a second call is refused at once with the "Not
        // connected" message.
        EXPECT_EQ(reasonOfCall(client, &message), ClientError::Reason::Closed);
        EXPECT_EQ(message, QStringLiteral("Not connected to 127.0.0.1:%1").arg(server.port()));
    }
}

TEST(Client, AReplyThatDoesNotComeInTimeTimesOut) {
    FakeServer server([](QTcpSocket& socket) {
        readFrame(socket);
        // This read blocks until the client gives up and closes, so the server never answers.
        readFrame(socket);  // until the client gives up and closes
    });
    Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
    client.setReplyTimeout(300ms);
    QElapsedTimer timer;
    timer.start();
    QString message;
    EXPECT_EQ(reasonOfCall(client, &message), ClientError::Reason::Timeout);
    // 290 rather than 300 leaves room for the coarseness of the timers.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("No reply from 127.0.0.1:%1 within 300 ms").arg(server.port())))
        << message.toStdString();
    EXPECT_FALSE(client.isConnected());
}

// The framing holds however the bytes are cut: a reply written a byte at a time, and a
// large reply (a question's picture) in one piece.
TEST(Client, RepliesArriveWhateverTheCuts) {
    // A reply of 5 MiB of bytes, which arrives in large pieces.
    const Reply big{kStatusOk, QString(), {QByteArray(5 << 20, '\x7E')}, true};
    const Reply small{kStatusOk, QStringLiteral("slow"), {int32_t(5)}, false};
    FakeServer server([&](QTcpSocket& socket) {
        readFrame(socket);
        // Each byte of the small frame is written on its own with a 200 µs pause, so the reply
        // arrives cut at every possible point.
        for (char byte : frame(encodeReply(small))) {
            writeRaw(socket, QByteArray(1, byte));
            QThread::usleep(200);
        }
        // The server waits for the second request before answering with the big reply.
        readFrame(socket);
        writeFrame(socket, encodeReply(big));
        readFrame(socket);
    });
    Client client;
    client.connectTo(QStringLiteral("127.0.0.1"), server.port(), 5s);
    std::vector<Client::Exchange> seen;
    client.setExchangeObserver([&](const Client::Exchange& e) { seen.push_back(e); });
    EXPECT_EQ(client.call(1, {}), small);
    EXPECT_EQ(client.call(2, {}), big);
    // What a measuring tool is told: both sizes, and a time that covers the slow reply.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].requestBytes, encodeRequest(CallRequest{1, {}}).size());
    EXPECT_EQ(seen[0].replyBytes, encodeReply(small).size());
    // The whole dribble falls inside the measured interval, so the elapsed time is at least the
    // number of bytes times 200 µs.
    EXPECT_GE(seen[0].elapsed, frame(encodeReply(small)).size() * 200us);
    EXPECT_EQ(seen[1].replyBytes, encodeReply(big).size());
}

TEST(Client, RefusalsAreTold) {
    Client client;
    const qx::testing::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    try {
        client.connectTo(QStringLiteral("127.0.0.1"), closed.port(), 5s);
        FAIL() << "connected";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.reason(), ClientError::Reason::Refused);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot connect to 127.0.0.1:")))
            << e.what();
    }
    EXPECT_FALSE(client.isConnected());

    FakeServer server(answerWith(
        Reply{kStatusRefusedClass, QStringLiteral("class Other.Thing is not served"), {}, Null{}}));
    // A host name instead of an address, so name lookup is part of the connect.
    client.connectTo(QStringLiteral("localhost"), server.port(), 5s);
    try {
        // The server answers every request, create-object included, with kStatusRefusedClass,
        // which createObject throws as Status.
        client.createObject(QStringLiteral("Other.Thing"));
        FAIL() << "created";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.reason(), ClientError::Reason::Status);
        EXPECT_EQ(e.status(), kStatusRefusedClass);
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "localhost:%1 did not create Other.Thing: class Other.Thing is not served")
                      .arg(server.port()));
    }
    // Closing here lets the server's script see the end of the connection before the server's
    // destructor waits for it.
    client.close();  // before the server waits for the connection to end
}

}  // namespace
}  // namespace qx::remote
