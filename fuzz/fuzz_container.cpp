// The cipher container reader on arbitrary file bytes, under the empty keyword and a
// fixed one.
#include "core/base/error.h"
#include "core/format/stream_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)qx::TBFH::headerProblem(file.constData(), file.size());
    for (const char* keyword : {"", "pw"}) {
        try {
            QByteArray buffer = file;
            qx::decipherDatabase(buffer, QString::fromLatin1(keyword), QStringLiteral("input"));
        } catch (const qx::Error&) {
        }
    }
    return 0;
}
