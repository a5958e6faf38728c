/*
 * Turns qxload's command line into LoadOptions: every option is declared on a QCommandLineParser,
 * the arguments are parsed, and help and stray positional arguments are handled first. The values
 * are then converted in a fixed order, with numbers going through a lambda that checks the range
 * and writes the error text. The first problem ends parsing with nullopt and `error` set, while
 * --help gives nullopt with `error` cleared and the usage in `help`. The seed, when not given, and
 * the run id are drawn from the system random generator, and the results password comes from
 * exactly one of four sources.
 */
#include "apps/qxload/options.h"

#include "core/base/error.h"
#include "core/base/secret_input.h"

#include <QCommandLineParser>
#include <QRandomGenerator>

namespace qx::load {
namespace {

// QString::toInt fails on text that is not a number or does not fit an int; out-of-range values
// fail as well, for example "0" with low = 1. On failure *value is left untouched.
bool toInt(const QString& text, int low, int high, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

}  // namespace

std::optional<LoadOptions> parseOptions(const QStringList& arguments, QString* error,
                                        QString* help) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays N workstations against a Monitor: each connects, authorizes, reads the test and the "
        "registration fields, takes K complete tests answering every question with random valid "
        "answers, and "
        "disconnects. Reports calls per second and call latency next to a bare TCP round trip "
        "measured against "
        "qxload's own echo server, and with --results checks that the results database holds "
        "exactly one "
        "record per finished test. Exit code 0 only when every test finished and the check "
        "passed."));
    // Help is declared as an ordinary option and tested with isSet below, so --help comes back to
    // the caller as nullopt with the help text instead of being acted on here.
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    // Options declared with a default value make parser.value return that default when the option
    // is absent.
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("The Monitor's host (default 127.0.0.1)."),
                                  QStringLiteral("H"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The Monitor's port (default 211)."),
                                  QStringLiteral("P"), QStringLiteral("211"));
    const QCommandLineOption clients(
        QStringLiteral("clients"),
        QStringLiteral("Workstations, each on its own connection (default 10)."),
        QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption tests(
        QStringLiteral("tests"),
        QStringLiteral("Complete tests per workstation, restarting between (default 1)."),
        QStringLiteral("K"), QStringLiteral("1"));
    const QCommandLineOption questionsCheck(
        QStringLiteral("questions-check"),
        QStringLiteral("Also check each question as served: types and counts in range, field "
                       "content that fits "
                       "bShowField, a slot the question lacks coming back cleared, sane results."));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Threads driving the workstations; at most this many calls are "
                       "in flight (default min(N, 8))."),
        QStringLiteral("T"), QStringLiteral("0"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Milliseconds a connection or a reply may take (default 30000)."),
        QStringLiteral("MS"), QStringLiteral("30000"));
    const QCommandLineOption prefix(
        QStringLiteral("prefix"),
        QStringLiteral("Computer names are PREFIX-0001 ... (default load)."),
        QStringLiteral("PREFIX"), QStringLiteral("load"));
    // The seed has no default, so its value is empty unless given, which is why it is tested with
    // isSet below.
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the random answers (default: random)."),
                                  QStringLiteral("S"));
    const QCommandLineOption noBaseline(QStringLiteral("no-baseline"),
                                        QStringLiteral("Skip the echo server round trips."));
    const QCommandLineOption results(
        QStringLiteral("results"),
        QStringLiteral("The Monitor's results database, checked at the end."),
        QStringLiteral("FILE"));
    const QCommandLineOption resultsPassword(
        QStringLiteral("results-password"),
        QStringLiteral("Its password (default none; $QUILVEX_PASSWORD when set). Any local user "
                       "can read it in ps: prefer the next two."),
        QStringLiteral("P"));
    const QCommandLineOption resultsPasswordFile(
        QStringLiteral("results-password-file"),
        QStringLiteral("Its password: the first line of FILE."), QStringLiteral("FILE"));
    const QCommandLineOption resultsPasswordStdin(
        QStringLiteral("results-password-stdin"),
        QStringLiteral("Its password: one line of the standard input."));
    const QCommandLineOption resultsWait(
        QStringLiteral("results-wait"),
        QStringLiteral("Seconds to wait for the Monitor to write the last results into the file "
                       "(default 60)."),
        QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption makeTest(
        QStringLiteral("make-test"),
        QStringLiteral("Only write a test database to load a Monitor with (no password) and end."),
        QStringLiteral("FILE"));
    const QCommandLineOption questions(
        QStringLiteral("questions"),
        QStringLiteral("Questions of that test, of every type (default 30)."), QStringLiteral("Q"),
        QStringLiteral("30"));
    const QCommandLineOption burst(
        QStringLiteral("burst"),
        QStringLiteral("Every workstation on a thread of its own: all connect, then all authorize "
                       "and start at the same moment (calls in flight = N), as a class does when "
                       "the teacher says \"begin\". Reports the start calls next to the echo "
                       "baseline under the same burst."));
    const QCommandLineOption think(
        QStringLiteral("think"),
        QStringLiteral("With --burst: milliseconds a learner thinks before each answer, at "
                       "random 0.5 to 1.5 times this (default 0)."),
        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption reconnectEvery(
        QStringLiteral("reconnect-every"),
        QStringLiteral("Drop each workstation's connection after every N calls and resume its "
                       "session on a new one (QXSessionResume); 0 never (default)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption resumeWait(
        QStringLiteral("resume-wait"),
        QStringLiteral("When a connection breaks (the Monitor restarted, say), reconnect with "
                       "backoff for up to S seconds and resume the session (default 0: a broken "
                       "connection fails the workstation)."),
        QStringLiteral("S"), QStringLiteral("0"));
    // The order of this list is the order in which the options appear in the help text.
    parser.addOptions({helpOption,
                       reconnectEvery,
                       resumeWait,
                       host,
                       port,
                       clients,
                       tests,
                       questionsCheck,
                       threads,
                       timeout,
                       prefix,
                       seed,
                       noBaseline,
                       results,
                       resultsPassword,
                       resultsPasswordFile,
                       resultsPasswordStdin,
                       resultsWait,
                       makeTest,
                       questions,
                       burst,
                       think});

    // parse() is used instead of process(), so a bad command line comes back as text in `error`
    // rather than ending the program.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(helpOption)) {
        // The error is cleared so the caller can tell a help request from a failure.
        error->clear();
        *help = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument: %1")
                     .arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }

    LoadOptions o;
    int value = 0;
    // On failure the message names the option's first name, the range and the raw text; for
    // example, "--port wants a whole number from 1 to 65535, not "0"". The function then returns
    // false, and the caller returns nullopt.
    const auto number = [&](const QCommandLineOption& option, int low, int high, int* into) {
        if (toInt(parser.value(option), low, high, into))
            return true;
        *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(option.names().constFirst())
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(option));
        return false;
    };
    o.station.host = parser.value(host);
    // The range 1 to 65535 makes the cast to uint16_t lossless.
    if (!number(port, 1, 65535, &value))
        return std::nullopt;
    o.station.port = uint16_t(value);
    if (!number(clients, 1, 100000, &o.clients))
        return std::nullopt;
    if (!number(tests, 1, 100000, &o.station.tests))
        return std::nullopt;
    // A value of 0 means the default thread count that runLoad computes.
    if (!number(threads, 0, 1024, &o.threads))
        return std::nullopt;
    if (!number(timeout, 1, 3600000, &value))
        return std::nullopt;
    o.station.timeout = std::chrono::milliseconds(value);
    if (!number(resultsWait, 0, 86400, &value))
        return std::nullopt;
    o.resultsWait = std::chrono::seconds(value);
    o.station.questionsCheck = parser.isSet(questionsCheck);
    if (!number(reconnectEvery, 0, 1000000, &o.station.reconnectEvery))
        return std::nullopt;
    if (!number(resumeWait, 0, 86400, &value))
        return std::nullopt;
    o.station.resumeWait = std::chrono::seconds(value);
    o.burst = parser.isSet(burst);
    // `value` is reused for several options, so the --think check must follow its parse directly,
    // before `value` is overwritten.
    if (!number(think, 0, 600000, &value))
        return std::nullopt;
    o.station.think = std::chrono::milliseconds(value);
    if (value > 0 && !o.burst) {
        // Thinking blocks the thread, which drives other workstations too without --burst.
        *error = QStringLiteral("--think needs --burst");
        return std::nullopt;
    }
    // isSet is tested, so even an explicit --threads 0 is rejected with --burst, while the default
    // "0" on its own is accepted.
    if (o.burst && parser.isSet(threads)) {
        *error = QStringLiteral("--burst gives every workstation a thread; leave out --threads");
        return std::nullopt;
    }
    o.station.prefix = parser.value(prefix);
    // The prefix must be non-empty and must not contain '/'.
    if (o.station.prefix.isEmpty() || o.station.prefix.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("--prefix must be a non-empty name without \"/\"");
        return std::nullopt;
    }
    if (parser.isSet(seed)) {
        // A given seed is limited to 0 to INT32_MAX, while a drawn seed can take any 32-bit value.
        if (!number(seed, 0, INT32_MAX, &value))
            return std::nullopt;
        o.station.seed = uint32_t(value);
    } else {
        o.station.seed = QRandomGenerator::system()->generate();
    }
    // The run id is a 32-bit random value written as 8 lowercase hex digits padded with zeros; for
    // example, 0xab12cd becomes "00ab12cd".
    o.station.runId =
        QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    o.baseline = !parser.isSet(noBaseline);
    o.resultsPath = parser.value(results);
    // Counting the sources rejects any combination of them. The environment variable is read only
    // when none of the three is given.
    const int passwordSources = int(parser.isSet(resultsPassword)) +
                                int(parser.isSet(resultsPasswordFile)) +
                                int(parser.isSet(resultsPasswordStdin));
    if (passwordSources > 1) {
        *error = QStringLiteral(
            "Give the results password one way only: --results-password, "
            "--results-password-file or --results-password-stdin");
        return std::nullopt;
    }
    // Reading from a file or from standard input may throw Error, which is turned into the
    // returned error message.
    try {
        if (parser.isSet(resultsPasswordFile))
            o.resultsPassword = readPasswordFile(parser.value(resultsPasswordFile));
        else if (parser.isSet(resultsPasswordStdin))
            o.resultsPassword = readPasswordLine();
        else if (parser.isSet(resultsPassword))
            o.resultsPassword = parser.value(resultsPassword);
        else
            o.resultsPassword = qEnvironmentVariable(kPasswordVariable);
    } catch (const Error& e) {
        *error = QStringLiteral("The results password cannot be read: %1").arg(e.message());
        return std::nullopt;
    }
    // --questions is parsed and checked even without --make-test.
    o.makeTest = parser.value(makeTest);
    if (!number(questions, 1, 10000, &o.questions))
        return std::nullopt;
    return o;
}

}  // namespace qx::load
