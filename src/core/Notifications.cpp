/*
 * Builds the single shared centre and registers the payload types its signals carry, so queued
 * connections can deliver them.
 */
#include "core/Notifications.h"

Notifications &Notifications::shared()
{
    static Notifications *centre = new Notifications; // lives for the whole process
    return *centre;
}

Notifications::Notifications()
{
    qRegisterMetaType<ClipboardEntry>();
    qRegisterMetaType<WebSocketEvent>();
    qRegisterMetaType<std::optional<ClipboardEntry>>();
}
