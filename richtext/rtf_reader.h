#pragma once
// Reading RTF, as rich-edit controls (RichEdit 2.0 to 4.1, "msftedit"), WordPad and
// Word write it, into a QTextDocument. docs/rtf.md lists what is kept and how the
// rest degrades; richtext/rtf_format.h gives the units and the properties used.

#include <QByteArray>

class QTextDocument;

namespace qx {

struct RtfReadOptions {
    // Code page of the text when the file names none (\ansicpg) and of fonts without
    // a charset; 0 = CodePage::system(). A page neither the core nor the platform's
    // converter knows is replaced by CodePage::system().
    int defaultCodePage = 0;
};

// Reads `rtf` into `doc`, which is cleared first. Never throws, never crashes or hangs
// on bad input: damaged or truncated files give what can be read. Returns false only
// when the bytes are not RTF at all (they do not start with "{\rtf"); `doc` is then
// empty.
bool readRtf(const QByteArray& rtf, QTextDocument* doc, const RtfReadOptions& options = {});

// Whether the bytes start like RTF ("{\rtf", after optional white space).
bool looksLikeRtf(const QByteArray& bytes);

}  // namespace qx
