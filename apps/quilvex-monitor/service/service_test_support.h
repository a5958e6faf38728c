#pragma once
// Fixtures of the service tests: an in-memory test, a service on temporary folders and
// settings, and a simulated workstation that calls the service through the bytes of the
// wire protocol, as a Test program would.

#include "apps/quilvex-monitor/service/quilvex_service.h"
#include "apps/quilvex-monitor/service/service_connection.h"
#include "remote/identity.h"
#include "remote/operations.h"
#include "tests/support/scripted_random.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_database_builder.h"

#include <QString>

#include <memory>
#include <vector>

namespace qx::monitor::testing {

using qx::testing::QuestionOutline;
using qx::testing::ScriptedRandom;

// Every field F0..F<answers> holds a blob naming it ("q<record> f<n>") except answer 3
// of each question, which is left empty; F0 is rich text, the answers OLE objects; slot
// n is placed at (100 n, 10 n + 1, 50 + n, 20 + n) and F<n>RunVerb is n.
TestDatabase makeTest(const std::vector<QuestionOutline>& questions);
// The three questions of qx::testing::threeQuestionSpecs(), the simple answer's third
// answer worth 50 %.
TestDatabase threeQuestions();

// Values as the wire carries them.
inline remote::Value text(const char* s) {
    return QString::fromUtf8(s);
}
inline remote::Value integer(int32_t v) {
    return v;
}
inline remote::Value real(double v) {
    return v;
}
inline remote::Value flag(bool v) {
    return v;
}

// One workstation with its own connection to the service.
class Station {
public:
    Station(QuilvexService& service, QString computer, QString user, QString ip);

    // A call with the station's session words in front of `rest`, sent as bytes.
    remote::Reply call(remote::DispatchId id, std::vector<remote::Value> rest);
    // QXAuthorization with the right client words (or `words`); keeps the session
    // words when it answers 0. Returns nResult.
    int32_t authorize();
    int32_t authorizeWith(const remote::Words& clientWords);
    // The registration values (separated as the protocol separates them) and a start.
    remote::Reply start(const QStringList& values = {QStringLiteral("Lee"), QStringLiteral("Ann")},
                        int subtest = 1);
    // QXInfQuestionAnswerAdd for each slot, then QXQuestionNext; returns the latter.
    remote::Reply answer(const std::vector<int>& chosen, double timeLeft = 0);
    remote::Reply finish() { return call(remote::DispatchId::TestFinish, {flag(false)}); }

    // Drops the connection (the service is told, as when a cable is pulled) and opens a
    // new one with the listener's id `connectionId` from `peer` (empty: the station's ip).
    void reconnect(uint64_t connectionId, const QString& peer = {});
    // QXSessionResume with the right client words; keeps the session words when it
    // answers 0. The reply, whose result is nResult.
    remote::Reply resume();

    ServiceConnection& connection() { return *connection_; }
    remote::Words words{};
    QString computer, user, ip;

private:
    void open(uint64_t connectionId, const QString& peer);

    QuilvexService& service_;
    std::unique_ptr<ServiceConnection> connection_;
};

bool authorized(const remote::Reply& reply);

class ServiceTest : public TempStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the service from test_, fields_ and options_ (once).
    QuilvexService& service();
    std::unique_ptr<Station> station(const char* computer, const char* user = "ann",
                                     const char* ip = "10.0.0.7");
    // Merges the recorded results and reads the results file.
    std::vector<ResultRecord> results();
    QString logText() const;
    QString resultsPath() const { return dir_.filePath(QStringLiteral("QXResults.qxr")); }

    ScriptedRandom random_;
    TestDatabase test_ = threeQuestions();
    config::InputFieldSettings fields_;
    ServiceOptions options_;
    std::unique_ptr<QuilvexService> service_;
};

}  // namespace qx::monitor::testing
