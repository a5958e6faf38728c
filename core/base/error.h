#pragma once
// One error type for the core: a kind that program logic can branch on and a
// message that says exactly what broke (which field, which offset).
//
// Four ways of reporting a failure are in use; pick by what the caller does next.
// Throw Error when the work cannot go on and the one who can act on it is several
// calls up: opening, decoding and saving files, writing the settings store, anything a
// program shows in a message box or turns into an exit status (the kind says which
// case it is, the message says what and where). Return bool and keep a lastError()
// when failing is an ordinary answer the caller tests for and only sometimes reports,
// as RegistryKey::openKey does for a key that is not there. Return std::optional or a
// result struct with the message (or fill a QString* error) when bad input is expected
// and handled right where it is read, and unwinding would be the wrong tool: a wire
// message from a peer (remote::decodeRequest), a command line, a typed address, a verb
// that opens nothing. Collect a list of problems (QStringList* problems, a problems
// member) when a reader should keep going past a bad item and use the rest: the typed
// settings groups, the port and blocked lists, OLE objects with a damaged stream, the
// load tool's results check. Memory and library set-up are never reported as damaged
// data: they are Error(Resources), so that nobody is told a good file is broken or a
// right password is wrong.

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
        Resources,     // the machine could not give what the work needs: memory, a
                       // library that would not start (nothing is wrong with the data)
    };

    // textId names the localized text the message was made from (none by default);
    // args are the values formatted into it, so a translated text can be made later.
    // errorNumber is the errno of the system call that failed, 0 when none did.
    Error(Kind kind, const QString& message, TextId textId = {}, QStringList args = {},
          int errorNumber = 0);

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    TextId textId() const { return textId_; }
    const QStringList& args() const { return args_; }
    int errorNumber() const { return errorNumber_; }
    // The disk (or the user's quota on it) is full: nothing is wrong with the files, and
    // the work can succeed once room is made.
    bool isDiskFull() const;

private:
    Kind kind_;
    QString message_;
    TextId textId_;
    QStringList args_;
    int errorNumber_ = 0;
};

// The system's text for an errno value, in the system's language ("No space left on
// device"). Thread-safe, unlike strerror.
QString systemErrorText(int errorNumber);

// Error(Io) for a system call on a file that failed with `errorNumber`:
// "<what> \"<path>\": <the system's text>", keeping the number.
Error fileError(const QString& what, const QString& path, int errorNumber);

// Error(Resources) for memory that could not be had; `doing` completes "Not enough
// memory to ...", as in "read \"a.qxa\"" .
Error outOfMemory(const QString& doing);

// The English of the shared texts the core's errors carry (ids::shared::DatabaseNotFound,
// PasswordIncorrect, SizeMismatch), for messages made without a language manager.
namespace text {
QString databaseNotFound();
QString passwordIncorrect();
QString sizeMismatch(qint64 got, qint64 expected);
QString weakKey();
}  // namespace text

}  // namespace qx
