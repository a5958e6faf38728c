/*
 * Returns a sink that shows each message with the static QMessageBox call matching its kind; the
 * QPointer turns into null when the parent widget is deleted.
 */
#include "widgets/dialogs/message_sink.h"

#include <QMessageBox>
#include <QPointer>

namespace qx {

MessageSink messageBoxSink(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](MessageKind kind, const QString& caption, const QString& text) {
        switch (kind) {
            case MessageKind::Error:
                QMessageBox::critical(owner, caption, text);
                break;
            case MessageKind::Information:
                QMessageBox::information(owner, caption, text);
                break;
            case MessageKind::Warning:
                QMessageBox::warning(owner, caption, text);
                break;
        }
    };
}

}  // namespace qx
