#pragma once
// Typed access to the machine-wide settings every program reads: the default
// databases and their passwords, the network client values, the input fields the Test
// asks for, and the look of the Test (config_theme.h). Key paths are relative to the
// product key (settings_store.h). docs/settings.md lists every value with its type and
// default.
//
// Readers use the values as stored, with these fallbacks: a missing value, or one
// stored with the wrong type, gives its default; a group whose key is missing gives
// all defaults and is flagged so that the program can show its notice. Only the
// Settings program writes defaults into the store (config_groups.h).

#include "core/settings/config_theme.h"
#include "core/settings/config_values.h"
#include "core/settings/settings_store.h"
#include "strings/ids/text_id.h"

#include <QLatin1String>
#include <QString>

#include <cstdint>

namespace qx::config {

// Keys below the product key.
namespace key {
inline constexpr QLatin1String kTheme("Theme");
inline constexpr QLatin1String kFields("Fields");
inline constexpr QLatin1String kMonitorSocket("Monitor\\Socket");
inline constexpr QLatin1String kTestSettings("Test\\Settings");        // user
inline constexpr QLatin1String kEditorSettings("Editor\\Settings");    // user
inline constexpr QLatin1String kEditorMru("Editor\\MRU");              // user
inline constexpr QLatin1String kReportMru("Report\\MRU");              // user
inline constexpr QLatin1String kReportPosition("Report\\Position");    // user
inline constexpr QLatin1String kReportTemplate("Report\\Template");    // user
inline constexpr QLatin1String kMonitorSettings("Monitor\\Settings");  // user
}  // namespace key

// Values of the machine product key.
inline constexpr QLatin1String kTestDB("TestDB");
inline constexpr QLatin1String kTestDefault("TestDefault");
inline constexpr QLatin1String kResultsDB("ResultsDB");
inline constexpr QLatin1String kResultsDefault("ResultsDefault");
inline constexpr QLatin1String kRemoteConnection("RemoteConnection");
inline constexpr QLatin1String kRemoteHost("RemoteHost");
inline constexpr QLatin1String kRemoteHostIP("RemoteHostIP");
inline constexpr QLatin1String kRemotePort("RemotePort");
inline constexpr QLatin1String kCodePage("CodePage");

inline constexpr QLatin1String kDefaultTestDB("QXDefault.qxa");
inline constexpr QLatin1String kDefaultResultsDB("QXResults.qxr");
inline constexpr int32_t kDefaultRemotePort = 211;
// What RemoteHost holds for "no computer name".
inline constexpr QLatin1String kNoRemoteHost("-");

// Opens the key at `relativeKey` below the product key, creating it. Throws Error(Io)
// with the store's reason as the message and text id ids::shared::SectionNotFound with
// the key path as its argument when the key can be neither opened nor created.
void openForWriting(RegistryKey& key, const QString& relativeKey = {});

// ---- The code page of texts in files

// The machine value CodePage when it is an integer naming a supported page (874,
// 1250-1258), else 0. Reads without creating anything.
int32_t configuredCodePage();
// Makes the configured page the process's code page; without one the locale's stays.
// Every program calls it at start. Returns the page in force.
int applyConfiguredCodePage();

// ---- Default databases and their passwords

// The passwords are plain text here; the store keeps them scrambled (qx::Scramble,
// bound to this machine) and the empty password as "".
struct DatabaseSettings {
    QString testDB = kDefaultTestDB;  // a missing or empty path gives the default
    QString testPassword;
    QString resultsDB = kDefaultResultsDB;
    QString resultsPassword;
};

DatabaseSettings readDatabases(ValueReader& productKey);

// Scrambling of a stored default password; the same operation both ways.
QString scramblePassword(const QString& password);
QString unscramblePassword(const QString& stored);

enum class DefaultDatabase { Test, Results };

// Write one value of the machine product key at once (creating the key). Throw
// Error(Io) with text id ids::shared::SectionNotFound and the key path when the key
// cannot be opened or created, and the store's errors when the file cannot be written.
void writeDefaultPassword(DefaultDatabase which, const QString& password);
// An empty path stores the default name.
void writeDefaultDatabasePath(DefaultDatabase which, const QString& path);

// ---- Network client

enum class RemoteConnection : int32_t { None = 0, Dcom = 1, Socket = 2 };
// A stored value below 0 or above 2 reads as None.
RemoteConnection remoteConnectionFromStored(int32_t stored);
// The text of the connection's name: ids::shared::NoConnection "No Connection (Local Use)",
// DcomConnection "DCOM Connection", SocketConnection "Socket Connection".
TextId remoteConnectionTextId(RemoteConnection connection);

struct NetworkSettings {
    RemoteConnection connection = RemoteConnection::None;
    QString remoteHost;    // "" for none ("-" in the store)
    QString remoteHostIP;  // normalised, "" for none
    int32_t remotePort = kDefaultRemotePort;
};

// RemoteHostIP is normalised in rejecting mode when read; RemotePort outside 1..65535
// gives 211.
NetworkSettings readNetwork(ValueReader& productKey);
// RemoteConnection, RemoteHost and RemoteHostIP: the group the Settings program edits
// (RemotePort, set when the Monitor does not listen on 211, is written on its own:
// writeRemotePort).
QList<NamedValue> networkValues(const NetworkSettings& network);

// The Test's connection choices, written at once.
void writeRemoteConnection(RemoteConnection connection);
void writeRemoteHost(const QString& host, const QString& hostIP);
// RemotePort, as the Settings program's Network page sets it. Throws Error(Value) for a
// port outside 1..65535.
void writeRemotePort(int32_t port);

// ---- Input fields of the registration window

struct InputFieldSettings {
    bool lastName = true;
    bool firstName = true;
    bool middleName = true;
    bool address = true;
    bool eduEstablishment = true;
    bool teacher = true;
    bool userDef1 = false;
    QString userDef1Text;
    QString userDef1Hint;
    bool userDef2 = false;
    QString userDef2Text;
    QString userDef2Hint;
};

InputFieldSettings readInputFields(ValueReader& fieldsKey);
QList<NamedValue> inputFieldValues(const InputFieldSettings& fields);

// ---- Everything a program reads at start

struct MachineSettings {
    DatabaseSettings databases;
    NetworkSettings network;
    ThemeSettings theme;
    InputFieldSettings fields;

    // The notices the programs show (each program decides which, see docs/settings.md):
    // the product key could not be opened or created: ids::shared::SectionNotFound with
    // productKeyPath(), and for the Editor, the Report and the Test NoGeneralSettings;
    bool productKeyMissing = false;
    bool themeMissing = false;   // NoTestViewSettings; the built-in look is used
    bool fieldsMissing = false;  // NoInputFieldsSettings; all six standard fields, no user field
    // The store's explanation (file, line) of whatever was missing or damaged.
    QStringList problems;
};

// Opens the product key (creating it when the hive can be written, as every program
// does at start) and reads all groups.
MachineSettings readMachineSettings();

}  // namespace qx::config

// The English of the shared notices about the settings (ids::shared::SectionNotFound,
// NoGeneralSettings, NoInputFieldsSettings, NoTestViewSettings).
namespace qx::text {
// "Section %s not found. Section created." with the key path.
QString sectionNotFound(const QString& keyPath);
QString noGeneralSettings();
QString noInputFieldsSettings();
QString noTestViewSettings();
}  // namespace qx::text
