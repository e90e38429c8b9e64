// An image item's display data as the service sends it (Base64 text or a data URL): the one
// parser that the card, the copy, the viewer and the full-size cache share, and the picture that
// the decoded bytes make at a card's bounded size.
#include "FuzzInput.h"

#include "models/DisplayImageData.h"
#include "models/ImageDecoder.h"
#include "services/ImageCacheService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    const auto cached = ImageCacheService::decodeBase64(text);
    const auto payload = DisplayImageData::base64Payload(text);
    // One Base64 rule: the cache reads exactly what every other reader reads.
    FuzzInput::require(cached.has_value() == payload.has_value());
    DisplayImageData::digest(text);
    if (!DisplayImageData::isBase64Candidate(text) || !payload)
        return 0;
    const QImage image = ImageDecoder::decode(*payload, QSize(64, 64));
    FuzzInput::require(image.isNull() || (image.width() <= 64 && image.height() <= 64));
    return 0;
}
