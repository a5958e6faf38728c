/*
 * Draws one container of one question of a test database into a PNG file. It checks the slot,
 * record number, reference size and output name first, opens the file as a test with the fixed
 * question layout, and turns the stored bounds into a pixel size against the reference. It makes
 * sure a widget application exists, creating an offscreen one when none does, since widgets draw
 * only under one. Unused slots, empty containers and unreadable OLE objects produce notes on err
 * but are still drawn; the summary line goes to out.
 */
#include "apps/qxtool/container_command.h"

#include "apps/qxtool/database_file.h"

#include "ole/ole_object.h"
#include "widgets/containers/container_factory.h"
#include "widgets/containers/container_geometry.h"

#include "core/base/error.h"
#include "core/format/test_database.h"

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>

#include <optional>

namespace qxtool {

namespace {

constexpr int kDefaultReferenceWidth = 1024;
constexpr int kDefaultReferenceHeight = 768;
// Upper bound for --width and --height.
constexpr int kMaxReference = 100000;  // pixels; beyond any screen
// Upper bound on each side of the drawn image, checked before any image is made.
constexpr int kMaxImageSide = 16384;   // pixels; what a stored size may come to

// Inclusive range check; toInt fails on anything but a whole number, e.g. "12px". The message
// names the option but not the text given.
int numberArgument(const QString& text, const QString& what, int min, int max) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max) {
        throw UsageError{
            QStringLiteral("%1 takes a whole number from %2 to %3").arg(what).arg(min).arg(max)};
    }
    return value;
}

// An absent option gives the fallback without a range check.
int optionNumber(const Invocation& inv, const char* name, int fallback, int min, int max) {
    if (!inv.has(name))
        return fallback;
    return numberArgument(inv.value(name), QStringLiteral("--") + QLatin1String(name), min, max);
}

// ACount holds two answer counts; slot 0 is the question and always in use, slots 1 to count1 form
// the first group and 11 to 10 + count2 the second. With counts 3 and 2 the slots in use are 0, 1,
// 2, 3, 11 and 12.
bool slotInUse(const qx::Table& questions, int row, int slot) {
    const int64_t counts = questions.value(row, qx::qfield::kACount).toInt();
    const int count1 = qx::answerCount1(counts);
    const int count2 = qx::answerCount2(counts);
    return slot == 0 || slot <= count1 || (slot >= 11 && slot <= 10 + count2);
}

}  // namespace

