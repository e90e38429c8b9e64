// Link detection of captured texts: a whole web address, bare host or e-mail address, or text.
#include "FuzzInput.h"

#include "services/LinkDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size).trimmed();
    if (LinkDetector::isWholeLink(text)) {
        for (const QChar c : text)
            FuzzInput::require(!c.isSpace());
    }
    return 0;
}
