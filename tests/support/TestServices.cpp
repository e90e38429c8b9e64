/*
 * Builds and reaches the services that tests run with. fakeParts and makeAppServices fill a
 * PlatformParts with fakes through install(). The accessors cast the live AppServices' pieces back
 * to their fake types, and stop the process when a test asks for a fake its services were not
 * built with. uploadServices and makeUpdateService hand out pieces of that same current instance.
 */
#include "support/TestServices.h"

#include "services/UpdateService.h"
#include "support/FakeAccessibility.h"
#include "support/FakeCompositor.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakePasteboard.h"
#include "support/FakeWindowFocus.h"
#include "support/MemorySecretStore.h"
#include "support/RecordingUrlOpener.h"

namespace TestSupport {

namespace {

// A null cast means the services hold the desktop's own piece. qFatal then ends the whole process
// instead of letting the test go on against the real clipboard, browser or keyring.
template<typename Fake, typename Piece>
Fake &fakeOf(Piece &piece, const char *what)
{
    auto *fake = dynamic_cast<Fake *>(&piece);
    if (!fake)
        qFatal("These services have the desktop's %s: ask fakeParts() or makeAppServices() for a fake", what);
    return *fake;
}

} // namespace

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
    if (fakes.keyring)
        install<MemorySecretStore>(parts.secretStore);
    return parts;
}

FakePasteboard &fakePasteboard()
{
    return fakeOf<FakePasteboard>(services().pasteboard(), "clipboard");
}

RecordingUrlOpener &recordingUrlOpener()
{
    return fakeOf<RecordingUrlOpener>(services().urlOpener(), "browser");
}

MemorySecretStore &memoryKeyring()
{
    return fakeOf<MemorySecretStore>(services().secretStore(), "keyring");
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

std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes, Fakes which)
{
    PlatformParts parts;
    // Accessibility and the key synthesizer are always faked. Brace-assigning resets every other
    // pointer in fakes to null before the optional ones are filled in.
    fakes = {&install<FakeAccessibility>(parts.accessibility), &install<FakeKeySynthesizer>(parts.keySynthesizer)};
    if (which.clipboard)
        fakes.pasteboard = &install<FakePasteboard>(parts.pasteboard);
    if (which.browser)
        fakes.browser = &install<RecordingUrlOpener>(parts.urlOpener);
    if (which.keyring)
        fakes.keyring = &install<MemorySecretStore>(parts.secretStore);
    if (which.windowFocus)
        fakes.windowFocus = &install<FakeWindowFocus>(parts.windowFocus);
    if (which.compositor)
        fakes.compositor = &install<FakeCompositor>(parts.compositor);
    return std::make_unique<AppServices>(std::move(parts));
}

} // namespace TestSupport
