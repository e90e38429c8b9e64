#pragma once

#include "platform/ToplevelFocus.h"

namespace TestSupport {

// The compositor's window list of a pretend session: a test activates windows by hand.
class FakeToplevelFocus final : public ToplevelFocus
{
    Q_OBJECT

public:
    std::optional<Toplevel> activated() const override { return m_activated; }

    void activate(std::optional<Toplevel> window)
    {
        m_activated = std::move(window);
        Q_EMIT activatedChanged();
    }

private:
    std::optional<Toplevel> m_activated;
};

} // namespace TestSupport
