// The small reply records: the token reply, the update check, the error body, the account.
#include "FuzzJson.h"

#include "models/ServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    FuzzJson::tolerateRefusal([&] { LoginResponse::fromJson(*value); });
    FuzzJson::tolerateRefusal([&] { VersionCheckResponse::fromJson(*value); });
    FuzzJson::tolerateRefusal([&] { ErrorResponse::fromJson(*value); });
    FuzzJson::tolerateRefusal([&] { UserInfo::fromJson(*value); });
    return 0;
}
