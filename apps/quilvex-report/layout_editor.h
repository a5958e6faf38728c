#pragma once
// TReportLayoutEditor: the Edit Report window. It edits the template the printed report
// is drawn by: the bands to scale on a LayoutCanvas, items moved and sized with the
// mouse and the keyboard, their font, colour and visibility, labels and data fields
// added and deleted, band heights, undo. Templates are opened from and saved to files;
// the one in use is remembered in the user store and read again at the next start, and
// "Restore Default Layout" goes back to the built-in report. What the window shows is
// what the Report prints and previews.

#include "core/base/error.h"
#include "report/report_template.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QMessageBox>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;

namespace qx::report {

class LayoutCanvas;

class TReportLayoutEditor : public QMainWindow {
    Q_OBJECT
public:
    // What the window asks through modal dialogs; tests replace them. Empty ones are
    // the system's dialogs.
    struct Hooks {
        MessageSink messages;
        // A file to open or to save to ("|"-separated filter); "" for Cancel.
        std::function<QString(const QString& title, const QString& filter)> openFile;
        std::function<QString(const QString& title, const QString& filter)> saveFile;
        std::function<QMessageBox::StandardButton(const QString& text)> askYesNoCancel;
        std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                             const QString& initial)>
            askText;
        // One of `choices`: its index, or nullopt for Cancel.
        std::function<std::optional<int>(const QString& title, const QString& prompt,
                                         const QStringList& choices)>
            choose;
        std::function<std::optional<double>(const QString& title, const QString& prompt,
                                            double value, double lo, double hi)>
            askNumber;
        std::function<std::optional<QFont>(const QFont& initial)> chooseFont;
        std::function<std::optional<QColor>(const QColor& initial)> chooseColor;
        // Shows the report drawn by `layout` (the main window's preview).
        std::function<void(const ReportTemplate& layout)> preview;
        // Opens a help page ("/report/QXR_EditReport.htm").
        std::function<void(const QString& topic)> openHelp;
    };

    static constexpr char kHelpTopic[] = "/report/QXR_EditReport.htm";

    explicit TReportLayoutEditor(TextSource text, Hooks hooks = {}, QWidget* parent = nullptr);
    ~TReportLayoutEditor() override;

    void setTexts();
    // Reads the template remembered in the user store; one that cannot be read is
    // reported and the default layout used (the store keeps its name).
    void loadRemembered();
    // The layout the report is printed by now.
    const ReportTemplate& currentTemplate() const;
    // The template's file; "" for the built-in layout.
    const QString& templatePath() const { return path_; }
    bool isModified() const;
    LayoutCanvas* canvas() const { return Canvas; }
    QAction* action(const char* objectName) const;
    // The band new items go to and Band Height changes.
    Band currentBand() const;
    void setCurrentBand(Band band);

    // The commands.
    bool openTemplate();
    bool saveTemplate();
    bool saveTemplateAs();
    void restoreDefault();
    void preview();
    void addLabel();
    void addField();
    void editText();
    void chooseFont();
    void chooseColor();
    void toggleVisible();
    void bandHeight();

    // "Save the template?" when it changed: false when the user cancels or the save
    // failed. No: the changes are dropped and the saved template is in force again.
    bool askSaveChanges();

signals:
    // The current template changed (an edit, a file, the default).
    void templateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString text(TextId id) const { return text_(id); }
    void message(MessageKind kind, const QString& text) const;
    // The message of a template file that could not be read or written.
    QString problemWith(const QString& path, const Error& e, bool writing) const;
    bool writeTo(const QString& path);
    void remember(const QString& path);
    void updateActions();
    void updateCaption();
    void showPlace();
    QString fieldName(const QString& field) const;

    TextSource text_;
    Hooks hooks_;
    QString path_;
    ReportTemplate saved_ = defaultTemplate();  // as in the file (or the default)

    LayoutCanvas* Canvas;
    QScrollArea* Scroll;
    QComboBox* BandBox;
    QLabel* PlacePanel;
    QMenu* FileMenu;
    QMenu* EditMenu;
    QMenu* ItemMenu;
    QMenu* AlignMenu;
    QMenu* HelpMenu;
    QMenu* Popup;
    QToolBar* ToolBar;
};

}  // namespace qx::report
