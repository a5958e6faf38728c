/*
 * Computes the client words a workstation proves its names with, converts the service's list text,
 * and gathers this machine's host, user and IPv4 address. clientWords joins the three names,
 * encodes them in the given code page and hashes them with MD5. It passes the 16 bytes to
 * wordsOfDigest, which reads each four-byte group as a signed word.
 */
#include "remote/identity.h"

#include "core/base/byte_io.h"
#include "core/base/error.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QNetworkInterface>

#include <pwd.h>
#include <unistd.h>

namespace qx::remote {

Words wordsOfDigest(const QByteArray& digest) {
    if (digest.size() != 16) {
        throw Error(
            Error::Kind::Usage,
            QStringLiteral("a digest of %1 bytes cannot be read as four words").arg(digest.size()));
    }
    const auto* p = reinterpret_cast<const unsigned char*>(digest.constData());
    return {int32_t(loadU32(p)), int32_t(loadU32(p + 4)), int32_t(loadU32(p + 8)),
            int32_t(loadU32(p + 12))};
}

Words clientWords(const QString& computerName, const QString& ipAddress, const QString& userName,
                  const CodePage& cp) {
    const QByteArray ansi = cp.fromUnicode(computerName + ipAddress + userName);
    return wordsOfDigest(QCryptographicHash::hash(ansi, QCryptographicHash::Md5));
}

QString joinList(const QStringList& items) {
    return items.join(QChar(kListSeparator));
}

QStringList splitList(const QString& text) {
    if (text.isEmpty())
        return {};
    // split keeps empty items, so "a°" gives {"a", ""}. An empty text is handled first because
    // splitting it would give one empty item rather than none.
    return text.split(QChar(kListSeparator));
}

MachineIdentity localIdentity() {
    MachineIdentity id;
    id.computerName = QHostInfo::localHostName();
    // The effective user, as the login name; getpwuid_r so that a program with threads
    // may ask at any time.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        id.userName = QString::fromLocal8Bit(found->pw_name);
    }
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // Returns at the first IPv4 address of the first interface that is up and not loopback, in
        // the order Qt lists them. When there is none, ipAddress stays empty.
        for (const QNetworkAddressEntry& entryAddress : iface.addressEntries()) {
            const QHostAddress address = entryAddress.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                id.ipAddress = address.toString();
                return id;
            }
        }
    }
    return id;
}

}  // namespace qx::remote
