#pragma once

#include "models/ClipboardEntry.h"

#include <QMetaType>
#include <QString>

// A decoded live event of the account's socket.
struct WebSocketEvent
{
    enum class Kind { NewItem, UpdateItem, DeleteItem, Unknown, Sync };

    Kind kind = Kind::Unknown;
    ClipboardEntry entry; // NewItem, UpdateItem
    QString itemId;       // DeleteItem
    QString text;         // Unknown: the raw message

    static WebSocketEvent newItem(const ClipboardEntry &entry);
    static WebSocketEvent updateItem(const ClipboardEntry &entry);
    static WebSocketEvent deleteItem(const QString &id);
    static WebSocketEvent unknown(const QString &text);
    static WebSocketEvent sync();
};

Q_DECLARE_METATYPE(WebSocketEvent)
