/*
 * Builds the question page: for each of the 21 containers a rich-text twin and an OLE twin at the
 * same bounds, plus the page's actions, toolbars and menus. A TwinWatcher event filter turns
 * focus, hover, drag, drop and context-menu events on the twins into calls on Impl. Impl keeps the
 * current container and refreshes the controls from it through updateContainerControls and
 * updateCommandStates. Command handlers check the editor state before acting. Programmatic changes
 * to controls run under st.updating or st.loading so they are not taken as the author's edits.
 * QuestionPage itself builds everything in a fixed order and otherwise forwards to Impl.
 */
#include "apps/quilvex-editor/question/question_page.h"

#include "apps/quilvex-editor/question/page_rich_edit.h"
#include "apps/quilvex-editor/question/question_page_impl.h"

#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"
#include "widgets/containers/container_geometry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

namespace qx::editor {

namespace {

// The page's size in the design of the window; the reference of the stored bounds is
// the size the page really has.
constexpr QSize kDesignPageSize(796, 460);

// An icon of the desktop's theme, or the style's own when the theme has none.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback) {
    // QIcon::fromTheme returns the fallback when the current theme has no icon of that name.
    return QIcon::fromTheme(QString::fromLatin1(name), qApp->style()->standardIcon(fallback));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Filtering the twins' events: focus makes a container current, the mouse over an
// answer fills its hint, drops onto an OLE twin embed what was dropped.

class TwinWatcher : public QObject {
public:
    // Installed on every twin and on each rich edit's viewport; it acts on the Impl it is given.
    TwinWatcher(QuestionPage::Impl& d, QObject* parent) : QObject(parent), d_(d) {}

protected:
    // Only six event types are handled; all others pass on untouched before any property lookup.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::Enter:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::ContextMenu:
                break;
            default:
                return false;  // most events: nothing to look up
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Every watched widget carries its container number in the qxContainer property set in
        // buildContainers. The rich edit's viewport carries it too, since a QTextEdit receives
        // mouse and drop events on its viewport.
        const int n = widget->property("qxContainer").toInt();
        switch (event->type()) {
            case QEvent::FocusIn:
                d_.enterContainer(n);
                break;
            case QEvent::Enter:
                // Hints exist only for answers; the question container 0 gets none.
                if (n > 0)
                    d_.updateAnswerHint(n, widget);
                break;
            case QEvent::DragEnter:
            case QEvent::DragMove:
                // Drags over the OLE twin are consumed here and accepted only when the page can be
                // edited; over the rich twin they fall through to the edit's own handling.
                if (widget == d_.ole[n]) {
                    auto* drag = static_cast<QDragMoveEvent*>(event);
                    if (d_.st.canEdit())
                        drag->acceptProposedAction();
                    return true;
                }
                break;
            case QEvent::Drop:
                if (widget == d_.ole[n]) {
                    auto* drop = static_cast<QDropEvent*>(event);
                    // pasteObject and the calls it makes work on the current container, so the
                    // drop target is made current first; a false result shows the general
                    // paste-refused warning.
                    d_.focusContainer(n);
                    if (d_.st.canEdit()) {
                        if (d_.pasteObject(drop->mimeData()))
                            drop->acceptProposedAction();
                        else
                            d_.host.tell(QMessageBox::Warning, d_.text(ids::editor::PasteRefused));
                    }
                    return true;
                }
                break;
            case QEvent::ContextMenu:
                // The menu's actions act on the current container, so it is focused before the
                // menu opens; consuming the event keeps the edit's own menu from appearing.
                d_.focusContainer(n);
                d_.containerMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            default:
                break;
        }
        return false;
    }

private:
    QuestionPage::Impl& d_;
};

// ---------------------------------------------------------------------------------------

QuestionPage::Impl::Impl(QuestionPage* page, EditorState& state, EditorHost& h)
    : q(page), st(state), host(h) {
    // Every container starts as an OLE container with 0 percent, verb 0 and no started document.
    kind.fill(false);
    percent.fill(0);
    runVerb.fill(0);
    opened.fill(false);
}

QuestionPage::Impl::~Impl() = default;

QString QuestionPage::Impl::textf(TextId id, const QStringList& values) const {
    return formatText(text(id), values);
}

void QuestionPage::Impl::buildContainers() {
    // One filter serves all twins; it is parented to the page and reaches Impl through its
    // reference.
    auto* filter = new TwinWatcher(*this, q);
    for (int n = 0; n < kContainers; ++n) {
        auto* edit = new PageRichEdit(q);
        // Both twins of container n share its bounds and qxContainer number; showByKind later
        // shows one of them.
        edit->setObjectName(QStringLiteral("Edit2Field%1").arg(n));
        edit->setProperty("qxContainer", n);
        edit->setContextMenuPolicy(Qt::DefaultContextMenu);
        edit->installEventFilter(filter);
        edit->viewport()->setProperty("qxContainer", n);
        edit->viewport()->installEventFilter(filter);
        rich[n] = edit;

        auto* view = new OleView(q);
        view->setObjectName(QStringLiteral("Edit1Field%1").arg(n));
        view->setProperty("qxContainer", n);
        // StrongFocus lets the OLE twin take the focus by click and Tab, so its FocusIn can make
        // the container current.
        view->setFocusPolicy(Qt::StrongFocus);
        view->setAcceptDrops(true);
        view->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        view->setLineWidth(1);
        view->installEventFilter(filter);
        ole[n] = view;

        QObject::connect(edit, &QTextEdit::textChanged, q, [this, n] {
            // Changes made under a guard, with no open test or without full access, are not
            // treated as the author's and are ignored.
            if (st.anyGuard() || !st.databaseOpen || !st.fullAccess)
                return;
            if (!kind[n])
                return;  // the hidden twin's text is kept, not stored
            // A drop changes a container that need not have had the focus.
            if (n != current)
                enterContainer(n);
            // With n made current first, contentChanged and updateCommandStates run for the
            // container whose text actually changed.
            contentChanged();
            markQuestionChanged();
            updateCommandStates();
            emit q->completenessChanged();
        });
        QObject::connect(edit, &QTextEdit::copyAvailable, q, [this] { updateCommandStates(); });
        QObject::connect(edit, &ContainerRichEdit::doubleClicked, q, [this, n] {
            // The window writes its copy back into the container on closing; the
            // container's change then marks the question as typing does.
            if (!richTextEditor || !st.canEdit() || !editingEnabled || !kind[n])
                return;
            // The external editor is given the rich twin itself and the container's display name.
            enterContainer(n);
            richTextEditor(rich[n], containerName(n));
        });
        QObject::connect(edit, &PageRichEdit::pasteRefused, q, [this](const QString& reason) {
            // A non-empty reason is appended below the general text after a blank line.
            QString message = text(ids::editor::PasteRefused);
            if (!reason.isEmpty())
                message += QStringLiteral("\n\n") + reason;
            host.tell(QMessageBox::Warning, message);
        });
        // A verb that finishes later reports through this signal. A message is shown only when
        // nothing opened, and a successful start marks the container as opened, which enables
        // Stop.
        QObject::connect(view, &OleView::verbFinished, q, [this, n](const OleVerbResult& r) {
            if (!r.opened && !r.message.isEmpty())
                host.tell(QMessageBox::Information, r.message);
            else if (r.opened)
                opened[n] = true;
        });
        // Both twins start hidden; showByKind shows the right one later.
        edit->hide();
        view->hide();
    }
    // Gives every container its designBounds rectangle.
    resetDesignLayout();
}

void QuestionPage::Impl::resetDesignLayout() {
    for (int n = 0; n < kContainers; ++n) setBounds(n, designBounds(n));
}

bool QuestionPage::Impl::twinShown(int n) const {
    // True when the twin chosen by twin(n) is visible; anyTwinShown accepts either twin.
    return !twin(n)->isHidden();
}

bool QuestionPage::Impl::anyTwinShown(int n) const {
    return !rich[n]->isHidden() || !ole[n]->isHidden();
}

// The twins are kept at identical geometry, so switching kind does not move the container.
void QuestionPage::Impl::setBounds(int n, const QRect& r) {
    rich[n]->setGeometry(r);
    ole[n]->setGeometry(r);
}

void QuestionPage::Impl::showByKind(int n) {
    // The other twin is hidden before twin(n) is shown, and the container is listed in the window
    // menu.
    twinOf(n, !kind[n])->hide();
    twin(n)->show();
    windowActions[n]->setVisible(true);
}

void QuestionPage::Impl::hideContainer(int n) {
    rich[n]->hide();
    ole[n]->hide();
    // A hidden container also leaves the window menu.
    windowActions[n]->setVisible(false);
}

void QuestionPage::Impl::emptyContainer(int n) {
    // st.loading is saved and restored, so a call made during loading leaves it set.
    const bool wasLoading = st.loading;
    st.loading = true;  // clearing a control is no edit of the author's
    // A twin that is already empty is left alone, so no needless change signal is raised.
    if (!rich[n]->document()->isEmpty() || !rich[n]->originalBlob().isEmpty())
        rich[n]->setBlob({});
    if (!ole[n]->isEmpty())
        ole[n]->clear();
    opened[n] = false;
    st.loading = wasLoading;
}

bool QuestionPage::Impl::hasContent(int n) const {
    return kind[n] ? rich[n]->hasContent() : !ole[n]->isEmpty();
}

QByteArray QuestionPage::Impl::contentBytes(int n) const {
    // The bytes come from the twin that the kind selects; the other twin's content is not part of
    // them.
    return kind[n] ? rich[n]->blob() : ole[n]->blob();
}

// The richText flag, not kind[n], picks the twin, so bytes can be loaded into either twin
// regardless of the current kind.
void QuestionPage::Impl::setContentBytes(int n, bool richText, const QByteArray& bytes) {
    const bool wasLoading = st.loading;
    st.loading = true;
    if (richText)
        rich[n]->setBlob(bytes);
    else
        ole[n]->setBlob(bytes);
    st.loading = wasLoading;
}

// Stored bounds are in 1/100000 of the page's current size (refWidth, refHeight), which
// resizeEvent keeps up to date.
int QuestionPage::Impl::toPixels(int64_t units, bool horizontal) const {
    return unitsToPixels(units, horizontal ? refWidth : refHeight);
}

int64_t QuestionPage::Impl::toUnits(int pixels, bool horizontal) const {
    return pixelsToUnits(pixels, horizontal ? refWidth : refHeight);
}

QString QuestionPage::Impl::containerName(int n) const {
    if (n == 0)
        return text(ids::editor::StatusQuestion);
    if (type == 3) {
        // Association answers are named by their position within a column: 13 becomes answer 3 of
        // column 2.
        const int column = n > kColumnSize ? 2 : 1;
        return textf(
            ids::editor::AnswerInColumn,
            {QString::number(n > kColumnSize ? n - kColumnSize : n), QString::number(column)});
    }
    return textf(ids::editor::StatusAnswer, {QString::number(n)});
}

void QuestionPage::Impl::enterContainer(int n) {
    // The call is ignored without an open test, without full access or while a guard holds;
    // out-of-range numbers are ignored too.
    if (!st.databaseOpen || !st.fullAccess || st.anyGuard())
        return;
    if (n < 0 || n >= kContainers)
        return;
    current = n;
    // The window actions form an exclusive group, so checking this one unchecks the entry of the
    // previously current container.
    windowActions[n]->setChecked(true);
    updateContainerControls();
}

void QuestionPage::Impl::focusContainer(int n) {
    // The twin chosen by twin(n) is tried first; when it is hidden, the other twin gets the focus
    // instead.
    QWidget* w = twin(n);
    if (w->isHidden())
        w = twinOf(n, !kind[n]);
    w->setFocus(Qt::OtherFocusReason);
    // Without a window that has the focus (hidden, or tests), focus events do not come.
    if (current != n)
        enterContainer(n);
}

bool QuestionPage::Impl::isAnswerInUse(int n) const {
    // Container 0 is never an answer. Answers up to count1 are in use; for an association,
    // right-column answers 11 up to 10 + count2 are too, so count2 = 3 covers 11, 12 and 13.
    if (n <= 0)
        return false;
    if (n <= count1)
        return true;
    return type == 3 && n > kColumnSize && n <= kColumnSize + count2;
}

void QuestionPage::Impl::updateWindowEntries() {
    // A container is listed in the window menu while either of its twins is visible.
    for (int n = 0; n < kContainers; ++n) windowActions[n]->setVisible(anyTwinShown(n));
}

void QuestionPage::Impl::updateContainerControls() {
    // Nothing is refreshed without full access.
    if (!st.fullAccess)
        return;
    const int n = current;
    const bool was = st.updating;
    // st.updating marks the text and spin-box values set here as the page's own rather than the
    // author's edits.
    st.updating = true;
    // Correctness of the current answer.
    if (n > 0)
        percentEdit->setText(QString::number(percent[n]));
    else
        percentEdit->clear();
    host.showContainerName(containerName(n));

    // The placement spin boxes show the container's bounds in pixels.
    const QRect r = bounds(n);
    placement[0]->setValue(r.left());
    placement[1]->setValue(r.top());
    placement[2]->setValue(r.width());
    placement[3]->setValue(r.height());
    rtfContainerAction->setChecked(kind[n]);

    rebuildVerbMenus();
    st.updating = was;
    // Command enabling then follows the new current container.
    updateCommandStates();
}

void QuestionPage::Impl::updateCommandStates() {
    const bool open = st.databaseOpen;
    // edit is the common condition for every command that changes the page; copy needs only an
    // open test.
    const bool edit = open && st.fullAccess && editingEnabled;
    const int n = current;
    const bool isOle = !kind[n];
    // hasObject holds only for an OLE container that holds a blob.
    const bool hasObject = isOle && !ole[n]->isEmpty();
    const QStringList verbs = verbNames();

    rtfContainerAction->setEnabled(edit);
    createOleAction->setEnabled(edit && isOle);
    createWordAction->setEnabled(edit && isOle);
    createExcelAction->setEnabled(edit && isOle);
    deleteOleAction->setEnabled(edit && (n == 0 || isAnswerInUse(n)));
    olePropertiesAction->setEnabled(edit && hasObject);
    firstVerbAction->setEnabled(edit && hasObject && verbs.size() >= 1);
    secondVerbAction->setEnabled(edit && hasObject && verbs.size() >= 2);
    // The verb box's first entry is the do-not-start choice, so running needs at least one real
    // verb after it; running is also off while positioning.
    runVerbAction->setEnabled(edit && isOle && verbBox->count() > 1 && !positioning);
    stopVerbAction->setEnabled(edit && hasObject && opened[n]);
    // In a rich container, cut and copy need a text selection; in an OLE container the object
    // itself counts as the selection.
    const bool selection = kind[n] ? rich[n]->textCursor().hasSelection() : hasObject;
    cutAction->setEnabled(edit && selection);
    copyAction->setEnabled(open && selection);
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // Paste is offered whenever the clipboard holds any format; whether that format can be read is
    // decided when pasting.
    const bool canPaste = edit && clipboard && !clipboard->formats().isEmpty();
    pasteAction->setEnabled(canPaste);
    pasteSpecialAction->setEnabled(canPaste);
    duplicateAction->setEnabled(edit);
    positionAsPreviousAction->setEnabled(edit && st.currentRecord > 1);
    deleteCurrentAction->setEnabled(edit);
    deleteAllAction->setEnabled(edit);
    for (QAction* a : typeActions) a->setEnabled(edit);
    shuffleAction->setEnabled(edit);
    // The correct-answer toggle and the percent field apply only to answers of a simple-answer
    // question (type 0).
    const bool correct = open && n > 0 && type == 0;
    correctAnswerAction->setEnabled(edit && correct);
    {
        const bool was = st.updating;
        st.updating = true;
        // The check mark follows the stored percent, with 100 or more reading as correct; it is
        // set under st.updating so it counts as no edit.
        correctAnswerAction->setChecked(n > 0 && percent[n] >= 100);
        st.updating = was;
    }
    percentEdit->setEnabled(edit && correct);
    pointsEdit->setEnabled(edit);
    for (QSpinBox* s : placement) s->setEnabled(edit);
    verbBox->setEnabled(edit && isOle);
    subtestBox->setEnabled(edit);
    subtestMenu->setEnabled(edit);
    // The combination boxes and fields serve types 1 to 3; setBoxes is indexed 1..20.
    const bool combinations = edit && type != 0;
    for (int b = 1; b <= kMaxAnswerCount; ++b) setBoxes[b]->setEnabled(combinations);
    combinationEdit->setEnabled(combinations);
    thresholdEdit->setEnabled(combinations);
    for (int c = 0; c < kContainers; ++c) {
        windowActions[c]->setEnabled(edit);
        // Without edit rights the rich twins become read-only, so typing cannot change them.
        rich[c]->setReadOnly(!edit);
    }
    questionTimeEdit->setReadOnly(!edit);
}

// ---------------------------------------------------------------------------------------
// Actions, toolbars and menus.

void QuestionPage::Impl::buildActions() {
    // Every action is parented to the page with a window-wide shortcut context; the key and the
    // checkable flag are optional.
    auto make = [this](const char* name, const QKeySequence& key = {}, bool checkable = false) {
        auto* a = new QAction(q);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setCheckable(checkable);
        a->setShortcutContext(Qt::WindowShortcut);
        return a;
    };
    rtfContainerAction =
        make("RTFContainerAction", QKeySequence(QStringLiteral("Ctrl+Shift+R")), true);
    createOleAction = make("CreateOLEAction", QKeySequence(Qt::Key_Insert));
    deleteOleAction = make("DeleteOLEAction", QKeySequence(QStringLiteral("Ctrl+Del")));
    olePropertiesAction =
        make("OLEObjectPropertiesAction", QKeySequence(QStringLiteral("Alt+Return")));
    firstVerbAction = make("FirstVerbAction", QKeySequence(QStringLiteral("Ctrl+1")));
    secondVerbAction = make("SecondVerbAction", QKeySequence(QStringLiteral("Ctrl+2")));
    cutAction = make("CutOLEAction", QKeySequence(QStringLiteral("Ctrl+X")));
    copyAction = make("CopyOLEAction", QKeySequence(QStringLiteral("Ctrl+C")));
    pasteAction = make("PasteOLEAction", QKeySequence(QStringLiteral("Ctrl+V")));
    pasteSpecialAction = make("PasteOLESpecialAction");
    createWordAction = make("CreateMSWordOLEAction");
    createExcelAction = make("CreateMSExcelOLEAction");
    runVerbAction = make("RunVerbAction");
    stopVerbAction = make("StopVerbAction", QKeySequence(QStringLiteral("Ctrl+F2")));
    duplicateAction = make("DublicateQuestionAction", QKeySequence(QStringLiteral("Ctrl+D")));
    positionAsPreviousAction =
        make("EditPositionAsPreviousAction", QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    deleteCurrentAction = make("DeleteCurrRecordAction");
    deleteAllAction = make("DeleteAllRecordsAction");
    shuffleAction =
        make("ShuffleAnswersAction", QKeySequence(QStringLiteral("Ctrl+Shift+S")), true);
    correctAnswerAction =
        make("CorrectAnswerAction", QKeySequence(QStringLiteral("Ctrl+Shift+C")), true);
    typeActions[0] = make("ATSimpleAnswerAction", QKeySequence(QStringLiteral("Shift+F1")), true);
    typeActions[1] = make("ATAnswerSetAction", QKeySequence(QStringLiteral("Shift+F2")), true);
    typeActions[2] = make("ATAnswerOrderAction", QKeySequence(QStringLiteral("Shift+F3")), true);
    typeActions[3] = make("ATAssociationAction", QKeySequence(QStringLiteral("Shift+F4")), true);
    // The four type actions are mutually exclusive, and simple answer starts checked.
    typeGroup = new QActionGroup(q);
    for (QAction* a : typeActions) typeGroup->addAction(a);
    typeActions[0]->setChecked(true);

    windowGroup = new QActionGroup(q);
    for (int n = 0; n < kContainers; ++n) {
        QAction* a =
            make(n == 0 ? "WindowField0Action"
                        : QStringLiteral("WindowField%1Action").arg(n).toLatin1().constData(),
                 {}, true);
        windowGroup->addAction(a);
        windowActions[n] = a;
        QObject::connect(a, &QAction::triggered, q, [this, n] {
            // Picking a container in the window menu focuses it, but only with an open test, full
            // access and no guard.
            if (st.databaseOpen && st.fullAccess && !st.anyGuard())
                focusContainer(n);
        });
    }
    subtestGroup = new QActionGroup(q);

    // runVerbMenu is filled per container by rebuildVerbMenus; the action itself runs verb 0.
    runVerbMenu = new QMenu(q);
    runVerbAction->setMenu(runVerbMenu);

    const std::pair<QAction*, QIcon> icons[] = {
        {rtfContainerAction,
         themeIcon("accessories-text-editor", QStyle::SP_FileDialogDetailedView)},
        {createOleAction, themeIcon("insert-object", QStyle::SP_FileDialogNewFolder)},
        {deleteOleAction, themeIcon("edit-delete", QStyle::SP_TrashIcon)},
        {olePropertiesAction, themeIcon("document-properties", QStyle::SP_FileDialogInfoView)},
        {firstVerbAction, themeIcon("media-playback-start", QStyle::SP_MediaPlay)},
        {secondVerbAction, themeIcon("document-open", QStyle::SP_DialogOpenButton)},
        {runVerbAction, themeIcon("system-run", QStyle::SP_CommandLink)},
        {stopVerbAction, themeIcon("media-playback-stop", QStyle::SP_MediaStop)},
        {cutAction, themeIcon("edit-cut", QStyle::SP_DialogDiscardButton)},
        {copyAction, themeIcon("edit-copy", QStyle::SP_FileDialogContentsView)},
        {pasteAction, themeIcon("edit-paste", QStyle::SP_DialogSaveButton)},
        {createWordAction, themeIcon("x-office-document", QStyle::SP_FileIcon)},
        {createExcelAction, themeIcon("x-office-spreadsheet", QStyle::SP_FileDialogListView)},
        {duplicateAction, themeIcon("edit-copy", QStyle::SP_FileDialogContentsView)},
        {positionAsPreviousAction, themeIcon("go-previous", QStyle::SP_ArrowBack)},
        {deleteCurrentAction, themeIcon("edit-delete", QStyle::SP_TrashIcon)},
        {deleteAllAction, themeIcon("edit-clear", QStyle::SP_DialogResetButton)},
        {correctAnswerAction, themeIcon("dialog-ok", QStyle::SP_DialogApplyButton)},
        {shuffleAction, themeIcon("media-playlist-shuffle", QStyle::SP_BrowserReload)},
    };
    for (const auto& [a, icon] : icons) a->setIcon(icon);

    // Commands that change the page run only with an open test, full access and no guard.
    auto guarded = [this](QAction* a, auto handler) {
        // The check is made on every trigger, and the handler then receives the action's checked
        // state.
        QObject::connect(a, &QAction::triggered, q, [this, handler](bool checked) {
            if (!st.canEdit())
                return;
            handler(checked);
        });
    };
    guarded(rtfContainerAction, [this](bool checked) { switchKind(checked); });
    guarded(createOleAction, [this](bool) { createOleObject(); });
    guarded(createWordAction, [this](bool) { createOfficeObject(false); });
    guarded(createExcelAction, [this](bool) { createOfficeObject(true); });
    guarded(deleteOleAction, [this](bool) { deleteOleObject(); });
    guarded(olePropertiesAction, [this](bool) { showObjectProperties(); });
    guarded(firstVerbAction, [this](bool) { runObjectVerb(0); });
    guarded(secondVerbAction, [this](bool) { runObjectVerb(1); });
    guarded(stopVerbAction, [this](bool) { stopVerb(); });
    guarded(cutAction, [this](bool) { cut(); });
    // Copy is kept apart from the guarded commands because it changes nothing: an open test
    // without a guard is enough.
    QObject::connect(copyAction, &QAction::triggered, q, [this] {
        if (st.databaseOpen && !st.anyGuard())
            copy();
    });
    guarded(pasteAction, [this](bool) { paste(false); });
    guarded(pasteSpecialAction, [this](bool) { paste(true); });
    guarded(duplicateAction, [this](bool) { duplicateQuestion(); });
    guarded(positionAsPreviousAction, [this](bool) { positionAsPrevious(); });
    guarded(deleteCurrentAction, [this](bool) { deleteCurrentQuestion(); });
    guarded(deleteAllAction, [this](bool) { deleteAllQuestions(); });
    QObject::connect(runVerbAction, &QAction::triggered, q, [this] {
        if (st.canEdit())
            runObjectVerb(0);
    });
    QObject::connect(shuffleAction, &QAction::triggered, q, [this](bool checked) {
        if (!st.canEdit()) {
            // The checkable action has already toggled itself; a refused toggle puts the check
            // back to the stored shuffle value.
            shuffleAction->setChecked(shuffle);
            return;
        }
        shuffle = checked;
        markQuestionChanged();
    });
    // The toggle is passed on without the canEdit check made here; correctAnswerTriggered receives
    // the new state.
    QObject::connect(correctAnswerAction, &QAction::triggered, q,
                     [this](bool checked) { correctAnswerTriggered(checked); });
    for (int t = 0; t < 4; ++t) {
        QObject::connect(typeActions[t], &QAction::triggered, q, [this, t] {
            if (!st.canEdit()) {
                // A refused type change re-checks the current type's action, and the exclusive
                // group then shows it alone.
                typeActions[type]->setChecked(true);
                return;
            }
            setQuestionType(t);
        });
    }
}

void QuestionPage::Impl::buildToolbars() {
    // Toolbars are kept in `toolbars` under fixed numbers (4 to 11 and 13), which toolbar() looks
    // up.
    auto bar = [this](int number, const char* name) {
        auto* t = new QToolBar(q);
        t->setObjectName(QString::fromLatin1(name));
        toolbars[number] = t;
        return t;
    };
    QToolBar* createBar = bar(4, "CreateOLEBar");
    createBar->addAction(createOleAction);
    createBar->addAction(deleteOleAction);
    createBar->addSeparator();
    createBar->addAction(createWordAction);
    createBar->addAction(createExcelAction);

    QToolBar* verbsBar = bar(5, "ControllingOLEBar");
    verbsBar->addAction(firstVerbAction);
    verbsBar->addAction(secondVerbAction);
    verbsBar->addSeparator();
    verbsBar->addAction(runVerbAction);
    // MenuButtonPopup lets a click run the action while the arrow opens the verb menu.
    if (auto* button = qobject_cast<QToolButton*>(verbsBar->widgetForAction(runVerbAction)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    verbsBar->addAction(stopVerbAction);

    QToolBar* clipboardBar = bar(6, "OLEClipboardBar");
    clipboardBar->addAction(cutAction);
    clipboardBar->addAction(copyAction);
    clipboardBar->addAction(pasteAction);

    QToolBar* correctnessBar = bar(7, "AnswerCorectnessBar");
    correctnessBar->addAction(correctAnswerAction);
    percentEdit = new QLineEdit(correctnessBar);
    percentEdit->setObjectName(QStringLiteral("BallPercentMaskEdit"));
    // Three characters are enough for 100.
    percentEdit->setMaxLength(3);
    percentEdit->setFixedWidth(40);
    correctnessBar->addWidget(percentEdit);
    pointsEdit = new QSpinBox(correctnessBar);
    pointsEdit->setObjectName(QStringLiteral("BallEdit"));
    // Points range from 1 to 65535.
    pointsEdit->setRange(1, 65535);
    correctnessBar->addWidget(pointsEdit);
    QObject::connect(percentEdit, &QLineEdit::textChanged, q, [this] { percentChanged(); });
    QObject::connect(percentEdit, &QLineEdit::editingFinished, q, [this] { percentLeft(); });
    QObject::connect(pointsEdit, &QSpinBox::valueChanged, q, [this] {
        if (st.canEdit())
            markQuestionChanged();
    });

    QToolBar* placementBar = bar(8, "ContainerPlacementBar");
    const char* placementNames[4] = {"ContainerLeftEdit", "ContainerTopEdit", "ContainerWidthEdit",
                                     "ContainerHeightEdit"};
    for (int i = 0; i < 4; ++i) {
        auto* s = new QSpinBox(placementBar);
        s->setObjectName(QString::fromLatin1(placementNames[i]));
        s->setRange(0, 65535);
        placementBar->addWidget(s);
        placement[i] = s;
        // placementEdited runs on every value change, including those that updateContainerControls
        // makes under st.updating.
        QObject::connect(s, &QSpinBox::valueChanged, q, [this, i] { placementEdited(i); });
    }

    QToolBar* timingBar = bar(9, "QuestionTimingBar");
    questionTimeEdit = new QLineEdit(timingBar);
    questionTimeEdit->setObjectName(QStringLiteral("QuestionTimeEdit"));
    // Hours, minutes and seconds as digits, with '_' shown for blanks; the value is read when
    // editing finishes.
    questionTimeEdit->setInputMask(QStringLiteral("99:99:99;_"));
    questionTimeEdit->setFixedWidth(70);
    timingBar->addWidget(questionTimeEdit);
    QObject::connect(questionTimeEdit, &QLineEdit::editingFinished, q,
                     [this] { questionTimeEdited(); });

    QToolBar* combinationsBar = bar(10, "CombinationsBar");
    for (int b = 1; b <= kMaxAnswerCount; ++b) {
        // A separator label goes before box 11 to split the two association columns; it starts
        // hidden.
        if (b == kColumnSize + 1) {
            auto* sep = new QLabel(QStringLiteral("|"), combinationsBar);
            sep->setObjectName(QStringLiteral("AssotiateSeparatorButton"));
            separatorAction = combinationsBar->addWidget(sep);
            separatorAction->setVisible(false);
        }
        auto* box = new QCheckBox(combinationsBar);
        box->setObjectName(QStringLiteral("Answer%1SetCB").arg(b));
        box->setProperty("qxAnswer", b);
        combinationsBar->addWidget(box);
        setBoxes[b] = box;
        // clicked arrives after the box has already toggled; when editing is not allowed, the old
        // state is restored under st.updating.
        QObject::connect(box, &QCheckBox::clicked, q, [this, b](bool checked) {
            if (!st.canEdit()) {
                const bool was = st.updating;
                st.updating = true;
                setBoxes[b]->setChecked(!checked);
                st.updating = was;
                return;
            }
            updateCombination(b, checked);
        });
    }
    combinationEdit = new QLineEdit(combinationsBar);
    combinationEdit->setObjectName(QStringLiteral("CombinationsEdit"));
    combinationEdit->setReadOnly(true);
    combinationEdit->setFixedWidth(110);
    combinationsBar->addWidget(combinationEdit);
    thresholdEdit = new QSpinBox(combinationsBar);
    thresholdEdit->setObjectName(QStringLiteral("SetConfirmationEdit"));
    thresholdEdit->setRange(1, 100);
    thresholdEdit->setValue(100);
    combinationsBar->addWidget(thresholdEdit);
    // A threshold change is stored, and marks the question, only when editing is allowed.
    QObject::connect(thresholdEdit, &QSpinBox::valueChanged, q, [this](int v) {
        if (!st.canEdit())
            return;
        threshold = v;
        markQuestionChanged();
    });

    QToolBar* subtestsBar = bar(11, "SubtestsBar");
    subtestBox = new QComboBox(subtestsBar);
    subtestBox->setObjectName(QStringLiteral("SubtestsComboBox"));
    subtestBox->setMinimumWidth(160);
    subtestsBar->addWidget(subtestBox);
    QObject::connect(subtestBox, &QComboBox::activated, q,
                     [this](int index) { setSubtest(index, true); });

    QToolBar* interactivityBar = bar(13, "InteractivityBar");
    verbBox = new QComboBox(interactivityBar);
    verbBox->setObjectName(QStringLiteral("InteractivityVerbsComboBox"));
    verbBox->setMinimumWidth(140);
    interactivityBar->addWidget(verbBox);
    QObject::connect(verbBox, &QComboBox::activated, q, [this](int index) {
        // Entries are kept per container and only for OLE containers, with index 0 meaning do not
        // start; the question is marked changed only when the choice really differs.
        if (!st.canEdit() || kind[current] || index < 0)
            return;
        if (runVerb[current] != index) {
            runVerb[current] = index;
            markQuestionChanged();
        }
    });
}

void QuestionPage::Impl::buildMenus() {
    // The container menu holds the same action objects as the toolbars, so both share enabling and
    // handlers.
    containerMenu = new QMenu(q);
    containerMenu->setObjectName(QStringLiteral("ContainerMenu"));
    containerMenu->addAction(rtfContainerAction);
    containerMenu->addSeparator();
    containerMenu->addAction(createOleAction);
    containerMenu->addAction(deleteOleAction);
    containerMenu->addAction(olePropertiesAction);
    containerMenu->addSeparator();
    containerMenu->addAction(firstVerbAction);
    containerMenu->addAction(secondVerbAction);
    containerMenu->addAction(runVerbAction);
    containerMenu->addAction(stopVerbAction);
    containerMenu->addSeparator();
    containerMenu->addAction(cutAction);
    containerMenu->addAction(copyAction);
    containerMenu->addAction(pasteAction);
    containerMenu->addAction(pasteSpecialAction);
    containerMenu->addSeparator();
    containerMenu->addAction(createWordAction);
    containerMenu->addAction(createExcelAction);
    containerMenu->addSeparator();
    containerMenu->addAction(correctAnswerAction);
    containerMenu->addSeparator();
    containerMenu->addAction(duplicateAction);
    containerMenu->addAction(positionAsPreviousAction);
    containerMenu->addAction(deleteCurrentAction);
    containerMenu->addAction(deleteAllAction);

    windowMenu = new QMenu(q);
    windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    // One entry per container, all from the exclusive window group.
    for (QAction* a : windowActions) windowMenu->addAction(a);

    questionMenu = new QMenu(q);
    questionMenu->setObjectName(QStringLiteral("QuestionMenu"));
    // The submenu titles stay empty here; retranslate sets them.
    typeMenu = questionMenu->addMenu(QString());
    typeMenu->setObjectName(QStringLiteral("AnswerTypeMenu"));
    for (QAction* a : typeActions) typeMenu->addAction(a);
    questionMenu->addAction(shuffleAction);
    subtestMenu = questionMenu->addMenu(QString());
    subtestMenu->setObjectName(QStringLiteral("QuestionSubtestMenu"));
}

void QuestionPage::Impl::retranslate() {
    using namespace ids::editor;
    // Tooltips drop every '&' of the caption, so the mnemonic marker is not shown.
    auto set = [this](QAction* a, TextId caption) {
        a->setText(text(caption));
        a->setToolTip(text(caption).remove(QLatin1Char('&')));
    };
    set(rtfContainerAction, RtfContainer);
    set(createOleAction, CreateOleObject);
    set(deleteOleAction, DeleteOleObject);
    set(olePropertiesAction, OleObjectProperties);
    set(firstVerbAction, FirstVerb);
    set(secondVerbAction, SecondVerb);
    set(cutAction, Cut);
    set(copyAction, Copy);
    set(pasteAction, Paste);
    set(pasteSpecialAction, PasteSpecial);
    set(createWordAction, CreateWordObject);
    set(createExcelAction, CreateExcelObject);
    set(runVerbAction, RunVerb);
    set(stopVerbAction, StopVerb);
    set(duplicateAction, DuplicateQuestion);
    set(positionAsPreviousAction, PositionAsPrevious);
    set(deleteCurrentAction, DeleteCurrentQuestion);
    set(deleteAllAction, DeleteAllQuestions);
    set(shuffleAction, ShuffleAnswers);
    set(correctAnswerAction, CorrectAnswer);
    set(typeActions[0], SimpleAnswer);
    set(typeActions[1], AnswerSet);
    set(typeActions[2], OrderedAnswerSet);
    set(typeActions[3], Association);

    containerMenu->setTitle(text(ContainerMenu));
    windowMenu->setTitle(text(WindowMenu));
    questionMenu->setTitle(text(QuestionMenu));
    typeMenu->setTitle(text(ids::editor::QuestionType));
    typeMenu->setToolTip(text(QuestionTypeHint));
    typeMenu->menuAction()->setStatusTip(text(QuestionTypeHint));
    subtestMenu->setTitle(text(QuestionSubtest));

    const std::pair<int, TextId> titles[] = {
        {4, ToolbarCreateOle},     {5, ToolbarOleVerbs},  {6, ToolbarOleClipboard},
        {7, ToolbarCorrectness},   {8, ToolbarPlacement}, {9, ToolbarQuestionTiming},
        {10, ToolbarCombinations}, {11, ToolbarSubtests}, {13, ToolbarInteractivity},
    };
    // There is one title for each toolbar number built in buildToolbars.
    for (const auto& [number, id] : titles) toolbars[number]->setWindowTitle(text(id));

    percentEdit->setToolTip(text(PercentHint));
    percentEdit->setStatusTip(text(PercentHint));
    pointsEdit->setToolTip(text(PointsHint));
    pointsEdit->setStatusTip(text(PointsHint));
    const TextId placementHints[4] = {ContainerLeftHint, ContainerTopHint, ContainerWidthHint,
                                      ContainerHeightHint};
    for (int i = 0; i < 4; ++i) {
        placement[i]->setToolTip(text(placementHints[i]));
        placement[i]->setStatusTip(text(placementHints[i]));
    }
    verbBox->setToolTip(text(InteractivityHint));
    verbBox->setStatusTip(text(InteractivityHint));
    subtestBox->setToolTip(text(SubtestHint));
    subtestBox->setStatusTip(text(SubtestHint));

    rich[0]->setAccessibleName(text(QuestionTitle));
    ole[0]->setAccessibleName(text(QuestionTitleOle));
    // Answers are titled by number, 1..20, on both twins.
    for (int n = 1; n < kContainers; ++n) {
        const QString title = textf(AnswerTitle, {QString::number(n)});
        rich[n]->setAccessibleName(title);
        ole[n]->setAccessibleName(title);
    }
    // Controls are refreshed only with an open test, since they show the current container.
    applyTypeTexts();
    if (st.databaseOpen)
        updateContainerControls();
}

// ---------------------------------------------------------------------------------------

QuestionPage::QuestionPage(EditorState& state, EditorHost& host, QWidget* parent)
    : QWidget(parent), d_(new Impl(this, state, host)) {
    setObjectName(QStringLiteral("EditorPanel"));
    // The page starts at its design size, and the reference for stored bounds equals that size
    // until the first resize event.
    resize(kDesignPageSize);
    d_->refWidth = kDesignPageSize.width();
    d_->refHeight = kDesignPageSize.height();
    d_->watcher = new QFileSystemWatcher(this);
    // The watcher's file changes go to documentChanged.
    connect(d_->watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { d_->documentChanged(path); });
    // The order matters: toolbars and menus add the actions built first, and retranslate needs
    // every widget, including the twins.
    d_->buildActions();
    d_->buildToolbars();
    d_->buildMenus();
    d_->buildContainers();
    // Paste's enabling depends on the clipboard, so it is recomputed whenever the clipboard
    // changes.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { d_->updateCommandStates(); });
    d_->retranslate();
    // clearPage runs last, once every action, control and twin exists.
    d_->clearPage();
}

QuestionPage::~QuestionPage() {
    // The children's handlers reach into d_: they go first.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
    delete d_;
    d_ = nullptr;
}

QSize QuestionPage::sizeHint() const {
    return kDesignPageSize;
}

void QuestionPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The stored bounds are relative to the page as it is now.
    d_->refWidth = std::max(1, event->size().width());
    d_->refHeight = std::max(1, event->size().height());
}

bool QuestionPage::postQuestion(bool saveToFile) {
    return d_->postQuestion(saveToFile);
}

void QuestionPage::showQuestion() {
    d_->showQuestion();
}

void QuestionPage::clearPage() {
    d_->clearPage();
}

bool QuestionPage::isQuestionComplete() const {
    // A question is complete when the question and the first answer both hold content, whichever
    // kind each container is.
    return d_->hasContent(0) && d_->hasContent(1);
}

void QuestionPage::writePageInto(TestDatabase& copy) const {
    Table& table = copy.questions;
    // Records are numbered from 1, so with no current record (0) nothing is written; missing rows
    // are appended first.
    const int row = d_->st.currentRecord - 1;
    if (row < 0)
        return;
    while (table.recordCount() <= row) table.appendRecord();
    d_->rebuildRecord(table, row);
}

void QuestionPage::setEditingEnabled(bool enable) {
    d_->editingEnabled = enable;
    d_->updateCommandStates();
    // updateCommandStates has already applied the rule; the list below disables these commands
    // once more, and Copy, which is not in it, keeps the state updateCommandStates gave it.
    if (!enable) {
        for (QAction* a :
             {d_->rtfContainerAction, d_->createOleAction, d_->deleteOleAction,
              d_->olePropertiesAction, d_->createWordAction, d_->createExcelAction, d_->cutAction,
              d_->pasteAction, d_->pasteSpecialAction, d_->firstVerbAction, d_->secondVerbAction,
              d_->correctAnswerAction, d_->duplicateAction, d_->positionAsPreviousAction,
              d_->deleteCurrentAction, d_->deleteAllAction, d_->shuffleAction})
            a->setEnabled(false);
    }
}

void QuestionPage::setDocumentOpener(qx::DocumentOpener* opener) {
    // Each OLE twin receives the same opener.
    for (OleView* view : d_->ole) view->setDocumentOpener(opener);
}

void QuestionPage::setRichTextEditor(RichTextEditor open) {
    d_->richTextEditor = std::move(open);
}

void QuestionPage::retranslate() {
    d_->retranslate();
}

void QuestionPage::refillSubtests() {
    d_->refillSubtests();
}

void QuestionPage::setQuestionTimingEnabled(bool enable) {
    // Only the field's enabling changes; its read-only state still follows updateCommandStates.
    d_->questionTimeEdit->setEnabled(enable);
}

QToolBar* QuestionPage::toolbar(int number) const {
    const auto it = d_->toolbars.find(number);
    // Unknown numbers, such as 12, give nullptr.
    return it == d_->toolbars.end() ? nullptr : it->second;
}

QMenu* QuestionPage::containerMenu() const {
    return d_->containerMenu;
}

QMenu* QuestionPage::windowMenu() const {
    return d_->windowMenu;
}

QMenu* QuestionPage::questionMenu() const {
    return d_->questionMenu;
}

QWidget* QuestionPage::shownContainer(int n) const {
    // Out-of-range numbers, and containers whose twins are both hidden, give nullptr; the rich
    // twin is checked first.
    if (n < 0 || n >= kContainers)
        return nullptr;
    if (!d_->rich[n]->isHidden())
        return d_->rich[n];
    if (!d_->ole[n]->isHidden())
        return d_->ole[n];
    return nullptr;
}

QRect QuestionPage::containerRect(int n) const {
    // Out-of-range numbers give an empty QRect, and setContainerRect ignores them.
    return n >= 0 && n < kContainers ? d_->bounds(n) : QRect();
}

void QuestionPage::setContainerRect(int n, const QRect& bounds) {
    if (n >= 0 && n < kContainers)
        d_->setBounds(n, bounds);
}

int QuestionPage::questionType() const {
    return d_->type;
}

QSize QuestionPage::referenceSize() const {
    return d_->area();
}

void QuestionPage::setPositioning(bool on) {
    // While positioning is on, updateCommandStates turns Run verb off.
    d_->positioning = on;
    d_->updateCommandStates();
}

void QuestionPage::refreshContainerControls() {
    d_->updateContainerControls();
}

QAction* QuestionPage::action(PageAction which) const {
    switch (which) {
        case PageAction::Cut:
            return d_->cutAction;
        case PageAction::Copy:
            return d_->copyAction;
        case PageAction::Paste:
            return d_->pasteAction;
        case PageAction::PasteSpecial:
            return d_->pasteSpecialAction;
        case PageAction::DuplicateQuestion:
            return d_->duplicateAction;
        case PageAction::PositionAsPrevious:
            return d_->positionAsPreviousAction;
        case PageAction::DeleteAllQuestions:
            return d_->deleteAllAction;
        case PageAction::DeleteCurrentQuestion:
            return d_->deleteCurrentAction;
    }
    // Reached only for a value outside the listed cases.
    return nullptr;
}

}  // namespace qx::editor
