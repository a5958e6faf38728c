/*
 * Builds a read-only view of one row of the connected list: a grid showing who the client is, a
 * tab widget with the testee's details, the test's figures and an incidents log, and Block,
 * Disconnect and Close buttons. Every field is made through makeField, which files it in fields_
 * under its column, so setRow can fill all columns in one pass by index. setRow also sets the page
 * title from the status text. setIncidents replaces the log only when its text differs. Block and
 * Disconnect only emit signals, and Close accepts the dialog.
 */
#include "apps/quilvex-monitor/window/detailed_info_dialog.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/dialog_frame.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx::monitor {

namespace {

using Model = ConnectedClientsModel;

// The labels of the eight testee values, kLastName to kUserField2.
constexpr TextId kTesteeLabels[kTesteeFieldCount] = {
    ids::monitor::LastNameLabel,   ids::monitor::FirstNameLabel,  ids::monitor::MiddleNameLabel,
    ids::monitor::AddressLabel,    ids::monitor::EducationLabel,  ids::monitor::TeacherLabel,
    ids::monitor::UserField1Label, ids::monitor::UserField2Label,
};

// Object names of the fields, by column of the connected list.
constexpr const char* kFieldNames[Model::kColumnCount] = {
    "ClientIdEdit",  "ComputerNameEdit", "IpAddressEdit",  "UserNameEdit",   "StatusEdit",
    "TimeEdit",      "LastNameEdit",     "FirstNameEdit",  "MiddleNameEdit", "AddressEdit",
    "EducationEdit", "TeacherEdit",      "UserField1Edit", "UserField2Edit", "AnsweredEdit",
    "CorrectEdit",   "TotalEdit",        "EarnedEdit",     "MaximumEdit",    "MarkEdit",
};

}  // namespace

