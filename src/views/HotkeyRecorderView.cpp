/*
 * Implements the click-to-record hotkey box. A click sets the recording state, suspends the hotkey
 * service and starts a session-wide key tap. Presses then come in two ways, as Qt key events to
 * the focused box and as tapped keysyms, and compose() turns both into hotkey text. The first
 * valid combination goes through deliver(), which clears the recording state, stops the tap,
 * resumes the service and emits hotkeyRecorded. Because the same press can arrive both ways, the
 * tapped one is posted to a later loop turn and checks the recording state again.
 */
#include "views/HotkeyRecorderView.h"

#include "core/Log.h"
#include "platform/GlobalHotkey.h"
#include "platform/KeyboardLayout.h"
#include "platform/KeyTap.h"
#include "services/AppServices.h"
#include "services/HotkeyService.h"
#include "services/KeyNames.h"
#include "views/components/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace {

constexpr QSize kSize{400, 44};
constexpr qreal kCornerRadius = 8;
const QString kRecordingPrompt = QStringLiteral("Press your hotkey combination...");

// Keys that only change the held modifiers: they repaint the box while recording, nothing more.
bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Qt's own key, for events that carry no hardware key code (synthesised ones).
const KeyName *keyForQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return KeyNames::find(u"Space");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyNames::find(u"Return");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return KeyNames::find(u"Tab");
    case Qt::Key_Backspace:
        return KeyNames::find(u"Delete");
    case Qt::Key_Escape:
        return KeyNames::find(u"Escape");
    case Qt::Key_Left:
        return KeyNames::find(u"Left");
    case Qt::Key_Right:
        return KeyNames::find(u"Right");
    case Qt::Key_Up:
        return KeyNames::find(u"Up");
    case Qt::Key_Down:
        return KeyNames::find(u"Down");
    default:
        break;
    }
    // Printable keys carry their character's Latin-1 code as Qt key (letters in upper case).
    if (qtKey > 0x20 && qtKey < 0x7f) {
        // Space (0x20) is handled above and the range stops before DEL, so Qt::Key_V, 0x56, is
        // looked up as "V".
        const QChar character{char16_t(qtKey)};
        return KeyNames::find(QStringView(&character, 1));
    }
    return nullptr;
}

} // namespace

HotkeyRecorderView::HotkeyRecorderView(AppServices &services, QWidget *parent)
    : QWidget(parent)
    , m_hotkeys(services.hotkey())
    , m_tap(services.makeKeyTap())
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    stopKeyTap();
}

void HotkeyRecorderView::setCurrentHotkey(const QString &hotkey)
{
    m_currentHotkey = hotkey;
    update();
}

std::optional<QString> HotkeyRecorderView::compose(Qt::KeyboardModifiers modifiers, const KeyName *key)
{
    if (!key)
        return std::nullopt; // a key the hotkey service could not register: keep recording
    QStringList parts;
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Command");
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Control");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Option");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    // A key with no modifier is not a hotkey: V alone gives nothing, while Meta+Shift with V gives
    // "Command + Shift + V".
    if (parts.isEmpty())
        return std::nullopt;
    parts << key->name.toString();
    return parts.join(QStringLiteral(" + "));
}

Qt::KeyboardModifiers HotkeyRecorderView::qtModifiers(quint32 hotkeyModifiers)
{
    Qt::KeyboardModifiers modifiers;
    if (hotkeyModifiers & HotkeyModifier::Command)
        modifiers |= Qt::MetaModifier;
    if (hotkeyModifiers & HotkeyModifier::Control)
        modifiers |= Qt::ControlModifier;
    if (hotkeyModifiers & HotkeyModifier::Option)
        modifiers |= Qt::AltModifier;
    if (hotkeyModifiers & HotkeyModifier::Shift)
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

const KeyName *HotkeyRecorderView::keyFor(int qtKey, quint32 nativeScanCode)
{
    // The layout's unshifted keysym wins whenever the scan code maps to one, so a shifted press is
    // named by its key's unshifted symbol. A missing mapping falls back to Qt's key.
    if (const auto keysym = KeyboardLayout::unshiftedKeysym(nativeScanCode))
        return KeyNames::forKeysym(*keysym);
    return keyForQtKey(qtKey);
}

QString HotkeyRecorderView::displayHotkey(const QString &hotkey)
{
    QString text = hotkey;
    text.replace(QStringLiteral("Command"), QStringLiteral("⌘"));
    text.replace(QStringLiteral("Control"), QStringLiteral("⌃"));
    text.replace(QStringLiteral("Option"), QStringLiteral("⌥"));
    text.replace(QStringLiteral("Shift"), QStringLiteral("⇧"));
    // Symbols replace words before each separator shrinks to a single space, the same order the
    // preset buttons use, but keeping a gap.
    text.replace(QStringLiteral(" + "), QStringLiteral(" "));
    return text;
}

QSize HotkeyRecorderView::sizeHint() const
{
    return kSize;
}

bool HotkeyRecorderView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // While recording, straight to the recorder: Tab must not move the focus, nor Escape
        // close the window. Otherwise keys go on to the window (Escape closes it).
        if (!m_isRecording)
            break;
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::ShortcutOverride:
        // Accepting the override stops window shortcuts from taking the combination, so it arrives
        // here as a KeyPress instead.
        if (m_isRecording) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void HotkeyRecorderView::keyPressEvent(QKeyEvent *event)
{
    if (!m_isRecording) {
        event->ignore();
        return;
    }
    event->accept(); // never passed on while recording, also when ignored
    // A modifier press alone leaves recording on; it only repaints.
    if (isModifierKey(event->key())) {
        update();
        return;
    }
    // A combination that compose() rejects is swallowed and recording continues.
    const auto hotkey = compose(event->modifiers(), keyFor(event->key(), event->nativeScanCode()));
    if (hotkey)
        deliver(*hotkey);
}

void HotkeyRecorderView::deliver(const QString &hotkey)
{
    // The flag is cleared first, so a tapped press still queued for this same combination finds
    // recording over and does nothing. The tap is stopped and the service resumed before the
    // receivers of hotkeyRecorded run.
    m_isRecording = false;
    Q_EMIT recordingStateChanged(false);
    update();
    stopKeyTap();
    Q_EMIT hotkeyRecorded(hotkey);
}

void HotkeyRecorderView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    setFocus(Qt::MouseFocusReason);
    // Each click restarts recording, including one made while already recording; startKeyTap stops
    // any running tap first.
    m_isRecording = true;
    Q_EMIT recordingStateChanged(true);
    update();
    startKeyTap();
}

