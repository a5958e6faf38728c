// The window's frame: actions, menus, toolbars, status bar, the selection's state and the
// opening and closing rules. The commands are in rich_edit_commands.cpp.

#include "apps/quilvex-editor/rich_editor/rich_edit_menu.h"

#include "apps/quilvex-editor/rich_editor/rich_dialogs.h"
#include "apps/quilvex-editor/rich_editor/rich_ruler.h"
#include "core/l10n/localization.h"
#include "richtext/rtf_format.h"
#include "strings/ids/text_ids.h"
#include "widgets/containers/container_rich_edit.h"
#include "widgets/containers/container_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx::editor {

namespace {

// Used as the window title prefix and as the caption of every message box.
const QString kAppTitle = QStringLiteral("Quilvex System: Editor");

// One menu or toolbar command: its id, the name used in object names, localized caption and hint
// ids, optional shortcut, and icon.
struct CommandInfo {
    RichCommand command;
    const char* name;
    TextId caption;
    TextId hint;
    QKeySequence shortcut;
    const char* themeIcon;  // freedesktop icon name, or a letter drawn as the icon ("=B")
};

namespace e = ids::editor;

// One entry per command. createActions builds an action for each, and retranslate sets their
// texts, so a command left out here has no action and action() returns null for it.
const CommandInfo kCommands[] = {
    {RichCommand::New, "New", e::RichNew, e::RichNewHint, QKeySequence(Qt::CTRL | Qt::Key_N),
     "document-new"},
    {RichCommand::Open, "Open", e::RichOpen, e::RichOpenHint, QKeySequence(Qt::CTRL | Qt::Key_O),
     "document-open"},
    {RichCommand::Save, "Save", e::RichSave, e::RichSaveHint, QKeySequence(Qt::CTRL | Qt::Key_S),
     "document-save"},
    {RichCommand::SaveAs, "SaveAs", e::RichSaveAs, e::RichSaveAsHint, {}, "document-save-as"},
    {RichCommand::SaveSelected,
     "SaveSelected",
     e::RichSaveSelected,
     e::RichSaveSelectedHint,
     {},
     nullptr},
    {RichCommand::Refresh, "Refresh", e::RichRefresh, e::RichRefreshHint, QKeySequence(Qt::Key_F5),
     "view-refresh"},
    {RichCommand::Print, "Print", e::RichPrint, e::RichPrintHint, {}, "document-print"},
    {RichCommand::Exit, "Exit", e::RichExit, e::RichExitHint, QKeySequence(Qt::ALT | Qt::Key_X),
     nullptr},
    {RichCommand::Undo, "Undo", e::RichUndo, e::RichUndoHint, QKeySequence(Qt::CTRL | Qt::Key_Z),
     "edit-undo"},
    {RichCommand::Redo, "Redo", e::RichRedo, e::RichRedoHint, QKeySequence(Qt::Key_F4),
     "edit-redo"},
    {RichCommand::Cut, "Cut", e::RichCut, e::RichCutHint, QKeySequence(Qt::CTRL | Qt::Key_X),
     "edit-cut"},
    {RichCommand::Copy, "Copy", e::RichCopy, e::RichCopyHint, QKeySequence(Qt::CTRL | Qt::Key_C),
     "edit-copy"},
    {RichCommand::Paste, "Paste", e::RichPaste, e::RichPasteHint,
     QKeySequence(Qt::CTRL | Qt::Key_V), "edit-paste"},
    {RichCommand::PasteSpecial,
     "PasteSpecial",
     e::RichPasteSpecial,
     e::RichPasteSpecialHint,
     {},
     nullptr},
    {RichCommand::SelectAll, "SelectAll", e::RichSelectAll, e::RichSelectAllHint,
     QKeySequence(Qt::CTRL | Qt::Key_A), "edit-select-all"},
    {RichCommand::Find, "Find", e::RichFind, e::RichFindHint, QKeySequence(Qt::CTRL | Qt::Key_F),
     "edit-find"},
    {RichCommand::FindNext, "FindNext", e::RichFindNext, e::RichFindNextHint,
     QKeySequence(Qt::Key_F3), nullptr},
    {RichCommand::Replace, "Replace", e::RichReplace, e::RichReplaceHint,
     QKeySequence(Qt::CTRL | Qt::Key_H), "edit-find-replace"},
    {RichCommand::ObjectProperties, "ObjectProperties", e::RichObjectProperties,
     e::RichObjectPropertiesHint, QKeySequence(Qt::ALT | Qt::Key_Return), nullptr},
    {RichCommand::Object, "Object", e::RichObject, e::RichObjectHint, {}, nullptr},
    {RichCommand::Picture, "Picture", e::RichPicture, e::RichPictureHint, {}, "insert-image"},
    {RichCommand::Font, "Font", e::RichFont, e::RichFontHint, {}, "preferences-desktop-font"},
    {RichCommand::Paragraph, "Paragraph", e::RichParagraph, e::RichParagraphHint, {}, nullptr},
    {RichCommand::FontColor, "FontColor", e::RichFontColor, e::RichFontColorHint, {}, "=A"},
    {RichCommand::BackgroundColor,
     "BackgroundColor",
     e::RichBackgroundColor,
     e::RichBackgroundColorHint,
     {},
     "=ab"},
    {RichCommand::Bold, "Bold", e::RichBold, e::RichBoldHint, QKeySequence(Qt::CTRL | Qt::Key_B),
     "=B"},
    {RichCommand::Italic, "Italic", e::RichItalic, e::RichItalicHint,
     QKeySequence(Qt::CTRL | Qt::Key_I), "=I"},
    {RichCommand::Underline, "Underline", e::RichUnderline, e::RichUnderlineHint,
     QKeySequence(Qt::CTRL | Qt::Key_U), "=U"},
    {RichCommand::AlignLeft, "AlignLeft", e::RichAlignLeft, e::RichAlignLeftHint,
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), "format-justify-left"},
    {RichCommand::Center, "Center", e::RichCenter, e::RichCenterHint,
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "format-justify-center"},
    {RichCommand::AlignRight, "AlignRight", e::RichAlignRight, e::RichAlignRightHint,
     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), "format-justify-right"},
    {RichCommand::Bullets, "Bullets", e::RichBullets, e::RichBulletsHint, {}, "=\u2022"},
    {RichCommand::Superscript,
     "Superscript",
     e::RichSuperscript,
     e::RichSuperscriptHint,
     {},
     "=x\u00B2"},
    {RichCommand::Subscript, "Subscript", e::RichSubscript, e::RichSubscriptHint, {}, "=x\u2082"},
    {RichCommand::Protected, "Protected", e::RichProtected, e::RichProtectedHint, {}, nullptr},
    {RichCommand::Disabled, "Disabled", e::RichDisabled, e::RichDisabledHint, {}, nullptr},
    {RichCommand::Hidden, "Hidden", e::RichHidden, e::RichHiddenHint, {}, nullptr},
};

