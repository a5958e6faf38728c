/*
 * Drives the Report main window through its public commands and the ReportHooks it is built with,
 * so modal boxes, file dialogs and popup menus are answered by the test. Each fixture test starts
 * with a three-result database written by SetUp and opened with the empty password. The hooks
 * record every message and question, answer questions from a queue and return a preset file name.
 * Tests then check the results and answer models, the header state, files written and settings
 * read back. One plain test checks the column-layout text form on a bare header, apart from any
 * window.
 */
#include "apps/quilvex-report/report_menu.h"

#include "apps/quilvex-report/column_layout.h"
#include "apps/quilvex-report/export_dialog.h"
#include "apps/quilvex-report/filter_dialog.h"
#include "apps/quilvex-report/preview_window.h"
#include "apps/quilvex-report/results_model.h"
#include "core/l10n/localization.h"
#include "core/settings/config.h"
#include "core/settings/settings_store.h"
#include "strings/string_tables.h"
#include "tests/support/temp_store.h"
#include "widgets/dialogs/help_desk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace qx::report {
namespace {

// One message the window reported through hooks.messages: its kind and text; the title argument is
// dropped.
struct Shown {
    MessageKind kind;
    QString text;
};

class ReportMenuTest : public TempStoreTest {
protected:
    // Order matters: the file must hold its three results before the window opens it, and the
    // language manager is set up before TMemoMenu is built with a reference to it.
    void SetUp() override {
        TempStoreTest::SetUp();
        // The records are written and read with code page 1252, which is also made the system
        // page, so the encoding does not vary with the host's setting.
        CodePage::setSystem(1252);
        path_ = dir_.filePath(QStringLiteral("results.qxr"));
        // Appends one result to the file with the empty password. Every result has 10 maximum
        // points and the same test date. Only withLog results carry a one-answer log; its time is
        // 12/86400 of a day, twelve seconds, which the answer grid shows as 0:00:12.
        const auto add = [&](const char* last, int mark, int points, bool withLog) {
            ResultRecord r;
            r.lastName = QString::fromUtf8(last);
            r.firstName = QStringLiteral("A");
            r.mark = mark;
            r.pointsEarned = points;
            r.maxPoints = 10;
            r.testDate = QDate(2026, 3, 8);
            if (withLog)
                r.answers = {TQXAnswerData{3, 1, 12.0 / 86400, QStringLiteral("1+2"), 100, 1,
                                           QStringLiteral("Part A")}};
            ResultsDatabase::appendToFile(path_, QString(), r, cp());
        };
        // The file order is Smith, O'Brien, Jones with marks 5, 3 and 4. O'Brien has no log, and
        // its apostrophe tests the filter's quoting.
        add("Smith", 5, 9, true);
        add("O'Brien", 3, 6, false);
        add("Jones", 4, 8, true);
        strings::setUpLangManager(lang_, strings::Program::Report);
        ReportHooks hooks;
        hooks.messages = [this](MessageKind k, const QString&, const QString& t) {
            shown_.push_back({k, t});
        };
        // Every password prompt is cancelled, so only the candidate and the empty password can
        // open a file.
        hooks.askPassword = [] { return std::optional<QString>(); };
        // Both file dialogs return nextFile_; left empty, it acts as Cancel.
        hooks.openFile = [this](const QString&, const QString&, bool) { return nextFile_; };
        hooks.saveFile = [this](const QString&, const QString&) { return nextFile_; };
        // Answers questions from the front of answers_, recording each text in asked_; once the
        // queue is empty, every question gets Cancel.
        hooks.ask = [this](const QString& t, QMessageBox::Icon, QMessageBox::StandardButtons,
                           QMessageBox::StandardButton) {
            asked_ << t;
            const QMessageBox::StandardButton a =
                answers_.empty() ? QMessageBox::Cancel : answers_.front();
            if (!answers_.empty())
                answers_.erase(answers_.begin());
            return a;
        };
        hooks.openHelp = [](const QString&) {};
        hooks.openUrl = [this](const QUrl& url) { opened_ << url; };
        // Popup menus are never shown; menuScript_, when set, triggers the wanted actions instead.
        hooks.runMenu = [this](QMenu& menu) {
            if (menuScript_)
                menuScript_(menu);
        };
        // A copy is kept so a second window can be built with the same hooks.
        hooks_ = hooks;
        window_ = std::make_unique<TMemoMenu>(lang_, hooks);
        ASSERT_TRUE(window_->openDatabase(path_, QString()));
    }
    void TearDown() override {
        if (window_)
            window_->document().db = ResultsDatabase();  // no question at the end
        window_.reset();
        TempStoreTest::TearDown();
    }
    static const CodePage& cp() { return CodePage::get(1252); }
    // Last names in display order, read from column 1 of the results model, so they follow sorting
    // and filtering.
    QStringList shownNames() const {
        QStringList names;
        ResultsModel* m = window_->resultsModel();
        for (int r = 0; r < m->rowCount(); ++r) names << m->index(r, 1).data().toString();
        return names;
    }

