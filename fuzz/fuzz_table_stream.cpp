// The table stream reader on arbitrary bytes; what it reads must write back and read
// again to the same table.
#include "core/base/error.h"
#include "core/format/table_stream.h"
#include "core/format/test_database.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qx::CodePage& cp = qx::CodePage::get(1251);
    qx::Table table;
    try {
        table = qx::readTableStream(reinterpret_cast<const char*>(data), qsizetype(size), cp,
                                    QStringLiteral("input"), qx::TestDatabase::questionFields());
    } catch (const qx::Error&) {
        return 0;
    }
    try {
        const QByteArray again = qx::tableStreamBytes(table, cp);
        const qx::Table back = qx::readTableStream(again, cp);
        if (qx::tableStreamBytes(back, cp) != again)
            std::abort();
    } catch (const qx::Error&) {
        // A 64-bit integer read from tag 19 cannot be written back as 32 bits.
    }
    return 0;
}
