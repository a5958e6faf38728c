/*
 * Shows a splash window with a drawn logo and version and build labels, and keeps it up for at
 * least the timer's interval. Two flags work together. timerFired_ unlocks closing; closeWanted_
 * records that a close was asked for before that. closeEvent refuses early closes but remembers
 * them, and the timeout handler then performs the close. While the window is shown, an
 * application-wide event filter dismisses it as soon as a top-level dialog appears. The filter
 * also checks, after any top-level window hides, whether a quit-on-close window is still visible.
 */
#include "widgets/dialogs/logo_screen_menu.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace qx {

TLogoScreenMenu::TLogoScreenMenu(const TextSource& text, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LogoScreenMenu"));
    const QSize size(480, 240);
    setFixedSize(size);
    Picture = new QLabel(this);
    Picture->setPixmap(drawLogo(size));
    // The picture fills the whole fixed-size window; the labels created after it are stacked above
    // it.
    Picture->setGeometry(0, 0, size.width(), size.height());

    VerNumLabel = new QLabel(this);
    VerNumLabel->setObjectName(QStringLiteral("VerNumLabel"));
    BuildNumLabel = new QLabel(this);
    BuildNumLabel->setObjectName(QStringLiteral("BuildNumLabel"));
    for (QLabel* label : {VerNumLabel, BuildNumLabel}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0xD8, 0xE4, 0xF5));
        label->setPalette(pal);
    }
    VerNumLabel->setText(text(ids::shared::Version) + QLatin1String(kProductVersion));
    BuildNumLabel->setText(text(ids::shared::BuiltOn) + QLatin1String(kProductBuildDate));
    // The labels are right-aligned 16 px from the right edge; with a height of 240 they sit at y
    // 188 and y 210.
    VerNumLabel->setGeometry(0, size.height() - 52, size.width() - 16, 20);
    BuildNumLabel->setGeometry(0, size.height() - 30, size.width() - 16, 20);

    CloseTimer.setSingleShot(true);
    CloseTimer.setInterval(kMinimumShowMs);
    // If a close was already asked for, the timeout performs it; otherwise it only allows later
    // closes.
    connect(&CloseTimer, &QTimer::timeout, this, [this] {
        timerFired_ = true;
        if (closeWanted_)
            close();
    });
}

void TLogoScreenMenu::showSplash() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    show();
    raise();
    CloseTimer.start();
    // A filter on the application sees the events of every object, so eventFilter can notice other
    // windows; closeEvent removes it.
    qApp->installEventFilter(this);
}

void TLogoScreenMenu::finish() {
    closeWanted_ = true;
    // A timer that is not running covers finish being called before showSplash started it; the
    // window then closes at once.
    if (timerFired_ || !CloseTimer.isActive()) {
        timerFired_ = true;
        close();
    }
}

void TLogoScreenMenu::dismiss() {
    // The timer is stopped so its timeout cannot run after the window has gone.
    CloseTimer.stop();
    timerFired_ = true;
    closeWanted_ = true;
    close();
}

void TLogoScreenMenu::closeEvent(QCloseEvent* event) {
    // A close that comes too early, from any source, is refused but remembered, so the timeout
    // closes the window.
    if (!timerFired_) {
        closeWanted_ = true;
        event->ignore();
        return;
    }
    qApp->removeEventFilter(this);
    event->accept();
}

bool TLogoScreenMenu::eventFilter(QObject* watched, QEvent* event) {
    // The isVisible check makes the filter ignore dialogs once the logo has gone.
    if (event->type() == QEvent::Show && isVisible()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow()) {
            dismiss();
            // The window manager may have given the focus to the logo's neighbour.
            QPointer<QDialog> shown(dialog);
            // Raising is deferred until the dialog's show has finished. The QPointer and the
            // dialog as context object drop the call if the dialog is deleted first.
            QTimer::singleShot(0, dialog, [shown] {
                if (shown && shown->isVisible()) {
                    shown->raise();
                    shown->activateWindow();
                }
            });
        }
    }
    if (event->type() == QEvent::Hide && watched != this && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            // When the program's last window has gone, the logo goes too, and with it
            // the program; otherwise it would go on with nothing to show.
            QTimer::singleShot(0, this, [this] {
                if (!isVisible())
                    return;
                const QWidgetList windows = QApplication::topLevelWidgets();
                const bool alone = std::none_of(windows.begin(), windows.end(), [this](QWidget* w) {
                    // Only visible windows that would quit the application on close count as
                    // company.
                    return w != this && w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose);
                });
                if (alone)
                    dismiss();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qx