// An icon of the desktop's theme, or one drawn from a few letters ("=B": a bold B).
QIcon commandIcon(const char* iconName, QStyle* style) {
    // Commands without an icon get a null icon.
    if (!iconName)
        return {};
    const QString s = QString::fromUtf8(iconName);
    // Names not starting with '=' are theme icon names; a theme that lacks one falls back to a
    // style icon or a small drawing.
    if (!s.startsWith(QLatin1Char('='))) {
        QIcon themed = QIcon::fromTheme(s);
        if (!themed.isNull())
            return themed;
        if (s == QLatin1String("document-new"))
            return style->standardIcon(QStyle::SP_FileIcon);
        if (s == QLatin1String("document-open"))
            return style->standardIcon(QStyle::SP_DialogOpenButton);
        if (s == QLatin1String("document-save"))
            return style->standardIcon(QStyle::SP_DialogSaveButton);
        if (s == QLatin1String("view-refresh"))
            return style->standardIcon(QStyle::SP_BrowserReload);
        if (s == QLatin1String("edit-undo"))
            return style->standardIcon(QStyle::SP_ArrowBack);
        if (s == QLatin1String("edit-redo"))
            return style->standardIcon(QStyle::SP_ArrowForward);
        if (s == QLatin1String("format-justify-left") ||
            s == QLatin1String("format-justify-center") ||
            s == QLatin1String("format-justify-right")) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setPen(Qt::black);
            const int widths[] = {14, 9, 14, 9, 14};
            for (int i = 0; i < 5; ++i) {
                const int w = widths[i];
                const int x = s.endsWith(QLatin1String("left"))    ? 1
                              : s.endsWith(QLatin1String("right")) ? 15 - w
                                                                   : (16 - w) / 2;
                p.drawLine(x, 2 + i * 3, x + w - 1, 2 + i * 3);
            }
            return QIcon(pixmap);
        }
        // Simple drawings for four commands whose theme icon is missing.
        if (s == QLatin1String("edit-copy") || s == QLatin1String("edit-paste") ||
            s == QLatin1String("document-print") || s == QLatin1String("edit-find")) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setPen(Qt::black);
            if (s == QLatin1String("edit-copy")) {
                p.setBrush(Qt::white);
                p.drawRect(1, 1, 8, 10);
                p.drawRect(6, 4, 8, 10);
            } else if (s == QLatin1String("edit-paste")) {
                p.setBrush(QColor(170, 120, 60));
                p.drawRect(2, 2, 11, 13);
                p.setBrush(Qt::white);
                p.drawRect(6, 6, 8, 9);
                p.fillRect(5, 1, 5, 3, Qt::darkGray);
            } else if (s == QLatin1String("document-print")) {
                p.setBrush(Qt::white);
                p.drawRect(4, 1, 7, 6);
                p.setBrush(Qt::lightGray);
                p.drawRect(1, 6, 13, 6);
                p.setBrush(Qt::white);
                p.drawRect(4, 10, 7, 5);
            } else {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Qt::black, 2));
                p.drawEllipse(2, 2, 8, 8);
                p.drawLine(9, 9, 14, 14);
            }
            return QIcon(pixmap);
        }
        // Cut and picture fall back to one drawn symbol; other names without a fallback get no
        // icon.
        const QString letters = s == QLatin1String("edit-cut")       ? QStringLiteral("\u2702")
                                : s == QLatin1String("insert-image") ? QStringLiteral("\u25A3")
                                                                     : QString();
        if (letters.isEmpty())
            return {};
        // Re-enters this function with the symbol behind '=' so it goes through the letter-drawing
        // branch below.
        return commandIcon(("=" + letters.toStdString()).c_str(), style);
    }
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f(QStringLiteral("DejaVu Serif"));
    // A single character after '=' is drawn at 15 pixels, two or more at 12, e.g. "=B" at 15 and
    // "=ab" at 12.
    f.setPixelSize(s.size() > 2 ? 12 : 15);
    f.setBold(s == QLatin1String("=B"));
    f.setItalic(s == QLatin1String("=I"));
    f.setUnderline(s == QLatin1String("=U"));
    p.setFont(f);
    p.setPen(s == QLatin1String("=A") ? QColor(Qt::darkRed) : QColor(Qt::black));
    // The background-colour icon draws its letters on a yellow box.
    if (s == QLatin1String("=ab"))
        p.fillRect(QRect(2, 4, 16, 12), QColor(255, 255, 0));
    // The drawn text is the name without its leading '='.
    p.drawText(pixmap.rect(), Qt::AlignCenter, s.mid(1));
    return QIcon(pixmap);
}

