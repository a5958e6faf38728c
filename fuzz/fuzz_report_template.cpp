// Report templates from arbitrary bytes, as a template file mailed or copied from a share
// arrives: reading never crashes and refuses only with one of its three messages; a
// template that reads writes back to the same text, and lays out into pages that end.
#include "core/base/error.h"
#include "core/format/results_database.h"
#include "report/printed_report.h"
#include "report/report_template.h"
#include "strings/ids/text_ids.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const qx::ResultsDatabase& records() {
    static const qx::ResultsDatabase db = [] {
        qx::ResultsDatabase d;
        const qx::CodePage& cp = qx::CodePage::get(1252);
        for (int i = 0; i < 40; ++i) {
            qx::ResultRecord r;
            r.testDate = QDate(2026, 3, 8);
            r.lastName = QStringLiteral("O'Brien");
            r.mark = 1 + i % 5;
            d.append(r, cp);
        }
        return d;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qx::report::ReportTemplate t;
    try {
        t = qx::report::templateFromJson(bytes, QStringLiteral("fuzz.qxrt"));
    } catch (const qx::Error& e) {
        using namespace qx::ids::report;
        if (e.kind() != qx::Error::Kind::Format ||
            (e.textId() != ReportTemplateDamaged && e.textId() != ReportTemplateForeign &&
             e.textId() != ReportTemplateNewer))
            std::abort();
        return 0;
    }
    if (!qx::report::bandHeightsProblem(t).isEmpty())
        std::abort();
    const QByteArray written = qx::report::templateToJson(t);
    if (qx::report::templateToJson(qx::report::templateFromJson(written)) != written)
        std::abort();
    std::vector<int> rows;
    for (int r = 0; r < records().results.recordCount(); ++r) rows.push_back(r);
    const qx::report::Layout layout(t, records().results, rows, qx::CodePage::get(1252),
                                    QDate(2026, 3, 8));
    for (int p = 0; p < layout.pageCount(); ++p) (void)layout.page(p);
    return 0;
}
