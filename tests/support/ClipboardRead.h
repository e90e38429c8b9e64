#pragma once

#include "platform/Pasteboard.h"

#include <QEventLoop>
#include <QTimer>

namespace TestSupport {

// One read of the clipboard, waited for on a loop of its own: what a capture would find now.
// Empty when no answer comes within `timeoutMs`.
inline ClipboardContent readClipboard(Pasteboard &pasteboard, int timeoutMs = 10000)
{
    ClipboardContent found;
    bool answered = false;
    QEventLoop loop;
    QObject context;
    pasteboard.readContent(&context, [&](const ClipboardContent &content) {
        found = content;
        answered = true;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return found;
}

// The picture a read found, decoded.
inline QImage readClipboardImage(Pasteboard &pasteboard)
{
    const ClipboardContent content = readClipboard(pasteboard);
    return content.encodedImage.isEmpty() ? content.image : QImage::fromData(content.encodedImage);
}

} // namespace TestSupport
