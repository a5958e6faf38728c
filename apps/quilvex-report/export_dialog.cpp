/*
 * Builds and runs the export dialog over a results model: fifteen field boxes, a target choice and
 * a row range, with file choice, file opening and row selection reached through replaceable hooks.
 * exportNow reads the widgets and asks the filter code for the shown positions in range. It then
 * turns the checked boxes into export columns, asks for a path, maps positions to records, writes
 * the file and reports failures through the message sink. setTexts fills every caption from the
 * text source and runs at construction and on each run(), so the widgets keep their choices while
 * their texts follow the current language.
 */
#include "apps/quilvex-report/export_dialog.h"

#include "apps/quilvex-report/results_model.h"
#include "core/base/error.h"
#include "core/l10n/localization.h"
#include "strings/ids/text_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace qx::report {

namespace {

// Captions by checkbox index. The same index picks the box's object name from gridFieldNames and
// its model column in exportNow, and each title also becomes the exported column's heading.
const TextId kFieldTitles[15] = {
    ids::report::Date,         ids::report::LastName,     ids::report::FirstName,
    ids::report::MiddleName,   ids::report::Address,      ids::report::EduEstablishment,
    ids::report::Teacher,      ids::report::UserField1,   ids::report::UserField2,
    ids::report::MaxPoints,    ids::report::PointsEarned, ids::report::QuestionsNum,
    ids::report::RightAnswers, ids::report::Mark,         ids::report::TestSubject,
};

}  // namespace

// Name and pattern are read as pairs, and an odd last item is dropped: "Text|*.txt|All (*.*)|*.*"
// gives "Text (*.txt);;All (*.*)".
QString qtFileFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // "Text Files (*.txt)" already names its pattern; Qt reads the pattern from it.
        if (!name.contains(u'('))
            name += QStringLiteral(" (") + parts[i + 1] + u')';
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

