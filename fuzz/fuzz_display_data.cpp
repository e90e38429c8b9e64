// An image item's display data as the service sends it (Base64 text or a data URL) on the three
// roads that decode it: the card's picture, the copy to the clipboard and the full-size cache;
// and the picture that the decoded bytes make, at a card's bounded size.
#include "FuzzInput.h"

#include "services/ImageCacheService.h"
#include "viewmodels/ClipboardPayload.h"
#include "views/components/CardImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    ImageCacheService::decodeBase64(text);
    ClipboardPayload::decodeBase64(text);
    if (!CardImageDecoder::isBase64Candidate(text))
        return 0;
    if (const auto bytes = CardImageDecoder::base64Payload(text)) {
        const QImage image = CardImageDecoder::decodeBytes(*bytes, QSize(64, 64));
        FuzzInput::require(image.isNull() || (image.width() <= 64 && image.height() <= 64));
    }
    return 0;
}
