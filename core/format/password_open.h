#pragma once
// The open-with-password procedure shared by every program that opens a database:
// the stored password, then the empty password, then up to three prompts.

#include "strings/ids/text_id.h"

#include <QString>

#include <functional>
#include <optional>

namespace qx {

struct PasswordPrompt {
    // Asks the user for a password: the typed text, or nullopt for Cancel.
    std::function<std::optional<QString>()> ask;
    // Shows a message to the user (the ids::shared::PasswordIncorrect notice).
    std::function<void(TextId textId, const QString& message)> notify;
};

// Returns the keyword that opens the file at `path`, or nullopt when the user
// cancelled or gave a wrong password three times. Throws Error(NotFound) with the
// ids::shared::DatabaseNotFound text when the file does not exist, Error(Io) when it cannot be
// read, and Error(Format) when it is not a database at all (no password could open it). Only the
// file's header is read.
std::optional<QString> openWithPassword(const QString& path, const QString& storedPassword,
                                        const PasswordPrompt& prompt);

// The key check alone, on a file's first bytes: does `keyword` open it?
bool keywordOpens(const QByteArray& head, const QString& keyword);

}  // namespace qx
