#include "platform/Pasteboard.h"

#include <QPointer>

void Pasteboard::readContent(QObject *context, ContentHandler done)
{
    ClipboardContent content;
    content.isSecret = isSecret();
    if (!content.isSecret) {
        content.hasImage = hasImage();
        if (content.hasImage) {
            // The text is not read, even when the image cannot be converted.
            content.encodedImage = encodedImage();
            if (content.encodedImage.isEmpty())
                content.image = image();
        } else {
            content.text = text();
        }
    }
    const QPointer<QObject> guard(context);
    if (guard)
        done(content);
}
