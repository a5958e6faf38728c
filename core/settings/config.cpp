/*
 * Reads and writes the machine-wide settings kept under the product key, and supplies the English
 * text of the settings notices. Readers take a ValueReader positioned on a key and fall back to
 * each struct's defaults; the *Values functions turn a struct back into named values in the same
 * stored form. Writers open the product key through openForWriting, which creates the key or
 * throws Error(Io). readMachineSettings is the start-up path: it opens or creates the product key,
 * then reads the Theme and Fields subkeys without creating them, and collects every problem
 * reported along the way.
 */
#include "core/settings/config.h"

#include "core/base/codepage.h"

#include "core/base/error.h"
#include "core/settings/ipv4.h"
#include "core/settings/scramble.h"
#include "strings/ids/text_ids.h"

namespace qx::config {

namespace {

// Writes one string to the product key itself (an empty relative key); failures to open or create
// the key surface as openForWriting's exception.
void writeProductValue(const QString& name, const QString& value) {
    RegistryKey key(Hive::Machine);
    openForWriting(key);
    key.writeString(name, value);
}

// Only Test maps to TestDefault; every other value maps to ResultsDefault.
QString passwordValueName(DefaultDatabase which) {
    return which == DefaultDatabase::Test ? kTestDefault : kResultsDefault;
}

// An empty host is stored as kNoRemoteHost, which readNetwork turns back into an empty string.
QString storedRemoteHost(const QString& host) {
    return host.isEmpty() ? QString(kNoRemoteHost) : host;
}

// Used on both the read and write paths, so an empty stored path and an empty written path both
// end up as the default file name.
QString pathOrDefault(const QString& path, QLatin1String fallback) {
    return path.isEmpty() ? QString(fallback) : path;
}

}  // namespace

void openForWriting(RegistryKey& key, const QString& relativeKey) {
    const QString path = productKeyPath(relativeKey);
    // The second argument asks for the key to be created when absent; the store's own lastError
    // becomes the exception message and the path becomes the text argument.
    if (!key.openKey(path, true)) {
        throw Error(Error::Kind::Io, key.lastError(), ids::shared::SectionNotFound, {path});
    }
}

// ---- Code page

int32_t configuredCodePage() {
    RegistryKey key(Hive::Machine);
    // Opened without creating, so reading the code page never adds a key; a missing key or a value
    // of any other type gives 0.
    if (!key.openKey(productKeyPath(), false) ||
        key.valueType(kCodePage) != RegistryKey::ValueType::Integer) {
        return 0;
    }
    const int32_t page = key.readInteger(kCodePage);
    // An integer naming an unsupported page also gives 0, so callers only ever see 0 or a
    // supported page.
    return CodePage::isSupported(page) ? page : 0;
}

int applyConfiguredCodePage() {
    // A result of 0 leaves the current system page unchanged; either way the number of the page
    // now in force is returned.
    if (const int32_t page = configuredCodePage())
        CodePage::setSystem(page);
    return CodePage::system().number();
}

// ---- Default databases

DatabaseSettings readDatabases(ValueReader& productKey) {
    DatabaseSettings s;
    s.testDB = pathOrDefault(productKey.readString(kTestDB), kDefaultTestDB);
    // Stored passwords are scrambled; an empty stored value stays an empty password.
    s.testPassword = unscramblePassword(productKey.readString(kTestDefault));
    s.resultsDB = pathOrDefault(productKey.readString(kResultsDB), kDefaultResultsDB);
    s.resultsPassword = unscramblePassword(productKey.readString(kResultsDefault));
    return s;
}

QString scramblePassword(const QString& password) {
    // Empty input is returned as an empty string without calling Scramble, so the empty password
    // is stored as "".
    return password.isEmpty() ? QString() : Scramble(password);
}

QString unscramblePassword(const QString& stored) {
    // Because the scrambling operation is its own inverse, unscrambling just applies it again.
    return scramblePassword(stored);
}

void writeDefaultPassword(DefaultDatabase which, const QString& password) {
    writeProductValue(passwordValueName(which), scramblePassword(password));
}

void writeDefaultDatabasePath(DefaultDatabase which, const QString& path) {
    if (which == DefaultDatabase::Test) {
        writeProductValue(kTestDB, pathOrDefault(path, kDefaultTestDB));
    } else {
        writeProductValue(kResultsDB, pathOrDefault(path, kDefaultResultsDB));
    }
}

// ---- Network client

RemoteConnection remoteConnectionFromStored(int32_t stored) {
    // Only 0, 1 and 2 convert directly; for example 3 or -1 both read as None.
    return stored >= 0 && stored <= 2 ? RemoteConnection(stored) : RemoteConnection::None;
}

TextId remoteConnectionTextId(RemoteConnection connection) {
    switch (connection) {
        case RemoteConnection::None:
            return ids::shared::NoConnection;
        case RemoteConnection::Dcom:
            return ids::shared::DcomConnection;
        case RemoteConnection::Socket:
            return ids::shared::SocketConnection;
    }
    // Reached only for a value outside the three enumerators, such as one cast from an
    // out-of-range integer.
    return ids::shared::NoConnection;
}

NetworkSettings readNetwork(ValueReader& productKey) {
    NetworkSettings s;
    s.connection = remoteConnectionFromStored(productKey.readInteger(kRemoteConnection, 0));
    // A missing RemoteHost reads as "-", and "-" maps to an empty host, so missing and "no
    // computer" look the same to callers.
    const QString host = productKey.readString(kRemoteHost, kNoRemoteHost);
    s.remoteHost = host == kNoRemoteHost ? QString() : host;
    s.remoteHostIP = rejectInvalidIpv4(productKey.readString(kRemoteHostIP));
    const int32_t port = productKey.readInteger(kRemotePort, kDefaultRemotePort);
    // A port of 0 or 70000 falls back to 211.
    s.remotePort = port >= 1 && port <= 65535 ? port : kDefaultRemotePort;
    return s;
}

QList<NamedValue> networkValues(const NetworkSettings& network) {
    // Mirrors readNetwork's conversions: the connection as its integer, an empty host as "-", and
    // the IP passed through rejectInvalidIpv4 again.
    return {
        {kRemoteConnection, int32_t(network.connection)},
        {kRemoteHost, storedRemoteHost(network.remoteHost)},
        {kRemoteHostIP, rejectInvalidIpv4(network.remoteHostIP)},
    };
}

void writeRemoteConnection(RemoteConnection connection) {
    RegistryKey key(Hive::Machine);
    openForWriting(key);
    key.writeInteger(kRemoteConnection, int32_t(connection));
}

void writeRemoteHost(const QString& host, const QString& hostIP) {
    RegistryKey key(Hive::Machine);
    openForWriting(key);
    // Both values go out in a single writeValues call on the same opened key.
    key.writeValues({
        {kRemoteHost, storedRemoteHost(host)},
        {kRemoteHostIP, rejectInvalidIpv4(hostIP)},
    });
}

void writeRemotePort(int32_t port) {
    // Checked before the key is opened, so a bad port neither creates the key nor writes anything.
    if (port < 1 || port > 65535)
        throw Error(Error::Kind::Value,
                    QStringLiteral("The port %1 is not one of 1 to 65535.").arg(port));
    RegistryKey key(Hive::Machine);
    openForWriting(key);
    key.writeInteger(kRemotePort, port);
}

// ---- Input fields

InputFieldSettings readInputFields(ValueReader& fieldsKey) {
    InputFieldSettings s;
    ValueReader& r = fieldsKey;
    // Each flag falls back to the struct's own default (the six standard fields on, the two user
    // fields off); the user field texts fall back to the reader's default.
    s.lastName = r.readBool(QStringLiteral("LastName"), s.lastName);
    s.firstName = r.readBool(QStringLiteral("FirstName"), s.firstName);
    s.middleName = r.readBool(QStringLiteral("MiddleName"), s.middleName);
    s.address = r.readBool(QStringLiteral("Address"), s.address);
    s.eduEstablishment = r.readBool(QStringLiteral("EduEstablishment"), s.eduEstablishment);
    s.teacher = r.readBool(QStringLiteral("Teacher"), s.teacher);
    s.userDef1 = r.readBool(QStringLiteral("UserDef1"), s.userDef1);
    s.userDef1Text = r.readString(QStringLiteral("UserDef1Text"));
    s.userDef1Hint = r.readString(QStringLiteral("UserDef1Hint"));
    s.userDef2 = r.readBool(QStringLiteral("UserDef2"), s.userDef2);
    s.userDef2Text = r.readString(QStringLiteral("UserDef2Text"));
    s.userDef2Hint = r.readString(QStringLiteral("UserDef2Hint"));
    return s;
}

QList<NamedValue> inputFieldValues(const InputFieldSettings& f) {
    // Flags are stored as integers 1 and 0.
    const auto flag = [](bool b) { return int32_t(b ? 1 : 0); };
    return {
        {QStringLiteral("LastName"), flag(f.lastName)},
        {QStringLiteral("FirstName"), flag(f.firstName)},
        {QStringLiteral("MiddleName"), flag(f.middleName)},
        {QStringLiteral("Address"), flag(f.address)},
        {QStringLiteral("EduEstablishment"), flag(f.eduEstablishment)},
        {QStringLiteral("Teacher"), flag(f.teacher)},
        {QStringLiteral("UserDef1"), flag(f.userDef1)},
        {QStringLiteral("UserDef1Text"), f.userDef1Text},
        {QStringLiteral("UserDef1Hint"), f.userDef1Hint},
        {QStringLiteral("UserDef2"), flag(f.userDef2)},
        {QStringLiteral("UserDef2Text"), f.userDef2Text},
        {QStringLiteral("UserDef2Hint"), f.userDef2Hint},
    };
}

// ---- Everything at start

MachineSettings readMachineSettings() {
    MachineSettings s;
    RegistryKey key(Hive::Machine);
    // Unlike the other readers, this one creates the product key; if it can be neither opened nor
    // created, all three groups keep their defaults and are flagged missing, with the store's
    // reason as the only problem.
    if (!key.openKey(productKeyPath(), true)) {
        s.productKeyMissing = s.themeMissing = s.fieldsMissing = true;
        s.problems << key.lastError();
        return s;
    }
    if (!key.fileProblem().isEmpty())
        s.problems << key.fileProblem();
    {
        // The braces end this reader before the same key object is reopened on Theme and Fields.
        ValueReader r(key);
        s.databases = readDatabases(r);
        s.network = readNetwork(r);
        s.problems << r.problems();
    }
    // Theme and Fields are opened without creating them; a missing subkey only sets its flag, adds
    // no problem and keeps the built-in defaults.
    if (key.openKey(productKeyPath(key::kTheme), false)) {
        ValueReader r(key);
        s.theme = readTheme(r);
        s.problems << r.problems();
    } else {
        s.themeMissing = true;
    }
    if (key.openKey(productKeyPath(key::kFields), false)) {
        ValueReader r(key);
        s.fields = readInputFields(r);
        s.problems << r.problems();
    } else {
        s.fieldsMissing = true;
    }
    return s;
}

}  // namespace qx::config

namespace qx::text {

QString sectionNotFound(const QString& keyPath) {
    // %1 is replaced by the key path of the section that was missing and has now been created.
    return QStringLiteral("Section %1 not found. Section created.").arg(keyPath);
}

// This and the two functions below return fixed notices that point the user to the Settings
// program.
QString noGeneralSettings() {
    return QStringLiteral(
        "There are no general settings available for the Quilvex System. Please start "
        "Settings to solve this problem.");
}

QString noInputFieldsSettings() {
    return QStringLiteral(
        "There are no input fields display settings available for Quilvex System. Please "
        "start Settings to solve this problem.");
}

QString noTestViewSettings() {
    return QStringLiteral(
        "There are no Test view settings available for the Quilvex System. Please start "
        "Settings to solve this problem.");
}

}  // namespace qx::text
