// The filter language on arbitrary text, as a user types it or a script passes it to
// qxtool: reading it never crashes, a refusal always names a position inside the text
// (or one past its end), and a filter that reads is tested against a few records.
#include "core/filter/filter.h"
#include "core/format/results_database.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const qx::ResultsDatabase& records() {
    static const qx::ResultsDatabase db = [] {
        qx::ResultsDatabase d;
        const qx::CodePage& cp = qx::CodePage::get(1252);
        qx::ResultRecord r;
        r.testDate = QDate(2026, 3, 8);
        r.lastName = QStringLiteral("O'Brien");
        r.mark = 4;
        d.append(r, cp);
        d.append(qx::ResultRecord{}, cp);
        return d;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qx::ResultsDatabase& db = records();
    for (const bool caseInsensitive : {false, true}) {
        qx::filter::Options options;
        options.caseInsensitive = caseInsensitive;
        options.locale = QLocale(QLocale::Russian, QLocale::Russia);
        qx::filter::Problem problem;
        const auto filter = qx::filter::Filter::parse(text, db.results.fields(), &problem, options);
        if (filter) {
            for (int row = 0; row < db.results.recordCount(); ++row)
                (void)filter->matches(db.results, row, qx::CodePage::get(1252));
        } else if (!qx::filter::meansNoFilter(text) &&
                   (problem.message.isEmpty() || problem.position < 1 ||
                    problem.position > text.size() + 1)) {
            std::abort();
        }
    }
    return 0;
}
