// The dev service's upload form: the input's first line is the Content-Type header, the rest
// the body, so the fuzzer varies both the boundary and the parts.
#include "FuzzInput.h"

#include "DevMultipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray header = newline >= 0 ? input.left(newline) : input;
    const QByteArray body = newline >= 0 ? input.mid(newline + 1) : QByteArray();
    const auto boundary = DevMultipart::boundaryOf(header);
    if (!boundary)
        return 0;
    FuzzInput::require(!boundary->isEmpty());
    if (const auto parts = DevMultipart::parse(body, *boundary)) {
        for (const DevMultipart::Part &part : *parts) {
            FuzzInput::require(!part.name.isEmpty());
            FuzzInput::require(part.data.size() <= body.size());
        }
        DevMultipart::find(*parts, QByteArrayLiteral("file"));
    }
    return 0;
}
