// qxtool: the core's database formats for scripts. All work is in cli.cpp.

#include "apps/qxtool/cli.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly);
    err.open(stderr, QIODevice::WriteOnly);
    int status = qxtool::runCommandLine(args, out, err);
    // A full disk or a closed pipe must not pass for success.
    if (!out.flush() || out.error() != QFileDevice::NoError) {
        err.write(QStringLiteral("qxtool: cannot write the output: %1\n")
                      .arg(out.errorString())
                      .toUtf8());
        if (status == 0)
            status = 1;
    }
    err.flush();
    return status;
}