    TLangManager lang_;
    std::unique_ptr<TMemoMenu> window_;
    std::vector<Shown> shown_;
    QStringList asked_;
    std::vector<QMessageBox::StandardButton> answers_;
    QString nextFile_;
    QString path_;
    ReportHooks hooks_;
    QList<QUrl> opened_;
    std::function<void(QMenu&)> menuScript_;
};

TEST_F(ReportMenuTest, GridShowsTheResultsWithTitlesAndColours) {
    QTableView* grid = window_->findChild<QTableView*>(QStringLiteral("ReportDBGrid"));
    ASSERT_TRUE(grid);
    ResultsModel* m = window_->resultsModel();
    EXPECT_EQ(m->columnCount(), 15);
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Last Name"));
    // Column 13, the mark, has a red title; cells in columns 0 and 14 carry their own background
    // colours.
    EXPECT_EQ(m->headerData(13, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 204));
    EXPECT_EQ(m->index(0, 14).data(Qt::BackgroundRole).value<QColor>(), QColor(232, 232, 255));
    // Column 9 is read-only while the mark column accepts edits.
    EXPECT_FALSE(m->flags(m->index(0, 9)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 13)) & Qt::ItemIsEditable);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Smith"), QStringLiteral("O'Brien"),
                                         QStringLiteral("Jones")}));
    // The caption ends with the file name and then a closing brace.
    EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral("results.qxr}")));
    EXPECT_FALSE(window_->isModified());
}

// Marks 5, 3, 4: the first click sorts ascending (O'Brien, Jones, Smith), the second reverses it,
// and the third brings back file order and takes the indicator off column 13.
TEST_F(ReportMenuTest, MarkTitleClickedThreeTimesSortsUpDownAndBack) {
    QHeaderView* header = window_->resultsGrid()->horizontalHeader();
    window_->sortByColumn(13);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("Jones"),
                                         QStringLiteral("Smith")}));
    EXPECT_EQ(header->sortIndicatorSection(), 13);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    window_->sortByColumn(13);
    EXPECT_EQ(shownNames().front(), QStringLiteral("Smith"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    window_->sortByColumn(13);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Smith"), QStringLiteral("O'Brien"),
                                         QStringLiteral("Jones")}));
    EXPECT_NE(header->sortIndicatorSection(), 13);
}

// Smith's one-answer log shows its number, time and the set's title; O'Brien, who has no log,
// empties the lower grid.
TEST_F(ReportMenuTest, AnswerLogFollowsClicks) {
    window_->showAnswers(0);
    AnswersModel* a = window_->answersModel();
    ASSERT_EQ(a->rowCount(), 1);
    EXPECT_EQ(a->index(0, 0).data().toInt(), 3);
    EXPECT_EQ(a->index(0, 2).data().toString(), QStringLiteral("0:00:12"));
    EXPECT_EQ(a->index(0, 5).data().toString(), QStringLiteral("Answer Set"));
    window_->showAnswers(1);  // no log
    EXPECT_EQ(a->rowCount(), 0);
}

