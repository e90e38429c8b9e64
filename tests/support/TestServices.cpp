#include "support/TestServices.h"

#include "services/UpdateService.h"
#include "support/FakeAccessibility.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakePasteboard.h"
#include "support/RecordingUrlOpener.h"

namespace TestSupport {

AppServices &services()
{
    return AppServices::current();
}

PlatformParts fakeParts(Fakes fakes)
{
    PlatformParts parts;
    if (fakes.clipboard)
        install<FakePasteboard>(parts.pasteboard);
    if (fakes.browser)
        install<RecordingUrlOpener>(parts.urlOpener);
    return parts;
}

FakePasteboard &fakePasteboard()
{
    auto *fake = dynamic_cast<FakePasteboard *>(&services().pasteboard());
    if (!fake)
        qFatal("These services have the desktop's clipboard: build them with fakeParts({.clipboard = true})");
    return *fake;
}

RecordingUrlOpener &recordingUrlOpener()
{
    auto *fake = dynamic_cast<RecordingUrlOpener *>(&services().urlOpener());
    if (!fake)
        qFatal("These services have the desktop's browser: build them with fakeParts({.browser = true})");
    return *fake;
}

CaptureUpload::Services uploadServices()
{
    return {&services().api(), &services().auth(), &services().drafts()};
}

std::unique_ptr<UpdateService> makeUpdateService()
{
    return std::make_unique<UpdateService>(services().http(), services().auth(), services().config(),
                                           services().packageVerifier());
}

std::unique_ptr<AppServices> makeAppServices(PlatformParts parts)
{
    return std::make_unique<AppServices>(std::move(parts));
}

std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes, Clipboard clipboard)
{
    PlatformParts parts;
    fakes = {&install<FakeAccessibility>(parts.accessibility), &install<FakeKeySynthesizer>(parts.keySynthesizer),
             &install<RecordingUrlOpener>(parts.urlOpener),
             clipboard == Clipboard::fake ? &install<FakePasteboard>(parts.pasteboard) : nullptr};
    return std::make_unique<AppServices>(std::move(parts));
}

} // namespace TestSupport
