// TMainMenu in network use: the Monitor is found and asked for the session, the form,
// the start, the result and the restart; the test window runs a RemoteSessionDriver.
// Nothing is recorded here: the Monitor records every result.

#include "apps/quilvex-test/main_menu.h"

#include "apps/quilvex-test/monitor_link.h"
#include "apps/quilvex-test/remote_session_driver.h"
#include "apps/quilvex-test/server_address.h"
#include "apps/quilvex-test/test_menu.h"
#include "remote/client.h"
#include "strings/ids/text_ids.h"
#include "widgets/dialogs/computer_browse_dialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace qx::test {

namespace {

const QString kCaption = QStringLiteral("Quilvex System: Test");

using remote::QuilvexClient;
using remote::Words;

}  // namespace

bool TMainMenu::openNetwork(config::RemoteConnection type) {
    link_ = std::make_unique<MonitorLink>(
        textSource_, [this](const QString& t) { message(MessageKind::Error, t); },
        hooks_.linkTimings);
    const ServerDialogs dialogs = serverDialogs();
    const ServerAddress server = findServer(type, textSource_, dialogs);
    try {
        link_->connectTo(server.host, server.port, hooks_.connectTimeout);
    } catch (const remote::ClientError& e) {
        message(MessageKind::Error, connectionFailureText(e, textSource_));
        message(MessageKind::Error, text(ids::test::CannotConnect));
        offerServerCorrection(type, server.host, textSource_, dialogs);
        return false;
    }

    const ClientIdentity who =
        clientIdentity(hooks_.machineIdentity ? hooks_.machineIdentity() : remote::localIdentity());
    NetClientInformationLabel->setText(
        identityLine(who) + QLatin1Char('\n') +
        formatText(text(ids::test::ServerLine), {serverDisplay(server)}));
    NetClientInformationLabel->show();
    // A session this workstation left without saying goodbye (the program was killed, the
    // machine restarted) is carried on where it stands; otherwise a new one is opened.
    const MonitorLink::Resume resumed = link_->resume(who);
    if (resumed == MonitorLink::Resume::Refused)
        return false;
    if (resumed == MonitorLink::Resume::Nothing && !link_->authorize(who))
        return false;

    QString subject, subtests;
    bool questionTiming = false;
    if (!link_->call([&](QuilvexClient& qx, const Words& s) {
            return qx.infTest(s, subject, subtests, questionTiming);
        }))
        return false;
    TestNameLabel->setText(subject);
    remoteSubtests_ = remote::splitList(subtests);
    remoteQuestionTiming_ = questionTiming;

    // The form is the Monitor's: which fields, and the user fields' labels and hints.
    std::array<bool, kTesteeFieldCount> shown{};
    std::array<QString, kTesteeFieldCount> labels, hints;
    for (int f = 0; f < kTesteeFieldCount; ++f) {
        bool show = false;
        if (!link_->call([&](QuilvexClient& qx, const Words& s) {
                return qx.infInputFields(s, f + 1, show, labels[size_t(f)], hints[size_t(f)]);
            }))
            return false;
        shown[size_t(f)] = show;
    }
    config::InputFieldSettings fields;
    fields.lastName = shown[kLastName];
    fields.firstName = shown[kFirstName];
    fields.middleName = shown[kMiddleName];
    fields.address = shown[kAddress];
    fields.eduEstablishment = shown[kEduEstablishment];
    fields.teacher = shown[kTeacher];
    fields.userDef1 = shown[kUserField1];
    fields.userDef1Text = labels[kUserField1];
    fields.userDef1Hint = hints[kUserField1];
    fields.userDef2 = shown[kUserField2];
    fields.userDef2Text = labels[kUserField2];
    fields.userDef2Hint = hints[kUserField2];
    fieldSettings_ = fields;
    setTexts();
    applyFieldFlags(fieldSettings_);
    if (resumed == MonitorLink::Resume::Resumed && link_->resumeState()) {
        // Once the window is up: back to the question, or to the result.
        const int32_t state = link_->resumeState()->state;
        if (state == remote::kSessionTesting) {
            QMetaObject::invokeMethod(
                this, [this] { continueNetworkTest(); }, Qt::QueuedConnection);
        } else if (state == remote::kSessionTested) {
            QMetaObject::invokeMethod(
                this, [this] { networkSessionFinished(); }, Qt::QueuedConnection);
        }
    }
    return true;
}

