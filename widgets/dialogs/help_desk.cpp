#include "widgets/dialogs/help_desk.h"

#include "widgets/dialogs/help_window.h"
#include "widgets/dialogs/qt_translations.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace qx {

namespace {

constexpr char kTopicProperty[] = "qxHelpTopic";

}  // namespace

void setHelpTopic(QWidget* window, const QString& topic) {
    window->setProperty(kTopicProperty, topic);
}

QString helpTopicOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString topic = w->property(kTopicProperty).toString();
        if (!topic.isEmpty())
            return topic;
    }
    return {};
}

THelpDesk::THelpDesk(QString helpFolder, QString mainTopic, TextSource text, QObject* parent)
    : QObject(parent),
      helpFolder_(std::move(helpFolder)),
      mainTopic_(std::move(mainTopic)),
      text_(std::move(text)) {
    opener_ = [this](const QString& topic) { open(topic); };
}

THelpDesk::~THelpDesk() {
    if (qApp)
        qApp->removeEventFilter(this);
    delete window_.data();
}

void THelpDesk::setHelpFolder(const QString& folder) {
    if (folder == helpFolder_)
        return;
    helpFolder_ = folder;
    delete window_.data();
}

void THelpDesk::watchF1() {
    qApp->installEventFilter(this);
}

QString THelpDesk::topicFor(const QWidget* widget) const {
    const QString topic = helpTopicOf(widget);
    return topic.isEmpty() ? mainTopic_ : topic;
}

bool THelpDesk::open(const QString& topic, QWidget* asking) {
    if (!asking)
        asking = f1Widget_;  // the window F1 was pressed in
    // A popup menu closes (and a context menu is gone) at once: the window it belongs to.
    while (asking && asking->window()->windowType() == Qt::Popup)
        asking = asking->window()->parentWidget();
    if (!asking)
        asking = QApplication::activeModalWidget();
    if (!asking)
        asking = QApplication::activeWindow();
    // The help window itself never stands over itself.
    if (asking && window_ && (asking == window_ || window_->isAncestorOf(asking)))
        asking = window_->parentWidget();
    if (asking)
        asking = asking->window();
    if (!window_)
        window_ = new THelpWindow(helpFolder_, asking);
    else if (window_->parentWidget() != asking)
        window_->setParent(asking, Qt::Window);
    window_->setTexts(text_);
    if (window_->showTopic(topic))
        return true;
    if (missing_) {
        QString relative = topic;
        while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
        missing_(QDir::toNativeSeparators(QDir(helpFolder_).filePath(relative)));
    }
    return false;
}

bool THelpDesk::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // F1 in the help window is not a question about another page.
    if (window_ && (widget == window_ || window_->isAncestorOf(widget)))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken here rather than by a window's own F1 shortcut, so that every window
        // answers alike: the page of the window the key was pressed in.
        event->accept();
        return true;
    }
    f1Widget_ = widget;
    opener_(topicFor(widget));
    f1Widget_ = nullptr;
    return true;
}

}  // namespace qx
