/*
 * Turns the argument list into one run of a command and an exit status. A static table of
 * CommandSpec entries gives each command's name, synopsis, argument count, options and handler,
 * and parsing, both help texts and the password rules all read that table. runCommandLine calls
 * parse, which walks the arguments once, takes the first non-option as the command and keeps later
 * ones as its arguments. It then checks the argument count, resolves the password, sets the code
 * page and calls the handler. Every UsageError, qx::Error, bad_alloc or other std::exception is
 * caught and written to err as one "qxtool: ..." line with its exit status.
 */
#include "apps/qxtool/cli.h"

#include "apps/qxtool/commands.h"
#include "apps/qxtool/container_command.h"
#include "apps/qxtool/legacy_commands.h"
#include "apps/qxtool/settings_command.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/secret_input.h"
#include "core/settings/config.h"

#include <exception>
#include <new>
#include <vector>

#ifndef QXTOOL_VERSION
// --version prints this text when the build defines no version of its own.
#define QXTOOL_VERSION "unknown"
#endif

namespace qxtool {

namespace {

// One option of a command: parse accepts only the names listed for the chosen command, and
// valueName decides both whether the option consumes a value and how its help line reads.
struct OptionSpec {
    const char* name;
    const char* valueName;  // nullptr for a flag
    const char* help;
};

// One row of the command table; parse, the argument count check, both help texts and the dispatch
// in runCommandLine all read these fields.
struct CommandSpec {
    const char* name;
    const char* synopsis;  // after "qxtool NAME"
    int argCount;          // -1: the command checks its own arguments
    const char* summary;
    const char* description;
    // Besides these, only the global options --code-page, --help and --version are accepted after
    // the command, plus --password-file and --password-stdin when a "password" entry is listed
    // here.
    std::vector<OptionSpec> options;
    // The handler gets the filled Invocation, with out and err set, and its return value is the
    // process exit status.
    int (*run)(const Invocation&);
};

// Shared by the commands that open a database; listing it is what makes takesPassword true, and so
// enables --password-file, --password-stdin and the password environment variable for that
// command.
const OptionSpec kPassword{"password", "P", "the database password (default: the empty password)"};
// The value is not checked here; kindOption in the command code rejects anything but "test" or
// "results".
const OptionSpec kKind{"kind", "test|results",
                       "the kind of FILE; by default .qxa is a test, .qxr results, and any other "
                       "file is tried as a test, then as results"};

// A function-local static built on first call and kept for the whole run, so findCommand can
// return pointers into it. Its order is the order of the command list in mainHelp.
const std::vector<CommandSpec>& commands() {
    static const std::vector<CommandSpec> list = {
        {"info",
         "FILE [--password P] [--kind K]",
         1,
         "show what a database holds",
         "Shows the kind, container mode and record count of a database; for a test also\n"
         "its header (subject, test time, scoring, subtests) and its questions by type.",
         {kPassword, kKind},
         runInfo},
        {"dump",
         "FILE --json [--blobs] [--password P] [--kind K]",
         1,
         "print the canonical JSON dump",
         "Prints every stored value in a fixed JSON structure: the header of a test, the\n"
         "field definitions and the records with one value per field. Blobs show their\n"
         "size and SHA-256, or their bytes with --blobs; a result's TestData also shows\n"
         "the answer log it holds.",
         {{"json", nullptr, "write JSON (the only form)"},
          {"blobs", nullptr, "give blob bytes as base64 instead of size and SHA-256"},
          kPassword,
          kKind},
         runDump},
        {"export-json",
         "FILE [--password P] [--kind K]",
         1,
         "print the database in the editable JSON form",
         "Prints the database in the JSON form that import-json reads (see JSON-FORMAT.md):\n"
         "records keyed by field name, readable texts and times, and exact forms wherever\n"
         "a readable one would change a stored byte.",
         {kPassword, kKind},
         runExportJson},
        {"import-json",
         "JSON OUT [--password P]",
         2,
         "write a database from the JSON form",
         "Writes the test or results database OUT (replacing it) from the JSON form in the\n"
         "file JSON (\"-\" reads the standard input). Paths in {\"file\": ...} values are\n"
         "relative to the folder of JSON. The texts are converted with --code-page when it\n"
         "is given, else with the form's \"codePage\".",
         {kPassword},
         runImportJson},
        {"create",
         "OUT --test|--results [--subject S] [--password P] [--force]",
         1,
         "write an empty database",
         "Writes an empty test database or an empty results database.",
         {{"test", nullptr, "create a test database"},
          {"results", nullptr, "create a results database"},
          {"subject", "S", "the subject of the test"},
          kPassword,
          {"force", nullptr, "replace OUT when it exists"}},
         runCreate},
        {"check-password",
         "FILE --password P",
         1,
         "tell whether a password opens a database",
         "Prints \"password OK\" and exits with 0 when P opens FILE, exits with 3 when it\n"
         "does not. Only the container header is read.",
         {{"password", "P", "the password to check (\"\" for the empty password)"}},
         runCheckPassword},
        {"results",
         "FILE [--password P] [--filter EXPR] [--sort FIELD[,desc]] [--export OUT] "
         "[--pdf OUT.pdf [--template T.qxrt]]",
         1,
         "list, filter, sort, export and print the results",
         "Lists each result of a results database (date, names, subject, points, questions,\n"
         "right answers, mark) with its answer log, as the Report shows them: only those\n"
         "that match --filter, in the order of --sort. --export writes them instead to a\n"
         "spreadsheet (.xlsx) or to text with \";\" (.csv) or tabs (.tsv) between values,\n"
         "UTF-8 with a byte-order mark; --pdf writes the printed report, laid out by the\n"
         "report template --template (made with the Report's Edit Report) or the\n"
         "built-in layout. The filter\n"
         "language is in docs/report.md:\n"
         "  --filter \"[LastName] = 'O''Brien' and ([Mark] >= 4 or [TestDate] < '2026-03-08')\"\n"
         "A filter that does not read exits with 2 and the position of the fault.",
         {kPassword,
          {"filter", "EXPR", "list only the results that match EXPR"},
          {"ignore-case", nullptr, "compare texts in the filter without regard to case"},
          {"sort", "FIELD[,desc]", "order by the field (TestDate, LastName, Mark ...)"},
          {"export", "OUT", "write the results to OUT (.xlsx, .csv or .tsv)"},
          {"pdf", "OUT.pdf", "write the printed report to OUT.pdf"},
          {"template", "T.qxrt", "lay the printed report out by the report template T.qxrt"}},
         runResults},
        {"rtf2html",
         "FILE",
         1,
         "print an RTF file as HTML",
         "Reads FILE (\"-\" reads the standard input) as RTF, the form rich-text containers\n"
         "hold, and prints the HTML of the document read. Text without a code page of its\n"
         "own (\\ansicpg, font charsets) is read in the --code-page, else the locale's.\n"
         "Pictures appear as <img> elements naming the reader's picture resources.",
         {},
         runRtf2Html},
        {"container",
         "FILE N --slot K --png OUT [--password P] [--width W --height H]",
         2,
         "draw one container of a question as a PNG",
         "Draws container K (0 = the question, 1 to 20 the answers) of record N (from 1) of\n"
         "the test database FILE the way the Test shows it, at its stored size against a\n"
         "reference of W x H pixels, and writes it to the PNG file OUT. Rich text is drawn\n"
         "from its RTF; an OLE object from its cached bitmap, or as a placeholder naming\n"
         "its class when it has none that can be drawn or is damaged. Needs no display.",
         {{"slot", "K", "the container: 0 the question, 1 to 20 the answers"},
          {"png", "OUT", "the PNG file to write"},
          kPassword,
          {"width", "W", "reference width the stored bounds are fractions of (1024)"},
          {"height", "H", "reference height the stored bounds are fractions of (768)"}},
         runContainer},
        {"convert",
         "OLD [--password P] [--screen WxH]",
         1,
         "convert an old (3.2) test database in place",
         "Converts the old test database OLD to the current format under the same name and\n"
         "with the same password. The old file is first copied to OLD.bak (an existing\n"
         "OLD.bak is kept as it is). Placements in pixels become fractions of a screen of\n"
         "W x H pixels (1024x768 unless given). A file already in the current format gives\n"
         "\"Not LZH Compressed !\" and is left as it is, as is a damaged old file.",
         {kPassword, {"screen", "WxH", "the screen the placements were made on (1024x768)"}},
         runConvert},
        {"old-payload",
         "OLD --out RAW [--password P]",
         1,
         "write the decompressed data of an old test database",
         "Deciphers the old test database OLD and writes its decompressed data (the header\n"
         "area and the question table stream) to RAW, for looking into damaged old files.\n"
         "When decompressing fails, the bytes decoded before the failure are written and\n"
         "the exit status is 1.",
         {kPassword, {"out", "RAW", "the file to write"}},
         runOldPayload},
        {"settings",
         "list|get|set|export|import [KEY VALUE | FILE] [--user] [--string S | --dword N | "
         "--password P]",
         -1,
         "list, read and change the settings store",
         "  qxtool settings list [--user]              every key and value\n"
         "  qxtool settings get KEY VALUE [--user]     print one value\n"
         "  qxtool settings set KEY VALUE (--string S | --dword N | --password P) [--user]\n"
         "  qxtool settings export [--user]            the hive as a registry export\n"
         "  qxtool settings import FILE [--user]       write the values a JSON file names\n"
         "\n"
         "Works on the machine hive ($QUILVEX_MACHINE_STORE, else /etc/quilvex/machine.reg)\n"
         "or with --user on the user hive ($QUILVEX_USER_STORE, else\n"
         "$XDG_CONFIG_HOME/quilvex/user.reg). KEY is relative to SOFTWARE\\Norvale\\Quilvex\n"
         "System: \".\" (or \"\") is that key itself, then \"Theme\", "
         "\"Monitor\\Socket\\Settings\".\n"
         "set creates the key. The default passwords TestDefault and ResultsDefault are set\n"
         "with --password (scrambled for this machine; \"\" for none) and never shown.\n"
         "\n"
         "import reads FILE, a JSON object {\"format\": \"quilvex-settings\", \"machine\": {...},\n"
         "\"user\": {...}}, and writes the part for the hive chosen (machine, or user with\n"
         "--user) in one step; values and keys it does not name stay as they are. Each part\n"
         "maps KEY to an object of values: a JSON string is a string, an integer (or true,\n"
         "false) a dword; {\"string\": S}, {\"dword\": N} (N may be a text, \"0x80000005\")\n"
         "and {\"password\": P} give the type. A value that cannot be stored is reported with\n"
         "its JSON pointer (/machine/Theme/1FontSize) and then nothing is written. See\n"
         "docs/settings.md.",
         {{"user", nullptr, "the user's hive instead of the machine's"},
          {"string", "S", "set: store the string S"},
          {"dword", "N", "set: store the 32-bit integer N (decimal, or hexadecimal with 0x)"},
          {"password", "P", "set: store the default password P scrambled"}},
         runSettings},
    };
    return list;
}

// Linear, exact and case-sensitive match on the name; nullptr lets parse report the word as an
// unknown command.
const CommandSpec* findCommand(const QString& name) {
    for (const CommandSpec& c : commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Tests for an option named "password" in the command's list, not for kPassword itself, so any
// entry with that name counts, as in check-password.
bool takesPassword(const CommandSpec& c) {
    for (const OptionSpec& o : c.options) {
        if (qstrcmp(o.name, "password") == 0)
            return true;
    }
    return false;
}

// The command list comes from the table: each name is padded to 15 columns, which only pads and
// never cuts, so a longer name would push its summary out of line. The %1 in the global options
// shows the code page the locale gives now.
QString mainHelp() {
    QString text = QStringLiteral(
        "Usage: qxtool [--code-page N] COMMAND ARGUMENTS [OPTIONS]\n"
        "\n"
        "Inspects, creates and converts Quilvex test (.qxa) and results (.qxr) databases.\n"
        "\n"
        "Commands:\n");
    for (const CommandSpec& c : commands()) {
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(c.name).leftJustified(15), QLatin1String(c.summary));
    }
    text +=
        QStringLiteral(
            "\n"
            "Global options:\n"
            "  --code-page N   single-byte code page of the texts in the files (874, 1250-1258);\n"
            "                  by default chosen from the locale (now %1)\n"
            "  --help, -h      show this help; after a command, the command's help\n"
            "  --version       show the version\n"
            "\n"
            "Exit status: 0 done, 1 failed (damaged file, I/O error, value that cannot be\n"
            "stored), 2 usage error, 3 wrong password, 4 file not found.\n")
            .arg(qx::CodePage::defaultForLocale());
    return text;
}

// Option names with their value names are padded to 22 columns, e.g. "--password P" (12
// characters) gets 10 spaces. The --code-page line is added for every command, the password-source
// lines only when takesPassword is true.
QString commandHelp(const CommandSpec& c) {
    QString text =
        QStringLiteral("Usage: qxtool %1 %2\n\n%3\n")
            .arg(QLatin1String(c.name), QLatin1String(c.synopsis), QLatin1String(c.description));
    text += QStringLiteral("\nOptions:\n");
    for (const OptionSpec& o : c.options) {
        QString left = QStringLiteral("--") + QLatin1String(o.name);
        if (o.valueName)
            left += u' ' + QLatin1String(o.valueName);
        text += QStringLiteral("  %1 %2\n").arg(left.leftJustified(22), QLatin1String(o.help));
    }
    text += QStringLiteral("  --code-page N          code page of the texts (see qxtool --help)\n");
    if (takesPassword(c)) {
        text += QStringLiteral(
                    "  --password-file FILE   the password: the first line of FILE\n"
                    "  --password-stdin       the password: one line of the standard input\n"
                    "Without any of the three, $%1 gives the password when set. --password\n"
                    "shows the password to every local user (in ps): prefer the others.\n")
                    .arg(QLatin1String(qx::kPasswordVariable));
    }
    return text;
}

// What one pass of parse collects; resolvePassword and runCommandLine finish it before the handler
// runs.
struct Parsed {
    const CommandSpec* command = nullptr;
    bool help = false;
    bool version = false;
    Invocation inv;
    QStringList passwordSources;  // the password options given, in order
    // Only the path is kept here: the file is read in resolvePassword, after the whole line has
    // been parsed and the argument count checked.
    QString passwordFile;
};

// Messages about options never repeat an option's value: it may be a password.
Parsed parse(const QStringList& args) {
    // One pass from left to right. The command must come before its own options, since option
    // names are looked up in the command found so far.
    Parsed p;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" is a positional argument (the commands read it as the standard input), and
        // after "--" every word is positional, even one starting with "-".
        const bool isOption = !optionsEnded && arg.startsWith(u'-') && arg != QLatin1String("-");
        if (!isOption) {
            // The first non-option picks the command; every later one is an argument of that
            // command, checked for count only in runCommandLine.
            if (p.command) {
                p.inv.args << arg;
                continue;
            }
            p.command = findCommand(arg);
            if (!p.command)
                throw UsageError{
                    QStringLiteral("unknown command \"%1\" (see qxtool --help)").arg(arg)};
            p.inv.command = arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only recorded: parsing goes on, so "qxtool info --help" shows the help of info, while
        // "-h" before any command shows the main help.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            p.help = true;
            continue;
        }
        // Only the first two characters are echoed, so a value written right after a short option,
        // as in "-Psecret", does not reach the message.
        if (!arg.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("unknown option %1").arg(arg.left(2))};
        }
        // Splits "--name=value": for "--sort=Mark,desc" eq is 6, name is mid(2, 4) = "sort", and
        // takeValue returns "Mark,desc".
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        // An inline "=value" wins; otherwise the next word is consumed by advancing i, so the loop
        // skips it, and it is taken as it stands even when it starts with "-". A missing value at
        // the end of the line is a usage error naming only the option.
        const auto takeValue = [&]() -> QString {
            if (eq >= 0)
                return arg.mid(eq + 1);
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("option --%1 needs a value").arg(name)};
            return args[++i];
        };
        // Accepted anywhere, before or after the command; runCommandLine checks it before help and
        // before the argument count.
        if (name == QLatin1String("version")) {
            p.version = true;
            continue;
        }
        // A global option, valid before or after the command; a later --code-page replaces an
        // earlier one. The message does not repeat the value.
        if (name == QLatin1String("code-page")) {
            const QString value = takeValue();
            bool ok = false;
            const int number = value.toInt(&ok);
            if (!ok || !qx::CodePage::isSupported(number)) {
                throw UsageError{QStringLiteral("--code-page takes 874 or 1250 to 1258")};
            }
            p.inv.codePage = number;
            continue;
        }
        if (name == QLatin1String("password-file") || name == QLatin1String("password-stdin")) {
            // These need the command to be known already, so they must come after it; before the
            // command or with a command without --password they are usage errors.
            if (!p.command || !takesPassword(*p.command)) {
                throw UsageError{QStringLiteral("--%1 is an option of the commands that take "
                                                "--password only (see qxtool --help)")
                                     .arg(name)};
            }
            const bool fromFile = name == QLatin1String("password-file");
            // --password-stdin is a flag, so "=value" is rejected; --password-file takes its path
            // inline or from the next word.
            if (!fromFile && eq >= 0)
                throw UsageError{QStringLiteral("option --%1 takes no value").arg(name)};
            // Recorded in order so resolvePassword can insist on one source only.
            p.passwordSources << name;
            if (fromFile)
                p.passwordFile = takeValue();
            continue;
        }
        // Before any command is found nothing is known here, so every remaining option fails and
        // points at the main help.
        const OptionSpec* known = nullptr;
        if (p.command) {
            for (const OptionSpec& o : p.command->options) {
                if (name == QLatin1String(o.name))
                    known = &o;
            }
        }
        if (!known) {
            const QString where =
                p.command ? QStringLiteral("qxtool %1 --help").arg(QLatin1String(p.command->name))
                          : QStringLiteral("qxtool --help");
            throw UsageError{QStringLiteral("unknown option --%1 (see %2)").arg(name, where)};
        }
        // A flag written with "=value" is rejected rather than silently ignored.
        if (!known->valueName && eq >= 0)
            throw UsageError{QStringLiteral("option --%1 takes no value").arg(name)};
        // insert replaces an earlier value, and flags are stored as "" so Invocation::has only
        // tests presence. Each --password adds to passwordSources, so giving it twice fails in
        // resolvePassword.
        p.inv.options.insert(name, known->valueName ? takeValue() : QString());
        if (name == QLatin1String("password"))
            p.passwordSources << name;
    }
    return p;
}

