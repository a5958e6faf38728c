// Finding the Monitor from the stored values, with the dialogs answered by the test, and
// the names the computer browser returns.

#include "apps/quilvex-test/server_address.h"

#include "core/settings/config_values.h"
#include "core/settings/settings_store.h"
#include "tests/support/temp_store.h"
#include "widgets/dialogs/computer_browse_dialog.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using config::RemoteConnection;

// Each text id becomes its number, so a notice shows in `asked` as "say " followed by that id's
// number.
const TextSource kIds = [](int id) { return QString::number(id); };

// The fixture answers every dialog from browseAnswer and addressAnswer and logs each question and
// notice in `asked`, in call order.
class ServerAddressTest : public TempStoreTest {
protected:
    // Stores RemoteHost (nullopt: missing) and RemoteHostIP (nullopt: missing).
    void storeServer(const std::optional<QString>& name, const std::optional<QString>& address) {
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        // nullopt deletes the value, so a missing value differs from a stored empty string, which
        // findServer() treats differently.
        for (const auto& [value, stored] : {std::pair{QString(config::kRemoteHost), name},
                                            std::pair{QString(config::kRemoteHostIP), address}}) {
            if (stored) {
                key.writeString(value, *stored);
            } else {
                key.deleteValue(value);
            }
        }
    }
    static QString stored(const QString& name) {
        RegistryKey key(Hive::Machine);
        // "<missing>" marks a value that is absent (or a key that cannot be opened), apart from an
        // empty stored string.
        if (!key.openKey(productKeyPath(), false) || !key.valueExists(name))
            return QStringLiteral("<missing>");
        return key.readString(name);
    }

    ServerDialogs dialogs() {
        ServerDialogs d;
        // The lambdas read the members when called, so each case's answers apply to the dialogs
        // built after they are set.
        d.browseComputer = [this](const QString&) {
            asked << QStringLiteral("browse");
            return browseAnswer;
        };
        d.askAddress = [this] {
            asked << QStringLiteral("address");
            return addressAnswer;
        };
        d.say = [this](const QString& text) { asked << QStringLiteral("say ") + text; };
        return d;
    }

    std::optional<QString> browseAnswer;
    QString addressAnswer;
    QStringList asked;
};

TEST_F(ServerAddressTest, WhatIsStoredOrAskedDecidesTheHostAndIsRemembered) {
    const std::optional<QString> missing;
    // Fields per case: stored name and address (nullopt missing), the browser's answer (nullopt
    // Cancel), the typed address, the expected host, the expected log, and the stored values
    // afterwards.
    const struct {
        const char* what;
        RemoteConnection type;
        std::optional<QString> name, address, browse;
        QString typed;
        QString host;
        QStringList asked;
        QString nameAfter, addressAfter;
    } cases[] = {
        {"by name, asked once",
         RemoteConnection::Dcom,
         missing,
         missing,
         QStringLiteral("monitor-pc"),
         {},
         QStringLiteral("monitor-pc"),
         {QStringLiteral("browse")},
         QStringLiteral("monitor-pc"),
         QStringLiteral("<missing>")},
        {"by name, browser cancelled",
         RemoteConnection::Dcom,
         QString(),
         missing,
         missing,
         {},
         QStringLiteral("localhost"),
         {QStringLiteral("browse"), QStringLiteral("say 49514")},
         QStringLiteral("-"),
         QStringLiteral("<missing>")},
        {"by name, none wanted",
         RemoteConnection::Dcom,
         QStringLiteral("-"),
         missing,
         missing,
         {},
         QStringLiteral("localhost"),
         {},
         QStringLiteral("-"),
         QStringLiteral("<missing>")},
        {"socket, the name first",
         RemoteConnection::Socket,
         QStringLiteral("monitor-pc"),
         QStringLiteral("10.1.1.5"),
         missing,
         {},
         QStringLiteral("monitor-pc"),
         {},
         QStringLiteral("monitor-pc"),
         QStringLiteral("10.1.1.5")},
        {"socket, no name: the address",
         RemoteConnection::Socket,
         missing,
         QStringLiteral("10.1.1.5"),
         missing,
         {},
         QStringLiteral("10.1.1.5"),
         {},
         QStringLiteral("<missing>"),
         QStringLiteral("10.1.1.5")},
        {"socket, nothing: the address asked",
         RemoteConnection::Socket,
         QStringLiteral("-"),
         missing,
         missing,
         QStringLiteral(" 192.168.000.010 "),
         QStringLiteral("192.168.0.10"),
         {QStringLiteral("address")},
         QStringLiteral("-"),
         QStringLiteral("192.168.0.10")},
        {"socket, no address given",
         RemoteConnection::Socket,
         missing,
         QString(),
         missing,
         QStringLiteral("10.1.300.1"),
         QString(),
         {QStringLiteral("address"), QStringLiteral("say 49515")},
         QStringLiteral("<missing>"),
         QString()},
    };
    for (const auto& c : cases) {
        storeServer(c.name, c.address);
        browseAnswer = c.browse;
        addressAnswer = c.typed;
        asked.clear();
        const ServerAddress server = findServer(c.type, kIds, dialogs());
        EXPECT_EQ(server.host, c.host) << c.what;
        // No RemotePort is stored in these cases, so the default 211 applies.
        EXPECT_EQ(server.port, 211) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(stored(config::kRemoteHost), c.nameAfter) << c.what;
        EXPECT_EQ(stored(config::kRemoteHostIP), c.addressAfter) << c.what;
        // The next start asks nothing more.
        asked.clear();
        findServer(c.type, kIds, dialogs());
        EXPECT_TRUE(asked.isEmpty() || c.host.isEmpty()) << c.what;
    }
}