TDetailedInfoDialog::TDetailedInfoDialog(TextSource texts, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("DetailedInfoDialog"));
    setWindowTitle(texts_(ids::monitor::DetailsCaption));
    setFixedDialogFlags(this, false);

    // Who the client is.
    auto* who = new QGridLayout;
    // Each pair is a label text and the column its field shows. The left and right arrays are read
    // side by side, so both must hold three entries each for the loop below.
    const std::pair<TextId, int> left[] = {{ids::monitor::ComputerNameLabel, Model::kComputer},
                                           {ids::monitor::UserNameLabel, Model::kUserName},
                                           {ids::monitor::ClientIdLabel, Model::kNumber}};
    const std::pair<TextId, int> right[] = {{ids::monitor::StatusLabel, Model::kStatus},
                                            {ids::monitor::TimeLabel, Model::kConnection},
                                            {ids::monitor::IpAddressLabel, Model::kIpAddress}};
    // Row i holds a label and field at grid columns 0 and 1, then a label and field at columns 2
    // and 3.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* l = makeField(left[i].second);
        QLineEdit* r = makeField(right[i].second);
        who->addWidget(makeLabel(left[i].first, l), i, 0);
        who->addWidget(l, i, 1);
        who->addWidget(makeLabel(right[i].first, r), i, 2);
        who->addWidget(r, i, 3);
    }
    // The two field columns share the spare width 3 to 2. Column 2, the right labels, keeps at
    // least 12 pixels so the left fields never touch them.
    who->setColumnStretch(1, 3);
    who->setColumnStretch(3, 2);
    who->setColumnMinimumWidth(2, 12);

    // The testee.
    auto* testee = new QWidget;
    testee->setObjectName(QStringLiteral("TesteePage"));
    TesteeTitleLabel = makeTitleLabel(testee, QStringLiteral("TesteeTitleLabel"));
    auto* testeeForm = new QFormLayout;
    // This loop relies on the testee columns being adjacent in Column and in the same order as
    // kTesteeLabels. For example, i = 2 gives the kMiddleName field beside MiddleNameLabel.
    for (int i = 0; i < kTesteeFieldCount; ++i) {
        QLineEdit* f = makeField(Model::kLastName + i);
        testeeForm->addRow(makeLabel(kTesteeLabels[i], f), f);
    }
    auto* testeeLayout = new QVBoxLayout(testee);
    testeeLayout->addWidget(TesteeTitleLabel);
    testeeLayout->addLayout(testeeForm);
    testeeLayout->addStretch();

    // The test's figures.
    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("TestInfoPage"));
    TestInfoTitleLabel = makeTitleLabel(info, QStringLiteral("TestInfoTitleLabel"));
    // Makes one titled box on the info page. Its form holds a label and field for each (text,
    // column) pair, and each field is filed by column like the others.
    const auto group = [&](TextId titleId, std::initializer_list<std::pair<TextId, int>> rows) {
        auto* box = new QGroupBox(texts_(titleId), info);
        auto* form = new QFormLayout(box);
        for (const auto& [labelId, column] : rows) {
            QLineEdit* f = makeField(column);
            form->addRow(makeLabel(labelId, f), f);
        }
        return box;
    };
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(TestInfoTitleLabel);
    infoLayout->addWidget(
        group(ids::monitor::QuestionsGroup, {{ids::monitor::AnsweredLabel, Model::kAnswered},
                                             {ids::monitor::CorrectLabel, Model::kCorrect},
                                             {ids::monitor::TotalLabel, Model::kTotalQuestions}}));
    auto* lower = new QHBoxLayout;
    lower->addWidget(
        group(ids::monitor::PointsGroup, {{ids::monitor::EarnedLabel, Model::kPoints},
                                          {ids::monitor::MaximumLabel, Model::kTotalPoints}}));
    lower->addWidget(
        group(ids::monitor::MarkGroup, {{ids::monitor::FivePointLabel, Model::kMark}}));
    infoLayout->addLayout(lower);
    infoLayout->addStretch();

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    Pages->addTab(testee, texts_(ids::monitor::TesteeDetails));
    Pages->addTab(info, texts_(ids::monitor::TestInfo));
    Incidents = new QPlainTextEdit(this);
    Incidents->setObjectName(QStringLiteral("IncidentsList"));
    Incidents->setReadOnly(true);
    Incidents->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The incidents label text, with any colon taken out, serves as the tab's title.
    Pages->addTab(Incidents, texts_(ids::monitor::IncidentsLabel).remove(QLatin1Char(':')));

    BlockButton = new QPushButton(texts_(ids::monitor::Block), this);
    BlockButton->setObjectName(QStringLiteral("BlockButton"));
    DisconnectButton = new QPushButton(texts_(ids::monitor::Disconnect), this);
    DisconnectButton->setObjectName(QStringLiteral("DisconnectButton"));
    CloseButton = new QPushButton(texts_(ids::shared::Close), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(BlockButton, &QPushButton::clicked, this, &TDetailedInfoDialog::blockRequested);
    connect(DisconnectButton, &QPushButton::clicked, this,
            &TDetailedInfoDialog::disconnectRequested);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BlockButton);
    buttons->addWidget(DisconnectButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(who);
    layout->addWidget(Pages);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

QLineEdit* TDetailedInfoDialog::makeField(int column) {
    auto* edit = new QLineEdit(this);
    // kFieldNames is indexed by column, so every field gets a fixed object name to be found by.
    edit->setObjectName(QString::fromLatin1(kFieldNames[column]));
    edit->setReadOnly(true);
    // setRow writes to every one of the 20 slots, so every column must get a field in the
    // constructor. Across the grid, the testee form and the three groups, each column gets one.
    fields_[size_t(column)] = edit;
    return edit;
}

QLabel* TDetailedInfoDialog::makeLabel(TextId textId, QLineEdit* buddy) {
    auto* label = new QLabel(texts_(textId), this);
    // As the buddy, the field takes the focus when the label's shortcut is used.
    label->setBuddy(buddy);
    return label;
}

void TDetailedInfoDialog::setRow(const ConnectedClientsModel::Cells& cells, bool turnPage) {
    for (int c = 0; c < Model::kColumnCount; ++c) {
        fields_[size_t(c)]->setText(cells[size_t(c)]);
        // setText leaves the cursor at the end of the text. Moving it to 0 makes a long text show
        // its start.
        fields_[size_t(c)]->setCursorPosition(0);
    }
    // A status that begins with the "Started" text means the client is between tests, so both
    // pages name the last testee. Any other status names the current testee.
    const bool between = cells[Model::kStatus].startsWith(texts_(ids::monitor::Started));
    const QString title = texts_(between ? ids::monitor::LastTestee : ids::monitor::CurrentTestee);
    TesteeTitleLabel->setText(title);
    TestInfoTitleLabel->setText(title);
    // A live update passes false, so the page the operator is on stays in place.
    if (turnPage)
        Pages->setCurrentIndex(0);
    CloseButton->setFocus();
}

void TDetailedInfoDialog::setIncidents(const std::vector<SessionIncident>& incidents) {
    QStringList lines;
    for (const SessionIncident& i : incidents)
        lines << QStringLiteral("%1  %2").arg(i.time.toString(QStringLiteral("HH:mm:ss")), i.text);
    // Identical text is not set again, because setPlainText would reset the log's scroll position
    // and selection on every update.
    if (Incidents->toPlainText() != lines.join(QLatin1Char('\n')))
        Incidents->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TDetailedInfoDialog::pageTitle() const {
    // Both title labels are always given the same text in setRow, so reading one is enough.
    return TesteeTitleLabel->text();
}

}  // namespace qx::monitor
