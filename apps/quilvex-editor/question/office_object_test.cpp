// New Word and Excel objects as the OLE reader and verbs see them.

#include "apps/quilvex-editor/question/office_object.h"

#include "ole/ole_object.h"
#include "tests/support/ole_fixtures.h"

#include <gtest/gtest.h>

namespace qx::editor {
namespace {

// For each kind, builds the empty package, wraps it without a picture and parses it back. It then
// checks the class strings, the embedded file name and bytes, and that the object is recognised as
// ours with the same kind.
TEST(OfficeObject, NewObjectsHoldAnEmptyOfficeDocumentUnderTheUsualClass) {
    const struct {
        OfficeKind kind;
        const char* fileName;
        const char* progId;
        const char* userType;
    } cases[] = {
        {OfficeKind::Document, "document.docx", "Word.Document.12", "Microsoft Word Document"},
        {OfficeKind::Spreadsheet, "document.xlsx", "Excel.Sheet.12", "Microsoft Excel Worksheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QByteArray package = emptyOfficePackage(c.kind);
        // Zip archives begin with the PK signature.
        ASSERT_TRUE(package.startsWith("PK"));
        const OleObject object = OleObject::parse(makeOfficeObjectBlob(c.kind, package));
        EXPECT_TRUE(object.problems().isEmpty()) << object.problems().join(u'\n').toStdString();
        EXPECT_EQ(object.progId(), QLatin1String(c.progId));
        EXPECT_EQ(object.displayName(), QLatin1String(c.userType));
        EXPECT_EQ(object.document().kind, OleDocument::Kind::EmbeddedBytes);
        EXPECT_EQ(object.document().fileName, QLatin1String(c.fileName));
        EXPECT_EQ(object.document().bytes, package);
        OfficeKind kind{};
        EXPECT_TRUE(isOfficeObjectWeMade(object, &kind));
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(OfficeObject, OtherObjectsAreNotReplacedByAnEditedDocument) {
    // Built by the shared fixtures rather than by makeOfficeObjectBlob, so it must not count as
    // one of ours.
    const OleObject package = OleObject::parse(testing::packageBlob("a.docx", "PK..."));
    EXPECT_FALSE(isOfficeObjectWeMade(package));
}

}  // namespace
}  // namespace qx::editor
