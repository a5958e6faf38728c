#pragma once
// MonitorLink: a networked Test program's conversation with the Monitor. It holds the
// connection, the workstation's identity and its session words, and makes every call
// the way network use requires: a call on a closed connection is skipped; bAuthorized
// false closes the connection and says WorkstationNotAdmitted; a call that fails says why
// (connectionFailureText). After any of these the session cannot go on: ended() turns true, and the
// program is expected to end (the link makes no further calls but QXDisconnection).

#include "remote/client.h"
#include "remote/identity.h"
#include "remote/quilvex_client.h"
#include "widgets/dialogs/text_source.h"

#include <QString>

#include <chrono>
#include <functional>

namespace qx::test {

// How a workstation names itself: the system's computer name ("<" IP ">" when it has
// none), the first up non-loopback IPv4 address, and the user name ("<Unknown>" when
// it cannot be read, at most 255 characters).
struct ClientIdentity {
    QString computerName;
    QString ipAddress;
    QString userName;
};
ClientIdentity clientIdentity(const remote::MachineIdentity& machine);
// "PC17 (192.168.1.10) - ivanov", as the registration window shows it.
QString identityLine(const ClientIdentity& who);

class MonitorLink {
public:
    // `say` shows a message to the testee (the program's message box).
    MonitorLink(TextSource text, std::function<void(const QString& text)> say);
    ~MonitorLink();
    MonitorLink(const MonitorLink&) = delete;
    MonitorLink& operator=(const MonitorLink&) = delete;

    // Connects and creates the service object. Throws remote::ClientError (nothing is
    // said: the caller offers to correct the server).
    void connectTo(const QString& host, uint16_t port, std::chrono::milliseconds timeout);
    bool connected() const { return client_.isConnected(); }

    // QXAuthorization. True with the session open; otherwise says why (AlreadyConnected
    // for a workstation and user already connected, WorkstationNotAdmitted when refused, Declined
    // when the session could not be created) and the link has ended.
    bool authorize(const ClientIdentity& who);

    // One call of an operation that answers bAuthorized; `op` makes it with the session
    // words and returns bAuthorized. True when the call was made and admitted. A failure
    // of the call is said; it ends the link unless `errorEnds` is false and the
    // connection is still open (QXStartTest: the testee stays on the registration window).
    using Operation = std::function<bool(remote::QuilvexClient& qx, const remote::Words& session)>;
    bool call(const Operation& op, bool errorEnds = true);
    // The Monitor declined a request (bSuccessful false): says Declined; the link has ended.
    void declined();
    bool ended() const { return ended_; }

    // QXDisconnection when the connection is open, then closes it. Safe to call twice.
    void disconnect();

private:
    void end(TextId textId);
    void failed(const remote::ClientError& e, bool ends);

    TextSource text_;
    std::function<void(const QString&)> say_;
    remote::Client client_;
    remote::QuilvexClient qx_{client_};
    remote::Words session_{};
    bool authorized_ = false;
    bool ended_ = false;
};

}  // namespace qx::test
