#pragma once
// The service's sixteen operations as typed calls over a Client. Each method takes the
// session words and every argument of the operation, inputs by value or const
// reference and outputs by reference: an output's current value travels to the server
// and the server's value comes back into it. An output that the server does not write
// therefore keeps what the caller put in; set outputs to false or 0 before a call
// unless the operation's description says it reads them (nTimeLeft of questionNext).
//
// A method returns bAuthorized (nResult for authorization). A reply whose status is not
// success still writes back the outputs it carries, then throws ClientError(Status)
// with the server's message; a reply that does not fit the operation (count or types)
// throws ClientError(Malformed) and writes nothing.

#include "remote/client.h"
#include "remote/identity.h"
#include "remote/operations.h"

namespace qx::remote {

// nResult of authorization.
enum AuthorizationResult : int32_t {
    kAuthorizationOpened = 0,            // the session words are valid
    kAuthorizationAlreadyConnected = 1,  // same computer and user name already connected
    kAuthorizationRefused = 3,           // empty or listed names, or words that do not fit
    kAuthorizationFailed = 5,            // the session could not be created
};

// nFieldType of infQuestionField.
inline constexpr int32_t kFieldOle = 0;
inline constexpr int32_t kFieldRichText = 1;

class QuilvexClient {
public:
    // `client` must be connected with its object created, and outlive this proxy.
    explicit QuilvexClient(Client& client) : client_(client) {}

    int32_t authorization(const QString& compName, const QString& userName,
                          const QString& ipAddress, const Words& clientId, Words& session);
    bool infTest(const Words& session, QString& testName, QString& testsList, bool& questionTiming);
    bool infInputFields(const Words& session, int32_t fieldNo, bool& showField, QString& fieldLabel,
                        QString& fieldHint);
    bool startTest(const Words& session, const QString& fieldValues, int32_t testSelected,
                   bool& successful);
    bool infQuestionField(const Words& session, int32_t fieldNo, bool& showField,
                          int32_t& fieldType, Value& field, int32_t& left, int32_t& top,
                          int32_t& width, int32_t& height, int32_t& interactivity);
    bool infQuestionCounter(const Words& session, int32_t& questionNo, int32_t& questionCount);
    bool infQuestionSubtest(const Words& session, QString& testName);
    bool infQuestionTime(const Words& session, double& testTime);
    bool infQuestionType(const Words& session, int32_t& questionType, int32_t& answerCount1,
                         int32_t& answerCount2);
    bool infQuestionAnswerAdd(const Words& session, int32_t addAnswerToSet,
                              const QString& answerText, bool& successful);
    bool questionNext(const Words& session, double& timeLeft, bool& isEndOfTest, bool& successful);
    bool questionBypass(const Words& session, bool& canBypass);
    bool testRestart(const Words& session, bool& successful);
    void disconnection(const Words& session);
    bool infTestResult(const Words& session, int32_t& pointsEarned, int32_t& pointsTotal,
                       int32_t& answersCorrect, int32_t& answersTotal, int32_t& mark);
    bool testFinish(const Words& session, bool& successful);

    // The operations added for resuming (a Monitor that predates them answers status 2,
    // which throws ClientError(Status) with status() 2: fall back to authorization).
    // Where a session stands after sessionResume.
    struct ResumeState {
        int32_t state = 0;             // kSessionRegistered, kSessionTesting, kSessionTested
        int32_t questionNo = 0;        // answered so far, as infQuestionCounter
        int32_t questionCount = 0;     // questions of the session
        std::vector<int32_t> answers;  // slots already added for the current question
        double timeLeft = 0;           // days, the Monitor's clock
        bool paused = false;
    };
    // Returns kResumeResumed (session words and `resumed` written), kResumeNothing or
    // kResumeRefused.
    int32_t sessionResume(const QString& compName, const QString& userName,
                          const QString& ipAddress, const Words& clientId, Words& session,
                          ResumeState& resumed);
    bool sessionStatus(const Words& session, int32_t& state, bool& paused, double& timeLeft,
                       double& extraTime);
    bool questionAnswersClear(const Words& session, bool& successful);

    // An argument of a call: an input is a const pointer, an output a pointer the reply
    // is written to (Value* takes any type, as varField does).
    using Arg =
        std::variant<const QString*, QString*, const int32_t*, int32_t*, double*, bool*, Value*>;

private:
    Value invoke(DispatchId id, const Words* session, std::initializer_list<Arg> arguments);
    bool authorized(DispatchId id, const Words& session, std::initializer_list<Arg> arguments);

    Client& client_;
};

}  // namespace qx::remote
