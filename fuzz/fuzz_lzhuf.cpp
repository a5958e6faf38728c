// The old test databases' compressed container ("@LHC", LZHUF) on arbitrary bytes: as a
// whole container, and as a bare bit stream with the size taken from the first two
// bytes; what decodes is then read as old test data.
#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/legacy/lhc_container.h"
#include "core/legacy/lzhuf.h"
#include "core/legacy/old_test.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString what = QStringLiteral("input");
    try {
        const QByteArray plain = qx::lhc::decode(input, what);
        (void)qx::legacy::parseOldData(plain, qx::CodePage::get(1252), what);
    } catch (const qx::Error&) {
    }
    if (size >= 2) {
        const qint64 expected = qint64(data[0]) | qint64(data[1]) << 8;
        try {
            QByteArray partial;
            (void)qx::lzhuf::decode(input.constData() + 2, input.size() - 2, expected, 2, what,
                                    &partial);
        } catch (const qx::Error&) {
        }
    }
    return 0;
}
