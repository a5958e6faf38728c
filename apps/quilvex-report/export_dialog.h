#pragma once
// TExportMenu: exports the shown results to a spreadsheet (.xlsx, then opened with the
// desktop's default application) or to delimited text. The choices stay from one
// opening to the next; Export runs and leaves the dialog open.
//
// "To Active" (writing into a spreadsheet program that is already running) needs an
// automation interface that desktop spreadsheets here do not offer: the box exists for
// its text but is never shown.

#include "core/filter/results_export.h"
#include "widgets/dialogs/message_sink.h"
#include "widgets/dialogs/text_source.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qx::report {

class ResultsModel;

class TExportMenu : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // The selected rows of the grid (shown positions, in the selection's order).
        std::function<std::vector<int>()> selectedRows;
        // Asks for the file to write (title, filter in the "Name|*.ext|..." form);
        // "" for Cancel. A save dialog unless replaced.
        std::function<QString(const QString& title, const QString& filter)> chooseFile;
        // Opens a written spreadsheet; the desktop's default application unless replaced.
        std::function<void(const QString& path)> openFile;
        // Makes a shown row current (the last exported one stays current).
        std::function<void(int shownRow)> setCurrentRow;
    };

    TExportMenu(TextSource text, ResultsModel& model, Hooks hooks, QWidget* parent = nullptr);

    void setTexts();
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }
    int run();

    // The Export button: true when a file was written.
    bool exportNow();

    QCheckBox* fieldBox(int i) const { return fields_[size_t(i)]; }
    QRadioButton* spreadsheetRadio() const { return ExcelRadio; }
    QRadioButton* commaRadio() const { return CommaRadio; }
    QRadioButton* tabRadio() const { return TabRadio; }
    QCheckBox* toActiveBox() const { return ToActiveCheck; }
    QRadioButton* allRadio() const { return AllRadio; }
    QRadioButton* selectedRadio() const { return SelectedRadio; }
    QRadioButton* recordsRadio() const { return RecordsRadio; }
    QSpinBox* fromSpin() const { return FromSpin; }
    QSpinBox* toSpin() const { return ToSpin; }

private:
    TextSource text_;
    ResultsModel& model_;
    Hooks hooks_;
    MessageSink sink_;

    std::array<QCheckBox*, 15> fields_{};
    QGroupBox* FieldsGroup;
    QGroupBox* TargetGroup;
    QRadioButton* ExcelRadio;
    QRadioButton* CommaRadio;
    QRadioButton* TabRadio;
    QCheckBox* ToActiveCheck;
    QGroupBox* RangeGroup;
    QRadioButton* AllRadio;
    QRadioButton* SelectedRadio;
    QRadioButton* RecordsRadio;
    QSpinBox* FromSpin;
    QLabel* ToLabel;
    QSpinBox* ToSpin;
    QPushButton* ExportBtn;
    QPushButton* CancelBtn;
};

// "Name (*.x)|*.x|All (*.*)|*.*" as a Qt file dialog filter ("Name (*.x);;All (*.*)").
QString qtFileFilter(const QString& pipeFilter);

}  // namespace qx::report
