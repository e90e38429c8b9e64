#include "viewmodels/PasteToFocusedApp.h"

#include "core/Log.h"
#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"
#include "platform/Pasteboard.h"

#include <QPointer>
#include <QTimer>

namespace {

// The lines read as the popup's own: the flow is the popup's, whoever runs it.
constexpr QStringView kTag = u"PopupWindow";

} // namespace

PasteToFocusedApp::PasteToFocusedApp(Accessibility &accessibility, KeySynthesizer &keys, Pasteboard &pasteboard,
                                     std::function<void()> hidePanel, QObject *parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_keys(keys)
    , m_pasteboard(pasteboard)
    , m_hidePanel(std::move(hidePanel))
{
}

void PasteToFocusedApp::panelShowing()
{
    m_keys.rememberFocusedWindow();
}

void PasteToFocusedApp::run()
{
    zlog(kTag, QStringLiteral("pasteToFocusedApp called"));
    if (m_hidePanel)
        m_hidePanel();

    const bool trusted = m_accessibility.isTrusted();
    zlog(kTag, QStringLiteral("Accessibility trusted: ") + (trusted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!trusted) {
        m_accessibility.requestTrust();
        zlog(kTag, QStringLiteral("⚠️ 需要在「系统偏好设置 → 安全性与隐私 → 隐私 → 辅助功能」中启用 Zelmio"));
        return;
    }
    QTimer::singleShot(m_delay, this, [this] {
        m_keys.whenFocusReturns(kFocusReturnWait, [self = QPointer(this)] {
            if (!self)
                return;
            zlog(kTag, QStringLiteral("Executing simulatePaste"));
            self->typePaste();
        });
    });
}

void PasteToFocusedApp::typePaste()
{
    // Asked now, not before the popup hid: the keys go to whatever holds the focus at this moment.
    const KeySynthesizer::Shortcut shortcut = m_keys.shortcutForFocusedWindow();
    if (shortcut != KeySynthesizer::Shortcut::ShiftInsert) {
        sendPaste(shortcut);
        return;
    }
    // A terminal pastes the selection on Shift+Insert, so it must hold what was just copied. An
    // image leaves it empty: the terminal then pastes nothing rather than some older highlight.
    // The clipboard is our own offer here, read at once; the keys follow the read either way,
    // once the selection can be pasted.
    m_pasteboard.readContent(this, [this, shortcut](const ClipboardContent &content) {
        m_pasteboard.writeSelectionText(content.text.value_or(QString()));
        m_pasteboard.whenSelectionIsServed(this, [this, shortcut] { sendPaste(shortcut); });
    });
}

void PasteToFocusedApp::sendPaste(KeySynthesizer::Shortcut shortcut)
{
    m_keys.sendPaste(shortcut, [](KeySynthesizer::Stroke stroke, bool posted) {
        if (stroke == KeySynthesizer::Stroke::KeyDown)
            Log::tagged(kTag, posted ? QStringLiteral("Cmd+V keyDown posted to session")
                                     : QStringLiteral("Failed to create keyDown event - check "
                                                      "Accessibility permissions!"));
        else if (posted)
            Log::tagged(kTag, QStringLiteral("Cmd+V keyUp posted to session"));
    });
}
