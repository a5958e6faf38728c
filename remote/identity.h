#pragma once
// How a workstation names itself to the Monitor: its computer name, user name and IPv4
// address, proven by four client words, and the list separator of the service's lists.

#include "core/base/codepage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qx::remote {

// Four 32-bit words: a session's key, or a client's proof of its names. They are an MD5
// digest's 16 bytes read as four little-endian words, first to last.
using Words = std::array<int32_t, 4>;

// The words of a 16-byte digest. REQUIRES: digest.size() == 16.
Words wordsOfDigest(const QByteArray& digest);

// The client words of a workstation: the MD5 digest of computer name + IP address + user
// name (in that order, nothing between them) as ANSI bytes in the code page `cp`.
Words clientWords(const QString& computerName, const QString& ipAddress, const QString& userName,
                  const CodePage& cp = CodePage::system());

// The separator of the items of strTestsList and strFieldValues: the ANSI character 0xB0
// ("°"). Strings travel as UTF-8, so on the wire it is always U+00B0.
inline constexpr char16_t kListSeparator = u'\u00B0';
QString joinList(const QStringList& items);
// An empty text is an empty list.
QStringList splitList(const QString& text);

// This machine's names as the Test program reports them: the host name, the login name
// of the effective user, and the first IPv4 address of an interface that is up and not a
// loopback (empty when there is none).
struct MachineIdentity {
    QString computerName;
    QString userName;
    QString ipAddress;
};
MachineIdentity localIdentity();

}  // namespace qx::remote
