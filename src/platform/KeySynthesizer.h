#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

// Types the platform's paste shortcut into whatever window holds the keyboard focus: the key-down
// at once, the key-up a moment later on the main loop, as a person would press it. Every key
// that went down is released, also when the rest of the stroke fails.
class KeySynthesizer : public QObject
{
    Q_OBJECT

public:
    enum class Stroke { KeyDown, KeyUp };
    // Told after each half of the stroke whether it reached the server.
    using Report = std::function<void(Stroke stroke, bool posted)>;

    static constexpr std::chrono::milliseconds kDefaultKeyUpDelay{20};

    ~KeySynthesizer() override;

    // Posts the key-down now and the key-up after keyUpDelay(). Keys still down when the
    // synthesizer goes away are released then.
    void sendPaste(Report report = {});

    std::chrono::milliseconds keyUpDelay() const { return m_keyUpDelay; }
    void setKeyUpDelay(std::chrono::milliseconds delay) { m_keyUpDelay = delay; }

    // XTest on X11; without an X display, or one without XTest, every stroke reports failure.
    static std::unique_ptr<KeySynthesizer> createDefault();

protected:
    KeySynthesizer() = default;
    // Presses the shortcut's keys (modifier first); false when they could not all be pressed,
    // in which case the ones that went down are released again at once.
    virtual bool postPasteKeyDown() = 0;
    // Releases what postPasteKeyDown() pressed, in reverse order; false when nothing was down
    // or the release could not be sent.
    virtual bool postPasteKeyUp() = 0;

private:
    std::chrono::milliseconds m_keyUpDelay = kDefaultKeyUpDelay;
};
