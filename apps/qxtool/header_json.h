#pragma once
// JSON pieces shared by the canonical dump and the editable form: the test header and
// the field definitions.

#include "apps/qxtool/json_writer.h"
#include "core/format/table.h"
#include "core/format/test_database.h"

#include <functional>

namespace qxtool {

// Writes the header object. `writeTestTime` writes the testTime value (the two forms
// differ there); totalPoints is written only when `withTotalPoints`, since the
// editable form leaves it to the save that recomputes it.
void writeTestHeader(JsonWriter& w, const qx::TestHeader& h,
                     const std::function<void()>& writeTestTime, bool withTotalPoints);

// The definitions as an array of objects: name, type, size, displayName, editMask,
// displayWidth, required, readOnly.
void writeFieldDefinitions(JsonWriter& w, const std::vector<qx::FieldDef>& fields);

}  // namespace qxtool
