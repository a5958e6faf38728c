#pragma once
// The test window's small parts: its drawn button icons (no artwork files) and the
// look of its bars and top-bar items.

#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace qx::test {

QIcon answerIcon();    // a green tick
QIcon bypassIcon();    // a blue arrow bending forward
QIcon closeIcon();     // the full-screen window's own close button
QIcon minimizeIcon();  // and its minimize button
QIcon enlargeIcon();   // a magnifying glass, on pictures shown smaller than they are

// A top-bar item: plain text in a sunken frame, a little larger than the window's.
// Text longer than the item ends in "..." instead of being cut off mid-letter (text()
// keeps all of it).
QLabel* makeItemLabel(QWidget* parent, const QString& name);
// The width an item needs to show its whole text.
int itemTextWidth(const QLabel* item);
// The top and the bottom bar: raised panels with a one-pixel edge.
QFrame* makeBar(QWidget* parent, const QString& name);

}  // namespace qx::test
