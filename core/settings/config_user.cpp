/*
 * Reads and writes the per-user values under the product key of the user hive: the language code,
 * the first-start mark, the window and toolbar layouts, the recent-file lists and the report
 * template path. Layout reads go through readLayout, which rejects the whole layout as soon as any
 * value fell back. The Editor layout, the recent-file lists and the Report placement are written
 * through replaceKey, so values left over from an earlier write are removed. The language, the
 * Test placement and the template path are written into the existing key instead.
 */
#include "core/settings/config_user.h"

#include "core/base/error.h"
#include "core/settings/config.h"

namespace qx::config {

namespace {

const QLatin1String kCurrLanguage("CurrLanguage");
const QLatin1String kFirstStart("FirstStart");

// A whole layout, or nullopt when its key is missing or any value falls back.
template <typename Layout, typename Read>
std::optional<Layout> readLayout(const QString& relativeKey, Read read) {
    // The key is only opened here; when it cannot be opened the result is nullopt, with no reads
    // at all.
    RegistryKey key(Hive::User);
    if (!key.openKey(productKeyPath(relativeKey), false))
        return std::nullopt;
    ValueReader values(key);
    Layout layout = read(values);
    // Any name in missing(), whether absent, of the wrong type or unparsable, discards the whole
    // layout, so the caller never gets a mix of stored and default values.
    if (!values.missing().isEmpty())
        return std::nullopt;
    return layout;
}

// Deletes the key and writes it anew with `values`, in one locked update.
void replaceKey(const QString& relativeKey, const QList<NamedValue>& values) {
    RegistryKey key(Hive::User);
    // The delete, the re-creation and the writes all happen between beginUpdate and endUpdate, so
    // the key is rebuilt in one update.
    key.beginUpdate();
    key.deleteKey(productKeyPath(relativeKey));  // false when it was not there: fine
    // The key has to be created again after the delete, before any value can be written into it.
    openForWriting(key, relativeKey);
    key.writeValues(values);
    key.endUpdate();
}

// Booleans are stored as the integers 1 and 0.
int32_t flag(bool b) {
    return b ? 1 : 0;
}

QString recentFilesKey(RecentFilesOwner owner) {
    return owner == RecentFilesOwner::Editor ? key::kEditorMru : key::kReportMru;
}

}  // namespace

QString readCurrentLanguage() {
    RegistryKey key(Hive::User);
    // When the product key cannot be opened, an empty string is returned.
    if (!key.openKey(productKeyPath(), false))
        return QString();
    ValueReader values(key);
    // A missing or non-string value gives the empty fallback and is noted in a reader that is then
    // discarded.
    return values.readString(kCurrLanguage);
}

void writeCurrentLanguage(const QString& code) {
    RegistryKey key(Hive::User);
    openForWriting(key);
    key.writeString(kCurrLanguage, code);
}

bool markFirstStart() {
    RegistryKey key(Hive::User);
    // The key is opened or created first, so the check below always runs against an existing key.
    openForWriting(key);
    if (key.valueExists(kFirstStart))
        return false;
    // Once this write has happened, every later call finds the value and returns false.
    key.writeInteger(kFirstStart, 0);
    return true;
}

std::optional<TestWindowPlacement> readTestWindowPlacement() {
    return readLayout<TestWindowPlacement>(key::kTestSettings, [](ValueReader& r) {
        TestWindowPlacement p;
        p.left = r.readInteger(QStringLiteral("WindowL"), p.left);
        p.top = r.readInteger(QStringLiteral("WindowT"), p.top);
        p.width = r.readInteger(QStringLiteral("WindowW"), p.width);
        p.height = r.readInteger(QStringLiteral("WindowH"), p.height);
        p.maximized = r.readBool(QStringLiteral("WindowMaximized"), p.maximized);
        return p;
    });
}

void writeTestWindowPlacement(const TestWindowPlacement& p) {
    RegistryKey key(Hive::User);
    // Unlike the Editor layout, this writes over values in the existing key; other values in it
    // are left in place.
    openForWriting(key, key::kTestSettings);
    key.writeValues({
        {QStringLiteral("WindowL"), p.left},
        {QStringLiteral("WindowT"), p.top},
        {QStringLiteral("WindowW"), p.width},
        {QStringLiteral("WindowH"), p.height},
        {QStringLiteral("WindowMaximized"), flag(p.maximized)},
    });
}

QString toolbarVisibleName(int n) {
    return QStringLiteral("Toolbar%1Visible").arg(n);
}
QString toolbarLeftName(int n) {
    return QStringLiteral("Toolbar%1Left").arg(n);
}
QString toolbarTopName(int n) {
    return QStringLiteral("Toolbar%1Top").arg(n);
}

std::optional<EditorLayout> readEditorLayout() {
    return readLayout<EditorLayout>(key::kEditorSettings, [](ValueReader& r) {
        EditorLayout layout;
        // Toolbars are numbered from 1 in the value names, while the array index starts at 0; for
        // example, toolbar 1 is toolbars[0] with "Toolbar1Left".
        for (int n = 1; n <= kEditorToolbarCount; ++n) {
            EditorToolbarPlacement& t = layout.toolbars[n - 1];
            t.visible = r.readBool(toolbarVisibleName(n), t.visible);
            t.left = r.readInteger(toolbarLeftName(n), t.left);
            t.top = r.readInteger(toolbarTopName(n), t.top);
        }
        // These two fall back to true directly rather than to the field's own default, which is
        // also true.
        layout.toolbarsVisible = r.readBool(QStringLiteral("ToolbarsVisible"), true);
        layout.statusBarVisible = r.readBool(QStringLiteral("StatusBarVisible"), true);
        return layout;
    });
}

void writeEditorLayout(const EditorLayout& layout) {
    QList<NamedValue> values;
    for (int n = 1; n <= kEditorToolbarCount; ++n) {
        const EditorToolbarPlacement& t = layout.toolbars[n - 1];
        values.push_back({toolbarVisibleName(n), flag(t.visible)});
        values.push_back({toolbarLeftName(n), t.left});
        values.push_back({toolbarTopName(n), t.top});
    }
    values.push_back({QStringLiteral("ToolbarsVisible"), flag(layout.toolbarsVisible)});
    values.push_back({QStringLiteral("StatusBarVisible"), flag(layout.statusBarVisible)});
    // Replacing the whole key means that toolbar values no longer listed do not stay behind.
    replaceKey(key::kEditorSettings, values);
}

QStringList readRecentFiles(RecentFilesOwner owner) {
    RegistryKey key(Hive::User);
    QStringList paths;
    // A missing key gives an empty list.
    if (!key.openKey(productKeyPath(recentFilesKey(owner)), false))
        return paths;
    ValueReader values(key);
    for (int i = 0; i < kRecentFilesMax; ++i) {
        // A missing F value reads as "" and is skipped, so gaps close up; for example, F0 = "a"
        // and F2 = "b" with no F1 give {"a", "b"}.
        const QString path = values.readString(QStringLiteral("F%1").arg(i));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

void writeRecentFiles(RecentFilesOwner owner, const QStringList& paths) {
    QList<NamedValue> values;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // The number comes from the entries kept so far, so the names stay contiguous; for
        // example, {"a", "", "b"} gives F0 = "a" and F1 = "b".
        values.push_back({QStringLiteral("F%1").arg(values.size()), path});
        if (values.size() == kRecentFilesMax)
            break;
    }
    // Replacing the key removes old F entries past the new count; an empty list leaves the key
    // empty.
    replaceKey(recentFilesKey(owner), values);
}

std::optional<ReportWindowPlacement> readReportWindowPlacement() {
    std::optional<ReportWindowPlacement> placement =
        readLayout<ReportWindowPlacement>(key::kReportPosition, [](ValueReader& r) {
            ReportWindowPlacement p;
            p.left = r.readInteger(QStringLiteral("Left"), p.left);
            p.top = r.readInteger(QStringLiteral("Top"), p.top);
            p.width = r.readInteger(QStringLiteral("Width"), p.width);
            p.height = r.readInteger(QStringLiteral("Height"), p.height);
            p.maximized = r.readBool(QStringLiteral("Maximized"), p.maximized);
            p.reportGridHeight = r.readInteger(QStringLiteral("ReportDBGrid.Height"), 0);
            p.answersGridHeight = r.readInteger(QStringLiteral("AnswersDBGrid.Height"), 0);
            return p;
        });
    // A missing key or any fallback among the core values rejects the placement before the columns
    // are read.
    if (!placement)
        return placement;
    // Column layouts came later than the rest: a placement written without them stays good.
    RegistryKey key(Hive::User);
    // A separate reader is used, so missing column strings never reach the missing() check in
    // readLayout; they simply read as "".
    if (key.openKey(productKeyPath(key::kReportPosition), false)) {
        ValueReader r(key);
        placement->reportGridColumns = r.readString(QStringLiteral("ReportDBGrid.Columns"));
        placement->answersGridColumns = r.readString(QStringLiteral("AnswersDBGrid.Columns"));
    }
    return placement;
}

void writeReportWindowPlacement(const ReportWindowPlacement& p) {
    replaceKey(key::kReportPosition,
               {
                   {QStringLiteral("Left"), p.left},
                   {QStringLiteral("Top"), p.top},
                   {QStringLiteral("Width"), p.width},
                   {QStringLiteral("Height"), p.height},
                   {QStringLiteral("Maximized"), flag(p.maximized)},
                   {QStringLiteral("ReportDBGrid.Height"), p.reportGridHeight},
                   {QStringLiteral("AnswersDBGrid.Height"), p.answersGridHeight},
                   {QStringLiteral("ReportDBGrid.Columns"), p.reportGridColumns},
                   {QStringLiteral("AnswersDBGrid.Columns"), p.answersGridColumns},
               });
}

QString readReportTemplatePath() {
    RegistryKey key(Hive::User);
    if (!key.openKey(productKeyPath(key::kReportTemplate), false))
        return QString();
    ValueReader values(key);
    return values.readString(QStringLiteral("File"));
}

void writeReportTemplatePath(const QString& path) {
    RegistryKey key(Hive::User);
    // Written into the existing key, which is created when needed; the key is not replaced.
    openForWriting(key, key::kReportTemplate);
    key.writeString(QStringLiteral("File"), path);
}

}  // namespace qx::config
