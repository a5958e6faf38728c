#pragma once
// OLE container blobs for tests, built independently of the code under test: the
// compound file is written by libgsf's own writer, the stream payloads byte by byte
// from the published layouts.

#include "ole/ole_verb.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qx::testing {

// Records what a verb would open instead of launching anything; `answer` is what the
// desktop would say.
class RecordingOpener final : public DocumentOpener {
public:
    bool openDocument(const QString& path) override {
        opened << path;
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

struct StreamEntry {
    QByteArray name;  // may start with \001, \002
    QByteArray data;
};

// A compound file with these streams at its root and the given root CLSID (text form;
// empty leaves it null). A name "storage/stream" puts the stream into a child storage.
QByteArray compoundFile(const std::vector<StreamEntry>& streams, const QString& clsid = {});

// A zip archive holding these files (for Office Open XML packages).
QByteArray zipFile(const std::vector<StreamEntry>& files);

// "BDOC", aspect, length (the real one unless `statedLength`), then the storage.
QByteArray oleBlob(const QByteArray& storage, int32_t aspect = 1,
                   std::optional<uint32_t> statedLength = std::nullopt);

QByteArray compObjStream(const QByteArray& ansiUserType, const QByteArray& progId,
                         const QString& unicodeUserType = {});
QByteArray presentationStream(uint32_t clipboardFormat, int32_t aspect, QSize himetric,
                              const QByteArray& data);
QByteArray ole10NativeStream(const QByteArray& label, const QByteArray& sourcePath,
                             const QByteArray& data);
// A bottom-up 24-bit DIB (BITMAPINFOHEADER, no colour table) of `image`.
QByteArray dibOf(const QImage& image);
// A tiny valid Windows metafile (header and end record).
QByteArray tinyMetafile();

// Ready-made objects.
QByteArray packageBlob(const QByteArray& label, const QByteArray& data);
QByteArray wordBlob();
QByteArray dibBlob(const QImage& image, QSize himetric = {});
QByteArray metafileBlob(QSize himetric);

inline constexpr char kWordClsid[] = "{00020906-0000-0000-C000-000000000046}";
inline constexpr char kPackageClsid[] = "{0003000C-0000-0000-C000-000000000046}";

}  // namespace qx::testing