TEST_F(ServerAddressTest, TheConfiguredPortIsUsedAndShown) {
    storeServer(QStringLiteral("monitor-pc"), std::nullopt);
    RegistryKey key(Hive::Machine);
    config::openForWriting(key);
    // The port is written after storeServer(); Socket with a stored name asks nothing.
    key.writeInteger(config::kRemotePort, 2110);
    const ServerAddress server = findServer(RemoteConnection::Socket, kIds, dialogs());
    EXPECT_EQ(server.port, 2110);
    EXPECT_EQ(serverDisplay(server), QStringLiteral("monitor-pc:2110"));
    // A brace-built address on the default port shows as the bare host.
    EXPECT_EQ(serverDisplay({QStringLiteral("monitor-pc"), 211}), QStringLiteral("monitor-pc"));
}

TEST_F(ServerAddressTest, AfterAFailedConnectionTheServerCanBeCorrected) {
    const struct {
        const char* what;
        RemoteConnection type;
        std::optional<QString> browse;
        QString typed;
        QStringList asked;
        QString nameAfter, addressAfter;
    } cases[] = {
        {"a name chosen",
         RemoteConnection::Socket,
         QStringLiteral("lab-server"),
         {},
         {QStringLiteral("browse"), QStringLiteral("say 49517")},
         QStringLiteral("lab-server"),
         QStringLiteral("10.0.0.1")},
        // The address would not be used while a name is stored: the name goes.
        {"an address typed",
         RemoteConnection::Socket,
         std::nullopt,
         QStringLiteral("10.0.0.9"),
         {QStringLiteral("browse"), QStringLiteral("address"), QStringLiteral("say 49518")},
         QStringLiteral("-"),
         QStringLiteral("10.0.0.9")},
        {"nothing given",
         RemoteConnection::Socket,
         std::nullopt,
         QString(),
         {QStringLiteral("browse"), QStringLiteral("address")},
         QStringLiteral("old-server"),
         QStringLiteral("10.0.0.1")},
        {"by name, cancelled",
         RemoteConnection::Dcom,
         std::nullopt,
         QStringLiteral("10.0.0.9"),
         {QStringLiteral("browse")},
         QStringLiteral("old-server"),
         QStringLiteral("10.0.0.1")},
    };
    for (const auto& c : cases) {
        // Every case starts from the same stored name and address, so each expected pair shows
        // exactly what the correction changed.
        storeServer(QStringLiteral("old-server"), QStringLiteral("10.0.0.1"));
        browseAnswer = c.browse;
        addressAnswer = c.typed;
        asked.clear();
        offerServerCorrection(c.type, QStringLiteral("old-server"), kIds, dialogs());
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(stored(config::kRemoteHost), c.nameAfter) << c.what;
        EXPECT_EQ(stored(config::kRemoteHostIP), c.addressAfter) << c.what;
    }
}

// Per these cases, the name is trimmed, leading slashes or backslashes are dropped, and anything
// after the next separator goes. Input with no name left gives "".
TEST(ComputerBrowser, ReturnsABareComputerName) {
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"PC17", "PC17"},
        {"  PC17 ", "PC17"},
        {"\\\\PC17", "PC17"},
        {"\\\\PC17\\share", "PC17"},
        {"//pc17/share", "pc17"},
        {"monitor.school.lan", "monitor.school.lan"},
        {"\\\\", ""},
        {"   ", ""},
    };
    // The typed text is streamed on failure to name the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(bareComputerName(QString::fromLatin1(c.typed)), QString::fromLatin1(c.name))
            << c.typed;
}

}  // namespace
}  // namespace qx::test
