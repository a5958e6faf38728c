// The OLE container blob reader on arbitrary bytes: header, compound file (libgsf),
// CompObj, presentation and package streams, and the decoding of a cached bitmap;
// then each stream parser on the bytes alone.
#include "ole/ole_object.h"
#include "ole/ole_picture.h"
#include "ole/ole_verb.h"

#include "core/base/error.h"

#include <cstddef>
#include <cstdint>

// libgsf (1.14.50) loses a directory entry, about 135 bytes, when a compound file's
// root entry is damaged. The leak is inside the library, so it is not reported. The
// fast unwinder stops in GLib's allocator, which only libgsf uses in this program;
// every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgsf-1.so\nleak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const qx::OleObject object = qx::OleObject::parse(blob);
        (void)object.displayName();
        (void)qx::oleVerbNames(object);
        (void)qx::safeFileName(object.document().fileName);
        if (const auto& p = object.presentation()) {
            (void)qx::presentationPixelSize(*p);
            if (qx::canDrawPresentation(*p))
                (void)qx::presentationImage(*p);
        }
    } catch (const qx::Error&) {
    }
    // The stream parsers straight on the bytes too: inside a compound file mutations
    // seldom reach them.
    const auto tryParse = [&](auto parse) {
        try {
            parse(blob);
        } catch (const qx::Error&) {
        }
    };
    tryParse(qx::parseCompObj);
    tryParse(qx::parsePresentation);
    tryParse(qx::parseOle10Native);
    tryParse([](const QByteArray& dib) {
        qx::OlePresentation picture;
        picture.format = qx::OlePictureFormat::Dib;
        picture.data = dib;
        return qx::presentationImage(picture);
    });
    return 0;
}
