#pragma once

#include "platform/KeySynthesizer.h"

#include <QList>

class X11Connection;

// Ctrl+V through the XTEST extension, on a connection of its own (opened on first use).
class X11KeySynthesizer final : public KeySynthesizer
{
    Q_OBJECT

public:
    X11KeySynthesizer();
    ~X11KeySynthesizer() override;

protected:
    bool postPasteKeyDown() override;
    bool postPasteKeyUp() override;

private:
    bool ensureConnection();
    bool releasePressedKeys();

    std::unique_ptr<X11Connection> m_connection;
    QList<unsigned> m_pressed; // keycodes down, in the order they went down
};
