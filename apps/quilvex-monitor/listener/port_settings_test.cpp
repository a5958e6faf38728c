#include "apps/quilvex-monitor/listener/port_settings.h"

#include "core/settings/settings_store.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QPair>

namespace qx::monitor {
namespace {

using SubKeys = QList<QPair<QString, QMap<QString, QString>>>;

class PortSettingsTest : public TempStoreTest {
protected:
    // Writes `Monitor\Socket` with these subkeys and string values.
    void writeSocketKey(const SubKeys& subKeys) {
        QByteArray text =
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket]\n\n";
        for (const auto& [name, values] : subKeys) {
            text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\" +
                    name.toUtf8() + "]\n";
            for (auto it = values.begin(); it != values.end(); ++it)
                text += "\"" + it.key().toUtf8() + "\"=\"" + it.value().toUtf8() + "\"\n";
            text += "\n";
        }
        writeMachineFile(text);
    }

    QStringList socketSubKeys() {
        RegistryKey key(Hive::Machine);
        if (!key.openKey(productKeyPath(QStringLiteral("Monitor\\Socket")), false))
            return {};
        return key.subKeyNames();
    }
    QStringList valueNamesOf(const QString& subKey) {
        RegistryKey key(Hive::Machine);
        if (!key.openKey(productKeyPath(QStringLiteral("Monitor\\Socket\\") + subKey), false))
            return {};
        return key.valueNames();
    }
};

struct Expected {
    int32_t port;
    int32_t threadCacheSize;
    const char* interceptGUID;
    int32_t timeout;
};

TEST_F(PortSettingsTest, PortsFollowTheSubkeysOfTheSocketKey) {
    struct Case {
        const char* what;
        bool writeKey;
        SubKeys subKeys;
        std::vector<Expected> ports;
        bool showHost;
        bool registeredOnly;
        int problems;
    };
    const QMap<QString, QString> none;
    const Case cases[] = {
        {"no key at all: one port 211 with the defaults",
         false,
         {},
         {{211, 10, "", 0}},
         false,
         true,
         0},
        {"an empty key", true, {}, {{211, 10, "", 0}}, false, true, 0},
        {"only Settings: its values",
         true,
         {{"Settings",
           {{"Port", "3001"},
            {"ThreadCacheSize", "4"},
            {"Timeout", "5"},
            {"ShowHost", "1"},
            {"RegisteredOnly", "0"}}}},
         {{3001, 4, "", 5}},
         true,
         false,
         0},
        {"Settings and 3000: port 3000, Settings' Port ignored",
         true,
         {{"Settings", {{"Port", "5000"}}}, {"3000", {{"Timeout", "2"}}}},
         {{3000, 10, "", 2}},
         false,
         true,
         0},
        {"the port comes from the subkey's name, not its Port value",
         true,
         {{"Settings", none}, {"3000", {{"Port", "9999"}, {"InterceptGUID", "{AB}"}}}},
         {{3000, 10, "{AB}", 0}},
         false,
         true,
         0},
        {"a single port subkey is not used (fewer than two subkeys)",
         true,
         {{"3000", {{"Timeout", "7"}}}},
         {{211, 10, "", 0}},
         false,
         true,
         1},
        {"two port subkeys without Settings",
         true,
         {{"3000", none}, {"4000", {{"ThreadCacheSize", "2"}}}},
         {{3000, 10, "", 0}, {4000, 2, "", 0}},
         false,
         true,
         0},
        {"Settings in another case, a subkey that is no port",
         true,
         {{"SETTINGS", {{"ShowHost", "1"}}}, {"http", none}, {"65535", none}, {"65536", none}},
         {{65535, 10, "", 0}},
         true,
         true,
         2},
        {"values that are no numbers, a negative time-out",
         true,
         {{"Settings", {{"Port", "many"}, {"Timeout", "-5"}, {"RegisteredOnly", "yes"}}}},
         {{211, 10, "", 0}},
         false,
         true,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(machinePath_);
        if (c.writeKey)
            writeSocketKey(c.subKeys);
        QStringList problems;
        const ListenerSettings s = readListenerSettings(&problems);
        ASSERT_EQ(s.ports.size(), qsizetype(c.ports.size())) << problems.join(u'\n').toStdString();
        for (size_t i = 0; i < c.ports.size(); ++i) {
            EXPECT_EQ(s.ports[qsizetype(i)].port, c.ports[i].port);
            EXPECT_EQ(s.ports[qsizetype(i)].threadCacheSize, c.ports[i].threadCacheSize);
            EXPECT_EQ(s.ports[qsizetype(i)].interceptGUID,
                      QString::fromUtf8(c.ports[i].interceptGUID));
            EXPECT_EQ(s.ports[qsizetype(i)].timeout, c.ports[i].timeout);
        }
        EXPECT_EQ(s.showHost, c.showHost);
        EXPECT_EQ(s.registeredOnly, c.registeredOnly);
        EXPECT_EQ(problems.size(), c.problems) << problems.join(u'\n').toStdString();
    }
    EXPECT_TRUE(QFile::exists(machinePath_));  // only the cases that wrote it
}

TEST_F(PortSettingsTest, ReadingCreatesNothing) {
    const ListenerSettings s = readListenerSettings();
    EXPECT_EQ(s.ports.size(), 1);
    EXPECT_FALSE(QFile::exists(machinePath_));
}

TEST_F(PortSettingsTest, SavingWritesOneSubkeyPerPortAndSettingsWithoutPort) {
    writeSocketKey({{"Settings", {{"Port", "5000"}, {"ShowHost", "0"}}},
                    {"8000", QMap<QString, QString>()},
                    {"junk", {{"Other", "x"}}}});
    ListenerSettings s;
    s.ports = {{211, 10, QString(), 0}, {3000, 3, QStringLiteral("{GUID}"), 15}};
    s.showHost = true;
    s.registeredOnly = false;
    saveListenerSettings(s);

    QStringList names = socketSubKeys();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("211"), QStringLiteral("3000"),
                                  QStringLiteral("Settings")}));
    QStringList settingsValues = valueNamesOf(QStringLiteral("Settings"));
    settingsValues.sort();
    EXPECT_EQ(settingsValues,
              (QStringList{QStringLiteral("RegisteredOnly"), QStringLiteral("ShowHost")}));
    EXPECT_TRUE(machineText().contains(
        QStringLiteral("Socket\\3000]\n\"Port\"=\"3000\"\n\"ThreadCacheSize\"=\"3\"\n"
                       "\"InterceptGUID\"=\"{GUID}\"\n\"Timeout\"=\"15\"\n")));

    QStringList problems;
    const ListenerSettings back = readListenerSettings(&problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    ASSERT_EQ(back.ports.size(), 2);
    EXPECT_EQ(back.ports[1].port, 3000);
    EXPECT_EQ(back.ports[1].threadCacheSize, 3);
    EXPECT_EQ(back.ports[1].interceptGUID, QStringLiteral("{GUID}"));
    EXPECT_EQ(back.ports[1].timeout, 15);
    EXPECT_TRUE(back.showHost);
    EXPECT_FALSE(back.registeredOnly);
}

