/*
 * Tests the settings store functions against the temporary store of the TempStoreTest fixture,
 * mostly through round trips. Each one writes through the API or directly into a hive, reads back,
 * and compares structs or the exact store text. They cover first-run completion of the Theme,
 * Fields and network groups, decoding of out-of-range and wrong-typed values, damaged or
 * unreachable store files, and scrambled passwords. They also cover code pages, per-user layouts
 * and the Monitor's settings. Several tests compare against kCompleteStore, so a change to any
 * group default must be mirrored there.
 */
#include "core/settings/config.h"
#include "core/base/codepage.h"

#include "core/base/error.h"
#include "core/settings/config_groups.h"
#include "core/settings/config_monitor.h"
#include "core/settings/config_user.h"
#include "strings/ids/text_ids.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>

namespace qx::config {
namespace {

// Adds helpers that write straight into the machine hive under the product key, creating the key,
// to set up states the API would not produce. A failing ASSERT_TRUE in a void helper only returns
// from the helper, so the test goes on.
class ConfigTest : public TempStoreTest {
protected:
    // Sets values in the machine hive directly, as an administrator's edit would.
    void setMachine(const char* relativeKey, const QList<NamedValue>& values) {
        RegistryKey key(Hive::Machine);
        ASSERT_TRUE(key.openKey(productKeyPath(QString::fromUtf8(relativeKey)), true));
        key.writeValues(values);
    }
    void setMachine(const char* relativeKey, const QString& name, int32_t value) {
        setMachine(relativeKey, {{name, value}});
    }
};

// The exact text the machine store holds after the three groups are completed on an empty store,
// every value at its default; tests compare it byte for byte. Among its values, 1FontSize 0x1a is
// the 26 the wrong-type test expects, and RemoteHost "-" is the stored form of an empty host.
const char kCompleteStore[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System]\n"
    "\"RemoteConnection\"=dword:00000000\n"
    "\"RemoteHost\"=\"-\"\n"
    "\"RemoteHostIP\"=\"\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Theme]\n"
    "\"0BackColor\"=dword:8000000f\n"
    "\"1Font\"=\"Times New Roman\"\n"
    "\"1FontSize\"=dword:0000001a\n"
    "\"1FontColor\"=dword:00ff0000\n"
    "\"1FontStyle\"=dword:00000001\n"
    "\"2BackColor\"=dword:80000005\n"
    "\"2Font\"=\"MS Sans Serif\"\n"
    "\"2FontColor\"=dword:80000008\n"
    "\"3Font\"=\"MS Sans Serif\"\n"
    "\"3FontSize\"=dword:0000000c\n"
    "\"3FontColor\"=dword:00008000\n"
    "\"3FontStyle\"=dword:00000001\n"
    "\"4Font\"=\"Times New Roman\"\n"
    "\"4FontColor\"=dword:00800000\n"
    "\"FullScreenMode\"=dword:00000000\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Fields]\n"
    "\"LastName\"=dword:00000001\n"
    "\"FirstName\"=dword:00000001\n"
    "\"MiddleName\"=dword:00000001\n"
    "\"Address\"=dword:00000001\n"
    "\"EduEstablishment\"=dword:00000001\n"
    "\"Teacher\"=dword:00000001\n"
    "\"UserDef1\"=dword:00000000\n"
    "\"UserDef1Text\"=\"\"\n"
    "\"UserDef1Hint\"=\"\"\n"
    "\"UserDef2\"=dword:00000000\n"
    "\"UserDef2Text\"=\"\"\n"
    "\"UserDef2Hint\"=\"\"\n"
    "\n";

// An empty store must get all three groups written with defaults and no problems; the host comes
// back empty even though it is stored as "-".
TEST_F(ConfigTest, FirstRunOnAnEmptyStoreCreatesTheThreeGroups) {
    GroupLoadReport report;
    const SettingsGroups groups = loadAndCompleteGroups(&report);
    EXPECT_TRUE(report.themeCompleted && report.fieldsCompleted && report.networkCompleted);
    EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(u'\n').toStdString();
    EXPECT_EQ(machineText().toStdString(), kCompleteStore);
    EXPECT_EQ(groups.network.connection, RemoteConnection::None);
    EXPECT_TRUE(groups.network.remoteHost.isEmpty());

    // Complete groups are read and not written again.
    GroupLoadReport second;
    loadAndCompleteGroups(&second);
    EXPECT_FALSE(second.themeCompleted || second.fieldsCompleted || second.networkCompleted);
    EXPECT_EQ(machineText().toStdString(), kCompleteStore);
}

TEST_F(ConfigTest, AThemeLackingOneValueGetsItsDefaultAndKeepsTheRest) {
    loadAndCompleteGroups();
    // These writes edit three values and delete one, so only Theme is incomplete; only Theme must
    // be rewritten, and the edited values must survive that rewrite.
    setMachine("Theme", {{QStringLiteral("0BackColor"), int32_t(0x00123456)},
                         {QStringLiteral("1Font"), QStringLiteral("Arial")},
                         {QStringLiteral("FullScreenMode"), int32_t(1)}});
    {
        RegistryKey key(Hive::Machine);
        ASSERT_TRUE(key.openKey(productKeyPath(QStringLiteral("Theme")), false));
        ASSERT_TRUE(key.deleteValue(QStringLiteral("2FontColor")));
    }
    GroupLoadReport report;
    const SettingsGroups groups = loadAndCompleteGroups(&report);
    EXPECT_TRUE(report.themeCompleted);
    EXPECT_FALSE(report.fieldsCompleted || report.networkCompleted);
    // The deleted value was 2FontColor, so item 2 reverts to clWindowText while item 0 keeps its
    // edited colour.
    EXPECT_EQ(groups.theme.items[kInputFields].fontColor, clWindowText);
    EXPECT_EQ(groups.theme.items[kTestBackground].backColor, 0x00123456u);
    EXPECT_TRUE(groups.theme.fullScreenMode);

    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(productKeyPath(QStringLiteral("Theme")), false));
    EXPECT_EQ(uint32_t(key.readInteger(QStringLiteral("2FontColor"))), clWindowText);
    EXPECT_EQ(key.readInteger(QStringLiteral("0BackColor")), 0x00123456);
    EXPECT_EQ(key.readString(QStringLiteral("1Font")), QStringLiteral("Arial"));
    EXPECT_EQ(key.readInteger(QStringLiteral("FullScreenMode")), 1);
}

// Stored styles act as a bit set only within 0..15: 5 gives bold plus underline, while 16, -1 and
// INT32_MIN decode to no style. Connection numbers outside 0..2, such as 3 and -1, decode to None.
TEST_F(ConfigTest, StoredFontStylesAndConnectionTypesAreDecodedSafely) {
    const struct {
        int32_t stored;
        FontStyles style;
    } styles[] = {{16, 0}, {-1, 0},    {5, kBold | kUnderline}, {15, 15u},
                  {0, 0},  {1, kBold}, {8, kStrikeOut},         {INT32_MIN, 0}};
    for (const auto& c : styles) {
        SCOPED_TRACE(c.stored);
        setMachine("Theme", QStringLiteral("1FontStyle"), c.stored);
        EXPECT_EQ(readMachineSettings().theme.items[kTestSubjectLabel].fontStyle, c.style);
    }
    const struct {
        int32_t stored;
        RemoteConnection connection;
    } connections[] = {{3, RemoteConnection::None},
                       {-1, RemoteConnection::None},
                       {1, RemoteConnection::Dcom},
                       {2, RemoteConnection::Socket}};
    for (const auto& c : connections) {
        SCOPED_TRACE(c.stored);
        setMachine("", QStringLiteral("RemoteConnection"), c.stored);
        EXPECT_EQ(readMachineSettings().network.connection, c.connection);
    }
    EXPECT_EQ(remoteConnectionTextId(RemoteConnection::None), ids::shared::NoConnection);
    EXPECT_EQ(remoteConnectionTextId(RemoteConnection::Dcom), ids::shared::DcomConnection);
    EXPECT_EQ(remoteConnectionTextId(RemoteConnection::Socket), ids::shared::SocketConnection);
}

// writeNetworkGroup must store the empty host as "-", the invalid address as an empty string, and
// Socket as the integer 2.
TEST_F(ConfigTest, NetworkValuesAreStoredInTheirOwnForms) {
    NetworkSettings network;
    network.connection = RemoteConnection::Socket;
    network.remoteHostIP = QStringLiteral("300.1.1.1");  // not valid: stored as none
    writeNetworkGroup(network);
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(productKeyPath(), false));
    EXPECT_EQ(key.readString(QStringLiteral("RemoteHost")), QStringLiteral("-"));
    EXPECT_EQ(key.readString(QStringLiteral("RemoteHostIP")), QString());
    EXPECT_EQ(key.readInteger(QStringLiteral("RemoteConnection")), 2);

