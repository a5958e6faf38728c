#pragma once
// TRichEditMenu: the rich text editor window. A small word processor working on a copy
// of a rich-text container's text: menus, the Standard and Format toolbars, a ruler and a
// status bar. Closing the window writes the copy back into the container, where the
// question page sees the change as it sees typing. The window also opens, saves and
// prints RTF and text files.

#include "apps/quilvex-editor/rich_editor/rich_edit_control.h"
#include "widgets/dialogs/text_source.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>

#include <array>
#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QFontComboBox;
class QLabel;
class QPrinter;
class QSpinBox;
class QToolBar;

namespace qx {
class ContainerRichEdit;
}

namespace qx::editor {

class TFindDialog;
class TParagraphFormatDlg;
class TRuler;

// The window's commands, one action each (object names "Rich<Name>Action").
enum class RichCommand {
    New,
    Open,
    Save,
    SaveAs,
    SaveSelected,
    Refresh,
    Print,
    Exit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    PasteSpecial,
    SelectAll,
    Find,
    FindNext,
    Replace,
    ObjectProperties,
    Object,
    Picture,
    Font,
    Paragraph,
    FontColor,
    BackgroundColor,
    Bold,
    Italic,
    Underline,
    AlignLeft,
    Center,
    AlignRight,
    Bullets,
    Superscript,
    Subscript,
    Protected,
    Disabled,
    Hidden,
};

enum class RichFileKind { Open, SaveAs, SaveSelected, Picture, Object };

// A file chosen in the open dialog, with its read-only choice.
struct ChosenFile {
    QString path;
    bool readOnly = false;
};

// What the window asks of the person in front of it; tests replace each piece so that
// no modal dialog blocks them. Empty members take the desktop's own dialogs.
struct RichEditHooks {
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString& text,
                                              QMessageBox::StandardButtons)>
        ask;
    std::function<void(QMessageBox::Icon, const QString& text)> tell;
    // A file from the file dialogs; an empty path for Cancel.
    std::function<ChosenFile(RichFileKind kind)> chooseFile;
    std::function<std::optional<QFont>(const QFont& initial)> chooseFont;
    std::function<std::optional<QColor>(const QColor& initial)> chooseColor;
    // Runs the filled paragraph dialog; true for OK.
    std::function<bool(TParagraphFormatDlg& dialog)> runParagraph;
    // The print dialog on `printer`; true for Print.
    std::function<bool(QPrinter& printer)> runPrintDialog;
    // The format chosen for Paste Special among `formats` (MIME types); empty: Cancel.
    std::function<QString(const QStringList& formats)> choosePasteFormat;
    std::function<void()> beep;
    // Opens a link clicked in the text; empty: the desktop's default application.
    std::function<void(const QUrl& url)> openUrl;
    // Where the file dialogs start; empty: the program's folder.
    QString programFolder;
};

class TRichEditMenu : public QMainWindow {
    Q_OBJECT
public:
    TRichEditMenu(TextSource texts, RichEditHooks hooks = {}, QWidget* parent = nullptr);
    ~TRichEditMenu() override;

    // Opening on a container: the window's client width becomes the container's width
    // + 10 pixels, the container's text is copied in, and the window is shown modal.
    void editContainer(ContainerRichEdit* container, const QString& title);
    // The same without showing (the copy and the document name).
    void openFor(ContainerRichEdit* container, const QString& title);

    // Texts of the menus, actions and toolbars again (after a change of language).
    void retranslate();

    // ---- The commands (the actions call these; tests call them directly)
    void fileNew();
    void fileOpen();
    // Loads `path` (RTF, or plain text) after the save question; false when it was not
    // loaded (cancelled, or refused with a message).
    bool openFile(const QString& path, bool readOnly = false);
    bool fileSave();
    bool fileSaveAs();
    void fileSaveSelected();
    // Writes the text into the container when it is modified.
    void refresh();
    void filePrint();
    // Prints the document on a printer already set up (the print dialog's result, or a
    // PDF file), with the document name as job title.
    void printTo(QPrinter& printer);
    void find();
    void findNext();
    void replace();
    // One search from the selection; false when the text was not found.
    bool search(const QString& text, QTextDocument::FindFlags flags);
    // Replace in the replace dialog: the selected match, then the next; Replace All
    // returns the number replaced.
    bool replaceSelection(const QString& text, const QString& with, QTextDocument::FindFlags flags);
    int replaceAll(const QString& text, const QString& with, QTextDocument::FindFlags flags);
    void pasteSpecial();
    void insertPicture();
    void insertObject();
    void objectProperties();
    // Inserts the picture in `path`; an empty string on success, else the reason.
    QString insertPictureFile(const QString& path);
    void chooseFont();
    void paragraph();
    void fontColor();
    void backgroundColor();
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void setAlignment(Qt::Alignment alignment);
    void toggleBullets();
    void setVerticalAlignment(QTextCharFormat::VerticalAlignment alignment);
    void toggleProtected();
    void toggleHidden();
    void setFontFamily(const QString& family);
    void setFontSize(int points);

    // The text as the window writes it to RTF: hidden text as \v.
    QByteArray documentRtf(bool selectionOnly = false) const;

    // ---- For tests
    RichEditControl* editor() const { return editor_; }
    TRuler* ruler() const { return ruler_; }
    QAction* action(RichCommand command) const;
    QString documentName() const { return documentName_; }
    QString statusText(int panel) const;
    QToolBar* standardBar() const { return standardBar_; }
    QToolBar* formatBar() const { return formatBar_; }
    TFindDialog* findDialog() const { return findDialog_; }
    TFindDialog* replaceDialog() const { return replaceDialog_; }

signals:
    // The window closed (after writing the copy back).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolbars();
    void createStatusBar();
    void selectionChanged();
    void updateUndoCaptions();
    void updatePasteState();
    void updateCaption();
    void updateModified();
    // The save question: false when the command must stop.
    bool saveQuestion();
    // Writes the text (or the selection) to `path`: RTF, or plain text for .txt files.
    bool writeFile(const QString& path, bool selectionOnly);
    void filesDropped(const QList<QUrl>& urls);
    void resetTypingAttributes();
    // The document's text changed as a whole (loaded): no history, marks cleared.
    void documentLoaded();
    bool isContainerDocument() const;
    void applyCharFormat(const QTextCharFormat& format);
    bool selectionHas(const std::function<bool(const QTextCharFormat&)>& has) const;
    void tell(QMessageBox::Icon icon, const QString& text);
    QMessageBox::StandardButton question(const QString& text);
    void beep();
    QString text(TextId id) const { return texts_(id); }
    ChosenFile chooseFile(RichFileKind kind);

    TextSource texts_;
    RichEditHooks hooks_;
    RichEditControl* editor_ = nullptr;
    TRuler* ruler_ = nullptr;
    QToolBar* standardBar_ = nullptr;
    QToolBar* formatBar_ = nullptr;
    QFontComboBox* fontName_ = nullptr;
    QSpinBox* fontSize_ = nullptr;
    std::map<RichCommand, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    std::array<QLabel*, 3> panels_{};
    TFindDialog* findDialog_ = nullptr;
    TFindDialog* replaceDialog_ = nullptr;
    QString lastFind_;
    QTextDocument::FindFlags lastFlags_;

    // What the document is: the container's text, a new text, or a file.
    enum class Source { Container, Untitled, File };
    bool loadFile(const QString& path, bool readOnly);

    Source source_ = Source::Untitled;
    QPointer<ContainerRichEdit> container_;
    QString documentName_;
    bool updating_ = false;
    int pictureSerial_ = 0;
};

}  // namespace qx::editor