// The options are checked before the file is opened, so a wrong line fails without touching the
// database.
int runContainer(const Invocation& inv) {
    if (!inv.has("slot"))
        throw UsageError{
            QStringLiteral("container needs --slot K (0 = the question, 1 to 20 the "
                           "answers)")};
    if (!inv.has("png"))
        throw UsageError{QStringLiteral("container needs --png OUT")};
    bool numberOk = false;
    // N is the second positional argument and counts from 1; the upper bound is checked once the
    // record count is known.
    const int number = inv.args.at(1).toInt(&numberOk);
    if (!numberOk || number < 1)
        throw UsageError{QStringLiteral("N is the record number, a whole number from 1")};
    const int slot =
        numberArgument(inv.value("slot"), QStringLiteral("--slot"), 0, qx::kMaxAnswers);
    const QSize reference(optionNumber(inv, "width", kDefaultReferenceWidth, 1, kMaxReference),
                          optionNumber(inv, "height", kDefaultReferenceHeight, 1, kMaxReference));
    const QString outPath = inv.value("png");
    // "--png=" stores an empty value, which would pass the has() check above.
    if (outPath.isEmpty())
        throw UsageError{QStringLiteral("--png needs a file name")};

    // Always opened as a test, and with the fixed question layout instead of the stored one the
    // other commands use.
    const OpenedDatabase db = openDatabase(inv.args.at(0), DbKind::Test, inv.password(),
                                           qx::CodePage::system(), QuestionLayout::Fixed);
    const qx::Table& questions = db.test.questions;
    if (number > questions.recordCount()) {
        throw qx::Error(qx::Error::Kind::Value,
                        QStringLiteral("%1 holds %2 question(s); there is no record %3")
                            .arg(db.what)
                            .arg(questions.recordCount())
                            .arg(number));
    }
    const int row = number - 1;
    const qx::ContainerBounds bounds = qx::containerBounds(questions, row, slot);
    // The stored bounds are scaled against the reference size; a container with zero or negative
    // size cannot be drawn.
    const QSize size = qx::boundsToPixels(bounds, reference).size();
    if (size.width() < 1 || size.height() < 1) {
        throw qx::Error(qx::Error::Kind::Value,
                        QStringLiteral("Container %1 of record %2 has no size (stored width %3, "
                                       "height %4)")
                            .arg(slot)
                            .arg(number)
                            .arg(bounds.width)
                            .arg(bounds.height));
    }
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide) {
        throw qx::Error(qx::Error::Kind::Value,
                        QStringLiteral("Container %1 of record %2 would be %3 x %4 pixels, more "
                                       "than a picture of %5 x %5 can hold")
                            .arg(slot)
                            .arg(number)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(kMaxImageSide));
    }
    // Read before any application object exists, so file and size failures are reported without
    // one being made.
    const qx::ContainerContent content = qx::containerContent(questions, row, slot);

    // Widgets draw only under an application object; the command needs no display.
    int argc = 3;
    // QApplication takes argc by reference and keeps argv, so these are declared before app and
    // outlive it; "-platform offscreen" lets it draw with no display.
    char arg0[] = "qxtool", arg1[] = "-platform", arg2[] = "offscreen";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    // Destroyed when the function returns; an existing QApplication is used as it is.
    std::optional<QApplication> app;
    if (!QCoreApplication::instance()) {
        app.emplace(argc, argv);
    } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        throw qx::Error(qx::Error::Kind::Usage,
                        QStringLiteral("container needs a widget application to draw in"));
    }

    // Notes go to err and never stop the drawing.
    const auto note = [&](const QString& text) {
        inv.err->write(QStringLiteral("qxtool: note: %1\n").arg(text).toUtf8());
    };
    if (!slotInUse(questions, row, slot))
        note(QStringLiteral("the Test does not show container %1: the question uses fewer "
                            "answers (ACount)")
                 .arg(slot));
    // The label printed after the size in the summary line.
    QString kind = content.richText ? QStringLiteral("rich text") : QStringLiteral("OLE object");
    if (content.blob.isEmpty()) {
        note(QStringLiteral("container %1 is empty").arg(slot));
        kind += QStringLiteral(", empty");
    } else if (!content.richText) {
        // Parsed only for its name in the summary; on failure the note is written and drawing
        // still goes ahead.
        try {
            kind += QStringLiteral(" \"%1\"").arg(qx::OleObject::parse(content.blob).displayName());
        } catch (const qx::Error& e) {
            note(QStringLiteral("the OLE object cannot be read, its placeholder is drawn: %1")
                     .arg(e.message()));
            kind += QStringLiteral(", damaged");
        }
    }

    // The window colour of the palette is passed to renderContainer as the panel colour.
    const QColor panel = QApplication::palette().color(QPalette::Window);
    const QImage image = qx::renderContainer(content, size, panel);
    // The format is fixed to PNG whatever the extension of OUT.
    QImageWriter writer(outPath, "png");
    if (!writer.write(image)) {
        throw qx::Error(
            qx::Error::Kind::Io,
            QStringLiteral("Cannot write \"%1\": %2").arg(outPath, writer.errorString()));
    }
    inv.out->write(QStringLiteral("%1: %2 x %3 pixels, %4\n")
                       .arg(outPath)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(kind)
                       .toUtf8());
    return kExitOk;
}

}  // namespace qxtool
