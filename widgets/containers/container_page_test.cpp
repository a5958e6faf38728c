// A question page as the Test lays it out: the question and three answers in rich
// text, a fourth answer an OLE object with a cached bitmap, each at its stored bounds
// on the panel. Set QX_PAGE_SHOT=file.png to keep a picture of the page, and
// QX_PAGE_SHOT_WAIT=ms to keep the window up that long (for a screen capture).

#include "tests/support/ole_fixtures.h"
#include "widgets/containers/container_factory.h"
#include "widgets/containers/container_geometry.h"
#include "widgets/containers/ole_view.h"
#include "widgets/containers/rich_text_view.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <vector>

namespace qx {
namespace {

using namespace qx::testing;

QByteArray rtfText(const char* body) {
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
               "{\\colortbl ;\\red0\\green0\\blue128;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs24 ") +
           body + "\\par\r\n}\r\n";
}

// A small bar chart, as an answer object's cached picture.
QImage chart() {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(10, 50, 20, 25, QColor(200, 40, 40));
    p.fillRect(40, 30, 20, 45, QColor(40, 160, 40));
    p.fillRect(70, 10, 20, 65, QColor(40, 60, 200));
    p.setPen(Qt::black);
    p.drawLine(5, 75, 115, 75);
    return image;
}

struct Slot {
    ContainerContent content;
    ContainerBounds bounds;
};

TEST(QuestionPage, ContainersStandAtTheirStoredBounds) {
    const std::vector<Slot> containers = {
        {{rtfText("\\b Which of these is the capital of France?\\b0  Pick one answer."), true},
         {750, 800, 98500, 8700}},
        {{rtfText("\\cf1 Berlin\\cf0"), true}, {3600, 12000, 42500, 6000}},
        {{rtfText("\\cf1 Paris\\cf0"), true}, {3600, 19500, 42500, 6000}},
        {{rtfText("\\cf1 Madrid\\cf0  (the largest city of Spain)"), true},
         {3600, 27000, 42500, 6000}},
        {{dibBlob(chart(), {3175, 2117}), false}, {53600, 12000, 30000, 30000}},
    };

    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    const QColor background(0xF0, 0xF0, 0xE8);
    palette.setColor(QPalette::Window, background);
    panel.setPalette(palette);
    panel.resize(802, 602);
    std::vector<QWidget*> views;
    for (const Slot& slot : containers) {
        QWidget* view = makeContainerView(slot.content, ContainerUse::Test, &panel);
        view->setGeometry(testSlotRect(slot.bounds, panel.size()));
        views.push_back(view);
    }
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // Bounds: the Test's formula on an 800 x 600 usable area, 2 pixels to the right.
    EXPECT_EQ(views[0]->geometry(), QRect(8, 5, 788, 52));
    EXPECT_EQ(views[4]->geometry(), QRect(431, 72, 240, 180));

    const QImage page = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const QByteArray shot = qgetenv("QX_PAGE_SHOT"); !shot.isEmpty())
        page.save(QString::fromLocal8Bit(shot));
    if (const int wait = qEnvironmentVariableIntValue("QX_PAGE_SHOT_WAIT"); wait > 0)
        QTest::qWait(wait);

    // Each text container shows its words (dark pixels) on the panel's colour.
    for (int i = 0; i < 4; ++i) {
        const QRect r = views[size_t(i)]->geometry();
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) dark += qGray(page.pixel(x, y)) < 110;
        }
        EXPECT_GT(dark, 15) << "slot " << i;
        EXPECT_EQ(page.pixel(r.right() - 1, r.bottom() - 1), background.rgb()) << "slot " << i;
    }
    // The object's picture is scaled into its box: bars where the chart has them.
    const QRect ole = views[4]->geometry();
    const auto at = [&](int x, int y) {  // chart coordinates
        return page.pixel(ole.left() + x * ole.width() / 120, ole.top() + y * ole.height() / 80);
    };
    EXPECT_EQ(at(20, 65), qRgb(200, 40, 40));
    EXPECT_EQ(at(50, 50), qRgb(40, 160, 40));
    EXPECT_EQ(at(80, 30), qRgb(40, 60, 200));
    EXPECT_EQ(at(100, 20), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace qx
