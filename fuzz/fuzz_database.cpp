// Whole database loads. The input is taken as the plain payload and enciphered with
// the empty keyword first, so that the fuzzer reaches the header, zlib and table
// stream parsers rather than stopping at the key check. The first byte chooses a test
// or a results database.
#include "core/base/error.h"
#include "core/format/results_database.h"
#include "core/format/stream_codec.h"
#include "core/format/test_database.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool results = data[0] & 1;
    qx::TBFH cipher;
    cipher.setKeyword(QString());
    const QByteArray file =
        cipher.encipher(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const qx::CodePage& cp = qx::CodePage::get(1252);
    try {
        if (results) {
            const qx::ResultsDatabase db = qx::ResultsDatabase::decode(file, QString(), cp);
            for (int r = 0; r < db.results.recordCount(); ++r) (void)db.record(r, cp);
        } else {
            (void)qx::TestDatabase::decode(file, QString(), cp);
        }
    } catch (const qx::Error&) {
    }
    return 0;
}
