#pragma once

#include "services/AppServices.h"
#include "services/CaptureUpload.h"

#include <memory>

class UpdateService;

namespace TestSupport {

class FakeAccessibility;
class FakeCompositor;
class FakeKeySynthesizer;
class FakePasteboard;
class FakeWindowFocus;
class MemorySecretStore;
class RecordingUrlOpener;

// Which desktop pieces a test's services take as fakes instead of the desktop's.
struct Fakes
{
    bool clipboard = false; // a FakePasteboard
    bool browser = false;   // a RecordingUrlOpener: no browser ever starts
    bool keyring = false;   // a MemorySecretStore
    bool windowFocus = false; // a FakeWindowFocus
    bool compositor = false;  // a FakeCompositor, running
};

// The parts of the test process's services (ZELMIO_TEST_MAIN_WITH) with the fakes asked for.
PlatformParts fakeParts(Fakes fakes);
// The fakes of the services alive now; a test that did not ask for one ends here.
FakePasteboard &fakePasteboard();
RecordingUrlOpener &recordingUrlOpener();
MemorySecretStore &memoryKeyring();

// Puts a new `Fake` in `slot` of a PlatformParts and gives it back; it lives as long as the
// AppServices built from those parts.
template<typename Fake, typename Piece>
Fake &install(std::unique_ptr<Piece> &slot)
{
    auto fake = std::make_unique<Fake>();
    Fake &installed = *fake;
    slot = std::move(fake);
    return installed;
}

// The fakes of a window or delegate test's own services: the accessibility check and the paste
// keystroke always, the others as asked for (null otherwise).
struct DesktopFakes
{
    FakeAccessibility *accessibility = nullptr;
    FakeKeySynthesizer *keys = nullptr;
    FakePasteboard *pasteboard = nullptr;
    RecordingUrlOpener *browser = nullptr;
    MemorySecretStore *keyring = nullptr;
    FakeWindowFocus *windowFocus = nullptr;
    FakeCompositor *compositor = nullptr;
};

// An AppServices of the test's own with those fakes, the desktop's pieces for the rest. It is
// the instance alive until it goes.
std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes, Fakes which = {.browser = true});

// The services the test process runs with (ZELMIO_TEST_MAIN builds them).
AppServices &services();

// What the capture uploads of services() send through.
CaptureUpload::Services uploadServices();

// A second update service beside the process's one, on the same transport and identity.
std::unique_ptr<UpdateService> makeUpdateService();

} // namespace TestSupport