TEST_F(PortSettingsTest, OnePortFromSettingsSurvivesASaveAndTheNextStart) {
    for (const char* port : {"3001", "0"}) {  // 0 too: any free port at every start
        SCOPED_TRACE(port);
        writeSocketKey({{"Settings", {{"Port", port}, {"Timeout", "4"}}}});
        const ListenerSettings first = readListenerSettings();
        saveListenerSettings(first);
        QStringList problems;
        const ListenerSettings second = readListenerSettings(&problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        ASSERT_EQ(second.ports.size(), 1);
        EXPECT_EQ(second.ports[0].port, QByteArray(port).toInt());
        EXPECT_EQ(second.ports[0].timeout, 4);
        QStringList names = socketSubKeys();
        names.sort();
        EXPECT_EQ(names, (QStringList{QString::fromLatin1(port), QStringLiteral("Settings")}));
    }
}

TEST_F(PortSettingsTest, SavingToADamagedStoreThrowsAndLeavesItAlone) {
    writeMachineFile("this is not a registry export\n");
    const QByteArray before = machineFile();
    QStringList problems;
    const ListenerSettings s = readListenerSettings(&problems);
    EXPECT_EQ(s.ports.size(), 1);
    EXPECT_FALSE(problems.isEmpty());  // the damaged file is named
    EXPECT_THROW(saveListenerSettings(s), Error);
    EXPECT_EQ(machineFile(), before);
}

}  // namespace
}  // namespace qx::monitor
