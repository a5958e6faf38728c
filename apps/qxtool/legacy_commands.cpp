/*
 * Runs the convert and old-payload commands. Each reads its path from the first argument, makes
 * one call into the legacy library and reports on the invocation's output streams. A bad option
 * throws UsageError. Only old-payload catches library errors, so that it can keep whatever was
 * decoded before the failure.
 */
#include "apps/qxtool/legacy_commands.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/file_io.h"
#include "core/legacy/old_test.h"

#include <QRegularExpression>

namespace qxtool {

namespace {

// A reference screen when none is given: the size placements of old tests were most
// often made on.
constexpr qx::legacy::ScreenSize kDefaultScreen{1024, 768};

// The pattern allows one to five digits per side, so toInt cannot overflow. A non-matching value
// leaves both sides at 0, and a zero side such as 0x768 fails the same check, so every bad form
// gets the one usage message.
qx::legacy::ScreenSize screenOption(const Invocation& inv) {
    if (!inv.has("screen"))
        return kDefaultScreen;
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(inv.value("screen"));
    const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (w < 1 || h < 1)
        throw UsageError{QStringLiteral("--screen takes the screen size as WxH, like 1024x768")};
    return {w, h};
}

void write(QIODevice* device, const QString& text) {
    device->write(text.toUtf8());
}

}  // namespace

int runConvert(const Invocation& inv) {
    const QString path = inv.args.at(0);
    const qx::legacy::ScreenSize screen = screenOption(inv);
    const qx::legacy::ConversionReport report =
        qx::legacy::convertFile(path, inv.password(), screen, qx::CodePage::system());
    // The size reported is the one actually used, which is 1024x768 when --screen is absent.
    write(inv.out, QStringLiteral("converted %1: %2 question(s), placements against %3x%4\n")
                       .arg(path)
                       .arg(report.questions)
                       .arg(screen.width)
                       .arg(screen.height));
    // When backupWritten is false, the existing file at backupPath is left as it was, and the
    // message says so.
    write(inv.out,
          report.backupWritten
              ? QStringLiteral("the old file is kept as %1\n").arg(report.backupPath)
              : QStringLiteral("%1 existed and was kept as it was\n").arg(report.backupPath));
    return kExitOk;
}

int runOldPayload(const Invocation& inv) {
    const QString path = inv.args.at(0);
    if (!inv.has("out"))
        throw UsageError{QStringLiteral("old-payload needs --out RAW")};
    const QString out = inv.value("out");
    QByteArray partial;
    try {
        // On failure the call leaves in partial the bytes decoded so far; the quoted path labels
        // the input.
        const QByteArray data =
            qx::legacy::decompressOldFile(qx::readWholeFile(path), inv.password(),
                                          QStringLiteral("\"%1\"").arg(path), nullptr, &partial);
        qx::writeFileAtomically(out, data);
        write(inv.out, QStringLiteral("wrote %1 bytes to %2\n").arg(data.size()).arg(out));
        return kExitOk;
    } catch (const qx::Error& e) {
        // If nothing was decoded, the error is rethrown and reported as for any other command.
        // Otherwise the prefix goes to --out, both notes go to the error stream, and the status is
        // kExitFailed, which the tests expect as 1.
        if (partial.isEmpty())
            throw;
        qx::writeFileAtomically(out, partial);
        write(inv.err, QStringLiteral("qxtool: %1\n").arg(e.message()));
        write(inv.err,
              QStringLiteral("qxtool: wrote the %1 bytes decoded before the failure to %2\n")
                  .arg(partial.size())
                  .arg(out));
        return kExitFailed;
    }
}

}  // namespace qxtool
