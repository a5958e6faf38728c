/*
 * A hidden-at-start notice box with a bold heading over an optional detail line, both centred and
 * word-wrapped. setTexts fills the two labels, placeIn sizes and centres the box over a rectangle
 * of the parent, and showing and hiding are left to the caller.
 */
#include "apps/quilvex-test/notice_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace qx::test {

TNoticePanel::TNoticePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("NoticePanel"));
    setFrameShape(QFrame::StyledPanel);
    // Soft colours: nothing alarming, the testee has lost nothing.
    setStyleSheet(
        QStringLiteral("#NoticePanel { background: #F4F7FB; border: 2px solid #8FA8C8;"
                       " border-radius: 10px; }"
                       "#NoticePanel QLabel { color: #23364F; background: transparent;"
                       " border: none; }"));
    // The labels are children of the panel, so Qt deletes them with it; the stylesheet reaches
    // them through their QLabel type under the panel's object name.
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("NoticeHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    QFont big = heading_->font();
    // Sizes scale from the inherited font, 1.4 times for the heading and 1.15 times for the
    // detail, so they follow the application's base size.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading_->setFont(big);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("NoticeDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    QFont larger = detail_->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.15);
    detail_->setFont(larger);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    layout->addWidget(heading_);
    layout->addWidget(detail_);
    // The panel starts hidden; constructing it shows nothing until the caller calls show().
    hide();
}

void TNoticePanel::setTexts(const QString& heading, const QString& detail) {
    heading_->setText(heading);
    detail_->setText(detail);
    // An empty detail hides its label, so the layout neither reserves a line nor adds spacing
    // under the heading.
    detail_->setVisible(!detail.isEmpty());
}

QString TNoticePanel::heading() const {
    return heading_->text();
}

QString TNoticePanel::detail() const {
    return detail_->text();
}

void TNoticePanel::placeIn(const QRect& area) {
    // Half the area's width, at least 360, but always 20 pixels clear on each side: a width of
    // 1000 gives 500, 600 gives 360, and 300 gives 260.
    const int width = std::min(area.width() - 40, std::max(360, area.width() / 2));
    // The height is what the wrapped labels need at that width, or the size hint when
    // heightForWidth gives nothing, capped at the area's height minus 20.
    const int height =
        std::min(area.height() - 20,
                 heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    // The max(0, …) calls keep the size from going negative when the area is narrower than 40 or
    // lower than 20 pixels.
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2,
                std::max(0, width), std::max(0, height));
}

}  // namespace qx::test
