#pragma once
// Writing a QTextDocument as RTF in the form WordPad and rich-edit controls write:
// a font and a colour table, \pard paragraphs, \'hh for the characters of the code
// page and \uN? for the rest, \pn bullets and numbering, \trowd tables and PNG or
// JPEG pictures. readRtf reads the result back to the same formatting.

#include <QByteArray>

class QTextDocument;

namespace qx {

struct RtfWriteOptions {
    // Code page of the text, written as \ansicpg; 0 = CodePage::system(). A page the
    // core does not support is replaced by CodePage::system().
    int codePage = 0;
};

QByteArray writeRtf(const QTextDocument* doc, const RtfWriteOptions& options = {});

}  // namespace qx