    writeRemoteHost(QStringLiteral("examroom"), QStringLiteral("192.168.001.010"));
    setMachine("", {{QStringLiteral("RemotePort"), int32_t(8211)}});
    NetworkSettings read = readMachineSettings().network;
    EXPECT_EQ(read.remoteHost, QStringLiteral("examroom"));
    EXPECT_EQ(read.remoteHostIP, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(read.remotePort, 8211);
    EXPECT_EQ(read.connection, RemoteConnection::Socket);  // writeRemoteHost left it alone

    // Read back through the reader's normalisation, and a port that is no port.
    setMachine("", {{QStringLiteral("RemoteHostIP"), QStringLiteral("192.168.1.0")},
                    {QStringLiteral("RemotePort"), int32_t(70000)},
                    {QStringLiteral("RemoteHost"), QStringLiteral("-")}});
    read = readMachineSettings().network;
    EXPECT_EQ(read.remoteHostIP, QString());
    EXPECT_EQ(read.remotePort, 211);
    EXPECT_EQ(read.remoteHost, QString());
}

// configuredCodePage gives 0 both when nothing is stored and when the stored page is unsupported,
// as 437 and -1 are; 1250 and 1251 pass through.
TEST_F(ConfigTest, TheConfiguredCodePageIsUsedWhenItIsSupported) {
    EXPECT_EQ(config::configuredCodePage(), 0);  // none configured: the locale's stays
    struct Case {
        int32_t stored;
        int32_t configured;
    } cases[] = {{1251, 1251}, {1250, 1250}, {437, 0}, {-1, 0}};
    for (const Case& c : cases) {
        setMachine("", QStringLiteral("CodePage"), c.stored);
        EXPECT_EQ(config::configuredCodePage(), c.configured) << c.stored;
    }
    // applyConfiguredCodePage changes the process-wide system code page, so the previous one is
    // saved and restored to keep later tests unaffected.
    setMachine("", QStringLiteral("CodePage"), 1253);
    const int before = CodePage::system().number();
    EXPECT_EQ(config::applyConfiguredCodePage(), 1253);
    CodePage::setSystem(before);
}

// The stored form must differ from the password yet keep its length, 8 for "Geheim 1", and the
// plain text must appear nowhere in the file. An empty password still creates its value, holding
// an empty string.
TEST_F(ConfigTest, DefaultPasswordsAreKeptScrambled) {
    writeDefaultPassword(DefaultDatabase::Test, QStringLiteral("Geheim 1"));
    writeDefaultPassword(DefaultDatabase::Results, QString());
    RegistryKey key(Hive::Machine);
    ASSERT_TRUE(key.openKey(productKeyPath(), false));
    const QString stored = key.readString(QStringLiteral("TestDefault"));
    EXPECT_NE(stored, QStringLiteral("Geheim 1"));
    EXPECT_EQ(stored.size(), 8);
    EXPECT_FALSE(machineText().contains(QStringLiteral("Geheim")));
    EXPECT_TRUE(key.valueExists(QStringLiteral("ResultsDefault")));
    EXPECT_EQ(key.readString(QStringLiteral("ResultsDefault")), QString());

    const DatabaseSettings db = readMachineSettings().databases;
    EXPECT_EQ(db.testPassword, QStringLiteral("Geheim 1"));
    EXPECT_EQ(db.resultsPassword, QString());
    // Missing or empty paths read as the default names.
    EXPECT_EQ(db.testDB, QStringLiteral("QXDefault.qxa"));
    // An empty ResultsDB reads as the default name, while the test path set here is returned as
    // written.
    writeDefaultDatabasePath(DefaultDatabase::Results, QString());
    writeDefaultDatabasePath(DefaultDatabase::Test, QStringLiteral("/srv/tests/maths.qxa"));
    setMachine("", {{QStringLiteral("ResultsDB"), QString()}});
    EXPECT_EQ(readMachineSettings().databases.resultsDB, QStringLiteral("QXResults.qxr"));
    EXPECT_EQ(readMachineSettings().databases.testDB, QStringLiteral("/srv/tests/maths.qxa"));
}

TEST_F(ConfigTest, ValuesOfTheWrongTypeFallBackAndAreRewritten) {
    loadAndCompleteGroups();
    // String values where integers are expected make the reader fall back to the defaults
    // (LastName true, font size 26) and report two problems. The font size is reported first and
    // the second note names the store file.
    setMachine("Fields", {{QStringLiteral("LastName"), QStringLiteral("0")}});
    setMachine("Theme", {{QStringLiteral("1FontSize"), QStringLiteral("big")}});

    const MachineSettings read = readMachineSettings();
    EXPECT_TRUE(read.fields.lastName);
    EXPECT_EQ(read.theme.items[kTestSubjectLabel].fontSize, 26);
    ASSERT_EQ(read.problems.size(), 2);
    EXPECT_TRUE(read.problems[0].contains(QStringLiteral("\"1FontSize\"")));
    EXPECT_TRUE(read.problems[1].contains(machinePath_));

    GroupLoadReport report;
    // Both groups holding a wrong-typed value count as completed and are rewritten, which restores
    // the exact complete text and reports the two problems again.
    loadAndCompleteGroups(&report);
    EXPECT_TRUE(report.themeCompleted && report.fieldsCompleted);
    EXPECT_EQ(report.problems.size(), 2);
    EXPECT_EQ(machineText().toStdString(), kCompleteStore);
}

TEST_F(ConfigTest, ADamagedMachineFileGivesDefaultsAndStaysAsItIs) {
    // The file ends inside the quoted 1Font string, so parsing fails on its fifth line.
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\"
        "Quilvex System\\Theme]\n\"0BackColor\"=dword:8000000f\n\"1Font\"=\"Times";
    writeMachineFile(damaged);
    GroupLoadReport report;
    // Nothing is written back into a damaged file: no group is completed, the bytes stay the same,
    // and defaults are returned. Times New Roman is also the default 1Font.
    const SettingsGroups groups = loadAndCompleteGroups(&report);
    EXPECT_FALSE(report.themeCompleted || report.fieldsCompleted || report.networkCompleted);
    ASSERT_FALSE(report.problems.isEmpty());
    EXPECT_TRUE(report.problems[0].contains(machinePath_ + QStringLiteral(": line 5:")))
        << report.problems[0].toStdString();
    EXPECT_EQ(groups.theme.items[kTestSubjectLabel].font, QStringLiteral("Times New Roman"));
    EXPECT_EQ(machineFile(), damaged);

    const MachineSettings read = readMachineSettings();
    EXPECT_TRUE(read.productKeyMissing && read.themeMissing && read.fieldsMissing);
    EXPECT_EQ(machineFile(), damaged);
}

TEST_F(ConfigTest, AMissingStoreIsReportedWithItsNotices) {
    // Placing the machine store below a regular file makes its path impossible to create, so reads
    // find nothing and writes fail.
    const QString blocker = dir_.filePath(QStringLiteral("blocker"));
    writeFileAtomically(blocker, "x");
    qputenv("QUILVEX_MACHINE_STORE", (blocker + QStringLiteral("/machine.reg")).toUtf8());

    const MachineSettings read = readMachineSettings();
    EXPECT_TRUE(read.productKeyMissing && read.themeMissing && read.fieldsMissing);
    // Exactly one problem is expected, naming the blocker path, and the defaults for fields and
    // databases are returned.
    ASSERT_EQ(read.problems.size(), 1);
    EXPECT_TRUE(read.problems[0].contains(blocker));
    EXPECT_TRUE(read.fields.lastName && read.fields.teacher && !read.fields.userDef1);
    EXPECT_EQ(read.databases.resultsDB, QStringLiteral("QXResults.qxr"));

    EXPECT_EQ(
        text::sectionNotFound(productKeyPath()),
        QStringLiteral("Section SOFTWARE\\Norvale\\Quilvex System not found. Section created."));
    try {
        // The write must throw an Error carrying SectionNotFound, the product key path as its only
        // argument, and the store's message naming the blocker.
        writeDefaultPassword(DefaultDatabase::Test, QStringLiteral("x"));
        FAIL() << "the write did not fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.textId(), ids::shared::SectionNotFound);
        EXPECT_EQ(e.args(), QStringList{productKeyPath()});
        EXPECT_TRUE(e.message().contains(blocker));
    }
    // Only a missing group is flagged when the product key is there.
    qputenv("QUILVEX_MACHINE_STORE", machinePath_.toUtf8());
    // Only Fields is created beside the product key, so only Theme is flagged missing and the
    // stored Teacher 0 is read.
    setMachine("Fields", QStringLiteral("Teacher"), 0);
    const MachineSettings partial = readMachineSettings();
    EXPECT_FALSE(partial.productKeyMissing || partial.fieldsMissing);
    EXPECT_TRUE(partial.themeMissing);
    EXPECT_FALSE(partial.fields.teacher);
}

// Plain colours convert to RGB and back directly, while system colours map to a palette group and
// role; indices 25 and 31 must give no role.
TEST(ThemeColors, SystemColorsMapToPaletteRoles) {
    EXPECT_FALSE(isSystemColor(clBlue));
    EXPECT_EQ(plainColorRgb(clBlue), (Rgb{0, 0, 255}));
    EXPECT_EQ(plainColorRgb(clGreen), (Rgb{0, 128, 0}));
    EXPECT_EQ(colorNumberFromRgb({0, 0, 128}), clNavy);
    const struct {
        ColorNumber color;
        PaletteGroup group;
        PaletteRole role;
    } cases[] = {
        {clBtnFace, PaletteGroup::Active, PaletteRole::Button},
        {clWindow, PaletteGroup::Active, PaletteRole::Base},
        {clWindowText, PaletteGroup::Active, PaletteRole::Text},
        {0x80000011u, PaletteGroup::Disabled, PaletteRole::Text},  // grey text
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(isSystemColor(c.color));
        const auto role = systemColorRole(systemColorIndex(c.color));
        ASSERT_TRUE(role.has_value());
        EXPECT_EQ(role->group, c.group);
        EXPECT_EQ(role->role, c.role);
    }
    EXPECT_FALSE(systemColorRole(25).has_value());
    EXPECT_FALSE(systemColorRole(31).has_value());
    EXPECT_EQ(themeValueName(3, ThemeAttribute::FontStyle), QStringLiteral("3FontStyle"));
}

TEST_F(ConfigTest, PerUserValuesRoundTrip) {
    EXPECT_EQ(readCurrentLanguage(), QString());
    writeCurrentLanguage(QStringLiteral("rus"));
    EXPECT_EQ(readCurrentLanguage(), QStringLiteral("rus"));

    // markFirstStart reports true only on its first call.
    EXPECT_TRUE(markFirstStart());
    EXPECT_FALSE(markFirstStart());

    EXPECT_FALSE(readTestWindowPlacement().has_value());
    writeTestWindowPlacement({1000, 2000, 50000, 60000, true});
    const auto test = readTestWindowPlacement();
    ASSERT_TRUE(test.has_value());
    EXPECT_EQ(test->width, 50000);
    EXPECT_TRUE(test->maximized);

    EditorLayout editor;
    // Toolbar index 14 is stored under Toolbar15 names, numbered from 1. Writing the layout
    // removes the stale Toolbar16Visible set below.
    editor.toolbars[14] = {false, 12, -4};
    editor.statusBarVisible = false;
    {
        RegistryKey key(Hive::User);  // a stale value that the rewrite drops
        ASSERT_TRUE(key.openKey(productKeyPath(QStringLiteral("Editor\\Settings")), true));
        key.writeInteger(QStringLiteral("Toolbar16Visible"), 1);
    }
    writeEditorLayout(editor);
    const auto readEditor = readEditorLayout();
    ASSERT_TRUE(readEditor.has_value());
    EXPECT_FALSE(readEditor->toolbars[14].visible);
    EXPECT_EQ(readEditor->toolbars[14].top, -4);
    EXPECT_FALSE(readEditor->statusBarVisible);
    RegistryKey key(Hive::User);
    ASSERT_TRUE(key.openKey(productKeyPath(QStringLiteral("Editor\\Settings")), false));
    EXPECT_FALSE(key.valueExists(QStringLiteral("Toolbar16Visible")));
    EXPECT_EQ(key.readInteger(QStringLiteral("Toolbar15Left")), 12);
    // One value missing: the built-in layout is used.
    ASSERT_TRUE(key.deleteValue(QStringLiteral("Toolbar3Top")));
    EXPECT_FALSE(readEditorLayout().has_value());

    // Seven names with one empty: the empty one is dropped and only the first five of the rest
    // come back. The Editor's list is separate and stays empty.
    writeRecentFiles(
        RecentFilesOwner::Report,
        {QStringLiteral("a.qxr"), QString(), QStringLiteral("b.qxr"), QStringLiteral("c.qxr"),
         QStringLiteral("d.qxr"), QStringLiteral("e.qxr"), QStringLiteral("f.qxr")});
    EXPECT_EQ(
        readRecentFiles(RecentFilesOwner::Report),
        (QStringList{QStringLiteral("a.qxr"), QStringLiteral("b.qxr"), QStringLiteral("c.qxr"),
                     QStringLiteral("d.qxr"), QStringLiteral("e.qxr")}));
    EXPECT_TRUE(readRecentFiles(RecentFilesOwner::Editor).isEmpty());

    // Column layout text such as "-UserField1:80" passes through unchanged, and an empty one stays
    // empty.
    writeReportWindowPlacement({10, 20, 800, 600, false, 300, 150,
                                QStringLiteral("LastName:140,-UserField1:80"), QString()});
    const auto report = readReportWindowPlacement();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->answersGridHeight, 150);
    EXPECT_EQ(report->reportGridColumns, QStringLiteral("LastName:140,-UserField1:80"));
    EXPECT_EQ(report->answersGridColumns, QString());
    {
        // A placement stored before the column layouts were kept still places the window.
        RegistryKey position(Hive::User);
        ASSERT_TRUE(position.openKey(productKeyPath(QStringLiteral("Report\\Position")), false));
        ASSERT_TRUE(position.deleteValue(QStringLiteral("ReportDBGrid.Columns")));
        ASSERT_TRUE(position.deleteValue(QStringLiteral("AnswersDBGrid.Columns")));
    }
    const auto older = readReportWindowPlacement();
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(older->width, 800);
    EXPECT_TRUE(older->reportGridColumns.isEmpty());
    EXPECT_TRUE(machineFile().isEmpty());  // nothing of this reached the machine hive
}

