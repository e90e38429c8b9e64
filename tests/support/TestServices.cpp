#include "support/TestServices.h"

#include "services/UpdateService.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"

namespace TestSupport {

AppServices &services()
{
    return AppServices::current();
}

CaptureUpload::Services uploadServices()
{
    return {&services().api(), &services().auth(), &services().drafts()};
}

std::unique_ptr<UpdateService> makeUpdateService()
{
    return std::make_unique<UpdateService>(services().http(), services().auth(), services().config());
}

std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes)
{
    PlatformParts parts;
    auto accessibility = std::make_unique<FakeAccessibility>();
    auto keys = std::make_unique<FakeKeySynthesizer>();
    fakes = {accessibility.get(), keys.get()};
    parts.accessibility = std::move(accessibility);
    parts.keySynthesizer = std::move(keys);
    return std::make_unique<AppServices>(std::move(parts));
}

} // namespace TestSupport
