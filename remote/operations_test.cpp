/*
 * Checks the operation table that the client proxies are built on. Each entry must be findable by
 * its own dispatch identifier. Every entry except authorization and resume must start with the
 * four session words as Int32 inputs. The identifiers must form the range 1 to 19. Resume must
 * repeat authorization's arguments as its leading ones.
 */
#include "remote/operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace qx::remote {
namespace {

TEST(Operations, NineteenIdsAndSessionWordsFirst) {
    std::set<int32_t> ids;
    for (const OperationInfo& op : operations()) {
        SCOPED_TRACE(op.name);
        ids.insert(int32_t(op.id));
        EXPECT_EQ(findOperation(int32_t(op.id)), &op);
        // Authorization and resume open a session rather than use one, so they carry no session
        // words to check.
        if (op.id == DispatchId::Authorization || op.id == DispatchId::SessionResume)
            continue;
        ASSERT_GE(op.arguments.size(), size_t(kSessionWords));
        for (int i = 0; i < kSessionWords; ++i) {
            EXPECT_EQ(op.arguments[size_t(i)].type, WireType::Int32);
            EXPECT_FALSE(op.arguments[size_t(i)].output);
            EXPECT_EQ(op.arguments[size_t(i)].name, "nSessionID" + std::to_string(i + 1));
        }
    }
    // Nineteen distinct identifiers whose lowest is 1 and highest is 19 can only be the whole
    // range 1..19 with no gap.
    EXPECT_EQ(ids.size(), 19u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 19);
    // Both neighbours of the range must be refused with nullptr rather than mapped to some entry.
    EXPECT_EQ(findOperation(0), nullptr);
    EXPECT_EQ(findOperation(20), nullptr);
    // Interface order and dispatch identifiers part ways after QXQuestionBypass.
    EXPECT_STREQ(operations()[12].name, "QXTestRestart");
    // The table is kept in interface order, so a position is not an identifier: index 12 holds
    // identifier 15.
    EXPECT_EQ(operations()[12].id, DispatchId::TestRestart);
    EXPECT_EQ(int32_t(DispatchId::TestRestart), 15);
}

TEST(Operations, ResumeTakesTheAuthorizationIdentity) {
    // A client proves itself to QXSessionResume exactly as to QXAuthorization.
    const OperationInfo& auth = operation(DispatchId::Authorization);
    const OperationInfo& resume = operation(DispatchId::SessionResume);
    // Strictly greater, because resume appends its own outputs (state, counters, answers, time)
    // after the shared identity arguments.
    ASSERT_GT(resume.arguments.size(), auth.arguments.size());
    for (size_t i = 0; i < auth.arguments.size(); ++i) {
        EXPECT_STREQ(resume.arguments[i].name, auth.arguments[i].name);
        EXPECT_EQ(resume.arguments[i].type, auth.arguments[i].type);
        EXPECT_EQ(resume.arguments[i].output, auth.arguments[i].output);
    }
    EXPECT_EQ(resume.result, ResultKind::Int32);
    // The whole call must still fit the 32 arguments a wire message can carry (kMaxArguments).
    EXPECT_LE(resume.arguments.size(), 32u);
}

}  // namespace
}  // namespace qx::remote
