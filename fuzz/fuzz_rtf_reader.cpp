// The RTF reader on arbitrary bytes, and the writer on whatever the reader made of
// them (its output must read again). Only a QTextDocument is built: no display, no
// application object, so nothing but the reader and Qt's text classes is exercised.
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    if (!qx::readRtf(rtf, &doc))
        return 0;
    QTextDocument again;
    if (!qx::readRtf(qx::writeRtf(&doc), &again))
        std::abort();  // the writer's own output is always RTF
    return 0;
}
