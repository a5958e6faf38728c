#pragma once
// How a window shows its messages. Programs show message boxes captioned with their
// title; tests put a recorder in their place so that no modal box blocks them.

#include <QString>

#include <functional>

class QWidget;

namespace qx {

enum class MessageKind { Error, Information, Warning };

using MessageSink =
    std::function<void(MessageKind kind, const QString& caption, const QString& text)>;

// Message boxes with the error, information or warning icon, over `parent`.
MessageSink messageBoxSink(QWidget* parent);

}  // namespace qx
