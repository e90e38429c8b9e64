// "settings.json" as the read rule decodes it; a record that decodes writes back unchanged.
#include "FuzzJson.h"

#include "models/AppSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    AppSettings settings;
    try {
        settings = AppSettings::fromJson(*value);
    } catch (const DecodingError &) {
        return 0;
    }
    try {
        FuzzInput::require(AppSettings::fromJson(settings.toJson()) == settings);
    } catch (const DecodingError &) {
        FuzzInput::require(false);
    }
    return 0;
}
