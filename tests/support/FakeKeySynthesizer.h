#pragma once

#include "platform/KeySynthesizer.h"

#include <QList>

namespace TestSupport {

// Records the strokes instead of typing them, and plays the focused window with the class a
// test gives it. The key-up delay is the real one unless a test sets another (0 runs it on the
// next turn of the event loop).
class FakeKeySynthesizer final : public KeySynthesizer
{
    Q_OBJECT

public:
    QList<Stroke> strokes;
    QList<Shortcut> shortcuts; // of each key-down
    bool keyDownSucceeds = true;
    std::optional<WindowClass> focusedClass;

    std::optional<WindowClass> focusedWindowClass() override { return focusedClass; }

protected:
    bool postPasteKeyDown(Shortcut shortcut) override
    {
        strokes << Stroke::KeyDown;
        shortcuts << shortcut;
        m_down = keyDownSucceeds;
        return m_down;
    }
    bool postPasteKeyUp() override
    {
        strokes << Stroke::KeyUp;
        const bool wasDown = m_down;
        m_down = false;
        return wasDown;
    }

private:
    bool m_down = false;
};

} // namespace TestSupport
