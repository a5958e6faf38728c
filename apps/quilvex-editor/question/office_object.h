#pragma once
// New Word and Excel objects without an OLE runtime: an empty Office Open XML document
// embedded the way current office suites embed one (a compound file with the class of
// Word.Document.12 or Excel.Sheet.12 whose "Package" stream holds the .docx or .xlsx),
// and the same object again after the document was edited outside.

#include <QByteArray>
#include <QImage>

namespace qx {
class OleObject;
}

namespace qx::editor {

enum class OfficeKind { Document, Spreadsheet };

// The bytes of an empty .docx or .xlsx. Throws Error(Io) when the archive cannot be
// written.
QByteArray emptyOfficePackage(OfficeKind kind);

// A container blob holding `package` (a .docx or .xlsx) as an embedded Word document
// or Excel worksheet; a `picture` (the document as it looks) becomes its cached
// presentation, so that it is drawn instead of the class placeholder. Throws Error(Io)
// when the compound file cannot be written.
QByteArray makeOfficeObjectBlob(OfficeKind kind, const QByteArray& package,
                                const QImage& picture = QImage());

// Whether `object` is one this system made (only the object's own streams, the package
// and perhaps its picture), so that an edited document can replace it whole without losing
// anything. Sets `kind` when it is.
bool isOfficeObjectWeMade(const OleObject& object, OfficeKind* kind = nullptr);

}  // namespace qx::editor
