// The metafile player on arbitrary bytes: WMF and EMF records drawn into a small image
// (with a GUI application on the offscreen platform, so text records are drawn too),
// and the bitmap decoder on the bytes alone. Nothing may crash, hang or allocate
// without bound; the player's own limits are lowered so that each input stays quick.
#include "metafile/metafile.h"
#include "metafile/metafile_player.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Fontconfig keeps caches it allocates on first use for the life of the process; the
// leak checker sees them at exit. Every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qx::metafile::Limits limits;
    limits.maxMilliseconds = 1000;
    limits.maxRecords = 20000;
    qx::metafile::Report report;
    (void)qx::metafile::naturalSize(bytes);
    (void)qx::metafile::renderImage(bytes, {96, 64}, &report, limits);
    (void)qx::metafile::decodeDib(bytes, 1 << 20);
    return 0;
}
