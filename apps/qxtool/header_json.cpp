/*
 * Writes the shared JSON pieces of a test database: the header object, and an array with one
 * object per field definition. Each function writes its keys in a fixed order, so output from the
 * same data is always identical. The caller decides how the test time is written and whether
 * totalPoints appears.
 */
#include "apps/qxtool/header_json.h"

namespace qxtool {

void writeTestHeader(JsonWriter& w, const qx::TestHeader& h,
                     const std::function<void()>& writeTestTime, bool withTotalPoints) {
    w.beginObject();
    w.key(QStringLiteral("subject"));
    w.string(h.subject);
    w.key(QStringLiteral("testTime"));
    // The callback must write exactly one value, because the key has already been written.
    writeTestTime();
    if (withTotalPoints) {
        w.key(QStringLiteral("totalPoints"));
        w.integer(h.totalPoints);
    }
    w.key(QStringLiteral("shuffleQuestions"));
    w.boolean(h.shuffleQuestions);
    w.key(QStringLiteral("questionTiming"));
    w.boolean(h.questionTiming);
    w.key(QStringLiteral("bounds"));
    w.beginArray(true);
    // Every entry of h.bounds is written, in stored order, as an integer from 0 to 255.
    for (const uint8_t b : h.bounds) w.integer(b);
    w.endArray();
    w.key(QStringLiteral("reversedScale"));
    w.boolean(h.reversedScale);
    w.key(QStringLiteral("subtestMode"));
    w.integer(h.subtestMode);
    w.key(QStringLiteral("subtests"));
    w.beginArray();
    for (const qx::Subtest& s : h.subtests) {
        w.beginObject(true);
        w.key(QStringLiteral("included"));
        w.boolean(s.included);
        w.key(QStringLiteral("name"));
        w.string(s.name);
        w.key(QStringLiteral("count"));
        // The JSON key "count" carries displayCount, and import reads "count" back into the same
        // member.
        w.integer(s.displayCount);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

void writeFieldDefinitions(JsonWriter& w, const std::vector<qx::FieldDef>& fields) {
    w.beginArray();
    for (const qx::FieldDef& f : fields) {
        w.beginObject(true);
        w.key(QStringLiteral("name"));
        w.string(f.name);
        w.key(QStringLiteral("type"));
        // The type is written by its name, which import turns back into a type with
        // fieldTypeFromName.
        w.latin1String(qx::fieldTypeName(f.type));
        w.key(QStringLiteral("size"));
        w.integer(f.size);
        w.key(QStringLiteral("displayName"));
        w.string(f.displayName);
        w.key(QStringLiteral("editMask"));
        w.string(f.editMask);
        w.key(QStringLiteral("displayWidth"));
        w.integer(f.displayWidth);
        w.key(QStringLiteral("required"));
        w.boolean(f.required);
        w.key(QStringLiteral("readOnly"));
        w.boolean(f.readOnly);
        w.endObject();
    }
    w.endArray();
}

}  // namespace qxtool
