#pragma once
// Where a networked Test program finds the Monitor: the machine values RemoteHost (a
// computer name; "-" when none is wanted), RemoteHostIP and RemotePort, with the dialogs
// that ask for a missing name or address and remember the answer, and the offer to
// correct them after a failed connection.

#include "core/settings/config.h"
#include "remote/client.h"
#include "widgets/dialogs/text_source.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qx::test {

// The questions finding the server may ask; tests answer them without dialogs.
struct ServerDialogs {
    // The computer browser ("Select Remote Server Computer:"): a name, or nullopt for
    // Cancel. `current` is the name stored so far (may be empty).
    std::function<std::optional<QString>(const QString& current)> browseComputer;
    // The IP input box ("Server IP-Address"): what was typed, "" when nothing.
    std::function<QString()> askAddress;
    // A notice for the user (ids::test::NoServerName, NoServerAddress, ServerNameUpdated,
    // ServerAddressUpdated, or why a value was not stored).
    std::function<void(const QString& text)> say;
};

struct ServerAddress {
    QString host;  // a computer name or an IPv4 address; "" when none is known
    uint16_t port = uint16_t(config::kDefaultRemotePort);
};

// Reads the stored server of a connection of `type` (Dcom or Socket), asking for what is
// missing and storing the answers:
//   1. RemoteHost missing or empty with type Dcom: the computer browser; Cancel says
//      NoServerName and stores "-".
//   2. Dcom: the name (none: this computer, "localhost").
//   3. Socket: the name; without one RemoteHostIP; without that the IP input box, whose
//      answer (normalised) is stored, and an empty or invalid answer says NoServerAddress.
// A value that cannot be stored is reported with the store's message and asked again
// at the next start.
ServerAddress findServer(config::RemoteConnection type, const TextSource& text,
                         const ServerDialogs& dialogs);

// After a failed connection: the computer browser again; a chosen name is stored and
// ServerNameUpdated said. For a socket connection whose browser was cancelled, the IP input box
// follows; a valid answer is stored (with "-" as the name, so that the address is used)
// and ServerAddressUpdated said.
void offerServerCorrection(config::RemoteConnection type, const QString& currentHost,
                           const TextSource& text, const ServerDialogs& dialogs);

// What the testee is told when the Monitor cannot be reached or the connection fails:
// our own text for the kind of failure, in the interface language, then a blank line
// and the technical reason as the connection reported it (host, port, the system's
// words). A refusal the Monitor itself answered (Reason::Status) is its own text.
QString connectionFailureText(const remote::ClientError& error, const TextSource& text);

// How the server is shown on the registration window: its host, with ":port" when the
// port is not 211.
QString serverDisplay(const ServerAddress& server);

}  // namespace qx::test
