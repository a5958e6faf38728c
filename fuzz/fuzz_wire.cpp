// The remote service's message decoding on arbitrary bytes, as a request and as a reply.
// The encoding is canonical: whatever decodes must encode back to the very same bytes
// (and so decode again to the same message).
#include "remote/wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    if (const std::optional<qx::remote::Request> request =
            qx::remote::decodeRequest(body, &error)) {
        if (qx::remote::encodeRequest(*request) != body)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();  // a refusal always says why
    }
    error.clear();
    if (const std::optional<qx::remote::Reply> reply = qx::remote::decodeReply(body, &error)) {
        if (qx::remote::encodeReply(*reply) != body)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
