#pragma once
// One error type for the core: a kind that program logic can branch on and a
// message that says exactly what broke (which field, which offset).

#include "strings/ids/text_id.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace qx {

class Error : public std::runtime_error {
public:
    enum class Kind {
        Io,            // the file system refused (open, read, write, rename, lock)
        NotFound,      // a file that must exist does not
        BadPassword,   // the keyword check failed
        WeakKey,       // the keyword yields a weak Blowfish key (EWeakKey)
        BadKeyword,    // the keyword cannot be used at all (too long)
        Format,        // the bytes do not follow the file format
        SizeMismatch,  // the inflated stream has another size than its header says
        Value,         // a value that cannot be stored (too long, out of range)
        Usage,         // a caller asked for something that makes no sense
    };

    // textId names the localized text the message was made from (none by default);
    // args are the values formatted into it, so a translated text can be made later.
    Error(Kind kind, const QString& message, TextId textId = {}, QStringList args = {});

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    TextId textId() const { return textId_; }
    const QStringList& args() const { return args_; }

private:
    Kind kind_;
    QString message_;
    TextId textId_;
    QStringList args_;
};

// The English of the shared texts the core's errors carry (ids::shared::DatabaseNotFound,
// PasswordIncorrect, SizeMismatch), for messages made without a language manager.
namespace text {
QString databaseNotFound();
QString passwordIncorrect();
QString sizeMismatch(qint64 got, qint64 expected);
QString weakKey();
}  // namespace text

}  // namespace qx