// The password from --password-file, --password-stdin or $QUILVEX_PASSWORD, put where
// --password puts it; at most one of the options.
void resolvePassword(Parsed& p) {
    // Commands without a password option have no password to resolve.
    if (!p.command || !takesPassword(*p.command))
        return;
    // Counts every password option given, so "--password a --password b" fails just as "--password
    // a --password-stdin" does.
    if (p.passwordSources.size() > 1) {
        throw UsageError{
            QStringLiteral("give the password one way only: --password, --password-file or "
                           "--password-stdin")};
    }
    // Empty when no password option was given at all.
    const QString source = p.passwordSources.isEmpty() ? QString() : p.passwordSources.front();
    if (source == QLatin1String("password-file")) {
        p.inv.options.insert(QStringLiteral("password"), qx::readPasswordFile(p.passwordFile));
    } else if (source == QLatin1String("password-stdin")) {
        // With a "-" argument the command reads its input from the standard input, so that stream
        // cannot also supply the password line.
        if (p.inv.args.contains(QStringLiteral("-")))
            throw UsageError{QStringLiteral(
                "the standard input cannot give both the password and the input (\"-\")")};
        p.inv.options.insert(QStringLiteral("password"), qx::readPasswordLine());
    } else if (source.isEmpty() && qEnvironmentVariableIsSet(qx::kPasswordVariable)) {
        p.inv.options.insert(QStringLiteral("password"),
                             qEnvironmentVariable(qx::kPasswordVariable));
    }
}

