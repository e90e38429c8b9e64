/*
 * Decides whether the paste keystroke can be typed by opening a throwaway X connection and asking
 * it for XTEST; isTrusted and requestTrust both repeat that probe on every call.
 */
#include "platform/X11Accessibility.h"

#include "core/Log.h"
#include "platform/X11Connection.h"

std::optional<QString> X11Accessibility::distrustReason() const
{
    QString error;
    const auto connection = X11Connection::open(&error);
    if (!connection)
        return error;
    if (!connection->hasXTest())
        return QStringLiteral("the X server has no XTEST extension");
    return std::nullopt;
}

bool X11Accessibility::isTrusted()
{
    return !distrustReason();
}

bool X11Accessibility::requestTrust()
{
    const auto reason = distrustReason();
    if (reason)
        qCWarning(lcAccessibility).noquote() << u"Cannot type the paste keystroke: " % *reason;
    return !reason;
}
