#include "core/format/password_open.h"

#include "core/base/error.h"
#include "core/format/stream_codec.h"
#include "strings/ids/text_ids.h"

#include <QFile>

namespace qx {

bool keywordOpens(const QByteArray& head, const QString& keyword) {
    TBFH cipher;
    try {
        cipher.setKeyword(keyword);
    } catch (const Error&) {
        return false;  // a weak or overlong keyword can never have written a file
    }
    return cipher.checkKey(head.constData(), head.size());
}

std::optional<QString> openWithPassword(const QString& path, const QString& storedPassword,
                                        const PasswordPrompt& prompt) {
    QFile file(path);
    if (!file.exists()) {
        throw Error(Error::Kind::NotFound, text::databaseNotFound(), ids::shared::DatabaseNotFound,
                    {path});
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("Cannot open \"%1\": %2").arg(path, file.errorString()));
    }
    // Enough for every container mode's header plus the bytes the check covers.
    const QByteArray head = file.read(container::kLegacyHeaderSize + container::kCheckedPrefix);
    // The head's length is a multiple of 8 past both data offsets, so only a whole
    // (short) file can fail the length checks here.
    const QString problem = TBFH::headerProblem(head.constData(), head.size());
    if (!problem.isEmpty()) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("\"%1\" is not a Quilvex database: %2").arg(path, problem));
    }
    if (keywordOpens(head, storedPassword))
        return storedPassword;
    if (keywordOpens(head, QString()))
        return QString();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::optional<QString> typed = prompt.ask ? prompt.ask() : std::nullopt;
        if (!typed)
            return std::nullopt;
        if (keywordOpens(head, *typed))
            return typed;
        if (attempt < 3 && prompt.notify)
            prompt.notify(ids::shared::PasswordIncorrect, text::passwordIncorrect());
    }
    return std::nullopt;
}

}  // namespace qx