// Only NotFound and BadPassword have their own statuses; every other kind, Usage included, ends
// with 1.
int exitStatusOf(qx::Error::Kind kind) {
    switch (kind) {
        case qx::Error::Kind::NotFound:
            return kExitNotFound;
        case qx::Error::Kind::BadPassword:
            return kExitBadPassword;
        default:
            return kExitFailed;
    }
}

}  // namespace

int runCommandLine(const QStringList& args, QIODevice& out, QIODevice& err) {
    // Writes the message as UTF-8 to err and passes the status back, so each failure path is a
    // single return.
    const auto fail = [&](const QString& message, int status) {
        err.write(QStringLiteral("qxtool: %1\n").arg(message).toUtf8());
        return status;
    };
    try {
        Parsed p = parse(args);
        // Checked first, so --version anywhere on the line prints the version even with a wrong
        // argument count.
        if (p.version) {
            out.write("qxtool " QXTOOL_VERSION "\n");
            return kExitOk;
        }
        // Help never checks the argument count or reads a password; with no command and no help
        // the line is a usage error.
        if (p.help || !p.command) {
            if (!p.help)
                return fail(QStringLiteral("no command given (see qxtool --help)"), kExitUsage);
            out.write((p.command ? commandHelp(*p.command) : mainHelp()).toUtf8());
            return kExitOk;
        }
        // Commands with argCount -1 check their own arguments. The expected words come from the
        // synopsis: for container, argCount 2 gives section(' ', 0, 1) = "FILE N".
        if (p.command->argCount >= 0 && p.inv.args.size() != p.command->argCount) {
            // The arguments themselves are not repeated: one may be a misplaced password.
            return fail(QStringLiteral("%1 takes %2 argument(s): %3, found %4")
                            .arg(QLatin1String(p.command->name))
                            .arg(p.command->argCount)
                            .arg(QString::fromLatin1(p.command->synopsis)
                                     .section(u' ', 0, p.command->argCount - 1))
                            .arg(p.inv.args.size()),
                        kExitUsage);
        }
        // Runs after the argument check, so a password file or the standard input is not read for
        // a line that is already wrong.
        resolvePassword(p);
        // Sets the process-wide code page before the handler runs, from --code-page or else from
        // the configuration; import-json may set it again from its JSON.
        if (p.inv.codePage) {
            qx::CodePage::setSystem(*p.inv.codePage);
        } else {
            qx::config::applyConfiguredCodePage();
        }
        // out and err are set only here, just before dispatch.
        p.inv.out = &out;
        p.inv.err = &err;
        return p.command->run(p.inv);
    } catch (const UsageError& e) {
        return fail(e.message, kExitUsage);
    } catch (const qx::Error& e) {
        return fail(e.message(), exitStatusOf(e.kind()));
    } catch (const std::bad_alloc&) {
        return fail(qx::outOfMemory(QStringLiteral("finish the command")).message(), kExitFailed);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()), kExitFailed);
    }
}

}  // namespace qxtool