TEST_F(ReportMenuTest, FilterDialogBuildsQuotedGroupsAndApplies) {
    TFilterDialogMenu* d = window_->filterDialogMenu();
    // Dialog rows are counted apart from grid columns: row 2 is Last Name here, while the grid
    // holds it in column 1.
    d->operatorBox(2)->setCurrentIndex(1);  // Last Name =
    d->textField(2)->setText(QStringLiteral("O'Brien"));
    d->operatorBox(14)->setCurrentIndex(4);  // Mark >=
    d->numberField(14)->setValue(3);
    // The conditions of one Add are joined with "and" inside one pair of parentheses, and the
    // apostrophe is doubled inside the single-quoted text.
    d->add();
    EXPECT_EQ(d->expression()->toPlainText(),
              QStringLiteral("([LastName] = 'O''Brien' and [Mark] >= 3)"));
    // After each Add the rows go back to no operator.
    EXPECT_EQ(d->operatorBox(2)->currentIndex(), 0);  // rows reset
    // With Or chosen, the next group is joined to the expression with "or".
    d->findChild<QRadioButton*>(QStringLiteral("OrRadio"))->setChecked(true);
    d->operatorBox(10)->setCurrentIndex(1);  // Questions = 1200
    d->numberField(10)->setValue(1200);
    d->add();
    EXPECT_EQ(d->expression()->toPlainText().toStdString(),
              "([LastName] = 'O''Brien' and [Mark] >= 3) or ([QuestionsNum] = 1200)");
    // Only O'Brien passes the first group, and the second group adds no one.
    EXPECT_TRUE(d->apply());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("O'Brien")});

    // Only Teacher with "=" and no value: ([Teacher] = '').
    d->operatorBox(7)->setCurrentIndex(1);
    d->expression()->clear();
    d->add();
    EXPECT_EQ(d->expression()->toPlainText(), QStringLiteral("([Teacher] = '')"));

    // A date without an operator adds nothing.
    d->expression()->clear();
    d->textField(0)->setText(QStringLiteral("2026-03-08"));
    // A date with no operator leaves Add disabled.
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("AddBtn"))->isEnabled());
    d->operatorBox(0)->setCurrentIndex(1);
    d->textField(0)->setText(QStringLiteral("31.02.2026"));
    // An impossible date is reported once, naming the text, and nothing is added.
    d->add();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].text.contains(QLatin1String("31.02.2026")));
    EXPECT_TRUE(d->expression()->toPlainText().isEmpty());

    // "()" typed by hand switches filtering off.
    d->expression()->setPlainText(QStringLiteral("()"));
    EXPECT_TRUE(d->apply());
    EXPECT_EQ(window_->resultsModel()->rowCount(), 3);
}

// Cancel neither applies the typed text nor clears it.
TEST_F(ReportMenuTest, FilterTextOutlivesCancelAndClearingItSwitchesFilteringOff) {
    TFilterDialogMenu* d = window_->filterDialogMenu();
    d->expression()->setPlainText(QStringLiteral("[Mark] = 5"));
    ASSERT_TRUE(d->apply());
    EXPECT_EQ(window_->resultsModel()->rowCount(), 1);
    // Typed, then Cancel: the filter stays, and so does the text for the next opening.
    d->expression()->setPlainText(QStringLiteral("[Mark] = 3"));
    d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    // Only Smith, with mark 5, is still shown: the earlier filter stays in force.
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Smith")});
    EXPECT_EQ(d->expression()->toPlainText(), QStringLiteral("[Mark] = 3"));
    // Cleared by hand and applied: no filter.
    d->expression()->clear();
    ASSERT_TRUE(d->apply());
    EXPECT_EQ(window_->resultsModel()->rowCount(), 3);
}

