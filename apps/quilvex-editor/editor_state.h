#pragma once
// What the Editor's main window and its question page share: the state of the open test
// and the few services the page asks of the window. The window owns both and implements
// EditorHost; the page (question/question_page.h) reads and writes the state directly,
// as the two were designed to.

#include "core/format/test_database.h"
#include "widgets/dialogs/text_source.h"

#include <QMessageBox>
#include <QString>

namespace qx::editor {

struct EditorState {
    // The open test: header = the test properties, questions = the question table.
    TestDatabase db;
    QString databasePath;
    QString password;  // the keyword of the open test; empty = none
    bool databaseOpen = false;
    bool fullAccess = true;  // false: read only
    int currentRecord = 1;   // 1-based; one past the last appends a question when shown
    bool questionModified = false;
    bool databaseModified = false;
    // Re-entrancy guards: while ShowQuestion (loading), PostQuestion (posting) or a
    // programmatic change of a control (updating) runs, handlers that change data return.
    bool loading = false;
    bool posting = false;
    bool updating = false;
    // Set by PostQuestion when it deleted an unfinished question (read by Prior).
    bool questionDeleted = false;

    bool anyGuard() const { return loading || posting || updating; }
    bool canEdit() const { return databaseOpen && fullAccess && !anyGuard(); }
    int recordCount() const { return db.questions.recordCount(); }
};

// What the question page asks of the main window.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The only writer of the two modification flags (and of the "Modified" panel).
    virtual void testDBModified(bool questionChange, bool databaseLevel) = 0;
    // Writes the whole test and its description file. False when it could not be
    // written: the reason has been shown, the old file and every edit are kept.
    virtual bool saveTestDB() = 0;
    // Status panel 1 ("n: count") and the question number field, after a change of the
    // current record or of the number of records.
    virtual void updateRecordPosition() = 0;
    // Status panel 4: the name of the current container.
    virtual void showContainerName(const QString& name) = 0;
    // The test file vanished while a question was to be shown: tell the user, switch to
    // read only (the window decides what else).
    virtual void databaseVanished() = 0;
    // A question in a message box captioned with the program's title; tests answer it.
    virtual QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) = 0;
    // A message with the program's caption (errors, notices).
    virtual void tell(QMessageBox::Icon icon, const QString& text) = 0;
    virtual QString text(TextId id) const = 0;
};

}  // namespace qx::editor
