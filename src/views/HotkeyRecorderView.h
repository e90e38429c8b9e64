#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppServices;
class HotkeyService;
class KeyTap;
struct KeyName;

// The recorder box of the hotkey settings window. A click starts recording; the next key press
// that holds at least one of Command (Super), Control, Option (Alt) and Shift, on a key the
// shared key table names, becomes the hotkey text ("Command + Shift + V") and ends recording.
// Other presses - a key alone, a modifier alone, a key without a name - leave it recording.
//
// While recording it listens to the key presses of the whole session through the key tap, which
// takes nothing from the application that has the focus, and it sees a combination another
// application (or our own global hotkey) has grabbed as well; our own hotkey does not fire
// meanwhile. Presses that reach the box itself as key events count too.
class HotkeyRecorderView final : public QWidget
{
    Q_OBJECT

public:
    explicit HotkeyRecorderView(AppServices &services, QWidget *parent = nullptr);
    ~HotkeyRecorderView() override;

    // The text shown while not recording.
    void setCurrentHotkey(const QString &hotkey);
    QString currentHotkey() const { return m_currentHotkey; }
    bool isRecording() const { return m_isRecording; }

    // "Command", "Control", "Option", "Shift" in that order, then the key's name, joined by
    // " + "; empty without a modifier or without a key.
    static std::optional<QString> compose(Qt::KeyboardModifiers modifiers, const KeyName *key);
    // HotkeyModifier bits as Qt's modifiers (Command is Meta).
    static Qt::KeyboardModifiers qtModifiers(quint32 hotkeyModifiers);
    // The key as its unshifted label names it: from the keyboard layout when the event came
    // from the X server, from Qt's key otherwise. nullptr when the shared table lacks it.
    static const KeyName *keyFor(int qtKey, quint32 nativeScanCode);
    // The box's form of a hotkey text: "Command + Shift + V" reads "⌘ ⇧ V".
    static QString displayHotkey(const QString &hotkey);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void hotkeyRecorded(const QString &hotkey);
    void recordingStateChanged(bool isRecording);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startKeyTap();
    void stopKeyTap();
    void handleTappedKey(quint32 keysym, quint32 modifiers);
    void deliver(const QString &hotkey);

    QString m_currentHotkey;
    bool m_isRecording = false;
    bool m_isHovering = false;
    HotkeyService &m_hotkeys;
    std::unique_ptr<KeyTap> m_tap;
    bool m_tapping = false;
};
