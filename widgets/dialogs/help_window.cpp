/*
 * Builds a top-level help viewer: Back and Forward buttons and a search field in a bar above a
 * QTextBrowser that resolves relative links against the help folder. The buttons follow the
 * browser's history signals, and the window title follows the shown page's title. helpPagePath
 * turns a topic into a file, preferring the language subfolder. showTopic loads that file and
 * brings the window forward. find searches the shown page and wraps round once. The labels and
 * tooltips stay empty until setTexts is called.
 */
#include "widgets/dialogs/help_window.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/qt_translations.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace qx {

THelpWindow::THelpWindow(QString helpFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), helpFolder_(std::move(helpFolder)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Quilvex System"));
    BackButton = new QToolButton(this);
    BackButton->setObjectName(QStringLiteral("HelpBackButton"));
    BackButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    // The history signals connected below enable this button once there is a page to go back to.
    BackButton->setEnabled(false);
    ForwardButton = new QToolButton(this);
    ForwardButton->setObjectName(QStringLiteral("HelpForwardButton"));
    ForwardButton->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ForwardButton->setEnabled(false);
    SearchLabel = new QLabel(this);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("HelpSearchEdit"));
    SearchEdit->setClearButtonEnabled(true);
    SearchLabel->setBuddy(SearchEdit);
    NotFoundLabel = new QLabel(this);
    NotFoundLabel->setObjectName(QStringLiteral("HelpNotFoundLabel"));
    // The label stays hidden until a search fails, and any edit of the search text hides it again.
    NotFoundLabel->hide();
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to the web are not followed inside the suite, and never handed to a browser.
    Browser->setOpenExternalLinks(false);
    // With this search path, relative links and images inside a page are looked up in the help
    // folder.
    Browser->setSearchPaths({helpFolder_});

    auto* bar = new QHBoxLayout;
    bar->addWidget(BackButton);
    bar->addWidget(ForwardButton);
    bar->addSpacing(12);
    bar->addWidget(SearchLabel);
    bar->addWidget(SearchEdit, 1);
    bar->addWidget(NotFoundLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Browser, 1);

    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
    // sourceChanged also fires for Back and Forward, so the title always matches the page shown; a
    // page without a title gets the fixed caption.
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = Browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Quilvex System") : title);
    });
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] {
        // returnPressed carries no key event, so Shift is read from the application's current
        // modifiers; Shift+Enter searches backwards.
        const bool back = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
        NotFoundLabel->setVisible(!find(SearchEdit->text(), back));
    });
    connect(SearchEdit, &QLineEdit::textChanged, NotFoundLabel, &QWidget::hide);
    resize(760, 600);
}

// Only the tooltips and labels are translated. This can be called again whenever the language
// changes.
void THelpWindow::setTexts(const TextSource& text) {
    BackButton->setToolTip(text(ids::shared::HelpBack));
    ForwardButton->setToolTip(text(ids::shared::HelpForward));
    SearchLabel->setText(text(ids::shared::HelpSearch));
    NotFoundLabel->setText(text(ids::shared::HelpNotFound));
}

// Example: folder "/h", language "rus", topic "/report/a.htm" becomes "report/a.htm". The function
// tries "/h/rus/report/a.htm", then "/h/report/a.htm", and returns empty if neither is a file.
QString helpPagePath(const QString& helpFolder, const QString& language, const QString& topic) {
    QString relative = topic;
    while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
    const QDir folder(helpFolder);
    // A language code is three lower-case letters; anything else would reach outside.
    static const QRegularExpression kCode(QStringLiteral("^[a-z]{3}$"));
    // A code that fails the pattern, such as an empty one, skips the translated page and goes
    // straight to the English one.
    if (kCode.match(language).hasMatch()) {
        const QString translated = folder.filePath(language + QLatin1Char('/') + relative);
        if (QFileInfo(translated).isFile())
            return translated;
    }
    const QString english = folder.filePath(relative);
    return QFileInfo(english).isFile() ? english : QString();
}

bool THelpWindow::showTopic(const QString& topic) {
    // A language given through setLanguage wins; otherwise the code last passed to
    // installQtTranslations is used.
    const QString path =
        helpPagePath(helpFolder_, language_ ? *language_ : interfaceLanguage(), topic);
    // Returning here leaves the current page and the window's visibility as they were.
    if (path.isEmpty())
        return false;
    Browser->setSource(QUrl::fromLocalFile(path));
    // The window is centred only while hidden, so one already on screen stays where the user put
    // it when a later topic opens.
    if (!isVisible()) {
        if (const QWidget* owner = parentWidget()) {
            const QRect area = owner->screen() ? owner->screen()->availableGeometry() : QRect();
            if (area.isValid())
                move(area.center() - rect().center());
        }
    }
    // These calls also bring an already open window to the front.
    show();
    raise();
    activateWindow();
    return true;
}

bool THelpWindow::find(const QString& words, bool backwards) {
    // An empty search counts as found, so the "not found" label stays hidden.
    if (words.isEmpty())
        return true;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // QTextBrowser::find starts at the cursor and selects the match, so each Enter steps to the
    // next match.
    if (Browser->find(words, flags))
        return true;
    // Once round from the other end.
    QTextCursor cursor = Browser->textCursor();
    // The second search restarts from the far end and covers the part of the page the first one
    // skipped. If it fails too, the words are nowhere in the page.
    cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    Browser->setTextCursor(cursor);
    return Browser->find(words, flags);
}

}  // namespace qx
