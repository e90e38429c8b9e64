/*
 * Builds socket events. Each factory sets the kind and only the field that kind uses, leaving the
 * others default-constructed.
 */
#include "models/WebSocketEvent.h"

WebSocketEvent WebSocketEvent::newItem(const ClipboardEntry &entry)
{
    WebSocketEvent event;
    event.kind = Kind::NewItem;
    event.entry = entry;
    return event;
}

WebSocketEvent WebSocketEvent::updateItem(const ClipboardEntry &entry)
{
    WebSocketEvent event;
    event.kind = Kind::UpdateItem;
    event.entry = entry;
    return event;
}

// Only itemId is set; entry stays default.
WebSocketEvent WebSocketEvent::deleteItem(const QString &id)
{
    WebSocketEvent event;
    event.kind = Kind::DeleteItem;
    event.itemId = id;
    return event;
}

WebSocketEvent WebSocketEvent::unknown(const QString &text)
{
    WebSocketEvent event;
    event.kind = Kind::Unknown;
    event.text = text;
    return event;
}

// Sync carries no payload; its kind alone is the message.
WebSocketEvent WebSocketEvent::sync()
{
    WebSocketEvent event;
    event.kind = Kind::Sync;
    return event;
}
