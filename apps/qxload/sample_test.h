#pragma once
// A test database to load a Monitor with: `questions` questions of every type, cycling
// simple answer (3 to 5 answers), answer set (4), ordered set (5) and association
// (3 + 3), shuffled answers, 1 to 3 points each, an hour for the whole test. Each field
// holds a short rich text naming it, so that served content can be told apart.

#include "core/format/test_database.h"

namespace qx::load {

TestDatabase sampleTest(int questions);

}  // namespace qx::load
