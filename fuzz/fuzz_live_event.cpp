// One text message of the live socket, decoded as the socket does: a JSON object or nothing,
// then the event kinds and their payloads.
#include "FuzzInput.h"

#include "services/WebSocketService.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return 0;
    const WebSocketEvent event = WebSocketService::parseEvent(document.object(), text);
    switch (event.kind) {
    case WebSocketEvent::Kind::Unknown:
        FuzzInput::require(event.text == text);
        break;
    default:
        break;
    }
    return 0;
}
