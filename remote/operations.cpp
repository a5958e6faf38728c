/*
 * Holds a constexpr description of every remote operation. Each operation has one ArgumentInfo
 * array listing its arguments' names, wire types and directions in wire order. One OperationInfo
 * row ties a dispatch identifier and name to that array and to a result kind. operations() exposes
 * the rows, and findOperation searches them linearly by identifier, so table order does not matter
 * for lookup.
 */
#include "remote/operations.h"

#include <array>

namespace qx::remote {
namespace {

// Short aliases keep the argument rows compact; in and out are the values of ArgumentInfo::output.
constexpr WireType S = WireType::String;
constexpr WireType I = WireType::Int32;
constexpr WireType D = WireType::Double;
constexpr WireType B = WireType::Bool;
constexpr WireType V = WireType::Variant;
constexpr bool in = false;
constexpr bool out = true;

// Expands to the four nSessionID inputs. QXAuthorization and QXSessionResume do not start with
// them and return the session words as outputs instead. The macro is undefined after the tables.
#define QX_SESSION_WORDS                                                      \
    {"nSessionID1", I, in}, {"nSessionID2", I, in}, {"nSessionID3", I, in}, { \
        "nSessionID4", I, in                                                  \
    }

// Sends the three names and the four client words that clientWords computes, and gets back the
// four session words. Its Int32 result is the status nResult.
constexpr ArgumentInfo kAuthorization[] = {
    {"strCompName", S, in},  {"strUserName", S, in},  {"strIPAddress", S, in},
    {"nClientID1", I, in},   {"nClientID2", I, in},   {"nClientID3", I, in},
    {"nClientID4", I, in},   {"nSessionID1", I, out}, {"nSessionID2", I, out},
    {"nSessionID3", I, out}, {"nSessionID4", I, out},
};
constexpr ArgumentInfo kInfTest[] = {QX_SESSION_WORDS,
                                     {"strTestName", S, out},
                                     {"strTestsList", S, out},
                                     {"bQuestionTiming", B, out}};
constexpr ArgumentInfo kInfInputFields[] = {QX_SESSION_WORDS,
                                            {"nFieldNo", I, in},
                                            {"bShowField", B, out},
                                            {"strFieldLabel", S, out},
                                            {"strFieldHint", S, out}};
constexpr ArgumentInfo kStartTest[] = {
    QX_SESSION_WORDS, {"strFieldValues", S, in}, {"nTestSelected", I, in}, {"bSuccessful", B, out}};
// varField is the only Variant argument in the table, so any wire type is accepted for it.
constexpr ArgumentInfo kInfQuestionField[] = {
    QX_SESSION_WORDS,     {"nFieldNo", I, in},       {"bShowField", B, out}, {"nFieldType", I, out},
    {"varField", V, out}, {"nLeft", I, out},         {"nTop", I, out},       {"nWidth", I, out},
    {"nHeight", I, out},  {"nInteractivity", I, out}};
constexpr ArgumentInfo kInfQuestionCounter[] = {
    QX_SESSION_WORDS, {"nQuestionNo", I, out}, {"nQuestionCount", I, out}};
constexpr ArgumentInfo kInfQuestionSubtest[] = {QX_SESSION_WORDS, {"strTestName", S, out}};
constexpr ArgumentInfo kInfQuestionTime[] = {QX_SESSION_WORDS, {"nTestTime", D, out}};
constexpr ArgumentInfo kInfQuestionType[] = {QX_SESSION_WORDS,
                                             {"nQuestionType", I, out},
                                             {"nAnswerCount1", I, out},
                                             {"nAnswerCount2", I, out}};
constexpr ArgumentInfo kInfQuestionAnswerAdd[] = {QX_SESSION_WORDS,
                                                  {"nAddAnswerToSet", I, in},
                                                  {"strAnswerText", S, in},
                                                  {"bSuccessful", B, out}};
// nTimeLeft is an output whose incoming value the server reads.
constexpr ArgumentInfo kQuestionNext[] = {
    QX_SESSION_WORDS, {"nTimeLeft", D, out}, {"bIsEndOfTest", B, out}, {"bSuccessful", B, out}};
constexpr ArgumentInfo kQuestionBypass[] = {QX_SESSION_WORDS, {"bCanBypass", B, out}};
constexpr ArgumentInfo kTestRestart[] = {QX_SESSION_WORDS, {"bSuccessful", B, out}};
// Carries only the session words and, with ResultKind::None, returns Null.
constexpr ArgumentInfo kDisconnection[] = {QX_SESSION_WORDS};
constexpr ArgumentInfo kInfTestResult[] = {QX_SESSION_WORDS,          {"nPointsEarned", I, out},
                                           {"nPointsTotal", I, out},  {"nAnswersCorrect", I, out},
                                           {"nAnswersTotal", I, out}, {"nMark", I, out}};
constexpr ArgumentInfo kTestFinish[] = {QX_SESSION_WORDS, {"bSuccessful", B, out}};

// The identity arguments are QXAuthorization's; the outputs tell where the session stands.
constexpr ArgumentInfo kSessionResume[] = {
    {"strCompName", S, in},  {"strUserName", S, in},     {"strIPAddress", S, in},
    {"nClientID1", I, in},   {"nClientID2", I, in},      {"nClientID3", I, in},
    {"nClientID4", I, in},   {"nSessionID1", I, out},    {"nSessionID2", I, out},
    {"nSessionID3", I, out}, {"nSessionID4", I, out},    {"nState", I, out},
    {"nQuestionNo", I, out}, {"nQuestionCount", I, out}, {"strAnswers", S, out},
    {"nTimeLeft", D, out},   {"bPaused", B, out},
};
// Unlike QXSessionResume, this needs the session words, and it also reports nExtraTime besides the
// state, pause flag and time left.
constexpr ArgumentInfo kSessionStatus[] = {QX_SESSION_WORDS,
                                           {"nState", I, out},
                                           {"bPaused", B, out},
                                           {"nTimeLeft", D, out},
                                           {"nExtraTime", D, out}};
constexpr ArgumentInfo kQuestionAnswersClear[] = {QX_SESSION_WORDS, {"bSuccessful", B, out}};

#undef QX_SESSION_WORDS

// Most rows use A, so their return value is the bAuthorized bool. QXAuthorization and
// QXSessionResume return an Int32 status, and QXDisconnection returns nothing.
constexpr ResultKind A = ResultKind::Authorized;

// The array size must equal the row count. Rows follow the interface order rather than identifier
// order, so TestRestart (15) and Disconnection (16) come before InfTestResult (14) and TestFinish
// (13).
constexpr std::array<OperationInfo, 19> kOperations{{
    {DispatchId::Authorization, "QXAuthorization", kAuthorization, ResultKind::Int32},
    {DispatchId::InfTest, "QXInfTest", kInfTest, A},
    {DispatchId::InfInputFields, "QXInfInputFields", kInfInputFields, A},
    {DispatchId::StartTest, "QXStartTest", kStartTest, A},
    {DispatchId::InfQuestionField, "QXInfQuestionField", kInfQuestionField, A},
    {DispatchId::InfQuestionCounter, "QXInfQuestionCounter", kInfQuestionCounter, A},
    {DispatchId::InfQuestionSubtest, "QXInfQuestionSubtest", kInfQuestionSubtest, A},
    {DispatchId::InfQuestionTime, "QXInfQuestionTime", kInfQuestionTime, A},
    {DispatchId::InfQuestionType, "QXInfQuestionType", kInfQuestionType, A},
    {DispatchId::InfQuestionAnswerAdd, "QXInfQuestionAnswerAdd", kInfQuestionAnswerAdd, A},
    {DispatchId::QuestionNext, "QXQuestionNext", kQuestionNext, A},
    {DispatchId::QuestionBypass, "QXQuestionBypass", kQuestionBypass, A},
    {DispatchId::TestRestart, "QXTestRestart", kTestRestart, A},
    {DispatchId::Disconnection, "QXDisconnection", kDisconnection, ResultKind::None},
    {DispatchId::InfTestResult, "QXInfTestResult", kInfTestResult, A},
    {DispatchId::TestFinish, "QXTestFinish", kTestFinish, A},
    {DispatchId::SessionResume, "QXSessionResume", kSessionResume, ResultKind::Int32},
    {DispatchId::SessionStatus, "QXSessionStatus", kSessionStatus, A},
    {DispatchId::QuestionAnswersClear, "QXQuestionAnswersClear", kQuestionAnswersClear, A},
}};

}  // namespace

std::span<const OperationInfo> operations() {
    return kOperations;
}

// Compares each row's identifier as int32_t, so an unlisted value such as 0 or 20 yields nullptr.
// operation() dereferences this result, so it relies on being given a listed DispatchId.
const OperationInfo* findOperation(int32_t dispatchId) {
    for (const OperationInfo& op : kOperations) {
        if (int32_t(op.id) == dispatchId)
            return &op;
    }
    return nullptr;
}

}  // namespace qx::remote
