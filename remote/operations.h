#pragma once
// The operations of the remote testing service: the sixteen of the interface and the
// three added for resuming sessions; dispatch identifiers, argument names, wire types and
// directions, and the kind of return value. Clients build calls
// from this table and servers can check calls against it; docs/protocol.md lists the
// same table for people.

#include <cstdint>
#include <span>

namespace qx::remote {

// Dispatch identifiers. They are fixed and not in table order: the last four operations
// count down from 16.
enum class DispatchId : int32_t {
    Authorization = 1,
    InfTest = 2,
    InfInputFields = 3,
    StartTest = 4,
    InfQuestionField = 5,
    InfQuestionCounter = 6,
    InfQuestionSubtest = 7,
    InfQuestionTime = 8,
    InfQuestionType = 9,
    InfQuestionAnswerAdd = 10,
    QuestionNext = 11,
    QuestionBypass = 12,
    TestFinish = 13,
    InfTestResult = 14,
    TestRestart = 15,
    Disconnection = 16,
    // Added later; a server that does not know them answers status 2.
    SessionResume = 17,
    SessionStatus = 18,
    QuestionAnswersClear = 19,
};

// The wire type an argument must have. Variant accepts any value.
enum class WireType : uint8_t { String, Int32, Double, Bool, Variant };

enum class ResultKind : uint8_t {
    None,        // the return value is Null
    Int32,       // nResult
    Authorized,  // bAuthorized, a bool
};

struct ArgumentInfo {
    const char* name;
    WireType type;
    bool output;  // travels back with the server's value; inputs come back as sent
};

struct OperationInfo {
    DispatchId id;
    const char* name;                         // "QXAuthorization" ...
    std::span<const ArgumentInfo> arguments;  // in wire order, session words included
    ResultKind result;
};

// All of them: the sixteen in the order of the interface (1 QXAuthorization .. 16
// QXTestFinish), then QXSessionResume, QXSessionStatus, QXQuestionAnswersClear.
std::span<const OperationInfo> operations();
// The operation of a dispatch identifier, or nullptr.
const OperationInfo* findOperation(int32_t dispatchId);
inline const OperationInfo& operation(DispatchId id) {
    return *findOperation(int32_t(id));
}

inline constexpr int kSessionWords = 4;  // nSessionID1..4 open every call but QXAuthorization

// The nAddAnswerToSet of a question whose own time ran out with nothing chosen: slot 0
// is the question, never an answer, so sent alone before QXQuestionNext it records the
// question as answered with nothing (wrong) and the test goes on.
inline constexpr int32_t kNoAnswerSlot = 0;

// nResult of QXSessionResume.
enum ResumeResult : int32_t {
    kResumeResumed = 0,  // the session words and the session's state came back
    kResumeNothing = 2,  // no session of this computer and user name: authorize as usual
    kResumeRefused = 3,  // as QXAuthorization's 3, or another connection address
};

// nState of QXSessionResume and QXSessionStatus.
inline constexpr int32_t kSessionRegistered = 0;
inline constexpr int32_t kSessionTesting = 1;
inline constexpr int32_t kSessionTested = 2;

}  // namespace qx::remote
