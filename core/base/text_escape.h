#pragma once
// Text from outside (the network, a file) made safe to put into a log line, standard
// error or a terminal: a control character there could forge a line ("\n[...] - Server
// stopped"), move the cursor, retitle the terminal or reorder what is shown.

#include <QString>

namespace qx {

// Every C0 and C1 control character (and DEL) as \xNN (two hexadecimal digits), and the
// characters that change how text around them is laid out (line and paragraph
// separators, bidirectional embeddings, overrides and isolates) as \uNNNN. Everything
// else, the backslash included, stays as it is.
QString escapeControls(const QString& text);

// escapeControls(), and at most `maxLength` characters of the result: a longer text is
// cut and ends in "... (N more characters)".
QString escapeControls(const QString& text, qsizetype maxLength);

}  // namespace qx
