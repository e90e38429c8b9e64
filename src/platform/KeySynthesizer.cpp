#include "platform/KeySynthesizer.h"

#include "platform/X11KeySynthesizer.h"

#include <QTimer>

KeySynthesizer::~KeySynthesizer() = default;

void KeySynthesizer::sendPaste(Report report)
{
    const bool down = postPasteKeyDown();
    if (report)
        report(Stroke::KeyDown, down);
    // The key-up follows in either case; a half-pressed stroke has already been undone.
    QTimer::singleShot(m_keyUpDelay, this, [this, report = std::move(report)] {
        const bool up = postPasteKeyUp();
        if (report)
            report(Stroke::KeyUp, up);
    });
}

std::unique_ptr<KeySynthesizer> KeySynthesizer::createDefault()
{
    return std::make_unique<X11KeySynthesizer>();
}
