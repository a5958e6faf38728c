#pragma once
// The test header as a JSON object, shared by the canonical dump and the editable form.

#include "core/test_database.h"
#include "qxtool/json_writer.h"

#include <functional>

namespace qxtool {

// Writes the header object. `writeTestTime` writes the testTime value (the two forms
// differ there); totalPoints is written only when `withTotalPoints`, since the
// editable form leaves it to the save that recomputes it.
void writeTestHeader(JsonWriter& w, const qx::TestHeader& h, const std::function<void()>& writeTestTime,
                     bool withTotalPoints);

}  // namespace qxtool
