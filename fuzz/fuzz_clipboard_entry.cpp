// One item as the service, the socket and the stores send it: tolerant decoding, the image
// state rule, and the stores' round trip (what the stores write must read back as the same item).
#include "FuzzJson.h"

#include "models/ClipboardEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    ClipboardEntry entry;
    try {
        entry = ClipboardEntry::fromJson(*value);
    } catch (const DecodingError &) {
        return 0;
    }
    FuzzInput::require(entry.createdAt.isValid());
    entry.initializeImageState();
    if (entry.contentType != QLatin1String("image"))
        FuzzInput::require(!entry.displayImageData.has_value());

    ClipboardEntry stored;
    try {
        stored = ClipboardEntry::fromJson(entry.toJson());
    } catch (const DecodingError &) {
        FuzzInput::require(false);
    }
    FuzzInput::require(stored.id == entry.id && stored.contentType == entry.contentType
                       && stored.content == entry.content && stored.thumbnail == entry.thumbnail
                       && stored.isBookmarked == entry.isBookmarked && stored.uploadFailed == entry.uploadFailed);
    return 0;
}
