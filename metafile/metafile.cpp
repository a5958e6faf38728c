/*
 * Picks the metafile player from the bytes' header and sizes or draws the picture. detect()
 * decides the kind on every call; naturalSize() and render() pass the bytes to the WMF or EMF code
 * by that kind. renderImage() checks the size and kind first, then paints a transparent image
 * through render() and keeps it only when render() succeeds.
 */
#include "metafile/metafile.h"

#include "metafile/metafile_player.h"

#include <QPainter>

namespace qx::metafile {

namespace {

constexpr int kMaxImageSide = 8192;

}  // namespace

Kind detect(const QByteArray& data) {
    // EMF needs the record type 1 at offset 0 and the signature at offset 40, hence the 44-byte
    // minimum. WMF is recognised by one four-byte start alone, or by either of two others only
    // when at least 18 bytes are present.
    if (data.size() >= 44 && data.startsWith(QByteArrayView("\x01\x00\x00\x00", 4)) &&
        data.mid(40, 4) == QByteArrayView(" EMF"))
        return Kind::Emf;
    if (data.startsWith(QByteArrayView("\xD7\xCD\xC6\x9A", 4)))
        return Kind::Wmf;
    if (data.size() >= 18 && (data.startsWith(QByteArrayView("\x01\x00\x09\x00", 4)) ||
                              data.startsWith(QByteArrayView("\x02\x00\x09\x00", 4))))
        return Kind::Wmf;
    return Kind::Unknown;
}

QSizeF naturalSize(const QByteArray& data, double dpi) {
    switch (detect(data)) {
        case Kind::Wmf:
            return wmfNaturalSize(data, dpi);
        case Kind::Emf:
            return emfNaturalSize(data, dpi);
        default:
            return {};
    }
}

bool render(const QByteArray& data, QPainter& painter, const QRectF& target, Report* report,
            const Limits& limits) {
    Report local;
    Report& r = report ? *report : local;
    // The report is cleared before anything else, so a report reused by the caller keeps nothing
    // from an earlier drawing, even on the early failures below.
    r = Report();
    if (!target.isValid() || target.isEmpty()) {
        r.problem = QStringLiteral("nothing to draw into");
        return false;
    }
    switch (detect(data)) {
        case Kind::Wmf:
            return playWmf(data, painter, target, r, limits);
        case Kind::Emf:
            return playEmf(data, painter, target, r, limits);
        default:
            r.problem = QStringLiteral("not a Windows metafile");
            return false;
    }
}

QImage renderImage(const QByteArray& data, QSize size, Report* report, const Limits& limits) {
    if (size.isEmpty() || size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
        detect(data) == Kind::Unknown) {
        if (report) {
            *report = Report();
            report->problem = QStringLiteral("no metafile, or no size to draw it at");
        }
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    bool ok = false;
    {
        QPainter painter(&image);
        // The painter lives only in this block, so it has finished with the image before the image
        // is returned.
        ok = render(data, painter, QRectF(QPointF(0, 0), QSizeF(size)), report, limits);
    }
    return ok ? image : QImage();
}

}  // namespace qx::metafile
