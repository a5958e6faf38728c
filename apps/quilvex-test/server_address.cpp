/*
 * Works out the Monitor's host and port from the machine values under the product key, asking
 * through the ServerDialogs callbacks for whatever is missing. Answers are written back to the
 * key, so the next start asks nothing. readStoredServer() takes one snapshot; findServer() and
 * offerServerCorrection() decide on it and write through store(), which reports failures instead
 * of throwing. The remaining functions only format: the failure notice and the host shown with its
 * port.
 */
#include "apps/quilvex-test/server_address.h"

#include "core/base/error.h"
#include "core/settings/config_values.h"
#include "core/settings/ipv4.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_ids.h"

namespace qx::test {

namespace {

// nameMissing and name are kept apart: a missing and a "-" RemoteHost both leave `name` empty, but
// only the missing one sends the Dcom path to the browser.
struct StoredServer {
    bool nameMissing = true;  // RemoteHost missing or empty ("-" is a stored "none")
    QString name;             // "" for none
    QString address;          // RemoteHostIP, normalised; "" for none
    int32_t port = config::kDefaultRemotePort;
};

StoredServer readStoredServer() {
    StoredServer s;
    RegistryKey key(Hive::Machine);
    // An unopenable key gives the defaults: name missing, no address, the default port.
    if (!key.openKey(productKeyPath(), false))
        return s;
    config::ValueReader reader(key);
    const QString name = reader.readString(config::kRemoteHost);
    s.nameMissing = name.isEmpty();
    s.name = name == config::kNoRemoteHost ? QString() : name;
    // The address and port come from readNetwork(), not from reading the values here.
    const config::NetworkSettings network = config::readNetwork(reader);
    s.address = network.remoteHostIP;
    s.port = network.remotePort;
    return s;
}

// Stores one value of the product key; a store that cannot be written is reported.
void store(const QString& name, const QString& value, const ServerDialogs& dialogs) {
    // A failed write is only reported. The caller goes on with the answer in memory, and since
    // nothing was stored, the next start asks again.
    try {
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        key.writeString(name, value);
    } catch (const Error& e) {
        dialogs.say(e.message());
    }
}

std::optional<QString> browse(const QString& current, const ServerDialogs& dialogs) {
    std::optional<QString> chosen = dialogs.browseComputer(current);
    // A whitespace-only name counts as Cancel.
    if (chosen && chosen->trimmed().isEmpty())
        chosen.reset();
    return chosen;
}

}  // namespace

ServerAddress findServer(config::RemoteConnection type, const TextSource& text,
                         const ServerDialogs& dialogs) {
    StoredServer stored = readStoredServer();
    ServerAddress server;
    // The stored 32-bit port keeps only its low 16 bits.
    server.port = uint16_t(stored.port);
    // Only Dcom browses for a missing name. A Socket connection with no name goes on to
    // RemoteHostIP.
    if (stored.nameMissing && type == config::RemoteConnection::Dcom) {
        const std::optional<QString> chosen = browse(QString(), dialogs);
        if (!chosen)
            dialogs.say(text(ids::test::NoServerName));
        stored.name = chosen.value_or(QString());
        // Cancel stores "-", so the browser is not shown at the next start, and the host falls
        // back to localhost below.
        store(config::kRemoteHost, chosen.value_or(QString(config::kNoRemoteHost)), dialogs);
    }
    if (type == config::RemoteConnection::Dcom) {
        server.host = stored.name.isEmpty() ? QStringLiteral("localhost") : stored.name;
        return server;
    }
    server.host = stored.name;
    if (server.host.isEmpty())
        server.host = stored.address;
    if (server.host.isEmpty()) {
        const QString address = rejectInvalidIpv4(dialogs.askAddress());
        if (address.isEmpty()) {
            dialogs.say(text(ids::test::NoServerAddress));
        } else {
            store(config::kRemoteHostIP, address, dialogs);
        }
        server.host = address;
    }
    return server;
}

void offerServerCorrection(config::RemoteConnection type, const QString& currentHost,
                           const TextSource& text, const ServerDialogs& dialogs) {
    if (const std::optional<QString> chosen = browse(currentHost, dialogs)) {
        store(config::kRemoteHost, *chosen, dialogs);
        dialogs.say(text(ids::test::ServerNameUpdated));
        return;
    }
    // Dcom stops after a cancelled browser; only a socket connection is asked for an address.
    if (type != config::RemoteConnection::Socket)
        return;
    const QString address = rejectInvalidIpv4(dialogs.askAddress());
    if (address.isEmpty())
        return;
    store(config::kRemoteHostIP, address, dialogs);
    // A stored name would still come before the address at the next start.
    if (!readStoredServer().name.isEmpty())
        store(config::kRemoteHost, QString(config::kNoRemoteHost), dialogs);
    dialogs.say(text(ids::test::ServerAddressUpdated));
}

QString connectionFailureText(const remote::ClientError& error, const TextSource& text) {
    using Reason = remote::ClientError::Reason;
    // Reasons without a case of their own get this general text.
    TextId said = ids::test::MonitorConnectionFailed;
    switch (error.reason()) {
        case Reason::Status:
            // The Monitor's own message is shown alone, with no text of ours.
            return error.message();
        case Reason::Refused:
            said = ids::test::MonitorNotAnswering;
            break;
        case Reason::Timeout:
            said = ids::test::MonitorTooSlow;
            break;
        default:
            break;
    }
    return text(said) + QStringLiteral("\n\n") + error.message();
}

QString serverDisplay(const ServerAddress& server) {
    // For example, port 2110 gives "monitor-pc:2110", and the default port gives "monitor-pc".
    if (server.port == config::kDefaultRemotePort)
        return server.host;
    return QStringLiteral("%1:%2").arg(server.host).arg(server.port);
}

}  // namespace qx::test
