#pragma once

#include "services/AppServices.h"
#include "services/CaptureUpload.h"

#include <memory>

class UpdateService;

namespace TestSupport {

class FakeAccessibility;
class FakeKeySynthesizer;

// The desktop pieces a delegate test replaces: the accessibility check and the paste
// keystroke. They live as long as the AppServices built from them.
struct DesktopFakes
{
    FakeAccessibility *accessibility = nullptr;
    FakeKeySynthesizer *keys = nullptr;
};

// An AppServices of the test's own: `fakes` filled with a fake accessibility check and key
// synthesizer, the desktop's pieces for the rest. It is the instance alive until it goes.
std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes);

// The services the test process runs with (ZELMIO_TEST_MAIN builds them).
AppServices &services();

// What the capture uploads of services() send through.
CaptureUpload::Services uploadServices();

// A second update service beside the process's one, on the same transport and identity.
std::unique_ptr<UpdateService> makeUpdateService();

} // namespace TestSupport
