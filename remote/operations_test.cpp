#include "remote/operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace qx::remote {
namespace {

TEST(Operations, SixteenIdsAndSessionWordsFirst) {
    std::set<int32_t> ids;
    for (const OperationInfo& op : operations()) {
        SCOPED_TRACE(op.name);
        ids.insert(int32_t(op.id));
        EXPECT_EQ(findOperation(int32_t(op.id)), &op);
        if (op.id == DispatchId::Authorization)
            continue;
        ASSERT_GE(op.arguments.size(), size_t(kSessionWords));
        for (int i = 0; i < kSessionWords; ++i) {
            EXPECT_EQ(op.arguments[size_t(i)].type, WireType::Int32);
            EXPECT_FALSE(op.arguments[size_t(i)].output);
            EXPECT_EQ(op.arguments[size_t(i)].name, "nSessionID" + std::to_string(i + 1));
        }
    }
    EXPECT_EQ(ids.size(), 16u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 16);
    EXPECT_EQ(findOperation(0), nullptr);
    EXPECT_EQ(findOperation(17), nullptr);
    // Interface order and dispatch identifiers part ways after QXQuestionBypass.
    EXPECT_STREQ(operations()[12].name, "QXTestRestart");
    EXPECT_EQ(operations()[12].id, DispatchId::TestRestart);
    EXPECT_EQ(int32_t(DispatchId::TestRestart), 15);
}

}  // namespace
}  // namespace qx::remote
