#include "platform/X11KeySynthesizer.h"

#include "platform/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

X11KeySynthesizer::X11KeySynthesizer() = default;

X11KeySynthesizer::~X11KeySynthesizer()
{
    // A key left down would stay down for the whole session.
    releasePressedKeys();
}

bool X11KeySynthesizer::ensureConnection()
{
    if (!m_connection)
        m_connection = X11Connection::open(nullptr);
    return m_connection && m_connection->hasXTest();
}

bool X11KeySynthesizer::postPasteKeyDown()
{
    if (!ensureConnection())
        return false;
    releasePressedKeys(); // a stroke whose key-up has not run yet ends first
    Display *display = m_connection->display();
    for (const KeySym keysym : {KeySym(XK_Control_L), KeySym(XK_v)}) {
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        if (keycode == 0 || !XTestFakeKeyEvent(display, keycode, True, CurrentTime)) {
            releasePressedKeys();
            return false;
        }
        m_pressed << keycode;
    }
    XFlush(display);
    return true;
}

bool X11KeySynthesizer::postPasteKeyUp()
{
    return releasePressedKeys();
}

bool X11KeySynthesizer::releasePressedKeys()
{
    if (m_pressed.isEmpty() || !m_connection)
        return false;
    Display *display = m_connection->display();
    bool sent = true;
    while (!m_pressed.isEmpty())
        sent = XTestFakeKeyEvent(display, m_pressed.takeLast(), False, CurrentTime) && sent;
    XFlush(display);
    return sent;
}