// Socket values reach the store as strings, never dwords, and rewriting without port 211 deletes
// its subkey. Later, the bad ThreadCacheSize and the subkey http give one note each: http is
// skipped and the size falls back to 10.
TEST_F(ConfigTest, MonitorSettingsRoundTrip) {
    SocketSettings socket;
    socket.ports = {{211, 10, QString(), 0}, {8211, 4, QStringLiteral("{GUID}"), 30}};
    socket.defaultPort = 8211;
    socket.registeredOnly = false;
    writeSocketSettings(socket);
    EXPECT_TRUE(machineText().contains(QStringLiteral(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvale\\Quilvex System\\Monitor\\Socket\\8211]\n"
        "\"Port\"=\"8211\"\n\"ThreadCacheSize\"=\"4\"\n\"InterceptGUID\"=\"{GUID}\"\n"
        "\"Timeout\"=\"30\"\n")));
    EXPECT_FALSE(machineText().contains(QStringLiteral("dword")));

    socket.ports.removeFirst();
    writeSocketSettings(socket);
    QStringList problems;
    SocketSettings read = readSocketSettings(&problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    ASSERT_EQ(read.ports.size(), 1);  // the port taken away is gone from the store
    EXPECT_EQ(read.ports[0].timeout, 30);
    EXPECT_EQ(read.ports[0].interceptGUID, QStringLiteral("{GUID}"));
    EXPECT_EQ(read.defaultPort, 8211);
    EXPECT_FALSE(read.showHost);
    EXPECT_FALSE(read.registeredOnly);

    // Values that are no numbers fall back, with a note.
    setMachine("Monitor\\Socket\\8211",
               {{QStringLiteral("ThreadCacheSize"), QStringLiteral("many")}});
    setMachine("Monitor\\Socket\\http", {{QStringLiteral("Port"), QStringLiteral("80")}});
    problems.clear();
    read = readSocketSettings(&problems);
    EXPECT_EQ(read.ports.size(), 1);
    EXPECT_EQ(read.ports[0].threadCacheSize, 10);
    EXPECT_EQ(problems.size(), 2);

    MonitorLayout layout;
    layout.blocked = {{QStringLiteral("ws-07"), BlockedKind::ComputerName},
                      {QStringLiteral("10.0.0.5"), BlockedKind::IpAddress}};
    layout.columnWidths = {120, 80, 64};
    writeMonitorLayout(layout);
    const MonitorLayout back = readMonitorLayout();
    // BlockedClient's defaulted operator== lets the whole lists be compared.
    EXPECT_EQ(back.blocked, layout.blocked);
    EXPECT_EQ(back.columnWidths, layout.columnWidths);
}

}  // namespace
}  // namespace qx::config
