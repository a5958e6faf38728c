// qxmonitor-stations: a classroom frozen in mid-lesson, to look at the Monitor's window.
// It connects a few workstations to a running Monitor and leaves them in each state a
// row can show (just connected, part way through a test, finished, and back at the
// registration form after a test), then holds their connections open.
//
//   qxmonitor-stations --port P [--host H] [--hold SECONDS]
//
// Not a load tool (qxload is): the names are a classroom's so that the window looks as
// it will in use.

#include "core/base/error.h"
#include "remote/client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace qx;
using namespace std::chrono_literals;

// The state a workstation is left in. run() goes only as far as its seat's goal asks, with one
// branch for each goal.
enum class Goal { Connected, Testing, Tested, BackAtForm };

// One workstation of the classroom: its identity for authorization, its goal, and the eight testee
// values offered to the registration form.
struct Seat {
    const char* computer;
    const char* user;
    const char* ip;
    Goal goal;
    int answers;  // questions to answer for Testing
    // Index field - 1 holds the value for form field number `field`. A field the form does not
    // show is sent as an empty text, whatever is stored here.
    std::array<const char*, 8> testee;
};

// Seats are set up in this order, each one fully before the next connects. The Testing seats have
// different answer counts (3, 1, 5), so they stop at different points.
const Seat kSeats[] = {
    {"LAB-PC01",
     "student01",
     "192.168.10.21",
     Goal::Tested,
     0,
     {"Petrova", "Anna", "Sergeevna", "12 Garden St", "School 5", "Mr Oak", "Group A", "1"}},
    {"LAB-PC02",
     "student02",
     "192.168.10.22",
     Goal::Testing,
     3,
     {"Walker", "James", "T.", "4 Mill Lane", "School 5", "Mr Oak", "Group A", "2"}},
    {"LAB-PC03", "student03", "192.168.10.23", Goal::Connected, 0, {}},
    {"LAB-PC04",
     "student04",
     "192.168.10.24",
     Goal::Testing,
     1,
     {"Nguyen", "Linh", "", "7 Bridge Rd", "School 5", "Mr Oak", "Group B", "3"}},
    {"LAB-PC05",
     "student05",
     "192.168.10.25",
     Goal::Tested,
     0,
     {"Garcia", "Sofia", "M.", "31 Hill Ave", "School 5", "Ms Reed", "Group B", "4"}},
    {"LAB-PC06",
     "student06",
     "192.168.10.26",
     Goal::BackAtForm,
     0,
     {"Kowalski", "Piotr", "", "9 Lake View", "School 5", "Ms Reed", "Group B", "5"}},
    {"LAB-PC07",
     "student07",
     "192.168.10.27",
     Goal::Testing,
     5,
     {"Okafor", "Chidi", "", "15 Elm Court", "School 5", "Ms Reed", "Group C", "6"}},
};

// Owns one connection to the Monitor. The object must outlive run() for the workstation to stay
// connected, so main keeps every Station until it exits.
class Station {
public:
    Station(const QString& host, uint16_t port, const Seat& seat) : seat_(seat) {
        client_.connectTo(host, port, 10s);
        client_.createObject();
    }

    void run() {
        const QString computer = QString::fromLatin1(seat_.computer);
        const QString user = QString::fromLatin1(seat_.user);
        const QString ip = QString::fromLatin1(seat_.ip);
        // Authorization fills words_, which every later call sends back to name this session.
        const int32_t opened =
            qx_.authorization(computer, user, ip, remote::clientWords(computer, ip, user), words_);
        if (opened != remote::kAuthorizationOpened)
            throw Error(
                Error::Kind::Usage,
                QStringLiteral("%1: QXAuthorization answered %2").arg(computer).arg(opened));
        // A Connected seat stops here, signed in but without a test.
        if (seat_.goal == Goal::Connected)
            return;
        start();
        // Stops after seat_.answers questions, or sooner when an answer ends the test. With
        // answers 3 it answers at most three and stays on the fourth question.
        if (seat_.goal == Goal::Testing) {
            for (int i = 0; i < seat_.answers && !answerOne(); ++i) {
            }
            return;
        }
        // Tested and BackAtForm answer until answerOne reports that the test ended or that the
        // question did not move.
        while (!answerOne()) {
        }
        // BackAtForm then asks for a restart, which brings the workstation back to the form; the
        // result is not checked.
        if (seat_.goal == Goal::BackAtForm) {
            bool restarted = false;
            qx_.testRestart(words_, restarted);
        }
    }

private:
    void start() {
        QString subject, subtests;
        bool timing = false;
        // The answers to this call are not used here.
        qx_.infTest(words_, subject, subtests, timing);
        QStringList values;
        // Field numbers run from 1 to 8, and values keep that order, so the joined list lines up
        // with the form's fields.
        for (int32_t field = 1; field <= 8; ++field) {
            bool shown = false;
            QString label, hint;
            qx_.infInputFields(words_, field, shown, label, hint);
            values << (shown ? QString::fromUtf8(seat_.testee[size_t(field - 1)]) : QString());
        }
        bool started = false;
        qx_.startTest(words_, remote::joinList(values), 1, started);
        // A start the service refuses becomes an Error naming the computer, and main then ends
        // with exit code 1.
        if (!started)
            throw Error(Error::Kind::Usage, QStringLiteral("%1: the test did not start")
                                                .arg(QString::fromLatin1(seat_.computer)));
    }

    // Answers the shown question with its first answer (the first pair for an
    // association); true when that ended the test.
    bool answerOne() {
        int32_t type = 0, count1 = 0, count2 = 0;
        qx_.infQuestionType(words_, type, count1, count2);
        bool added = false;
        qx_.infQuestionAnswerAdd(words_, 1, QString(), added);
        // A second answer is added only for the association case, when the second count is above
        // zero.
        if (type == 3 && count2 > 0)
            qx_.infQuestionAnswerAdd(words_, 11, QString(), added);
        double timeLeft = 0;
        bool end = false, moved = false;
        // questionNext reports both whether the test ended and whether it moved on. Either case
        // ends the caller's loops, so a question that cannot be left does not loop forever.
        qx_.questionNext(words_, timeLeft, end, moved);
        return end || !moved;
    }

    // A reference into kSeats, which lives for the whole program.
    const Seat& seat_;
    remote::Client client_;
    // Declared after client_, so it is built over a client that is already constructed.
    remote::QuilvexClient qx_{client_};
    // Session words from authorization; zero until then.
    remote::Words words_{};
};

}  // namespace

// Exits with 2 for a usage error, 1 when a seat fails, and 0 after the hold.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    int hold = 600;
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Options are read in pairs. An unknown option skips its value too, and a last option without
    // a value is ignored. With "--port abc", toInt gives 0 and the usage text follows.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--host"))
            host = args[i + 1];
        else if (args[i] == QLatin1String("--port"))
            port = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--hold"))
            hold = args[i + 1].toInt();
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "Usage: qxmonitor-stations --port P [--host H] [--hold SECONDS]\n");
        return 2;
    }
    // Stations stay in this vector until main returns, keeping their connections open through the
    // sleep.
    std::vector<std::unique_ptr<Station>> stations;
    try {
        for (const Seat& seat : kSeats) {
            stations.push_back(std::make_unique<Station>(host, uint16_t(port), seat));
            stations.back()->run();
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%zu workstations connected; holding them for %d s\n", stations.size(), hold);
    std::fflush(stdout);
    // A negative --hold becomes 0, so the tool exits as soon as all seats are set up.
    QThread::sleep(static_cast<unsigned long>(std::max(hold, 0)));
    return 0;
}