TExportMenu::TExportMenu(TextSource text, ResultsModel& model, Hooks hooks, QWidget* parent)
    : QDialog(parent), text_(std::move(text)), model_(model), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TExportMenu"));
    // The default sink shows message boxes; setMessageSink replaces it.
    sink_ = messageBoxSink(this);
    // Only hooks left empty get a desktop default. selectedRows and setCurrentRow have none and
    // are checked before each use.
    if (!hooks_.chooseFile) {
        hooks_.chooseFile = [this](const QString& title, const QString& filter) {
            return QFileDialog::getSaveFileName(this, title, QString(), qtFileFilter(filter));
        };
    }
    if (!hooks_.openFile) {
        hooks_.openFile = [](const QString& path) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        };
    }

    FieldsGroup = new QGroupBox(this);
    FieldsGroup->setObjectName(QStringLiteral("FieldsGroup"));
    auto* fieldsLayout = new QGridLayout(FieldsGroup);
    const auto& names = filter::gridFieldNames();
    // Boxes fill the grid down, then across: 0 to 7 in the first column, 8 to 14 in the second.
    // Every field starts checked.
    for (int i = 0; i < 15; ++i) {
        auto* box = new QCheckBox(FieldsGroup);
        box->setObjectName(names[size_t(i)] + QStringLiteral("Check"));
        box->setChecked(true);
        fields_[size_t(i)] = box;
        fieldsLayout->addWidget(box, i % 8, i / 8);
    }

    TargetGroup = new QGroupBox(this);
    TargetGroup->setObjectName(QStringLiteral("TargetGroup"));
    ExcelRadio = new QRadioButton(TargetGroup);
    ExcelRadio->setObjectName(QStringLiteral("ExcelRadio"));
    ExcelRadio->setChecked(true);
    CommaRadio = new QRadioButton(TargetGroup);
    CommaRadio->setObjectName(QStringLiteral("CommaRadio"));
    TabRadio = new QRadioButton(TargetGroup);
    TabRadio->setObjectName(QStringLiteral("TabRadio"));
    ToActiveCheck = new QCheckBox(TargetGroup);
    ToActiveCheck->setObjectName(QStringLiteral("ToActiveCheck"));
    // Hidden from the start and never read by exportNow.
    ToActiveCheck->hide();
    auto* targetLayout = new QVBoxLayout(TargetGroup);
    targetLayout->addWidget(ExcelRadio);
    targetLayout->addWidget(ToActiveCheck);
    targetLayout->addWidget(CommaRadio);
    targetLayout->addWidget(TabRadio);

    RangeGroup = new QGroupBox(this);
    RangeGroup->setObjectName(QStringLiteral("RangeGroup"));
    AllRadio = new QRadioButton(RangeGroup);
    AllRadio->setObjectName(QStringLiteral("AllRadio"));
    AllRadio->setChecked(true);
    SelectedRadio = new QRadioButton(RangeGroup);
    SelectedRadio->setObjectName(QStringLiteral("SelectedRadio"));
    RecordsRadio = new QRadioButton(RangeGroup);
    RecordsRadio->setObjectName(QStringLiteral("RecordsRadio"));
    FromSpin = new QSpinBox(RangeGroup);
    FromSpin->setObjectName(QStringLiteral("FromSpin"));
    // The wide range lets any typed number through; exportPositions decides whether it fits the
    // rows.
    FromSpin->setRange(-999999, 9999999);
    FromSpin->setValue(1);
    ToLabel = new QLabel(RangeGroup);
    ToLabel->setObjectName(QStringLiteral("ToLabel"));
    ToSpin = new QSpinBox(RangeGroup);
    ToSpin->setObjectName(QStringLiteral("ToSpin"));
    ToSpin->setRange(-999999, 9999999);
    ToSpin->setValue(1);
    auto* rangeLayout = new QGridLayout(RangeGroup);
    rangeLayout->addWidget(AllRadio, 0, 0);
    rangeLayout->addWidget(SelectedRadio, 1, 0);
    rangeLayout->addWidget(RecordsRadio, 2, 0);
    rangeLayout->addWidget(FromSpin, 2, 1);
    rangeLayout->addWidget(ToLabel, 2, 2);
    rangeLayout->addWidget(ToSpin, 2, 3);

    ExportBtn = new QPushButton(this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setDefault(true);
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    // Export keeps the dialog open; only Cancel closes it, through reject.
    connect(ExportBtn, &QPushButton::clicked, this, [this] { exportNow(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(TargetGroup);
    right->addWidget(RangeGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ExportBtn);
    buttons->addWidget(CancelBtn);
    right->addStretch();
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FieldsGroup);
    layout->addLayout(right);
    setTexts();
}

void TExportMenu::setTexts() {
    using namespace ids::report;
    setWindowTitle(text_(ExportCaption));
    for (int i = 0; i < 15; ++i) fields_[size_t(i)]->setText(text_(kFieldTitles[i]));
    FieldsGroup->setTitle(text_(FieldsToExport));
    TargetGroup->setTitle(text_(ExportTo));
    // The spreadsheet's name is a product name and stays as it is in every language.
    ExcelRadio->setText(QStringLiteral("Microsoft Excel (.xlsx)"));
    CommaRadio->setText(text_(TextComma));
    TabRadio->setText(text_(TextTab));
    ToActiveCheck->setText(text_(ToActive));
    RangeGroup->setTitle(text_(ExportRange));
    AllRadio->setText(text_(RangeAll));
    SelectedRadio->setText(text_(RangeSelected));
    RecordsRadio->setText(text_(RangeRecords));
    ToLabel->setText(text_(RangeTo));
    ExportBtn->setText(text_(ExportButton));
    CancelBtn->setText(text_(ids::shared::Cancel));
}

// Texts are refreshed before each showing, and exec's result is returned as it is.
int TExportMenu::run() {
    setTexts();
    return exec();
}

bool TExportMenu::exportNow() {
    filter::RangeChoice choice;
    // The range kind comes from whichever radio is checked, and is Records when neither of the
    // first two is.
    choice.kind = AllRadio->isChecked()        ? filter::RangeKind::All
                  : SelectedRadio->isChecked() ? filter::RangeKind::Selected
                                               : filter::RangeKind::Records;
    // The selection is asked for only with Selected and only when the hook is set; From and To are
    // read whatever the kind.
    if (choice.kind == filter::RangeKind::Selected && hooks_.selectedRows)
        choice.selected = hooks_.selectedRows();
    choice.from = FromSpin->value();
    choice.to = ToSpin->value();
    filter::RangeFault fault = filter::RangeFault::None;
    const auto positions = filter::exportPositions(choice, model_.rowCount(), &fault);
    // An out-of-range choice shows one message and writes nothing. It focuses From when the fault
    // names it, and To otherwise.
    if (!positions) {
        sink_(MessageKind::Error, windowTitle(), text_(ids::report::RecordOutOfRange));
        (fault == filter::RangeFault::From ? FromSpin : ToSpin)->setFocus();
        return false;
    }
    std::vector<filter::ExportColumn> columns;
    // A checked box whose model column maps to no field (below zero) is left out.
    for (int i = 0; i < 15; ++i) {
        const int field = model_.fieldOfColumn(i);
        if (fields_[size_t(i)]->isChecked() && field >= 0)
            columns.push_back(filter::ExportColumn{field, text_(kFieldTitles[i])});
    }
    const filter::ExportTarget target = ExcelRadio->isChecked() ? filter::ExportTarget::Spreadsheet
                                        : CommaRadio->isChecked() ? filter::ExportTarget::Semicolon
                                                                  : filter::ExportTarget::Tab;
    const bool spreadsheet = target == filter::ExportTarget::Spreadsheet;
    // The filter text depends on the target. An empty path means the user cancelled, and nothing
    // is written.
    QString path = hooks_.chooseFile(
        text_(ids::report::ExportTo),
        text_(spreadsheet ? ids::report::SpreadsheetFilter : ids::report::TextFilesFilter));
    if (path.isEmpty())
        return false;
    // "report" becomes "report.xlsx"; "Report.XLSX" is kept as it is.
    if (spreadsheet && !path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    std::vector<int> rows;
    rows.reserve(positions->size());
    // Shown positions become the model's record numbers, in range order, for the writer.
    for (int p : *positions) rows.push_back(model_.recordOf(p));
    try {
        // The wait cursor is restored on both the success path and the Error path.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        filter::exportResults(path, target, *model_.table(), rows, columns, CodePage::system());
        QApplication::restoreOverrideCursor();
    } catch (const Error& e) {
        QApplication::restoreOverrideCursor();
        sink_(MessageKind::Error, windowTitle(),
              formatText(text_(ids::report::WriteFailed), {e.message()}));
        return false;
    }
    // The last exported position is made current. Only a written spreadsheet is opened; delimited
    // text is not.
    if (!positions->empty() && hooks_.setCurrentRow)
        hooks_.setCurrentRow(positions->back());
    if (spreadsheet)
        hooks_.openFile(path);
    return true;
}

}  // namespace qx::report