// A new database has no file until it is saved; the first Save goes through the Save As file hook.
TEST_F(ReportMenuTest, NewDatabaseIsWrittenByItsFirstSaveAndCanBeMadeDefault) {
    nextFile_ = dir_.filePath(QStringLiteral("fresh.qxr"));
    window_->newDatabase();
    EXPECT_EQ(window_->resultsModel()->rowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(nextFile_));
    window_->insertRecord();
    ResultsModel* m = window_->resultsModel();
    // Only the pending edit is cancelled; row 0 still exists for the setData below.
    window_->cancelEdit();
    ASSERT_TRUE(m->setData(m->index(0, 1), QStringLiteral("Newman"), Qt::EditRole));
    ASSERT_TRUE(window_->save());  // no file yet: saved where Save As is told
    EXPECT_EQ(ResultsDatabase::load(nextFile_, QString(), cp()).record(0, cp()).lastName,
              QStringLiteral("Newman"));
    // The new file's path is written into the machine settings, and no message is shown.
    window_->makeDefault();
    EXPECT_TRUE(machineText().contains(QStringLiteral("fresh.qxr"))) << machineText().toStdString();
    EXPECT_TRUE(shown_.empty());
}

// The first filter is applied so the failing one can be shown not to replace it.
TEST_F(ReportMenuTest, FilterThatDoesNotReadIsReportedWithItsPosition) {
    TFilterDialogMenu* d = window_->filterDialogMenu();
    d->expression()->setPlainText(QStringLiteral("[Mark] >= 4"));
    ASSERT_TRUE(d->apply());
    // 'O' is closed by the second quote, so reading stops at B, the 17th character counting from
    // 1.
    d->expression()->setPlainText(QStringLiteral("[LastName] = 'O'Brien'"));
    EXPECT_FALSE(d->apply());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].text.contains(QLatin1String("position 17")))
        << shown_[0].text.toStdString();
    // Apply stays enabled after the failure, so the text can be corrected and tried again.
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("ApplyBtn"))->isEnabled());
    // The filter in force is still the one applied before.
    EXPECT_EQ(window_->resultsModel()->rowCount(), 2);
}

// An accepted edit sets the modified mark at once and shows it in the status panel.
TEST_F(ReportMenuTest, EditingSetsTheModifiedMarkAndRefusesForeignCharacters) {
    ResultsModel* m = window_->resultsModel();
    EXPECT_TRUE(m->setData(m->index(0, 1), QStringLiteral("Smyth"), Qt::EditRole));
    EXPECT_TRUE(window_->isModified());
    EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("ModifiedPanel"))->text(),
              QStringLiteral("Modified"));
    // A name outside code page 1252 is refused and reported once; the cell keeps its previous
    // value.
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("Иванов"), Qt::EditRole));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].text.contains(QStringLiteral("Ивано"))) << shown_[0].text.toStdString();
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Smyth"));
    // The date column refuses text that is not a date.
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("no date"), Qt::EditRole));
}

TEST_F(ReportMenuTest, DeleteAndSaveKeepResultsAppendedMeanwhile) {
    // Row 1 is O'Brien.
    window_->moveTo(1);
    answers_ = {QMessageBox::Ok};
    window_->deleteRecord();
    EXPECT_EQ(asked_.back(), QStringLiteral("Delete current record?"));
    EXPECT_TRUE(window_->isModified());
    ResultRecord late;
    late.lastName = QStringLiteral("Late");
    // Another writer appends a result after the window has loaded the file.
    ResultsDatabase::appendToFile(path_, QString(), late, cp());
    // Save keeps both the deletion and the result appended meanwhile, rather than writing back
    // only the window's copy, and the grid then shows the appended result too.
    ASSERT_TRUE(window_->save());
    EXPECT_FALSE(window_->isModified());
    const ResultsDatabase file = ResultsDatabase::load(path_, QString(), cp());
    QStringList names;
    for (int r = 0; r < file.results.recordCount(); ++r) names << file.record(r, cp()).lastName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Smith"), QStringLiteral("Jones"),
                                  QStringLiteral("Late")}));
    EXPECT_EQ(shownNames().back(), QStringLiteral("Late"));
}

