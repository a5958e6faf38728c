#pragma once
// The per-user values (user hive): the interface language, the Starter's first-start
// mark and each program's own layout. A layout key that is missing or holds a value
// that cannot be read gives nullopt: the program then uses its built-in layout.
// Writing a layout replaces its key whole (deleted and written anew, in one locked
// update). Writes throw Error(Io) with text id ids::shared::SectionNotFound when the key
// cannot be created, and the store's errors when the file cannot be written.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace qx::config {

// `CurrLanguage`: the language code of every program ("dft" is the built-in English);
// "" when missing or empty, meaning the system's default language.
QString readCurrentLanguage();
void writeCurrentLanguage(const QString& code);

// Writes `FirstStart` (as 0) when it does not exist yet; returns true when it did not,
// so that the Starter shows its first-start hint once.
bool markFirstStart();

// `Test\Settings`: the Test window when it is not full-screen, in 1/100000 of the
// screen's width (left, width) or height (top, height).
struct TestWindowPlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool maximized = false;
};
std::optional<TestWindowPlacement> readTestWindowPlacement();
void writeTestWindowPlacement(const TestWindowPlacement& placement);

// `Editor\Settings`: the Editor's 15 toolbars (1 "Standard" ... 15 "Help"), shown or
// not, left and top in pixels, and whether the toolbar area and the status bar show.
inline constexpr int kEditorToolbarCount = 15;
struct EditorToolbarPlacement {
    bool visible = true;
    int32_t left = 0;
    int32_t top = 0;
};
struct EditorLayout {
    std::array<EditorToolbarPlacement, kEditorToolbarCount> toolbars{};
    bool toolbarsVisible = true;
    bool statusBarVisible = true;
};
// "Toolbar%dVisible", "Toolbar%dLeft", "Toolbar%dTop" for toolbar n from 1.
QString toolbarVisibleName(int n);
QString toolbarLeftName(int n);
QString toolbarTopName(int n);
std::optional<EditorLayout> readEditorLayout();
void writeEditorLayout(const EditorLayout& layout);

// `Editor\MRU` and `Report\MRU`: the recent files, most recent first, as F0 ... F4.
enum class RecentFilesOwner { Editor, Report };
inline constexpr int kRecentFilesMax = 5;
QStringList readRecentFiles(RecentFilesOwner owner);
// Keeps the first five non-empty paths.
void writeRecentFiles(RecentFilesOwner owner, const QStringList& paths);

// `Report\Position`: the Report main window (pixels) and the heights of its two grids.
// Values "Left", "Top", "Width", "Height", "Maximized", "ReportDBGrid.Height",
// "AnswersDBGrid.Height"; and the grids' column layouts "ReportDBGrid.Columns",
// "AnswersDBGrid.Columns" (the Report's own text form; "" when not stored, which does not
// make the rest of the placement unusable).
struct ReportWindowPlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool maximized = false;
    int32_t reportGridHeight = 0;
    int32_t answersGridHeight = 0;
    QString reportGridColumns;
    QString answersGridColumns;
};
std::optional<ReportWindowPlacement> readReportWindowPlacement();
void writeReportWindowPlacement(const ReportWindowPlacement& placement);

// `Report\Template`, value "File": the report template the printed report uses; ""
// (or missing) for the built-in layout.
QString readReportTemplatePath();
void writeReportTemplatePath(const QString& path);

}  // namespace qx::config
