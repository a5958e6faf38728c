/*
 * Builds the Converter's dialog and runs one conversion per Convert click. The constructor
 * creates, parents and lays out the path, password and button widgets, then fills their texts from
 * the TextSource. Browse fills the path edit through the chooseFile hook. Convert passes the path,
 * password, the screen hook's size and the system code page to legacy::convertFile, and turns a
 * caught Error or bad_alloc into one text for the message hook. programHooks supplies the running
 * program's message box, file dialog and primary-screen size, while tests pass their own hooks.
 */
#include "apps/quilvex-converter/test_convert_form.h"

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "strings/ids/text_ids.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <new>

namespace qx::converter {

namespace {

// "Name (*.x)|*.x|All files (*.*)|*.*" as the file dialog's filter list.
QString dialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over name/pattern pairs and keeps only the names, since Qt reads each pattern from the
    // parentheses in the name; an odd trailing part has no partner and is dropped, e.g. "A
    // (*.a)|*.a|B" yields just "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    return filters.join(QStringLiteral(";;"));
}

// The hourglass while a conversion runs.
class WaitCursor {
public:
    // The cursor is pushed here and popped in the destructor, so every exit from convert's inner
    // block, whether by return or by a caught exception, restores it.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, because a copy would pop the override cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// Falls back to the error's own message when it has no text id or that id's text is empty. With
// arguments the result is the trimmed text, a blank line, then one argument per line, e.g.
// "Decompression Error: Size Mismatch !\n\n" followed by the detail, as the damaged-stream test
// expects.
QString conversionMessage(const Error& error, const TextSource& texts) {
    if (!error.textId())
        return error.message();
    const QString text = texts(error.textId());
    if (text.isEmpty())
        return error.message();
    if (error.args().isEmpty())
        return text;
    return text.trimmed() + QStringLiteral("\n\n") + error.args().join(QLatin1Char('\n'));
}

// Every widget is parented to the dialog or its group box, so Qt deletes them with the dialog; the
// member pointers stay valid for its lifetime.
TestConvertForm::TestConvertForm(TextSource texts, Hooks hooks, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TestConvertForm"));
    group_ = new QGroupBox(this);
    group_->setObjectName(QStringLiteral("ConvertGroup"));
    testLabel_ = new QLabel(group_);
    pathEdit_ = new QLineEdit(group_);
    pathEdit_->setObjectName(QStringLiteral("TestPathEdit"));
    pathEdit_->setMinimumWidth(320);
    // The label's mnemonic moves focus to the path edit.
    testLabel_->setBuddy(pathEdit_);
    browseButton_ = new QPushButton(group_);
    browseButton_->setObjectName(QStringLiteral("BrowseButton"));
    // Not auto-default, so Enter in an edit runs Convert, the default button, rather than Browse.
    browseButton_->setAutoDefault(false);
    browseButton_->setFixedWidth(32);
    passwordLabel_ = new QLabel(group_);
    passwordEdit_ = new QLineEdit(group_);
    passwordEdit_->setObjectName(QStringLiteral("PasswordEdit"));  // shown as typed
    passwordLabel_->setBuddy(passwordEdit_);
    convertButton_ = new QPushButton(this);
    convertButton_->setObjectName(QStringLiteral("ConvertButton"));
    convertButton_->setDefault(true);
    closeButton_ = new QPushButton(this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    closeButton_->setAutoDefault(false);

    auto* grid = new QGridLayout(group_);
    grid->addWidget(testLabel_, 0, 0);
    grid->addWidget(pathEdit_, 0, 1);
    grid->addWidget(browseButton_, 0, 2);
    grid->addWidget(passwordLabel_, 1, 0);
    grid->addWidget(passwordEdit_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(convertButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group_);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(browseButton_, &QPushButton::clicked, this, [this] { browse(); });
    connect(convertButton_, &QPushButton::clicked, this, [this] { convert(); });
    // Close and Escape both reject, which hides the dialog.
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    // Called last, because it needs every widget created above.
    setTexts();
}

void TestConvertForm::setTexts() {
    setWindowTitle(texts_(ids::converter::Caption));
    group_->setTitle(texts_(ids::converter::GroupCaption));
    testLabel_->setText(texts_(ids::converter::TestLabel));
    passwordLabel_->setText(texts_(ids::converter::PasswordLabel));
    browseButton_->setText(texts_(ids::converter::Browse));
    convertButton_->setText(texts_(ids::converter::Convert));
    closeButton_->setText(texts_(ids::shared::Close));
}

void TestConvertForm::browse() {
    const QString chosen = hooks_.chooseFile(texts_(ids::converter::GroupCaption),
                                             dialogFilter(texts_(ids::shared::TestDatabaseFilter)));
    // An empty result means the user cancelled, so the edit keeps whatever it held.
    if (!chosen.isEmpty())
        pathEdit_->setText(QDir::toNativeSeparators(chosen));
}

bool TestConvertForm::convert() {
    // Surrounding spaces are cut from the path, and native separators become '/'; the password is
    // passed exactly as typed.
    const QString path = QDir::fromNativeSeparators(pathEdit_->text().trimmed());
    QString failure;
    {
        WaitCursor wait;
        try {
            legacy::convertFile(path, passwordEdit_->text(), hooks_.screen(), CodePage::system());
            // Success returns at once and shows no message.
            return true;
        } catch (const Error& e) {
            failure = conversionMessage(e, texts_);
        } catch (const std::bad_alloc&) {
            // Memory exhaustion is reported through outOfMemory with the quoted path in its text.
            failure = outOfMemory(QStringLiteral("convert \"%1\"").arg(path)).message();
        }
    }
    hooks_.message(MessageKind::Error, texts_(ids::converter::AppTitle), failure);
    return false;
}

TestConvertForm::Hooks programHooks(QWidget* parent) {
    TestConvertForm::Hooks hooks;
    hooks.message = messageBoxSink(parent);
    hooks.chooseFile = [parent](const QString& caption, const QString& filter) {
        QFileDialog dialog(parent, caption, QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("qxa"));
        // A cancelled dialog or an empty selection yields an empty path, which browse treats as no
        // change.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    hooks.screen = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the size falls back to 1024 by 768.
        const QSize size = screen ? screen->size() : QSize(1024, 768);
        return legacy::ScreenSize{size.width(), size.height()};
    };
    return hooks;
}

}  // namespace qx::converter