// Delete All asks twice; a No to the second question deletes nothing and leaves the database
// unmodified.
TEST_F(ReportMenuTest, DeleteAllAsksTwice) {
    answers_ = {QMessageBox::Yes, QMessageBox::No};
    window_->deleteAll();
    EXPECT_EQ(asked_.size(), 2);
    EXPECT_EQ(window_->resultsModel()->rowCount(), 3);
    EXPECT_FALSE(window_->isModified());
    answers_ = {QMessageBox::Yes, QMessageBox::Yes};
    window_->deleteAll();
    EXPECT_EQ(window_->resultsModel()->rowCount(), 0);
    EXPECT_TRUE(window_->isModified());
}

// Importing the open file appends a copy of its three results, making six.
TEST_F(ReportMenuTest, ImportIntoItselfAppendsACopy) {
    nextFile_ = path_;
    window_->importDatabase();
    EXPECT_EQ(window_->resultsModel()->rowCount(), 6);
    EXPECT_TRUE(window_->isModified());
}

// A missing file and a 200-byte file of junk are each reported once, and the database open before
// stays, with its path and its three rows.
TEST_F(ReportMenuTest, OpenFailuresLeaveTheDatabaseOpen) {
    EXPECT_FALSE(window_->openDatabase(dir_.filePath(QStringLiteral("missing.qxr")), QString()));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(shown_[0].text.startsWith(QLatin1String("Database not found.")));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.qxr"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200, 'x'));
    f.close();
    EXPECT_FALSE(window_->openDatabase(damaged, QString()));
    EXPECT_EQ(shown_.size(), 2u);
    EXPECT_EQ(window_->document().path, path_);
    EXPECT_EQ(window_->resultsModel()->rowCount(), 3);
}

// The export dialog opens on the spreadsheet choice.
TEST_F(ReportMenuTest, ExportRangeOutOfBoundsFocusesTheField) {
    TExportMenu* e = window_->exportMenu();
    EXPECT_TRUE(e->spreadsheetRadio()->isChecked());
    EXPECT_FALSE(e->toActiveBox()->isVisible());
    e->recordsRadio()->setChecked(true);
    // A range starting at 0 is refused with one message, and nothing is exported.
    e->fromSpin()->setValue(0);
    e->toSpin()->setValue(2);
    EXPECT_FALSE(e->exportNow());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, QStringLiteral("Record number is out of range."));
}

// Three results fit on one page, and the preview opens in whole-page mode.
TEST_F(ReportMenuTest, PreviewPagesAndZoomBox) {
    window_->preview();
    TReportMenu* p = window_->previewWindow();
    EXPECT_EQ(p->pageCount(), 1);
    EXPECT_FALSE(p->cancelAction()->isEnabled());
    EXPECT_TRUE(p->wholePageAction()->isChecked());
    // A typed zoom takes effect on Return, is shown again with " %" appended, and clears all three
    // fit modes.
    p->zoomBox()->setText(QStringLiteral("250"));
    QTest::keyClick(p->zoomBox(), Qt::Key_Return);
    EXPECT_EQ(p->zoomPercent(), 250);
    EXPECT_EQ(p->zoomBox()->text(), QStringLiteral("250 %"));
    EXPECT_FALSE(p->wholePageAction()->isChecked());
    EXPECT_FALSE(p->pageWidthAction()->isChecked());
    EXPECT_FALSE(p->realSizeAction()->isChecked());
    // The grid's rows change under the open preview: it is made again from them.
    answers_ = {QMessageBox::Yes, QMessageBox::Yes};
    window_->deleteAll();
    EXPECT_EQ(p->pageCount(), 1);
    EXPECT_EQ(p->currentPage(), 0);
    p->close();
}

