// qxload: simulated workstations against a Monitor (see options.cpp and load_run.h).

#include "apps/qxload/load_run.h"
#include "apps/qxload/options.h"
#include "apps/qxload/sample_test.h"
#include "core/base/error.h"
#include "core/settings/config.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error, help;
    const std::optional<qx::load::LoadOptions> options =
        qx::load::parseOptions(app.arguments(), &error, &help);
    if (!options) {
        if (error.isEmpty()) {
            out << help;
            return 0;
        }
        err << "qxload: " << error << "\nTry qxload --help.\n";
        return 2;
    }
    // Names travel as ANSI text in the configured code page (the client words); the
    // load names are plain ASCII, so a machine without a configuration works as well.
    try {
        qx::config::applyConfiguredCodePage();
    } catch (const qx::Error&) {
    }
    if (!options->makeTest.isEmpty()) {
        try {
            qx::load::sampleTest(options->questions).save(options->makeTest, QString());
        } catch (const qx::Error& e) {
            err << "qxload: " << e.message() << '\n';
            return 1;
        }
        out << QStringLiteral("qxload: %1 questions written to %2\n")
                   .arg(options->questions)
                   .arg(options->makeTest);
        return 0;
    }
    return qx::load::runLoad(*options, out, err);
}