void HotkeyRecorderView::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    update();
    QWidget::enterEvent(event);
}

void HotkeyRecorderView::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    update();
    QWidget::leaveEvent(event);
}

void HotkeyRecorderView::hideEvent(QHideEvent *event)
{
    // Hiding stops the tap and resumes the hotkey service; the recording flag is left as it is.
    stopKeyTap();
    QWidget::hideEvent(event);
}

void HotkeyRecorderView::startKeyTap()
{
    stopKeyTap();
    m_tapping = true;
    m_hotkeys.setSuspended(true);
    // The tap callback holds only a QPointer, so a key reported after the view is destroyed is
    // ignored.
    QPointer<HotkeyRecorderView> self(this);
    const std::optional<QString> failure = m_tap->start([self](quint32 keysym, quint32 modifiers) {
        if (self)
            self->handleTappedKey(keysym, modifiers);
    });
    // On failure only a log line is written. Recording stays on, and key events that reach the box
    // still count.
    if (failure) {
        zlog(u"HotkeyRecorder", QStringLiteral("Failed to create event tap - need Accessibility permission"));
        return;
    }
    zlog(u"HotkeyRecorder", QStringLiteral("Event tap started"));
}

void HotkeyRecorderView::stopKeyTap()
{
    // The flag makes every call after the first do nothing, whether from deliver, hideEvent or the
    // destructor, so the service is resumed once per start.
    if (!m_tapping)
        return;
    m_tapping = false;
    m_tap->stop();
    m_hotkeys.setSuspended(false);
}

// A press seen by the tap is delivered on a later turn of the main loop; recording goes on until
// then, so the same press arriving as a key event of the box is recorded the same way, once.
void HotkeyRecorderView::handleTappedKey(quint32 keysym, quint32 modifiers)
{
    if (!m_isRecording)
        return;
    const auto hotkey = compose(qtModifiers(modifiers), KeyNames::forKeysym(keysym));
    if (!hotkey)
        return;
    // The text is copied into the lambda because hotkey goes out of scope. With this as context,
    // the call is dropped if the view is destroyed first, and the recording check at run time lets
    // a key event delivered meanwhile win.
    QTimer::singleShot(0, this, [this, text = *hotkey] {
        if (m_isRecording)
            deliver(text);
    });
}

void HotkeyRecorderView::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal strokeWidth = m_isRecording ? 2 : 1;
    // Inset by half the stroke so the border stays inside the widget: 1 px on each side at the 2
    // px recording stroke, 0.5 px otherwise.
    const QRectF box = QRectF(rect()).adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    QColor fill = theme.surface;
    if (m_isRecording) {
        fill = theme.accent;
        fill.setAlphaF(0.1f);
    } else if (m_isHovering) {
        fill = theme.hoverSurface;
    }
    painter.setBrush(fill);
    painter.setPen(QPen(m_isRecording ? theme.accent : theme.border, strokeWidth));
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);

    painter.setFont(Theme::font(15, QFont::Medium));
    painter.setPen(m_isRecording ? theme.accent : theme.primaryText);
    painter.drawText(rect(), Qt::AlignCenter, m_isRecording ? kRecordingPrompt : displayHotkey(m_currentHotkey));
}
