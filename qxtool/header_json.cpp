/*
 * Writes a test header as one JSON object through JsonWriter, with the keys in a fixed order. The
 * caller writes the testTime value through a callback and chooses whether totalPoints appears. The
 * bounds array and each subtest object are opened with true, unlike the outer object and the
 * subtests array.
 */
#include "qxtool/header_json.h"

namespace qxtool {

void writeTestHeader(JsonWriter& w, const qx::TestHeader& h, const std::function<void()>& writeTestTime,
                     bool withTotalPoints) {
    w.beginObject();
    w.key(QStringLiteral("subject"));
    w.string(h.subject);
    w.key(QStringLiteral("testTime"));
    // The callback must write exactly one value, because the key has already been emitted.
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
        w.integer(s.displayCount);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace qxtool