ServerDialogs TMainMenu::serverDialogs() {
    ServerDialogs d;
    d.browseComputer = [this](const QString& current) -> std::optional<QString> {
        beforeDialog();
        if (hooks_.browseComputer)
            return hooks_.browseComputer(current);
        TComputerBrowseDialog dialog(this);
        dialog.setTexts(textSource_, ids::test::SelectServerComputer);
        dialog.setWindowTitle(kCaption);
        dialog.setPrompt(text(ids::test::SelectServerComputer));
        dialog.setNames(knownHostNames(current.isEmpty() ? QStringList() : QStringList{current}));
        return dialog.ask(current);
    };
    d.askAddress = [this]() -> QString {
        beforeDialog();
        if (hooks_.askServerAddress)
            return hooks_.askServerAddress();
        QInputDialog dialog(this);
        dialog.setWindowTitle(text(ids::test::ServerAddressTitle));
        dialog.setLabelText(text(ids::test::ServerAddressPrompt));
        dialog.setTextEchoMode(QLineEdit::Normal);
        // Wide enough for the title bar to show the title whole: the desktop adds the
        // program's name to it, and a box as narrow as its prompt cuts both.
        const QString title = dialog.windowTitle() + QStringLiteral(" \u2014 ") +
                              QGuiApplication::applicationDisplayName();
        dialog.resize(std::max(dialog.sizeHint().width(),
                               dialog.fontMetrics().horizontalAdvance(title) + 140),
                      dialog.sizeHint().height());
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    };
    d.say = [this](const QString& t) { message(MessageKind::Information, t); };
    return d;
}

void TMainMenu::beginNetworkTest() {
    const int chosen = remoteSubtests_.isEmpty() ? 1 : chooseSubtest(remoteSubtests_) + 1;
    // Eight positions always; a hidden field sends an empty one.
    QStringList values;
    for (int f = 0; f < kTesteeFieldCount; ++f)
        values << (shown_[size_t(f)] ? edits_[size_t(f)]->text() : QString());
    const QString joined = remote::joinList(values);
    bool started = false;
    const bool made = link_->call(
        [&](QuilvexClient& qx, const Words& s) { return qx.startTest(s, joined, chosen, started); },
        /*errorEnds=*/false);
    if (!made) {
        // An error was shown; the testee may try again unless the session is lost.
        if (link_->ended())
            endProgram();
        return;
    }
    if (!started) {
        message(MessageKind::Error, text(ids::test::NotAllowedToStart));
        return;
    }
    runNetworkTest(std::nullopt);
}

void TMainMenu::continueNetworkTest() {
    if (!link_ || link_->ended() || testMenu_->running())
        return;
    // The Monitor's clock, which stood still while the workstation was away.
    runNetworkTest(link_->resumeState() ? std::optional<double>(link_->resumeState()->timeLeft)
                                        : std::nullopt);
}

void TMainMenu::runNetworkTest(std::optional<double> remaining) {
    // The last test's driver lets go of the link before the next one takes it.
    remoteSession_.reset();
    remoteSession_ = std::make_unique<RemoteSessionDriver>(*link_, remoteQuestionTiming_);
    if (!remoteSession_->start(remaining)) {
        endProgram();
        return;
    }
    testMenu_->run(remoteSession_.get());
    takeOverPlacement(testMenu_.get(), this);
    testMenu_->activateWindow();
    hide();
}

void TMainMenu::networkSessionFinished() {
    int32_t points = 0, total = 0, right = 0, questions = 0, mark = 0;
    if (!link_->call([&](QuilvexClient& qx, const Words& s) {
            return qx.infTestResult(s, points, total, right, questions, mark);
        })) {
        endProgram();
        return;
    }
    TestSession::Result r;
    r.pointsRounded = points;
    r.totalPoints = total;
    r.rightAnswers = right;
    r.questions = questions;
    r.mark = mark;
    // The Monitor tells the points rounded; the share is of those.
    r.percent = total > 0 ? 100.0 * points / total : 0.0;
    showResult(r);
    placeAfterSession();
}

bool TMainMenu::restartNetwork() {
    bool restarted = false;
    if (!link_->call(
            [&](QuilvexClient& qx, const Words& s) { return qx.testRestart(s, restarted); })) {
        endProgram();
        return false;
    }
    if (!restarted) {
        link_->declined();
        endProgram();
        return false;
    }
    return true;
}

bool TMainMenu::monitorWorkPending() const {
    return link_ && !link_->ended() && !link_->reconnecting() && link_->pending() > 0;
}

void TMainMenu::endProgram() {
    if (hooks_.endProgram) {
        hooks_.endProgram();
        return;
    }
    testMenu_->stop();
    testMenu_->hide();
    close();
    QCoreApplication::exit(1);
}

}  // namespace qx::test
