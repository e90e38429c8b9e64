#pragma once

#include "services/AppServices.h"
#include "services/CaptureUpload.h"

#include <memory>

class UpdateService;

namespace TestSupport {

class FakeAccessibility;
class FakeKeySynthesizer;
class FakePasteboard;
class RecordingUrlOpener;

// The desktop pieces a window test replaces: the accessibility check, the paste keystroke, the
// browser and, when asked for, the clipboard. They live as long as the AppServices built from them.
struct DesktopFakes
{
    FakeAccessibility *accessibility = nullptr;
    FakeKeySynthesizer *keys = nullptr;
    RecordingUrlOpener *browser = nullptr;
    FakePasteboard *pasteboard = nullptr; // null: the desktop's clipboard
};

// Which desktop pieces the test process's services take as fakes (ZELMIO_TEST_MAIN_WITH).
struct Fakes
{
    bool clipboard = false; // a FakePasteboard: fakePasteboard()
    bool browser = false;   // a RecordingUrlOpener: recordingUrlOpener()
};
PlatformParts fakeParts(Fakes fakes);
// The fakes of the services alive now; only where they were asked for.
FakePasteboard &fakePasteboard();
RecordingUrlOpener &recordingUrlOpener();

enum class Clipboard { desktop, fake };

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

// An AppServices of the test's own from `parts`, the desktop's pieces for what they leave
// empty. It is the instance alive until it goes.
std::unique_ptr<AppServices> makeAppServices(PlatformParts parts);

// An AppServices of the test's own: `fakes` filled with a fake accessibility check and key
// synthesizer, the desktop's pieces for the rest. It is the instance alive until it goes.
std::unique_ptr<AppServices> makeAppServices(DesktopFakes &fakes, Clipboard clipboard = Clipboard::desktop);

// The services the test process runs with (ZELMIO_TEST_MAIN builds them).
AppServices &services();

// What the capture uploads of services() send through.
CaptureUpload::Services uploadServices();

// A second update service beside the process's one, on the same transport and identity.
std::unique_ptr<UpdateService> makeUpdateService();

} // namespace TestSupport
