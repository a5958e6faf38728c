/*
 * Shows the about box and its credits panel. When idle, TCreditsPanel paints its lines still on
 * the button colour. While its 40 ms timer runs, it scrolls them up on black, one pixel per tick.
 * THelpMenu stacks the panel over the notice label. Each show starts a single-shot delay that
 * leads to startCredits. Clicks on the panel, OK and hiding lead to stopCredits, which also
 * cancels a pending delay.
 */
#include "widgets/dialogs/help_menu.h"

#include "strings/ids/text_ids.h"
#include "widgets/dialogs/artwork.h"
#include "widgets/dialogs/dialog_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qx {

TCreditsPanel::TCreditsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CreditsPanel"));
    setMinimumHeight(90);
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const int lineHeight = fontMetrics().height();
        // One cycle is the panel height plus all its lines, so the text enters at the bottom and
        // wraps only after the last line has left the top. For example, a 90 px panel with four 15
        // px lines gives 150 ticks, which is 6 s at 40 ms. A zero cycle keeps the offset at 0 and
        // avoids a modulo by zero.
        const int cycle = height() + lineHeight * int(lines_.size());
        offset_ = cycle > 0 ? (offset_ + 1) % cycle : 0;
        update();
    });
}

void TCreditsPanel::setLines(const QStringList& lines) {
    lines_ = lines;
    update();
}

void TCreditsPanel::start() {
    // Every start begins with the text just below the bottom edge.
    offset_ = 0;
    timer_.start();
    update();
}

void TCreditsPanel::stop() {
    timer_.stop();
    update();
}

void TCreditsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int lineHeight = fontMetrics().height();
    // isScrolling() is the timer state, so the painting follows start() and stop().
    if (isScrolling()) {
        p.fillRect(rect(), Qt::black);
        p.setPen(Qt::white);
        int y = height() - offset_;
        for (const QString& line : lines_) {
            p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    } else {
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(Qt::black);
        int y = 4;
        for (const QString& line : lines_) {
            // The still view stops drawing once a line would begin below the panel.
            if (y > height())
                break;
            p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }
}

// Every mouse button press on the panel counts as a click.
void TCreditsPanel::mousePressEvent(QMouseEvent*) {
    emit clicked();
}

THelpMenu::THelpMenu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpMenu"));
    setFixedDialogFlags(this, false);

    Picture = new QLabel(this);
    Picture->setPixmap(drawLogo(QSize(420, 120)));
    ProductNameLabel = new QLabel(QStringLiteral("Quilvex System:"), this);
    ProductNameLabel->setObjectName(QStringLiteral("ProductNameLabel"));
    QFont bold = ProductNameLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ProductNameLabel->setFont(bold);
    ProductMemberNameLabel = new QLabel(this);
    ProductMemberNameLabel->setObjectName(QStringLiteral("ProductMemberNameLabel"));
    ProductMemberNameLabel->setFont(bold);
    ProductVersionLabel = new QLabel(this);
    ProductVersionLabel->setObjectName(QStringLiteral("ProductVersionLabel"));
    ProductBuildLabel = new QLabel(this);
    ProductBuildLabel->setObjectName(QStringLiteral("ProductBuildLabel"));

    CreditsPanel = new TCreditsPanel(this);
    NoticeLabel = new QLabel(this);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->setAlignment(Qt::AlignCenter);
    NoticeLabel->setMinimumHeight(90);
    // Lets clicks on the notice reach this dialog's eventFilter.
    NoticeLabel->installEventFilter(this);
    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        stopCredits();
        accept();
    });
    connect(CreditsPanel, &TCreditsPanel::clicked, this, &THelpMenu::stopCredits);

    // The scrolling panel and the notice share one place: the panel covers the
    // notice while it scrolls.
    creditsStack_ = new QStackedLayout;
    // Added first, so the notice is what the stack shows until scrolling starts.
    creditsStack_->addWidget(NoticeLabel);
    creditsStack_->addWidget(CreditsPanel);

    auto* names = new QHBoxLayout;
    names->addWidget(ProductNameLabel);
    names->addWidget(ProductMemberNameLabel);
    names->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Picture, 0, Qt::AlignHCenter);
    layout->addLayout(names);
    layout->addWidget(ProductVersionLabel);
    layout->addWidget(ProductBuildLabel);
    layout->addLayout(creditsStack_);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    delay_.setSingleShot(true);
    delay_.setInterval(kScrollDelayMs);
    connect(&delay_, &QTimer::timeout, this, &THelpMenu::startCredits);
}

void THelpMenu::setTexts(const TextSource& text, const QString& programName) {
    setWindowTitle(text(ids::shared::AboutCaption));
    ProductMemberNameLabel->setText(programName);
    ProductVersionLabel->setText(text(ids::shared::Version) + QLatin1String(kProductVersion));
    ProductBuildLabel->setText(text(ids::shared::BuiltOn) + QLatin1String(kProductBuildDate));
    // Each line of the Credits text becomes one panel line, so "Line one\nLine two" gives two
    // lines.
    CreditsPanel->setLines(text(ids::shared::Credits).split(QLatin1Char('\n')));
    NoticeLabel->setText(text(ids::shared::AboutNotice));
    OKButton->setText(text(ids::shared::Ok));
}

void THelpMenu::startCredits() {
    // Stops a pending delay, so its timeout cannot restart a scroll that a click has already
    // started.
    delay_.stop();
    creditsStack_->setCurrentWidget(CreditsPanel);
    CreditsPanel->start();
}

void THelpMenu::stopCredits() {
    delay_.stop();
    CreditsPanel->stop();
    creditsStack_->setCurrentWidget(NoticeLabel);
}

void THelpMenu::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    centerOnScreen(this);
    // Each show returns to the notice and restarts the full delay.
    stopCredits();
    delay_.start();
}

void THelpMenu::hideEvent(QHideEvent* e) {
    stopCredits();
    QDialog::hideEvent(e);
}

bool THelpMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NoticeLabel && event->type() == QEvent::MouseButtonPress) {
        startCredits();
        // Returning true consumes the press, so the label does nothing more with it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qx
