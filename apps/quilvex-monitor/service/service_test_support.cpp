/*
 * Builds the fixtures of the service tests: an in-memory test database, a Station that drives the
 * service only through encoded request bytes and decoded replies, and a fixture that creates the
 * service lazily. Because service() builds the service on its first call, a test can change
 * options_, test_ or fields_ until it first calls service() or station(). A Station keeps the
 * session words returned by authorize() or resume() and puts them in front of every later call,
 * except Authorization and SessionResume. results() and logText() read back what the service wrote
 * into the fixture's temporary folder.
 */
#include "apps/quilvex-monitor/service/service_test_support.h"

#include "core/base/file_io.h"
#include "core/format/results_database.h"

#include <QFileInfo>

namespace qx::monitor::testing {

// For each question, appendQuestion returns its row r, and the question time becomes 0.01 × (r +
// 1): 0.01 for row 0, 0.03 for row 2. Fields 0..20 are visited for every row. Type, run verb and
// slot are written for all 21 fields, present or not, and totalPoints is summed only after all
// rows exist.
TestDatabase makeTest(const std::vector<QuestionOutline>& questions) {
    TestDatabase db;
    db.header.subject = QStringLiteral("Geography");
    db.header.testTime = 0.5;
    Table& t = db.questions;
    for (const QuestionOutline& q : questions) {
        const int r = qx::testing::appendQuestion(db, q);
        t.setValue(r, qfield::kQTime, Value::real(0.01 * (r + 1)));
        for (int n = 0; n <= 20; ++n) {
            // A field is present if it is 0, falls in 1..count1 or falls in 11..10+count2. For
            // example, count1 = 4 and count2 = 0 gives fields 0, 1, 2 and 4 a blob; field 3 is
            // never written.
            const bool present =
                n == 0 || (n >= 1 && n <= q.count1) || (n >= 11 && n <= 10 + q.count2);
            if (present && n != 3)
                t.setValue(r, qfield::container(n),
                           Value::bytes(QStringLiteral("q%1 f%2").arg(r + 1).arg(n).toUtf8()));
            t.setValue(r, qfield::type(n), Value::boolean(n == 0));
            t.setValue(r, qfield::runVerb(n), Value::integer(n));
            qx::testing::placeSlot(t, r, n, 100 * n, 10 * n + 1, 50 + n, 20 + n);
        }
    }
    db.header.totalPoints = db.sumOfPoints();
    return db;
}

TestDatabase threeQuestions() {
    std::vector<QuestionOutline> questions = qx::testing::threeQuestionSpecs();
    // Adds the pair {3, 50} to the first question's percent list before the rows are built.
    questions[0].percent.push_back({3, 50});
    return makeTest(questions);
}

// Opens with connection id 0 from the station's own ip. open() throws unless the service answers
// CreateObject with OK, so the service must already be started.
Station::Station(QuilvexService& service, QString computer_, QString user_, QString ip_)
    : computer(std::move(computer_)),
      user(std::move(user_)),
      ip(std::move(ip_)),
      service_(service) {
    open(0, ip);
}

void Station::reconnect(uint64_t connectionId, const QString& peer) {
    // The old connection is destroyed before the new one is opened, so the service sees the drop
    // first. An empty peer falls back to the station's ip.
    connection_.reset();
    open(connectionId, peer.isEmpty() ? ip : peer);
}

remote::Reply Station::resume() {
    // Argument layout: names at 0–2, client words at 3–6, five zero integers at 7–11, two more at
    // 12–13, then an empty text, 0.0 and false.
    std::vector<remote::Value> args = {QString(computer), QString(user), QString(ip)};
    for (int32_t w : remote::clientWords(computer, ip, user)) args.push_back(w);
    for (int i = 0; i < 5; ++i) args.push_back(int32_t(0));
    for (int i = 0; i < 2; ++i) args.push_back(int32_t(0));
    args.push_back(QString());
    args.push_back(0.0);
    args.push_back(false);
    const remote::Reply r = call(remote::DispatchId::SessionResume, std::move(args));
    // Only an OK reply with result 0 replaces the station's words, from slots 7–10. Any other
    // answer keeps the previous words.
    if (r.status == remote::kStatusOk && std::get<int32_t>(r.result) == 0) {
        for (int i = 0; i < 4; ++i)
            words[size_t(i)] = std::get<int32_t>(r.arguments[size_t(7 + i)]);
    }
    return r;
}

void Station::open(uint64_t connectionId, const QString& peer) {
    remote::ConnectionInfo info;
    info.peerAddress = peer;
    info.connectionId = connectionId;
    connection_ = std::make_unique<ServiceConnection>(service_, info);
    bool close = false;
    // Every connection must first create the service object with the program id before any call
    // can be dispatched. The close flag is ignored here and in call().
    const remote::Reply created = *remote::decodeReply(connection_->handle(
        remote::encodeRequest(remote::CreateObjectRequest{QString::fromLatin1(remote::kProgramId)}),
        &close));
    if (created.status != remote::kStatusOk)
        throw std::runtime_error("the service object was not created");
}

remote::Reply Station::call(remote::DispatchId id, std::vector<remote::Value> rest) {
    remote::CallRequest request;
    request.dispatchId = int32_t(id);
    // Authorization and SessionResume start with the names rather than session words, so no words
    // are put in front of them.
    if (id != remote::DispatchId::Authorization && id != remote::DispatchId::SessionResume) {
        for (int32_t w : words) request.arguments.push_back(w);
    }
    for (remote::Value& v : rest) request.arguments.push_back(std::move(v));
    bool close = false;
    const QByteArray reply = connection_->handle(remote::encodeRequest(request), &close);
    return *remote::decodeReply(reply);
}

// Slots 7–10 are sent as zeros and read back as the new session words, but only when the code is
// 0. Codes 1, 3 or 5 leave words as they were.
int32_t Station::authorizeWith(const remote::Words& clientWords) {
    std::vector<remote::Value> args = {QString(computer), QString(user), QString(ip)};
    for (int32_t w : clientWords) args.push_back(w);
    for (int i = 0; i < 4; ++i) args.push_back(int32_t(0));
    const remote::Reply r = call(remote::DispatchId::Authorization, std::move(args));
    const int32_t code = std::get<int32_t>(r.result);
    if (code == 0) {
        for (int i = 0; i < 4; ++i)
            words[size_t(i)] = std::get<int32_t>(r.arguments[size_t(7 + i)]);
    }
    return code;
}

int32_t Station::authorize() {
    // Computer, ip, user is the order the service accepts. The authorization test shows that
    // swapping ip and user is refused with 3.
    return authorizeWith(remote::clientWords(computer, ip, user));
}

remote::Reply Station::start(const QStringList& values, int subtest) {
    // The values are joined into one text by joinList, then sent with the subtest number and a
    // false flag.
    return call(remote::DispatchId::StartTest,
                {remote::joinList(values), integer(subtest), flag(false)});
}

remote::Reply Station::answer(const std::vector<int>& chosen, double timeLeft) {
    // The replies to the AnswerAdd calls are discarded; only QuestionNext's reply is returned.
    for (int s : chosen)
        call(remote::DispatchId::InfQuestionAnswerAdd, {integer(s), QString(), flag(false)});
    return call(remote::DispatchId::QuestionNext, {real(timeLeft), flag(false), flag(false)});
}

// True only for a boolean true result. Integer, null or other results count as not authorized.
bool authorized(const remote::Reply& reply) {
    const bool* b = std::get_if<bool>(&reply.result);
    return b && *b;
}

void ServiceTest::SetUp() {
    TempStoreTest::SetUp();
    // Logs go to the temporary folder, random draws come from the scripted source, and recording
    // uses a zero coalescing interval.
    options_.logFolder = dir_.path();
    options_.random = &random_;
    options_.recording.coalesce = std::chrono::milliseconds(0);
}

void ServiceTest::TearDown() {
    // The service is destroyed before the base teardown runs, while its folder still exists.
    service_.reset();
    TempStoreTest::TearDown();
}

QuilvexService& ServiceTest::service() {
    if (!service_) {
        ServiceData data;
        // test_ and fields_ are copied at this moment. Changing options_ or test_ after the first
        // call has no effect on the running service.
        data.test = test_;
        data.fields = fields_;
        data.testPath = dir_.filePath(QStringLiteral("test.qxa"));
        data.resultsPath = resultsPath();
        service_ = std::make_unique<QuilvexService>(std::move(data), options_);
        service_->start();
    }
    return *service_;
}

std::unique_ptr<Station> ServiceTest::station(const char* computer, const char* user,
                                              const char* ip) {
    return std::make_unique<Station>(service(), QString::fromUtf8(computer),
                                     QString::fromUtf8(user), QString::fromUtf8(ip));
}

std::vector<ResultRecord> ServiceTest::results() {
    // Pending results are flushed first, so the file includes them. If no file has been written
    // yet, the result is empty.
    service().recorder().flush();
    std::vector<ResultRecord> out;
    if (!QFileInfo::exists(resultsPath()))
        return out;
    const ResultsDatabase db = ResultsDatabase::load(resultsPath(), QString());
    for (int r = 0; r < db.results.recordCount(); ++r)
        out.push_back(db.record(r, CodePage::system()));
    return out;
}

QString ServiceTest::logText() const {
    try {
        // readWholeFile throws Error when the log does not exist yet, and that case yields an
        // empty text.
        return QString::fromUtf8(readWholeFile(dir_.filePath(QStringLiteral("monitor.log"))));
    } catch (const Error&) {
        return {};
    }
}

}  // namespace qx::monitor::testing
