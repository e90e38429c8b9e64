// One page of the list and search replies: a bare array or the page object.
#include "FuzzJson.h"

#include "models/ClipboardListResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    FuzzJson::tolerateRefusal([&] {
        ClipboardListResponse page = ClipboardListResponse::fromJson(*value);
        for (ClipboardEntry &entry : page.items)
            entry.initializeImageState();
        if (value->isArray())
            FuzzInput::require(page.total == page.items.size() && page.hasMore == false);
        ClipboardListResponse::fromJson(page.toJson());
    });
    return 0;
}
