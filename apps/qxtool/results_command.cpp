// qxtool results: the listing of a results database, with the Report's filter, order,
// export and printed report for scripts.

#include "apps/qxtool/commands.h"
#include "apps/qxtool/database_file.h"
#include "apps/qxtool/listing.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/filter/filter.h"
#include "core/filter/results_export.h"
#include "core/filter/results_view.h"
#include "report/printed_report.h"
#include "report/report_template.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"

#include <QGuiApplication>

#include <optional>

namespace qxtool {

namespace {

// The grid's column titles in the built-in English, as the Report's export writes them.
std::vector<QString> englishTitles() {
    using namespace qx::ids::report;
    const qx::TextId ids[] = {
        Date,         LastName,   FirstName,  MiddleName, Address,      EduEstablishment,
        Teacher,      UserField1, UserField2, MaxPoints,  PointsEarned, QuestionsNum,
        RightAnswers, Mark,       TestSubject};
    std::vector<QString> titles;
    for (const qx::TextId id : ids)
        titles.push_back(qx::builtinText(qx::strings::reportTable(), id));
    return titles;
}

}  // namespace

int runResults(const Invocation& inv) {
    const OpenedDatabase db = openDatabase(inv.args.at(0), std::nullopt, inv.password(),
                                           qx::CodePage::system(), QuestionLayout::AsStored);
    if (db.kind != DbKind::Results) {
        throw qx::Error(
            qx::Error::Kind::Value,
            QStringLiteral("%1 is a test database; results lists results databases").arg(db.what));
    }
    const qx::Table& table = db.results.results;
    const qx::CodePage& cp = qx::CodePage::system();

    // The layout is read first: a template that cannot be used stops the command before
    // any file is written.
    qx::report::ReportTemplate layout = qx::report::defaultTemplate();
    if (inv.has("template")) {
        if (!inv.has("pdf"))
            throw UsageError{QStringLiteral("--template lays out the --pdf report; give --pdf")};
        layout = qx::report::readTemplateFile(inv.value("template"));
    }

    std::optional<qx::filter::Filter> filter;
    if (inv.has("filter")) {
        const QString text = inv.value("filter");
        qx::filter::Options options;
        options.caseInsensitive = inv.has("ignore-case");
        qx::filter::Problem problem;
        filter = qx::filter::Filter::parse(text, table.fields(), &problem, options);
        if (!filter && !problem.message.isEmpty()) {
            // The filter and a mark under the fault, then the reason.
            throw UsageError{
                QStringLiteral("the filter does not read at position %1: %2\n  %3\n  %4^")
                    .arg(problem.position)
                    .arg(problem.message, text, QString(qMax(0, problem.position - 1), u' '))};
        }
    }
    qx::filter::Sort sort;
    if (inv.has("sort")) {
        QString problem;
        const auto parsed = qx::filter::parseSort(inv.value("sort"), table.fields(), &problem);
        if (!parsed)
            throw UsageError{QStringLiteral("--sort: %1").arg(problem)};
        sort = *parsed;
    }
    std::optional<qx::filter::ExportTarget> target;
    if (inv.has("export")) {
        target = qx::filter::targetFromPath(inv.value("export"));
        if (!target) {
            throw UsageError{
                QStringLiteral("--export writes .xlsx, .csv (\";\" between values) or .tsv (tab)")};
        }
    }

    const std::vector<int> rows =
        qx::filter::shownRows(table, cp, filter ? &*filter : nullptr, sort);

    if (target) {
        qx::filter::exportResults(inv.value("export"), *target, table, rows,
                                  qx::filter::gridColumns(table.fields(), englishTitles()), cp);
    }
    if (inv.has("pdf")) {
        // Text is laid out with the fonts of a Gui application; the command needs no
        // display.
        int argc = 3;
        char arg0[] = "qxtool", arg1[] = "-platform", arg2[] = "offscreen";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        std::optional<QGuiApplication> app;
        if (!QCoreApplication::instance())
            app.emplace(argc, argv);
        qx::report::writePdf(inv.value("pdf"), table, rows, cp, layout);
    }
    // With an output file the listing is left out, so that a script's output stays clean.
    if (target || inv.has("pdf"))
        return kExitOk;

    if (rows.empty()) {
        inv.out->write(table.recordCount() == 0 ? QByteArray("No results.\n")
                                                : QByteArray("No results match the filter.\n"));
        return kExitOk;
    }
    int damaged = 0;
    writeResultsText(*inv.out, db.results, cp, damaged, &rows);
    if (damaged > 0) {
        throw qx::Error(
            qx::Error::Kind::Format,
            QStringLiteral("%1: %2 answer log(s) cannot be read").arg(db.what).arg(damaged));
    }
    return kExitOk;
}

}  // namespace qxtool
