#include "apps/quilvex-test/monitor_link.h"

#include "apps/quilvex-test/server_address.h"
#include "strings/ids/text_ids.h"

namespace qx::test {

namespace {

constexpr qsizetype kMaxUserName = 255;

}  // namespace

ClientIdentity clientIdentity(const remote::MachineIdentity& machine) {
    ClientIdentity who;
    who.ipAddress = machine.ipAddress;
    who.computerName = machine.computerName.isEmpty()
                           ? QStringLiteral("<") + machine.ipAddress + QStringLiteral(">")
                           : machine.computerName;
    who.userName = machine.userName.isEmpty() ? QStringLiteral("<Unknown>")
                                              : machine.userName.left(kMaxUserName);
    return who;
}

QString identityLine(const ClientIdentity& who) {
    return who.computerName + QStringLiteral(" (") + who.ipAddress + QStringLiteral(") - ") +
           who.userName;
}

MonitorLink::MonitorLink(TextSource text, std::function<void(const QString&)> say)
    : text_(std::move(text)), say_(std::move(say)) {}

MonitorLink::~MonitorLink() = default;

void MonitorLink::connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout) {
    client_.connectTo(host, port, timeout);
    try {
        client_.createObject();
    } catch (const remote::ClientError&) {
        client_.close();
        throw;
    }
}

bool MonitorLink::authorize(const ClientIdentity& who) {
    if (ended_ || !client_.isConnected())
        return false;
    const remote::Words words = remote::clientWords(who.computerName, who.ipAddress, who.userName);
    remote::Words session{};
    int32_t result = remote::kAuthorizationFailed;
    try {
        result = qx_.authorization(who.computerName, who.userName, who.ipAddress, words, session);
    } catch (const remote::ClientError& e) {
        // The Monitor could not create the session (nResult 5 comes with its reason).
        failed(e, true);
        return false;
    }
    switch (result) {
        case remote::kAuthorizationOpened:
            session_ = session;
            authorized_ = true;
            return true;
        case remote::kAuthorizationAlreadyConnected:
            end(ids::test::AlreadyConnected);
            return false;
        case remote::kAuthorizationRefused:
            client_.close();
            end(ids::test::WorkstationNotAdmitted);
            return false;
        default:
            end(ids::test::Declined);
            return false;
    }
}

bool MonitorLink::call(const Operation& op, bool errorEnds) {
    if (ended_ || !authorized_ || !client_.isConnected())
        return false;
    bool admitted = false;
    try {
        admitted = op(qx_, session_);
    } catch (const remote::ClientError& e) {
        failed(e, errorEnds);
        return false;
    }
    if (!admitted) {
        // The Monitor has dropped this session: nothing more can be asked of it.
        authorized_ = false;
        client_.close();
        end(ids::test::WorkstationNotAdmitted);
    }
    return admitted;
}

void MonitorLink::declined() {
    end(ids::test::Declined);
}

void MonitorLink::disconnect() {
    if (authorized_ && client_.isConnected()) {
        try {
            qx_.disconnection(session_);
        } catch (const remote::ClientError&) {
            // Leaving anyway: the Monitor keeps a session whose client went away.
        }
    }
    authorized_ = false;
    client_.close();
}

void MonitorLink::end(TextId textId) {
    ended_ = true;
    say_(text_(textId));
}

void MonitorLink::failed(const remote::ClientError& e, bool ends) {
    say_(connectionFailureText(e, text_));
    if (ends || !client_.isConnected())
        ended_ = true;
}

}  // namespace qx::test