bool isBold(const QTextCharFormat& f) {
    // DemiBold and heavier weights count as bold, so the Bold button is checked for them too.
    return f.fontWeight() > QFont::Medium;
}

}  // namespace

TRichEditMenu::TRichEditMenu(TextSource texts, RichEditHooks hooks, QWidget* parent)
    : QMainWindow(parent), texts_(std::move(texts)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TRichEditMenu"));
    // The window is not deleted when it closes, so it can be opened again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    editor_ = new RichEditControl;
    editor_->setObjectName(QStringLiteral("Editor"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    editor_->setFont(font);
    editor_->document()->setDefaultFont(font);
    // Tab inserts a tab character instead of moving the focus.
    editor_->setTabChangesFocus(false);
    // The right-click menu is the window's Edit menu, shown by the handler connected below.
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible while another window (find, replace) has the focus.
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    editor_->setPalette(palette);

    // The ruler works on the editor, so the editor must exist first.
    ruler_ = new TRuler(editor_);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ruler_);
    layout->addWidget(editor_, 1);
    ruler_->setParent(central);
    setCentralWidget(central);

    // Menus and toolbars look up the actions, and retranslate sets texts on all of them, so this
    // order is required.
    createActions();
    createMenus();
    createToolbars();
    createStatusBar();
    retranslate();

    QTextDocument* doc = editor_->document();
    // Cursor, selection and format changes all refresh the toggle buttons, font fields and status
    // panels.
    connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { selectionChanged(); });
    connect(editor_, &QTextEdit::selectionChanged, this, [this] { selectionChanged(); });
    connect(editor_, &QTextEdit::currentCharFormatChanged, this, [this] { selectionChanged(); });
    connect(doc, &QTextDocument::modificationChanged, this, [this] { updateModified(); });
    // contentsChanged also refreshes the captions, because a new undo step changes the kind named
    // in the Undo caption.
    connect(doc, &QTextDocument::undoAvailable, this, [this] { updateUndoCaptions(); });
    connect(doc, &QTextDocument::redoAvailable, this, [this] { updateUndoCaptions(); });
    connect(doc, &QTextDocument::contentsChanged, this, [this] { updateUndoCaptions(); });
    connect(editor_, &RichEditControl::filesDropped, this, &TRichEditMenu::filesDropped);
    // A refused edit of protected text only beeps; the text is left unchanged.
    connect(editor_, &RichEditControl::protectedRefused, this, [this] { beep(); });
    connect(editor_, &RichEditControl::linkClicked, this, [this](const QUrl& url) {
        // A host-supplied hook may open links itself; otherwise the desktop's default handler
        // does.
        if (hooks_.openUrl)
            hooks_.openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(editor_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Nothing is shown if the Edit menu was not created.
        if (QMenu* edit = menus_[QStringLiteral("Edit")])
            edit->exec(editor_->mapToGlobal(at));
    });
    // Paste is enabled only while the clipboard holds data.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { updatePasteState(); });
    // Moving indents on the ruler changes the paragraph format, so the selection state is
    // refreshed.
    connect(ruler_, &TRuler::indentsChanged, this, [this] { selectionChanged(); });
    setAcceptDrops(true);

    resize(560, 420);
    // Set before documentLoaded so the first window title names an untitled document.
    documentName_ = text(e::Untitled);
    documentLoaded();
    updatePasteState();
}

TRichEditMenu::~TRichEditMenu() = default;

QAction* TRichEditMenu::action(RichCommand command) const {
    const auto it = actions_.find(command);
    // Null for a command without an action; the callers in this file use only commands that have
    // one.
    return it == actions_.end() ? nullptr : it->second;
}

void TRichEditMenu::createActions() {
    for (const CommandInfo& info : kCommands) {
        auto* a = new QAction(this);
        // Object names such as "RichBoldAction" follow the table's name field.
        a->setObjectName(QStringLiteral("Rich%1Action").arg(QLatin1String(info.name)));
        // Commands without a shortcut keep the action's default empty one.
        if (!info.shortcut.isEmpty())
            a->setShortcut(info.shortcut);
        a->setIcon(commandIcon(info.themeIcon, style()));
        actions_[info.command] = a;
    }
    // Connects a command's triggered signal to a slot; Disabled is never connected, as its action
    // stays disabled.
    const auto on = [this](RichCommand c, auto&& slot) {
        connect(action(c), &QAction::triggered, this, std::forward<decltype(slot)>(slot));
    };
    on(RichCommand::New, [this] { fileNew(); });
    on(RichCommand::Open, [this] { fileOpen(); });
    on(RichCommand::Save, [this] { fileSave(); });
    on(RichCommand::SaveAs, [this] { fileSaveAs(); });
    on(RichCommand::SaveSelected, [this] { fileSaveSelected(); });
    on(RichCommand::Refresh, [this] { refresh(); });
    on(RichCommand::Print, [this] { filePrint(); });
    on(RichCommand::Exit, [this] { close(); });
    on(RichCommand::Undo, [this] { editor_->undo(); });
    on(RichCommand::Redo, [this] { editor_->redo(); });
    on(RichCommand::Cut, [this] { editor_->cutChecked(); });
    on(RichCommand::Copy, [this] { editor_->copy(); });
    on(RichCommand::Paste, [this] { editor_->pasteChecked(); });
    on(RichCommand::PasteSpecial, [this] { pasteSpecial(); });
    on(RichCommand::SelectAll, [this] { editor_->selectAll(); });
    on(RichCommand::Find, [this] { find(); });
    on(RichCommand::FindNext, [this] { findNext(); });
    on(RichCommand::Replace, [this] { replace(); });
    on(RichCommand::ObjectProperties, [this] { objectProperties(); });
    on(RichCommand::Object, [this] { insertObject(); });
    on(RichCommand::Picture, [this] { insertPicture(); });
    on(RichCommand::Font, [this] { chooseFont(); });
    on(RichCommand::Paragraph, [this] { paragraph(); });
    on(RichCommand::FontColor, [this] { fontColor(); });
    on(RichCommand::BackgroundColor, [this] { backgroundColor(); });
    on(RichCommand::Bold, [this] { toggleBold(); });
    on(RichCommand::Italic, [this] { toggleItalic(); });
    on(RichCommand::Underline, [this] { toggleUnderline(); });
    // AlignAbsolute keeps left and right from swapping in right-to-left text.
    on(RichCommand::AlignLeft, [this] { setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    on(RichCommand::Center, [this] { setAlignment(Qt::AlignHCenter); });
    on(RichCommand::AlignRight, [this] { setAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    on(RichCommand::Bullets, [this] { toggleBullets(); });
    on(RichCommand::Superscript,
       [this] { setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    on(RichCommand::Subscript, [this] { setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    on(RichCommand::Protected, [this] { toggleProtected(); });
    on(RichCommand::Hidden, [this] { toggleHidden(); });

    // Checkable actions show the state that selectionChanged reads from the selection.
    for (RichCommand c : {RichCommand::Bold, RichCommand::Italic, RichCommand::Underline,
                          RichCommand::AlignLeft, RichCommand::Center, RichCommand::AlignRight,
                          RichCommand::Bullets, RichCommand::Superscript, RichCommand::Subscript,
                          RichCommand::Protected, RichCommand::Disabled, RichCommand::Hidden})
        action(c)->setCheckable(true);
    // The group makes the three alignment actions exclusive, so checking one unchecks the others.
    auto* alignment = new QActionGroup(this);
    for (RichCommand c : {RichCommand::AlignLeft, RichCommand::Center, RichCommand::AlignRight})
        alignment->addAction(action(c));
    // The stored rich text has no form for disabled text: the command stays off, and its
    // hint says why.
    action(RichCommand::Disabled)->setEnabled(false);
    // The control edits the text itself while it has the focus; the window's shortcuts
    // for the same keys would only take them away from it.
    for (RichCommand c :
         {RichCommand::Undo, RichCommand::Cut, RichCommand::Copy, RichCommand::Paste,
          RichCommand::SelectAll, RichCommand::Bold, RichCommand::Italic, RichCommand::Underline})
        action(c)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void TRichEditMenu::createMenus() {
    // Commands are passed as ints so -1 can stand in the same list for a separator.
    const auto add = [this](const QString& key, std::initializer_list<int> commands) {
        QMenu* menu = menuBar()->addMenu(QString());
        menu->setObjectName(QStringLiteral("Rich%1Menu").arg(key));
        // Menus are kept by their untranslated key, used by retranslate and by the context menu.
        menus_[key] = menu;
        for (int c : commands) {
            if (c < 0)
                menu->addSeparator();
            else
                menu->addAction(action(RichCommand(c)));
        }
    };
    using C = RichCommand;
    add(QStringLiteral("File"),
        {int(C::New), int(C::Open), int(C::Save), int(C::SaveAs), int(C::SaveSelected), -1,
         int(C::Refresh), -1, int(C::Print), -1, int(C::Exit)});
    add(QStringLiteral("Edit"),
        {int(C::Undo), int(C::Redo), -1, int(C::Cut), int(C::Copy), int(C::Paste),
         int(C::PasteSpecial), -1, int(C::SelectAll), -1, int(C::Find), int(C::FindNext),
         int(C::Replace), -1, int(C::ObjectProperties)});
    add(QStringLiteral("Insert"), {int(C::Object), int(C::Picture)});
    add(QStringLiteral("Format"), {int(C::Font),
                                   int(C::Paragraph),
                                   -1,
                                   int(C::FontColor),
                                   int(C::BackgroundColor),
                                   -1,
                                   int(C::Bold),
                                   int(C::Italic),
                                   int(C::Underline),
                                   -1,
                                   int(C::AlignLeft),
                                   int(C::Center),
                                   int(C::AlignRight),
                                   -1,
                                   int(C::Bullets),
                                   -1,
                                   int(C::Superscript),
                                   int(C::Subscript),
                                   -1,
                                   int(C::Protected),
                                   int(C::Disabled),
                                   int(C::Hidden)});
}

void TRichEditMenu::createToolbars() {
    using C = RichCommand;
    standardBar_ = addToolBar(QString());
    standardBar_->setObjectName(QStringLiteral("RichStandardBar"));
    // Separators are inserted before Print, Find, Cut and Undo, splitting the bar into five
    // groups.
    for (C c :
         {C::New, C::Open, C::Save, C::Print, C::Find, C::Cut, C::Copy, C::Paste, C::Undo, C::Redo})
        standardBar_->addAction(action(c));
    standardBar_->insertSeparator(action(C::Print));
    standardBar_->insertSeparator(action(C::Find));
    standardBar_->insertSeparator(action(C::Cut));
    standardBar_->insertSeparator(action(C::Undo));
    // The format bar starts on its own row below the standard bar.
    addToolBarBreak();
    formatBar_ = addToolBar(QString());
    formatBar_->setObjectName(QStringLiteral("RichFormatBar"));
    fontName_ = new QFontComboBox;
    fontName_->setObjectName(QStringLiteral("FontName"));
    fontName_->setMaximumWidth(170);
    fontSize_ = new QSpinBox;
    fontSize_->setObjectName(QStringLiteral("FontSize"));
    // Sizes are whole points from 1 to 1638.
    fontSize_->setRange(1, 1638);
    formatBar_->addWidget(fontName_);
    formatBar_->addWidget(fontSize_);
    formatBar_->addSeparator();
    for (C c : {C::Bold, C::Italic, C::Underline, C::FontColor, C::BackgroundColor})
        formatBar_->addAction(action(c));
    formatBar_->addSeparator();
    for (C c : {C::AlignLeft, C::Center, C::AlignRight}) formatBar_->addAction(action(c));
    formatBar_->addSeparator();
    for (C c : {C::Bullets, C::Superscript, C::Subscript}) formatBar_->addAction(action(c));
    // textActivated fires only when the user picks a family, not when selectionChanged sets the
    // shown font.
    connect(fontName_, &QFontComboBox::textActivated, this,
            [this](const QString& family) { setFontFamily(family); });
    connect(fontSize_, &QSpinBox::editingFinished, this, [this] {
        // Leaving the field without a new size changes nothing.
        const QFont shown = editor_->currentCharFormat().font();
        // Pixel sizes are converted to points at 0.75 points per pixel, e.g. 11 pixels gives 8.25,
        // rounded to 8.
        const int now = shown.pointSizeF() > 0 ? int(std::lround(shown.pointSizeF()))
                                               : int(std::lround(shown.pixelSize() * 0.75));
        // updating_ skips the change while selectionChanged is filling the widgets.
        if (!updating_ && fontSize_->value() != now)
            setFontSize(fontSize_->value());
    });
}

void TRichEditMenu::createStatusBar() {
    // Panel 0 shows line and column, panel 1 the modified mark; the third stretches over the rest
    // of the bar.
    const int widths[3] = {120, 60, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel;
        panel->setObjectName(QStringLiteral("RichStatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        panels_[size_t(i)] = panel;
    }
}

QString TRichEditMenu::statusText(int panel) const {
    // Any other index returns the bar's transient message, such as an action's status tip.
    if (panel < 0 || panel > 2)
        return statusBar()->currentMessage();
    return panels_[size_t(panel)]->text();
}

void TRichEditMenu::retranslate() {
    for (const CommandInfo& info : kCommands) {
        QAction* a = action(info.command);
        a->setText(text(info.caption));
        a->setStatusTip(text(info.hint));
        // Tooltips reuse the caption with its '&' mnemonic markers removed.
        a->setToolTip(a->text().remove(QLatin1Char('&')));
    }
    // The Disabled command's hint and tooltip say why it is unavailable, replacing the table's
    // hint.
    action(RichCommand::Disabled)->setStatusTip(text(e::DisabledUnavailable));
    action(RichCommand::Disabled)->setToolTip(text(e::DisabledUnavailable));
    menus_[QStringLiteral("File")]->setTitle(text(e::RichFileMenu));
    menus_[QStringLiteral("Edit")]->setTitle(text(e::RichEditMenu));
    menus_[QStringLiteral("Insert")]->setTitle(text(e::RichInsertMenu));
    menus_[QStringLiteral("Format")]->setTitle(text(e::RichFormatMenu));
    standardBar_->setWindowTitle(text(e::RichStandardBar));
    formatBar_->setWindowTitle(text(e::RichFormatBar));
    fontName_->setToolTip(text(e::FontNameHint));
    fontSize_->setToolTip(text(e::FontSizeHint));
    // Only an untitled document's name follows the language; file and container names stay.
    if (source_ == Source::Untitled)
        documentName_ = text(e::Untitled);
    // The refreshes below put the translated texts into captions and panels that hold state.
    updateUndoCaptions();
    updateModified();
    selectionChanged();
    updateCaption();
}

// ---------------------------------------------------------------------------------------
// Opening and closing.

void TRichEditMenu::editContainer(ContainerRichEdit* container, const QString& title) {
    // Loads the container's text before the width is taken from it.
    openFor(container, title);
    // The client width follows the container, so lines break about where they do there.
    resize(container->width() + 10, height());
    // The window is centred on the container's own window, unless that is this window.
    if (QWidget* owner = container->window(); owner && owner != this)
        move(owner->geometry().center() - rect().center());
    // Application modal: the rest of the application waits until this window is closed.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    editor_->setFocus(Qt::OtherFocusReason);
}

void TRichEditMenu::openFor(ContainerRichEdit* container, const QString& title) {
    container_ = container;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTextDocument* doc = editor_->document();
    // Undo is off during loading, so the loaded text is not an undo step.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    // Without a container an empty text is loaded.
    loadContainerText(doc, container ? container->blob() : QByteArray());
    doc->setUndoRedoEnabled(true);
    QApplication::restoreOverrideCursor();
    // A missing container leaves the editor writable.
    editor_->setReadOnly(container && container->isReadOnly());
    editor_->moveCursor(QTextCursor::Start);
    source_ = Source::Container;
    documentName_ = title;
    // Clears undo history and kinds, and marks the loaded text as unmodified.
    documentLoaded();
    updatePasteState();
    editor_->setFocus(Qt::OtherFocusReason);
}

bool TRichEditMenu::isContainerDocument() const {
    // True only while the document came from a container that is still set.
    return source_ == Source::Container && container_;
}

void TRichEditMenu::refresh() {
    // Nothing is written when there is no container, nothing has changed or the container is
    // read-only.
    if (!container_ || !editor_->document()->isModified() || container_->isReadOnly())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty document is stored as an empty blob rather than as RTF of nothing.
    const QByteArray rtf = editor_->document()->isEmpty() ? QByteArray() : documentRtf();
    container_->setBlob(rtf);
    QApplication::restoreOverrideCursor();
    // A file's changes are still to be saved there; the container's copy is up to date.
    if (source_ == Source::Container)
        editor_->document()->setModified(false);
}

void TRichEditMenu::closeEvent(QCloseEvent* event) {
    // Closing always writes the changes back to the container first.
    refresh();
    if (findDialog_)
        findDialog_->hide();
    if (replaceDialog_)
        replaceDialog_->hide();
    event->accept();
    // Emitted after accepting, so receivers see the window closing.
    emit closed();
}

void TRichEditMenu::documentLoaded() {
    QTextDocument* doc = editor_->document();
    // Both stacks and kinds_ are cleared together, keeping kinds_ indexed like the undo steps.
    doc->clearUndoRedoStacks();
    editor_->resetHistory();
    doc->setModified(false);
    updateModified();
    updateUndoCaptions();
    selectionChanged();
    updateCaption();
}

void TRichEditMenu::updateCaption() {
    QString name = documentName_;
    if (source_ == Source::File)
        name = QFileInfo(documentName_).fileName();
    setWindowTitle(kAppTitle + QStringLiteral(" - ") + name);
}

void TRichEditMenu::updateModified() {
    // Panel 1 is empty for an unmodified document.
    panels_[1]->setText(editor_->document()->isModified() ? text(e::Modified) : QString());
}

void TRichEditMenu::updateUndoCaptions() {
    static const std::map<EditKind, TextId> kKinds = {
        {EditKind::Typing, e::RichUndoTyping},     {EditKind::Deletion, e::RichUndoDeletion},
        {EditKind::DragDrop, e::RichUndoDragDrop}, {EditKind::Cut, e::RichUndoCut},
        {EditKind::Paste, e::RichUndoPaste},
    };
    // Kinds missing from the map, which is only Other, give the bare caption; Typing gives the
    // Undo caption, a space and the typing text.
    const auto caption = [&](TextId base, EditKind kind) {
        const auto it = kKinds.find(kind);
        return it == kKinds.end() ? text(base) : text(base) + QLatin1Char(' ') + text(it->second);
    };
    QTextDocument* doc = editor_->document();
    action(RichCommand::Undo)->setText(caption(e::RichUndo, editor_->undoKind()));
    action(RichCommand::Redo)->setText(caption(e::RichRedo, editor_->redoKind()));
    // A read-only editor disables both, whatever the history holds.
    action(RichCommand::Undo)->setEnabled(doc->isUndoAvailable() && !editor_->isReadOnly());
    action(RichCommand::Redo)->setEnabled(doc->isRedoAvailable() && !editor_->isReadOnly());
}

void TRichEditMenu::updatePasteState() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // Any clipboard data with at least one format enables Paste and Paste Special; whether the
    // control can insert it is decided when pasting.
    const bool can = mime && !mime->formats().isEmpty() && !editor_->isReadOnly();
    action(RichCommand::Paste)->setEnabled(can);
    action(RichCommand::PasteSpecial)->setEnabled(can);
}

void TRichEditMenu::selectionChanged() {
    // Setting the font fields below can lead back here; the flag stops that re-entry and the size
    // field's reaction.
    if (updating_)
        return;
    updating_ = true;
    const QTextCursor cursor = editor_->textCursor();
    const QTextCharFormat f = editor_->currentCharFormat();
    const bool selected = cursor.hasSelection();
    const bool writable = !editor_->isReadOnly();
    action(RichCommand::Cut)->setEnabled(selected && writable);
    action(RichCommand::Copy)->setEnabled(selected);
    action(RichCommand::SaveSelected)->setEnabled(selected);
    // Bold, italic, underline, protected and hidden are checked only if every selected character
    // has them, or, without a selection, if typing would use them.
    action(RichCommand::Bold)->setChecked(selectionHas(isBold));
    action(RichCommand::Italic)->setChecked(selectionHas([](const QTextCharFormat& c) {
        return c.fontItalic();
    }));
    action(RichCommand::Underline)->setChecked(selectionHas([](const QTextCharFormat& c) {
        return c.fontUnderline();
    }));
    // Super- and subscript follow the current format only.
    action(RichCommand::Superscript)
        ->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    action(RichCommand::Subscript)
        ->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    action(RichCommand::Protected)->setChecked(selectionHas([](const QTextCharFormat& c) {
        return c.boolProperty(kRtfProtectedProperty);
    }));
    action(RichCommand::Hidden)->setChecked(selectionHas([](const QTextCharFormat& c) {
        return c.boolProperty(kRichHiddenProperty);
    }));
    action(RichCommand::Bullets)->setChecked(cursor.currentList() != nullptr);
    const Qt::Alignment a = cursor.blockFormat().alignment();
    // Centre wins over right; anything else, including justified and default alignment, shows as
    // left.
    if (a & Qt::AlignHCenter)
        action(RichCommand::Center)->setChecked(true);
    else if (a & (Qt::AlignRight | Qt::AlignTrailing))
        action(RichCommand::AlignRight)->setChecked(true);
    else
        action(RichCommand::AlignLeft)->setChecked(true);
    const QStringList families = f.fontFamilies().toStringList();
    fontName_->setCurrentFont(
        QFont(families.isEmpty() ? editor_->document()->defaultFont().family() : families.first()));
    const QFont shown = f.font();
    fontSize_->setValue(shown.pointSizeF() > 0 ? int(std::lround(shown.pointSizeF()))
                                               : int(std::lround(shown.pixelSize() * 0.75)));
    // An image is one character; the cursor is placed at the selection's end because charFormat
    // reads the character before it, here the selected one.
    const bool image = selected && cursor.selectionEnd() - cursor.selectionStart() == 1 && [&] {
        QTextCursor c = cursor;
        c.setPosition(cursor.selectionEnd());
        return c.charFormat().isImageFormat();
    }();
    action(RichCommand::ObjectProperties)->setEnabled(image);

    // The caret's line and column, counted from 1, as the lines are shown.
    const QTextBlock block = cursor.block();
    int line = 0;
    for (QTextBlock b = editor_->document()->begin(); b.isValid() && b != block; b = b.next())
        line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int inBlock = cursor.position() - block.position();
    int column = inBlock;
    if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(inBlock);
        if (l.isValid()) {
            line += l.lineNumber();
            // The column is counted from the start of the visual line, not the paragraph.
            column = inBlock - l.textStart();
        }
    }
    panels_[0]->setText(formatText(text(e::RichLineColumn),
                                   {QString::number(line + 1), QString::number(column + 1)}));
    // Done while updating_ is still set, so the ruler's own changes do not come back here.
    ruler_->updateMarkers();
    updating_ = false;
}

bool TRichEditMenu::selectionHas(const std::function<bool(const QTextCharFormat&)>& has) const {
    const QTextCursor cursor = editor_->textCursor();
    // Without a selection the answer is whether typing would use that format.
    if (!cursor.hasSelection())
        return has(editor_->currentCharFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = editor_->document()->findBlock(start);
         block.isValid() && block.position() < end; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int from = fragment.position();
            const int to = from + fragment.length();
            // Fragments that only touch the selection's ends are not part of it.
            if (to <= start || from >= end)
                continue;
            // One fragment without the property is enough to answer false.
            if (!has(fragment.charFormat()))
                return false;
        }
    }
    return true;
}

void TRichEditMenu::dragEnterEvent(QDragEnterEvent* event) {
    // Drops outside the control accept any URLs; filesDropped ignores non-local ones.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TRichEditMenu::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    filesDropped(event->mimeData()->urls());
}

void TRichEditMenu::filesDropped(const QList<QUrl>& urls) {
    // Only the first local file is opened; if there is none nothing happens.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        openFile(url.toLocalFile());
        raise();
        activateWindow();
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Asking.

void TRichEditMenu::tell(QMessageBox::Icon icon, const QString& message) {
    // A host hook replaces the message box.
    if (hooks_.tell) {
        hooks_.tell(icon, message);
        return;
    }
    QMessageBox box(icon, kAppTitle, message, QMessageBox::Ok, this);
    box.exec();
}

QMessageBox::StandardButton TRichEditMenu::question(const QString& message) {
    const auto buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // The answer is Yes, No or Cancel, from the hook or from the box.
    if (hooks_.ask)
        return hooks_.ask(QMessageBox::Question, message, buttons);
    QMessageBox box(QMessageBox::Question, kAppTitle, message, buttons, this);
    return QMessageBox::StandardButton(box.exec());
}

void TRichEditMenu::beep() {
    // The host's beep is used when given, otherwise the system beep.
    if (hooks_.beep)
        hooks_.beep();
    else
        QApplication::beep();
}

}  // namespace qx::editor
