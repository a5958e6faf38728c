/*
 * Turns each typed method into one remote call through Client and checks the reply against the
 * operation table before anything reaches the caller. A method packs its session words, inputs and
 * outputs as pointers into Arg values and hands them to invoke. invoke flattens the current values
 * into a vector and compares its count with the table. It sends the call, then checks the reply's
 * count, every output's type and, on success, the result's type. Only after all of this passes
 * does it write the outputs, then it throws on a failing status. authorized narrows the result to
 * bool, and sessionResume additionally parses the answer list into ResumeState.
 */
#include "remote/quilvex_client.h"

namespace qx::remote {
namespace {

// Yields a const pointer, so an input binds to a const alternative of Arg and is never written
// back. For example, in(fieldNo) becomes const int32_t*.
template <typename T>
const T* in(const T& value) {
    return &value;
}

// The indices follow the order of Value's alternatives: Null, QString, int32_t, double, bool,
// QByteArray. Index 5, the byte array, falls to the default.
const char* typeName(const Value& v) {
    switch (v.index()) {
        case 0:
            return "null";
        case 1:
            return "a string";
        case 2:
            return "an integer";
        case 3:
            return "a double";
        case 4:
            return "a boolean";
        default:
            return "a byte array";
    }
}

// What an output pointer can take: the name of the wanted type, or nullptr when `v` fits.
struct Fits {
    const Value& v;
    const char* operator()(QString*) const {
        return std::holds_alternative<QString>(v) ? nullptr : "a string";
    }
    const char* operator()(int32_t*) const {
        return std::holds_alternative<int32_t>(v) ? nullptr : "an integer";
    }
    const char* operator()(double*) const {
        return std::holds_alternative<double>(v) ? nullptr : "a double";
    }
    const char* operator()(bool*) const {
        return std::holds_alternative<bool>(v) ? nullptr : "a boolean";
    }
    // Value* takes whatever the server sent, so it never misfits; infQuestionField's field relies
    // on this.
    const char* operator()(Value*) const { return nullptr; }
    // Any const pointer is an input; its reply value is ignored, whatever its type.
    template <typename T>
    const char* operator()(const T*) const {
        return nullptr;  // an input comes back as sent and is not read
    }
};

// Writes one reply value into one output. Store must only run after Fits has accepted every
// argument, otherwise std::get would throw bad_variant_access halfway through and leave some
// outputs written.
struct Store {
    const Value& v;
    void operator()(QString* p) const { *p = std::get<QString>(v); }
    void operator()(int32_t* p) const { *p = std::get<int32_t>(v); }
    void operator()(double* p) const { *p = std::get<double>(v); }
    void operator()(bool* p) const { *p = std::get<bool>(v); }
    void operator()(Value* p) const { *p = v; }
    template <typename T>
    void operator()(const T*) const {}
};

}  // namespace

// Sends one operation and returns its result only after the reply has been checked against the
// table. The argument list must hold exactly the operation's arguments after the session words, in
// table order.
Value QuilvexClient::invoke(DispatchId id, const Words* session,
                            std::initializer_list<Arg> arguments) {
    const OperationInfo& op = operation(id);
    const QLatin1String name(op.name);
    std::vector<Value> values;
    values.reserve(op.arguments.size());
    // The session words always come first on the wire. Operations that open a session
    // (authorization, resume) pass nullptr and supply none.
    if (session) {
        for (int32_t word : *session) values.emplace_back(word);
    }
    for (const Arg& a : arguments) {
        // Outputs are dereferenced too, so their current values travel to the server; that is how
        // an unwritten output comes back unchanged.
        values.push_back(std::visit([](const auto* p) { return Value(*p); }, a));
    }
    // Counts include the session words. For example, infQuestionCounter gives 4 session words plus
    // 2 outputs, so 6 must equal the table's count. A mismatch is the caller's error and is thrown
    // before anything is sent.
    if (values.size() != op.arguments.size()) {
        throw Error(Error::Kind::Usage, QStringLiteral("%1 takes %2 arguments, not %3")
                                            .arg(name)
                                            .arg(op.arguments.size())
                                            .arg(values.size()));
    }

    const Reply reply = client_.call(int32_t(id), std::move(values));
    const auto misfit = [&](const QString& what) {
        return ClientError(
            ClientError::Reason::Malformed,
            QStringLiteral("The reply to %1 does not fit the operation: %2").arg(name, what));
    };
    const auto failed = [&] {
        return ClientError(ClientError::Reason::Status,
                           QStringLiteral("%1 failed: %2").arg(name, reply.error), reply.status);
    };
    // When the server reports failure, its message is more useful than a count complaint, so a
    // failing status wins over the misfit.
    if (reply.arguments.size() != op.arguments.size()) {
        if (reply.status != kStatusOk)
            throw failed();
        throw misfit(QStringLiteral("%1 arguments came back instead of %2")
                         .arg(reply.arguments.size())
                         .arg(op.arguments.size()));
    }
    // Every output is checked before any is written, so a misfit changes nothing.
    const size_t first = session ? size_t(kSessionWords) : 0;
    size_t i = first;
    for (const Arg& a : arguments) {
        // Fits returns nullptr when the value fits; otherwise the message numbers the argument
        // from 1 and counts the session words.
        if (const char* wanted = std::visit(Fits{reply.arguments[i]}, a)) {
            throw misfit(QStringLiteral("argument %1 (%2) is %3 where %4 was expected")
                             .arg(i + 1)
                             .arg(QLatin1String(op.arguments[i].name),
                                  QLatin1String(typeName(reply.arguments[i])),
                                  QLatin1String(wanted)));
        }
        ++i;
    }
    // The result is only checked on success; a failing reply's result is never returned, so its
    // type does not matter.
    if (reply.status == kStatusOk) {
        const bool resultFits =
            op.result == ResultKind::Int32        ? std::holds_alternative<int32_t>(reply.result)
            : op.result == ResultKind::Authorized ? std::holds_alternative<bool>(reply.result)
                                                  : std::holds_alternative<Null>(reply.result);
        if (!resultFits) {
            throw misfit(QStringLiteral("the return value is %1")
                             .arg(QLatin1String(typeName(reply.result))));
        }
    }
    // This is the second pass over the same indices. Outputs are written even when the status
    // failed, and the failure is thrown afterwards, as the header promises.
    i = first;
    for (const Arg& a : arguments) std::visit(Store{reply.arguments[i++]}, a);
    if (reply.status != kStatusOk)
        throw failed();
    return reply.result;
}

bool QuilvexClient::authorized(DispatchId id, const Words& session,
                               std::initializer_list<Arg> arguments) {
    // invoke has already checked the result against the operation's ResultKind, so this get
    // matches as long as the table marks the operation as Authorized.
    return std::get<bool>(invoke(id, &session, arguments));
}

int32_t QuilvexClient::authorization(const QString& compName, const QString& userName,
                                     const QString& ipAddress, const Words& clientId,
                                     Words& session) {
    // There are seven inputs (three names and the four client identity words) and four outputs.
    // The caller's current session words travel to the server and are overwritten by the reply.
    const Value result = invoke(
        DispatchId::Authorization, nullptr,
        {in(compName), in(userName), in(ipAddress), in(clientId[0]), in(clientId[1]),
         in(clientId[2]), in(clientId[3]), &session[0], &session[1], &session[2], &session[3]});
    return std::get<int32_t>(result);
}

bool QuilvexClient::infTest(const Words& session, QString& testName, QString& testsList,
                            bool& questionTiming) {
    return authorized(DispatchId::InfTest, session, {&testName, &testsList, &questionTiming});
}

bool QuilvexClient::infInputFields(const Words& session, int32_t fieldNo, bool& showField,
                                   QString& fieldLabel, QString& fieldHint) {
    return authorized(DispatchId::InfInputFields, session,
                      {in(fieldNo), &showField, &fieldLabel, &fieldHint});
}

bool QuilvexClient::startTest(const Words& session, const QString& fieldValues,
                              int32_t testSelected, bool& successful) {
    return authorized(DispatchId::StartTest, session,
                      {in(fieldValues), in(testSelected), &successful});
}

bool QuilvexClient::infQuestionField(const Words& session, int32_t fieldNo, bool& showField,
                                     int32_t& fieldType, Value& field, int32_t& left, int32_t& top,
                                     int32_t& width, int32_t& height, int32_t& interactivity) {
    return authorized(DispatchId::InfQuestionField, session,
                      {in(fieldNo), &showField, &fieldType, &field, &left, &top, &width, &height,
                       &interactivity});
}

bool QuilvexClient::infQuestionCounter(const Words& session, int32_t& questionNo,
                                       int32_t& questionCount) {
    return authorized(DispatchId::InfQuestionCounter, session, {&questionNo, &questionCount});
}

bool QuilvexClient::infQuestionSubtest(const Words& session, QString& testName) {
    return authorized(DispatchId::InfQuestionSubtest, session, {&testName});
}

bool QuilvexClient::infQuestionTime(const Words& session, double& testTime) {
    return authorized(DispatchId::InfQuestionTime, session, {&testTime});
}

bool QuilvexClient::infQuestionType(const Words& session, int32_t& questionType,
                                    int32_t& answerCount1, int32_t& answerCount2) {
    return authorized(DispatchId::InfQuestionType, session,
                      {&questionType, &answerCount1, &answerCount2});
}

bool QuilvexClient::infQuestionAnswerAdd(const Words& session, int32_t addAnswerToSet,
                                         const QString& answerText, bool& successful) {
    return authorized(DispatchId::InfQuestionAnswerAdd, session,
                      {in(addAnswerToSet), in(answerText), &successful});
}

bool QuilvexClient::questionNext(const Words& session, double& timeLeft, bool& isEndOfTest,
                                 bool& successful) {
    return authorized(DispatchId::QuestionNext, session, {&timeLeft, &isEndOfTest, &successful});
}

bool QuilvexClient::questionBypass(const Words& session, bool& canBypass) {
    return authorized(DispatchId::QuestionBypass, session, {&canBypass});
}

bool QuilvexClient::testRestart(const Words& session, bool& successful) {
    return authorized(DispatchId::TestRestart, session, {&successful});
}

void QuilvexClient::disconnection(const Words& session) {
    // Only the errors matter here; the result is not used, and the session words are the only
    // arguments.
    invoke(DispatchId::Disconnection, &session, {});
}

bool QuilvexClient::infTestResult(const Words& session, int32_t& pointsEarned, int32_t& pointsTotal,
                                  int32_t& answersCorrect, int32_t& answersTotal, int32_t& mark) {
    return authorized(DispatchId::InfTestResult, session,
                      {&pointsEarned, &pointsTotal, &answersCorrect, &answersTotal, &mark});
}

bool QuilvexClient::testFinish(const Words& session, bool& successful) {
    return authorized(DispatchId::TestFinish, session, {&successful});
}

int32_t QuilvexClient::sessionResume(const QString& compName, const QString& userName,
                                     const QString& ipAddress, const Words& clientId,
                                     Words& session, ResumeState& resumed) {
    // Locals receive the reply so that the caller's session and resumed stay untouched unless the
    // result is kResumeResumed.
    Words words{};
    int32_t state = 0, questionNo = 0, questionCount = 0;
    QString answers;
    double timeLeft = 0;
    bool paused = false;
    const int32_t result = std::get<int32_t>(
        invoke(DispatchId::SessionResume, nullptr,
               {in(compName), in(userName), in(ipAddress), in(clientId[0]), in(clientId[1]),
                in(clientId[2]), in(clientId[3]), &words[0], &words[1], &words[2], &words[3],
                &state, &questionNo, &questionCount, &answers, &timeLeft, &paused}));
    // Any other result leaves session and resumed exactly as the caller passed them.
    if (result != kResumeResumed)
        return result;
    std::vector<int32_t> picked;
    // Each item that splitList yields must be an integer slot. One bad item makes the whole reply
    // malformed and writes nothing.
    for (const QString& item : splitList(answers)) {
        bool ok = false;
        const int slot = item.toInt(&ok);
        if (!ok) {
            throw ClientError(ClientError::Reason::Malformed,
                              QStringLiteral("The reply to QXSessionResume does not fit the "
                                             "operation: strAnswers holds \"%1\"")
                                  .arg(item.left(32)));
        }
        picked.push_back(slot);
    }
    // Both outputs are assigned only after every answer has parsed, so a throw above leaves them
    // unchanged.
    session = words;
    resumed = ResumeState{state, questionNo, questionCount, std::move(picked), timeLeft, paused};
    return result;
}

bool QuilvexClient::sessionStatus(const Words& session, int32_t& state, bool& paused,
                                  double& timeLeft, double& extraTime) {
    // These are four outputs after the session words; timeLeft and extraTime must be doubles in
    // the reply, or invoke throws Malformed.
    return authorized(DispatchId::SessionStatus, session, {&state, &paused, &timeLeft, &extraTime});
}

bool QuilvexClient::questionAnswersClear(const Words& session, bool& successful) {
    return authorized(DispatchId::QuestionAnswersClear, session, {&successful});
}

}  // namespace qx::remote