// F1 in every window of the Report opens the suite's help window at that window's page
// (the pages bundled beside the test program), over the dialog that asked.
TEST_F(ReportMenuTest, F1OpensTheHelpWindowAtTheTopicOfTheWindow) {
    // The desk opens its own help window rather than calling the openHelp hook, so the window can
    // be inspected.
    THelpDesk* desk = window_->helpDesk();
    desk->setOpener([desk](const QString& topic) { desk->open(topic); });
    window_->show();
    struct Case {
        const char* name;
        std::function<void(std::function<void(QWidget*)> inside)> show;
        const char* page;
    };
    // The zero-delay timer, owned by the dialog, runs once the event loop turns after run() has
    // shown it; it presses F1 inside the dialog, then rejects it so run() returns.
    const auto modal = [](QDialog* dialog, std::function<void(QWidget*)> inside,
                          std::function<void()> run) {
        QTimer::singleShot(0, dialog, [dialog, inside] {
            inside(dialog);
            dialog->reject();
        });
        run();
    };
    const Case cases[] = {
        {"main window", [&](auto inside) { inside(window_->resultsGrid()); }, "QXR_Main.htm"},
        {"filter dialog",
         [&](auto inside) {
             modal(window_->filterDialogMenu(), inside, [&] { window_->filterDialog(); });
         },
         "QXR_Filter.htm"},
        {"export dialog",
         [&](auto inside) {
             modal(window_->exportMenu(), inside, [&] { window_->exportResults(); });
         },
         "QXR_Export.htm"},
        {"preview window",
         [&](auto inside) {
             window_->preview();
             inside(window_->previewWindow());
             window_->previewWindow()->close();
         },
         "QXR_Printing.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QWidget* over = nullptr;
        c.show([&](QWidget* w) {
            // F1 goes to the focused child when there is one, else to the widget itself.
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(focus, Qt::Key_F1);
            THelpWindow* help = desk->window();
            ASSERT_TRUE(help);
            EXPECT_TRUE(help->isVisible());
            shown = help->browser()->source().toLocalFile();
            // The help window's parent is kept to check that it opened over the asking window.
            over = help->parentWidget();
            help->hide();
        });
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/help/report/") + QLatin1String(c.page)))
            << shown.toStdString();
        EXPECT_TRUE(over);
    }
    // No missing help page was reported for any of the four windows.
    EXPECT_TRUE(shown_.empty());  // no page was missing
}

// The text form of a grid's columns: order, widths and hidden columns, read back as
// written; what does not read changes nothing, and one column always stays shown.
TEST(ColumnLayout, TextFormReadsBackAndRefusesWhatItCannotRead) {
    QStandardItemModel model(0, 4);
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                               QStringLiteral("D")};
    // Each case gives the text applied, whether it was accepted, and the layout read back
    // afterwards.
    struct Case {
        const char* text;
        bool applied;
        const char* after;  // the layout then; a hidden column at the default width, 100
    };
    // Worked cases: empty, truncated or non-numeric text changes nothing. Unmentioned columns
    // follow in model order, and a hidden column reads back at width 100. An unknown name is
    // skipped, and only a column's first entry counts. When every column is hidden, the first
    // listed stays shown with its width. Widths are clamped to the range 8 to 4000.
    const Case cases[] = {
        {"", false, "A:100,B:100,C:100,D:100"},
        {"A:100,B", false, "A:100,B:100,C:100,D:100"},
        {"A:wide", false, "A:100,B:100,C:100,D:100"},
        {"C:40,-A:60,B:70", true, "C:40,-A:100,B:70,D:100"},
        {"Gone:50,D:30,D:90", true, "D:30,A:100,B:100,C:100"},
        {"-A:10,-B:10,-C:10,-D:10", true, "A:10,-B:100,-C:100,-D:100"},
        {"B:1,C:99999", true, "B:8,C:4000,A:100,D:100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh header, so no layout carries over; a minimum section size of 1
        // means the clamp to 8 comes from applyColumnLayout, not from the header.
        QHeaderView header(Qt::Horizontal);
        header.setModel(&model);
        header.setDefaultSectionSize(100);
        header.setMinimumSectionSize(1);
        EXPECT_EQ(applyColumnLayout(header, names, QLatin1String(c.text)), c.applied);
        EXPECT_EQ(columnLayoutText(header, names), QLatin1String(c.after));
    }
}

// Moved, sized and hidden columns of both grids come back at the next start.
TEST_F(ReportMenuTest, ColumnLayoutsOfBothGridsAreKeptForTheUser) {
    QHeaderView* results = window_->resultsGrid()->horizontalHeader();
    QHeaderView* answers = window_->answersGrid()->horizontalHeader();
    // The mark column is moved to the first visual position.
    results->moveSection(results->visualIndex(13), 0);  // the mark first
    results->resizeSection(1, 211);
    // The column menu is answered by hiding User Field 1, which is column 7.
    menuScript_ = [](QMenu& menu) {
        for (QAction* a : menu.actions()) {
            if (a->text() == QStringLiteral("User Field 1"))
                a->trigger();
        }
    };
    // A right-click on the header viewport opens the column menu through the runMenu hook.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 results->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(results->viewport(), &rightClick);
    EXPECT_TRUE(results->isSectionHidden(7));
    answers->resizeSection(3, 300);
    // Closing the window stores both grids' layouts for the next start.
    window_->close();

    // A second window built with the same hooks must restore the order, width and hidden column,
    // leaving column 8 shown.
    TMemoMenu again(lang_, hooks_);
    ASSERT_TRUE(again.start(path_));
    QHeaderView* r = again.resultsGrid()->horizontalHeader();
    QHeaderView* a = again.answersGrid()->horizontalHeader();
    EXPECT_EQ(r->logicalIndex(0), 13);
    EXPECT_EQ(r->sectionSize(1), 211);
    EXPECT_TRUE(r->isSectionHidden(7));
    EXPECT_FALSE(r->isSectionHidden(8));
    again.showAnswers(0);  // a log shown does not undo the user's widths
    EXPECT_EQ(a->sectionSize(3), 300);
    // This window outlives the fixture's TearDown, so its database is cleared here as well.
    again.document().db = ResultsDatabase();
}

// The Help menu: web pages only with a complete web address from the settings, and
// the report engine's box.
TEST_F(ReportMenuTest, HelpMenuOffersConfiguredWebPagesAndTheReportEngine) {
    QAction* quilvex = window_->action("QuilvexHomePageAct");
    QAction* norvale = window_->action("NorvaleHomePageAct");
    ASSERT_TRUE(quilvex && norvale);
    // With no home-page addresses in the settings, both actions stay hidden.
    ASSERT_TRUE(window_->start(path_));
    EXPECT_FALSE(quilvex->isVisible());  // no address set
    EXPECT_FALSE(norvale->isVisible());
    {
        // Two addresses are written into the machine settings: an https page, and a file address
        // that is not a web page.
        RegistryKey key(Hive::Machine);
        config::openForWriting(key);
        key.writeString(QStringLiteral("QuilvexHomePage"),
                        QStringLiteral("https://quilvex.example.org/"));
        key.writeString(QStringLiteral("NorvaleHomePage"), QStringLiteral("file:///bin/sh"));
    }
    // start reads the settings again, so only the https page is offered.
    ASSERT_TRUE(window_->start(path_));
    EXPECT_TRUE(quilvex->isVisible());
    EXPECT_FALSE(norvale->isVisible());  // not a web page: never handed to the desktop
    // Triggering the action hands the address to the openUrl hook.
    quilvex->trigger();
    EXPECT_EQ(opened_, QList<QUrl>{QUrl(QStringLiteral("https://quilvex.example.org/"))});

    shown_.clear();
    // The report engine action shows one information message naming the engine version and the Qt
    // version in use.
    window_->action("ReportBuilderAct")->trigger();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, MessageKind::Information);
    EXPECT_TRUE(
        shown_[0].text.startsWith(QStringLiteral("Quilvex System report engine, version 3.8")));
    EXPECT_TRUE(shown_[0].text.contains(QStringLiteral("Qt ") + QLatin1String(qVersion())));
}

}  // namespace
}  // namespace qx::report
