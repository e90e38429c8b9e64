#pragma once

#include <QByteArray>
#include <QString>

class Pasteboard;

// Opens the image viewer for `imageData` with `title` and returns at once: on the next turn of
// the event loop a new 800 × 600 panel is centred on the screen and runs in the application's
// modal loop until its close button ends it; then the panel is closed and deleted. Nothing
// keeps a reference to it. May be called from any thread.
void showImageViewer(const QByteArray &imageData, const QString &title, Pasteboard &pasteboard);
