// The Edit Report window driven offscreen: picking and moving items with the mouse and
// the keyboard through the design layer, the item commands and undo, template files
// (saved, opened, refused), the default restored, the template remembered, and the
// Report's preview drawing by the layout being edited.

#include "apps/quilvex-report/layout_editor.h"

#include "apps/quilvex-report/layout_canvas.h"
#include "apps/quilvex-report/preview_window.h"
#include "apps/quilvex-report/report_menu.h"
#include "core/l10n/localization.h"
#include "core/settings/config_user.h"
#include "strings/ids/text_ids.h"
#include "strings/string_tables.h"
#include "tests/support/temp_store.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace qx::report {
namespace {

// Fixture that builds a shown TReportLayoutEditor whose dialogs and side effects all go through
// hooks_. Each hook either answers with a next* field the test sets beforehand or records what the
// editor passed into a field the test checks afterwards.
class LayoutEditorTest : public TempStoreTest {
protected:
    void SetUp() override {
        TempStoreTest::SetUp();
        strings::setUpLangManager(lang_, strings::Program::Report);
        // Only the message text is kept, so tests count messages with shown_.size() and match
        // their wording; kind and title are dropped.
        hooks_.messages = [this](MessageKind, const QString&, const QString& t) { shown_ << t; };
        // Open and Save both answer with nextFile_, which stays empty until a test sets it.
        hooks_.openFile = [this](const QString&, const QString&) { return nextFile_; };
        hooks_.saveFile = [this](const QString&, const QString&) { return nextFile_; };
        // Each yes/no/cancel question is recorded in asked_ and answered with answer_, which
        // starts as Cancel.
        hooks_.askYesNoCancel = [this](const QString& t) {
            asked_ << t;
            return answer_;
        };
        hooks_.askText = [this](const QString&, const QString&,
                                const QString&) -> std::optional<QString> { return nextText_; };
        // The offered list is kept in choices_ and nextChoice_ is looked up in it. A name the
        // editor did not offer gives std::nullopt, like a cancelled choice; otherwise the result
        // is its position in the list.
        hooks_.choose = [this](const QString&, const QString&,
                               const QStringList& choices) -> std::optional<int> {
            choices_ = choices;
            const qsizetype n = choices.indexOf(nextChoice_);
            return n < 0 ? std::nullopt : std::optional<int>(int(n));
        };
        hooks_.askNumber = [this](const QString&, const QString&, double, double,
                                  double) -> std::optional<double> { return nextNumber_; };
        hooks_.chooseFont = [this](const QFont&) -> std::optional<QFont> { return nextFont_; };
        hooks_.chooseColor = [this](const QColor&) -> std::optional<QColor> { return nextColor_; };
        // Preview and help only store the template and topic they were given, for later
        // comparison.
        hooks_.preview = [this](const ReportTemplate& t) { previewed_ = t; };
        hooks_.openHelp = [this](const QString& topic) { help_ = topic; };
        editor_ = std::make_unique<TReportLayoutEditor>(
            [this](TextId id) { return lang_.langText(id); }, hooks_);
        // The window is sized, shown and waited on until exposed, so the canvas has its real
        // geometry before item centres are taken for mouse clicks.
        editor_->resize(1000, 760);
        editor_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
    }
    void TearDown() override {
        // The editor is destroyed before TempStoreTest::TearDown, so it goes away while the
        // temporary store still exists.
        editor_.reset();
        TempStoreTest::TearDown();
    }
    LayoutCanvas* canvas() const {
        return editor_->findChild<LayoutCanvas*>(QStringLiteral("LayoutCanvas"));
    }
    QWidget* layer() const { return canvas()->findChild<QWidget*>(QStringLiteral("DesignLayer")); }
    // A missing or disabled action fails the test instead of a trigger that silently does nothing.
    // An ASSERT here returns only from this helper, so the calling test carries on after such a
    // failure.
    void trigger(const char* name) {
        QAction* a = editor_->findChild<QAction*>(QLatin1String(name));
        ASSERT_TRUE(a) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    // The item `index` of `band` as the canvas numbers it, and its centre on the layer.
    int itemOf(Band band, int index) const { return canvas()->itemOf(band, index); }
    QPoint centre(int item) const { return canvas()->itemBounds(item).center(); }
    // The band's items as the editor holds them now; at() throws when index is past the band's
    // end.
    const TemplateItem& at(Band band, int index) const {
        return editor_->currentTemplate().band(band).items.at(size_t(index));
    }
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    TLangManager lang_;
    TReportLayoutEditor::Hooks hooks_;
    std::unique_ptr<TReportLayoutEditor> editor_;
    QStringList shown_;
    QStringList asked_;
    QMessageBox::StandardButton answer_ = QMessageBox::Cancel;
    QString nextFile_;
    std::optional<QString> nextText_;
    QString nextChoice_;
    QStringList choices_;
    std::optional<double> nextNumber_;
    std::optional<QFont> nextFont_;
    std::optional<QColor> nextColor_;
    std::optional<ReportTemplate> previewed_;
    QString help_;
};

TEST_F(LayoutEditorTest, ItemsArePickedMovedAndSizedWithMouseAndKeyboard) {
    ASSERT_TRUE(canvas());
    ASSERT_TRUE(layer());
    // Every test starts from the built-in layout, the baseline for the undo and modified checks.
    EXPECT_EQ(editor_->currentTemplate(), defaultTemplate());
    // The title's text lies over its box: a click picks the text.
    const int title = itemOf(Band::Title, 1);
    QTest::mouseClick(layer(), Qt::LeftButton, {}, centre(title));
    // A plain click replaces the selection with the one item hit, and the band box follows that
    // item's band.
    EXPECT_EQ(canvas()->selection(), std::vector<int>{title});
    EXPECT_FALSE(editor_->findChild<QLabel*>(QStringLiteral("PlacePanel"))->text().isEmpty());
    EXPECT_EQ(editor_->findChild<QComboBox*>(QStringLiteral("BandBox"))->currentIndex(),
              int(Band::Title));

    // Arrows move half a millimetre, Shift+arrows size; a run of keys is one undo step.
    const QRectF before = at(Band::Title, 1).mm;
    QTest::keyClick(layer(), Qt::Key_Right);
    QTest::keyClick(layer(), Qt::Key_Right);
    QTest::keyClick(layer(), Qt::Key_Down);
    // Two Right presses at 0.5 mm each move the left edge by 1.0 mm, and one Down press moves the
    // top by 0.5 mm; the tolerance only absorbs floating-point rounding.
    EXPECT_NEAR(at(Band::Title, 1).mm.left(), before.left() + 1.0, 1e-9);
    EXPECT_NEAR(at(Band::Title, 1).mm.top(), before.top() + 0.5, 1e-9);
    QTest::keyClick(layer(), Qt::Key_Left, Qt::ShiftModifier);
    // Shift+Left narrows the box by 0.5 mm from the default title width of 197.4 mm, giving 196.9
    // mm.
    EXPECT_NEAR(at(Band::Title, 1).mm.width(), 197.4 - 0.5, 1e-9);
    EXPECT_TRUE(editor_->isModified());
    EXPECT_TRUE(editor_->windowTitle().endsWith(QLatin1String(" *")));
    // The three arrows and the Shift+Left form one undo step, so a single undo restores the whole
    // default and clears the modified flag.
    trigger("LayoutUndoAct");
    EXPECT_EQ(editor_->currentTemplate(), defaultTemplate());
    EXPECT_FALSE(editor_->isModified());

    // A drag of a detail field by 38 pixels (10 mm at 96 dpi) to the right.
    const int mark = itemOf(Band::Detail, 5);
    const QRectF markBefore = at(Band::Detail, 5).mm;
    const QPoint from = centre(mark);
    QTest::mousePress(layer(), Qt::LeftButton, {}, from);
    // The move is built by hand so that its buttons state holds LeftButton, as a drag needs. The
    // move and the release land 38 pixels towards smaller x than the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(38, 0)),
                     layer()->mapToGlobal(QPointF(from - QPoint(38, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(layer(), &move);
    QTest::mouseRelease(layer(), Qt::LeftButton, {}, from - QPoint(38, 0));
    // The left edge follows the pixel offset converted by the canvas scale. At 96 dpi, about 3.78
    // pixels per mm, 38 pixels are about 10.05 mm; the tolerance is 0.1 mm.
    EXPECT_NEAR(at(Band::Detail, 5).mm.left(), markBefore.left() - 38 / canvas()->pixelsPerMm(),
                0.1);
    // A press at the item's centre drags the whole item, so its size is unchanged.
    EXPECT_EQ(at(Band::Detail, 5).mm.size(), markBefore.size());
    trigger("LayoutUndoAct");
    EXPECT_EQ(at(Band::Detail, 5).mm, markBefore);

    // Shift+click adds to the selection; the first picked is the reference of Align.
    const int last = itemOf(Band::PageHeader, 1);
    const int first = itemOf(Band::PageHeader, 2);
    QTest::mouseClick(layer(), Qt::LeftButton, {}, centre(last));
    QTest::mouseClick(layer(), Qt::LeftButton, Qt::ShiftModifier, centre(first));
    // The selection keeps click order, last then first, and AlignLeft takes the first in that
    // order as its reference.
    EXPECT_EQ(canvas()->selection(), (std::vector<int>{last, first}));
    trigger("AlignLeftAct");
    EXPECT_DOUBLE_EQ(at(Band::PageHeader, 2).mm.left(), at(Band::PageHeader, 1).mm.left());
}

TEST_F(LayoutEditorTest, ItemCommandsChangeTheSelectionAndUndoTakesThemBack) {
    const int title = itemOf(Band::Title, 1);
    // The selection is set directly on the canvas, without the mouse, for commands that act on it.
    canvas()->setSelection({title});
    nextFont_ = QFont(QStringLiteral("DejaVu Serif"), 18);
    nextFont_->setItalic(true);
    // The font hook answers DejaVu Serif 18 italic. Family, point size and italic reach the item,
    // and bold stays off because the chosen font is not bold.
    trigger("ItemFontAct");
    EXPECT_EQ(at(Band::Title, 1).family, QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(at(Band::Title, 1).points, 18);
    EXPECT_TRUE(at(Band::Title, 1).italic);
    EXPECT_FALSE(at(Band::Title, 1).bold);
    nextColor_ = QColor(0x80, 0x10, 0x20);
    trigger("ItemColorAct");
    EXPECT_EQ(at(Band::Title, 1).color, QColor(0x80, 0x10, 0x20));
    nextText_ = QStringLiteral("Form 7B");
    trigger("EditItemTextAct");
    EXPECT_EQ(at(Band::Title, 1).text, QStringLiteral("Form 7B"));
    // The check mark of ItemVisibleAct reflects the selected item and flips with it.
    EXPECT_TRUE(editor_->action("ItemVisibleAct")->isChecked());
    trigger("ItemVisibleAct");
    EXPECT_FALSE(at(Band::Title, 1).visible);
    EXPECT_FALSE(editor_->action("ItemVisibleAct")->isChecked());

    // A label and a field go to the band chosen in the box, selected.
    editor_->setCurrentBand(Band::PageFooter);
    nextText_ = QStringLiteral("Staff room");
    trigger("AddLabelAct");
    const BandLayout& footer = editor_->currentTemplate().band(Band::PageFooter);
    ASSERT_EQ(footer.items.size(), defaultTemplate().band(Band::PageFooter).items.size() + 1);
    EXPECT_EQ(footer.items.back().kind, TemplateItem::Kind::Label);
    EXPECT_EQ(footer.items.back().text, QStringLiteral("Staff room"));
    // The added label is last in its band and is the only selected item.
    EXPECT_EQ(canvas()->selection(),
              std::vector<int>{itemOf(Band::PageFooter, int(footer.items.size()) - 1)});
    editor_->setCurrentBand(Band::Detail);
    // nextChoice_ must appear among the names AddFieldAct offers, or the hook returns no choice.
    nextChoice_ = QStringLiteral("TestSubject");
    trigger("AddFieldAct");
    // The offered names include database fields and special fields such as the average mark.
    EXPECT_TRUE(choices_.contains(QStringLiteral("LastName")));
    EXPECT_TRUE(choices_.contains(QStringLiteral("Average mark")));  // a special field
    EXPECT_EQ(editor_->currentTemplate().band(Band::Detail).items.back().field,
              QStringLiteral("TestSubject"));
    // The new field is still selected, so deleting it brings the Detail band back to its default
    // items.
    trigger("DeleteItemAct");
    EXPECT_EQ(editor_->currentTemplate().band(Band::Detail).items,
              defaultTemplate().band(Band::Detail).items);

    // A band height that leaves no room on the page is refused with its reason.
    editor_->setCurrentBand(Band::Detail);
    // A 270 mm Detail band is refused with exactly one message, whose text says the bands do not
    // fit.
    nextNumber_ = 270;
    trigger("BandHeightAct");
    ASSERT_EQ(shown_.size(), 1);
    EXPECT_TRUE(shown_[0].contains(QLatin1String("do not fit"))) << shown_[0].toStdString();
    nextNumber_ = 9;
    trigger("BandHeightAct");
    EXPECT_DOUBLE_EQ(editor_->currentTemplate().band(Band::Detail).heightMm, 9);

    // Undo walks every step back to the default.
    while (editor_->action("LayoutUndoAct")->isEnabled()) trigger("LayoutUndoAct");
    EXPECT_EQ(editor_->currentTemplate(), defaultTemplate());
}

TEST_F(LayoutEditorTest, TemplatesAreSavedOpenedRefusedAndRemembered) {
    canvas()->setSelection({itemOf(Band::Title, 1)});
    // Hiding the title text makes the template differ from the default, so the saved file can be
    // told apart from the built-in layout.
    trigger("ItemVisibleAct");
    const ReportTemplate edited = editor_->currentTemplate();

    // Save (no file yet: Save As), written and remembered.
    nextFile_ = path("mine");
    trigger("SaveTemplateAct");
    EXPECT_EQ(editor_->templatePath(), path("mine.qxrt"));
    EXPECT_EQ(readTemplateFile(path("mine.qxrt")), edited);
    // The saved path is also written to the user settings, where loadRemembered reads it later.
    EXPECT_EQ(config::readReportTemplatePath(), path("mine.qxrt"));
    EXPECT_FALSE(editor_->isModified());

    // A damaged, a foreign and a newer template are refused: a message, nothing changes.
    QByteArray newer = templateToJson(defaultTemplate());
    // The version field in the JSON is raised from 1 to 7, making a template newer than the editor
    // accepts.
    newer.replace("\"version\": 1", "\"version\": 7");
    // The three refused inputs are a template JSON cut off after 300 bytes, bytes that are not
    // template JSON, and a complete template with the raised version.
    const std::pair<const char*, QByteArray> refused[] = {
        {"damaged.qxrt", templateToJson(defaultTemplate()).left(300)},
        {"foreign.qxrt", QByteArrayLiteral("PK\x03\x04 a zip file")},
        {"newer.qxrt", newer},
    };
    // The expected message openings, in the same order as refused. The damaged case takes the path
    // and an empty detail, the foreign case only the path, and the newer case the path and the
    // version found in the file.
    const QString expected[] = {
        formatText(lang_.langText(ids::report::ReportTemplateDamaged),
                   {path("damaged.qxrt"), QString()}),
        formatText(lang_.langText(ids::report::ReportTemplateForeign), {path("foreign.qxrt")}),
        formatText(lang_.langText(ids::report::ReportTemplateNewer), {path("newer.qxrt"), "7"}),
    };
    // Each pass writes one file, clears earlier messages and opens the file. Exactly one message
    // must come, and the template in force and the remembered path must still be those of
    // mine.qxrt.
    for (size_t i = 0; i < std::size(refused); ++i) {
        QFile f(path(refused[i].first));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(refused[i].second);
        f.close();
        shown_.clear();
        nextFile_ = path(refused[i].first);
        trigger("OpenTemplateAct");
        ASSERT_EQ(shown_.size(), 1) << refused[i].first;
        // Only the start of the message is compared with the formatted text.
        EXPECT_TRUE(shown_[0].startsWith(expected[i])) << shown_[0].toStdString();
        EXPECT_EQ(editor_->currentTemplate(), edited);
        EXPECT_EQ(editor_->templatePath(), path("mine.qxrt"));
    }

    // Restore default: the built-in layout, no file remembered; undo brings the edit back.
    trigger("RestoreDefaultAct");
    EXPECT_EQ(editor_->currentTemplate(), defaultTemplate());
    EXPECT_TRUE(editor_->templatePath().isEmpty());
    EXPECT_TRUE(config::readReportTemplatePath().isEmpty());

    // Open the saved one again: it is in force and remembered; a new window reads it.
    nextFile_ = path("mine.qxrt");
    trigger("OpenTemplateAct");
    EXPECT_EQ(editor_->currentTemplate(), edited);
    // A second editor, never shown, shares the hooks and reads the remembered path from the
    // settings.
    TReportLayoutEditor again([this](TextId id) { return lang_.langText(id); }, hooks_);
    again.loadRemembered();
    EXPECT_EQ(again.currentTemplate(), edited);
    // A remembered file that went bad: a message and the default layout.
    QFile(path("mine.qxrt")).resize(10);
    shown_.clear();
    TReportLayoutEditor broken([this](TextId id) { return lang_.langText(id); }, hooks_);
    broken.loadRemembered();
    EXPECT_EQ(shown_.size(), 1);
    EXPECT_EQ(broken.currentTemplate(), defaultTemplate());

    // Preview shows the layout being edited.
    trigger("LayoutPreviewAct");
    ASSERT_TRUE(previewed_);
    EXPECT_EQ(*previewed_, edited);
}

TEST_F(LayoutEditorTest, ClosingWithChangesAsksToSave) {
    canvas()->setSelection({itemOf(Band::Title, 1)});
    trigger("ItemVisibleAct");
    // Closing a modified editor asks once; Cancel keeps the window open and the change in place.
    answer_ = QMessageBox::Cancel;
    EXPECT_FALSE(editor_->close());
    EXPECT_EQ(asked_.size(), 1);
    EXPECT_TRUE(editor_->isModified());
    // No closes without saving and drops the edit, leaving the default in force.
    answer_ = QMessageBox::No;
    EXPECT_TRUE(editor_->close());
    EXPECT_EQ(editor_->currentTemplate(), defaultTemplate());
    // The help action still fires on the closed window and names the Edit Report topic.
    trigger("LayoutHelpAct");
    EXPECT_EQ(help_, QStringLiteral("/report/QXR_EditReport.htm"));
}

// Fixture with only the temporary store; the test builds its own language tables, hooks and report
// window.
class EditReportCommandTest : public TempStoreTest {};

TEST_F(EditReportCommandTest, TheReportPrintsByTheEditedLayout) {
    TLangManager lang;
    strings::setUpLangManager(lang, strings::Program::Report);
    // The system code page and the one the record is written with share the same number, so the
    // last name is read back as written.
    CodePage::setSystem(1252);
    const QString results = dir_.filePath(QStringLiteral("results.qxr"));
    ResultRecord r;
    r.lastName = QStringLiteral("Smith");
    r.mark = 5;
    ResultsDatabase::appendToFile(results, QString(), r, CodePage::get(1252));
    // Messages are dropped, no password is given, and every question is answered No.
    ReportHooks hooks;
    hooks.messages = [](MessageKind, const QString&, const QString&) {};
    hooks.askPassword = [] { return std::optional<QString>(); };
    hooks.ask = [](const QString&, QMessageBox::Icon, QMessageBox::StandardButtons,
                   QMessageBox::StandardButton) { return QMessageBox::No; };
    auto window = std::make_unique<TMemoMenu>(lang, hooks);
    ASSERT_TRUE(window->openDatabase(results, QString()));
    QAction* edit = window->action("EditReportAct");
    ASSERT_TRUE(edit->isEnabled());
    edit->trigger();
    TReportLayoutEditor* editor = window->layoutEditor();
    ASSERT_TRUE(editor->isVisible());
    // Hide the title's text: the preview (and so printing and PDF) lays out without it.
    LayoutCanvas* canvas = editor->canvas();
    canvas->setSelection({canvas->itemOf(Band::Title, 1)});
    // The action is fired directly, since trigger() belongs to the other fixture.
    editor->action("ItemVisibleAct")->trigger();
    window->action("PreviewAct")->trigger();
    // The report's preview uses the template the editor holds at that moment, including the hidden
    // title text.
    EXPECT_EQ(window->previewWindow()->reportTemplate(), editor->currentTemplate());
    EXPECT_FALSE(window->previewWindow()->reportTemplate().band(Band::Title).items[1].visible);
    // The editor's own preview also shows in the report's preview window, where the single record
    // fills one page.
    editor->action("LayoutPreviewAct")->trigger();
    EXPECT_EQ(window->previewWindow()->pageCount(), 1);
    window->previewWindow()->close();
    editor->close();  // No: the change is dropped
    // The window's database is replaced with an empty one before the window and the temporary
    // store are destroyed.
    window->document().db = ResultsDatabase();
}

}  // namespace
}  // namespace qx::report
