/*
 * Every maker builds its view on the shared test services and passes no-op callbacks. Views that
 * live in a panel go through inPanel, which floats them in a centred KeyablePanel; the sign-in and
 * update windows are centred directly.
 */
#pragma once

// The application's windows as the tests of window behaviour open them, each a new top-level
// window the caller owns.
#include "app/ZelmioApp.h"
#include "views/components/KeyablePanel.h"
#include "views/components/ScreenFit.h"
#include "views/EditTextSheet.h"
#include "views/HotkeySettingsView.h"
#include "views/SearchView.h"
#include "views/SettingsView.h"
#include "views/UpdateWindow.h"

#include "support/TestServices.h"
#include <QBuffer>
#include <QImage>

#include <functional>

namespace WindowMakers {

using Maker = std::function<QWidget *()>;

// The panel takes the content, and the caller owns the returned panel.
inline QWidget *inPanel(QWidget *content)
{
    auto *panel = new KeyablePanel;
    panel->setFloating(true);
    panel->setContent(content);
    ScreenFit::centre(panel);
    return panel;
}

inline QWidget *settingsPanel() { return inPanel(new SettingsView(TestSupport::services(), [] {})); }

inline QWidget *hotkeyPanel()
{
    return inPanel(new HotkeySettingsView(TestSupport::services(), QStringLiteral("Command + Shift + V"), SettingsView::hotkeyPresets(),
                                          [](const QString &) {}, [] {}));
}

inline QWidget *searchPanel() { return inPanel(new SearchView(TestSupport::services(), [](const ClipboardEntry &) {})); }

inline QWidget *editorPanel()
{
    return inPanel(new EditTextSheet(QStringLiteral("hello"), [](const QString &) {}, [] {}));
}

inline QWidget *signInWindow()
{
    QWidget *window = ZelmioApp::windows(TestSupport::services()).makeLoginWindow([] {});
    ScreenFit::centre(window);
    return window;
}

// The fields are fixed so the window shows the same content on every run; only mandatory changes
// between tests.
inline QWidget *updateWindow(bool mandatory)
{
    VersionCheckResponse response;
    response.updateAvailable = true;
    response.latestVersion = QStringLiteral("2.1.0");
    response.isMandatory = mandatory;
    response.releaseNotes = QStringLiteral("Faster search");
    response.downloadUrl = QStringLiteral("https://example.com/Zelmio-2.1.0.pkg");
    auto *window = new UpdateWindow(response, TestSupport::services());
    ScreenFit::centre(window);
    return window;
}

// A solid-colour PNG of the given size, for tests that need image bytes without a file.
inline QByteArray pngBytes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace WindowMakers
