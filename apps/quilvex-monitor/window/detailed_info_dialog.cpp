#include "apps/quilvex-monitor/window/detailed_info_dialog.h"

#include "widgets/dialogs/dialog_frame.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx::monitor {

namespace {

using Model = ConnectedClientsModel;

enum : int {
    kCaption = 51054,
    kComputerName = 51055,
    kUserName = 51056,
    kClientId = 51057,
    kStatus = 51058,
    kTime = 51059,
    kIpAddress = 51060,
    kTesteeDetails = 51061,
    kTesteeFirstLabel = 51062,  // 51062..51069: Last Name: .. User Field 2:
    kTestInfo = 51070,
    kQuestions = 51071,
    kAnswered = 51072,
    kCorrect = 51073,
    kTotal = 51074,
    kPoints = 51075,
    kEarned = 51076,
    kMaximum = 51077,
    kMark = 51078,
    kFivePoint = 51079,
    kBlock = 51080,
    kDisconnect = 51081,
    kCurrentTestee = 51018,
    kLastTestee = 51019,
    kClose = 48048,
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
    setWindowTitle(texts_(kCaption));
    setFixedDialogFlags(this, false);

    // Who the client is.
    auto* who = new QGridLayout;
    const std::pair<int, int> left[] = {{kComputerName, Model::kComputer},
                                        {kUserName, Model::kUserName},
                                        {kClientId, Model::kNumber}};
    const std::pair<int, int> right[] = {
        {kStatus, Model::kStatus}, {kTime, Model::kConnection}, {kIpAddress, Model::kIpAddress}};
    for (int i = 0; i < 3; ++i) {
        QLineEdit* l = makeField(left[i].second);
        QLineEdit* r = makeField(right[i].second);
        who->addWidget(makeLabel(left[i].first, l), i, 0);
        who->addWidget(l, i, 1);
        who->addWidget(makeLabel(right[i].first, r), i, 2);
        who->addWidget(r, i, 3);
    }
    who->setColumnStretch(1, 3);
    who->setColumnStretch(3, 2);
    who->setColumnMinimumWidth(2, 12);

    // The testee.
    auto* testee = new QWidget;
    testee->setObjectName(QStringLiteral("TesteePage"));
    TesteeTitleLabel = makeTitleLabel(testee, QStringLiteral("TesteeTitleLabel"));
    auto* testeeForm = new QFormLayout;
    for (int i = 0; i < kTesteeFieldCount; ++i) {
        QLineEdit* f = makeField(Model::kLastName + i);
        testeeForm->addRow(makeLabel(kTesteeFirstLabel + i, f), f);
    }
    auto* testeeLayout = new QVBoxLayout(testee);
    testeeLayout->addWidget(TesteeTitleLabel);
    testeeLayout->addLayout(testeeForm);
    testeeLayout->addStretch();

    // The test's figures.
    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("TestInfoPage"));
    TestInfoTitleLabel = makeTitleLabel(info, QStringLiteral("TestInfoTitleLabel"));
    const auto group = [&](int titleId, std::initializer_list<std::pair<int, int>> rows) {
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
    infoLayout->addWidget(group(kQuestions, {{kAnswered, Model::kAnswered},
                                             {kCorrect, Model::kCorrect},
                                             {kTotal, Model::kTotalQuestions}}));
    auto* lower = new QHBoxLayout;
    lower->addWidget(group(kPoints, {{kEarned, Model::kPoints}, {kMaximum, Model::kTotalPoints}}));
    lower->addWidget(group(kMark, {{kFivePoint, Model::kMark}}));
    infoLayout->addLayout(lower);
    infoLayout->addStretch();

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    Pages->addTab(testee, texts_(kTesteeDetails));
    Pages->addTab(info, texts_(kTestInfo));

    BlockButton = new QPushButton(texts_(kBlock), this);
    BlockButton->setObjectName(QStringLiteral("BlockButton"));
    DisconnectButton = new QPushButton(texts_(kDisconnect), this);
    DisconnectButton->setObjectName(QStringLiteral("DisconnectButton"));
    CloseButton = new QPushButton(texts_(kClose), this);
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
    edit->setObjectName(QString::fromLatin1(kFieldNames[column]));
    edit->setReadOnly(true);
    fields_[size_t(column)] = edit;
    return edit;
}

QLabel* TDetailedInfoDialog::makeLabel(int textId, QLineEdit* buddy) {
    auto* label = new QLabel(texts_(textId), this);
    label->setBuddy(buddy);
    return label;
}

void TDetailedInfoDialog::setRow(const ConnectedClientsModel::Cells& cells) {
    for (int c = 0; c < Model::kColumnCount; ++c) {
        fields_[size_t(c)]->setText(cells[size_t(c)]);
        fields_[size_t(c)]->setCursorPosition(0);
    }
    const bool between = cells[Model::kStatus] == texts_(windowtext::kStarted);
    const QString title = texts_(between ? kLastTestee : kCurrentTestee);
    TesteeTitleLabel->setText(title);
    TestInfoTitleLabel->setText(title);
    Pages->setCurrentIndex(0);
    CloseButton->setFocus();
}

QString TDetailedInfoDialog::pageTitle() const {
    return TesteeTitleLabel->text();
}

}  // namespace qx::monitor
