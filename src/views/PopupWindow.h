#pragma once

#include "views/components/EaseInOut.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppServices;
class PasteToFocusedApp;
class QMouseEvent;
class QPropertyAnimation;
class QWindow;
class WindowFocus;

// The floating history panel. It never takes the keyboard focus from the application the user
// is typing in, so that the paste keystroke it sends after hiding lands there (PasteToFocusedApp).
// It remembers its frame (PopupFrameStore), follows the always-on-top setting and widens or
// narrows itself when the sidebar is toggled.
class PopupWindow final : public QWidget
{
    Q_OBJECT

public:
    // Makes the panel's content; `onClose` hides the panel (saving its frame first).
    using ContentFactory = std::function<QWidget *(std::function<void()> onClose)>;

    // The paste goes through the accessibility check, key synthesizer and clipboard of `services`;
    // the panel starts above other windows as its settings say.
    PopupWindow(AppServices &services, const ContentFactory &makeContent, QWidget *parent = nullptr);
    ~PopupWindow() override;

    static constexpr QSize kDefaultSize{520, 500};
    static constexpr QSize kMinimumSize{380, 300};
    static constexpr QSize kMaximumSize{800, 900};

    void showPopup();
    void hidePopup();
    void saveFrame();
    static std::optional<QRect> loadSavedFrame();

    bool isAlwaysOnTop() const { return m_isAlwaysOnTop; }
    QWidget *content() const { return m_content; }

    void handlePasteNotification();
    void handleAdjustWindowWidth(double widthChange);
    void handleAlwaysOnTopChanged(bool alwaysOnTop);
    void pasteToFocusedApp();

    // Tests shorten the wait between hiding and the paste keystroke (0.15 s).
    void setPasteDelay(std::chrono::milliseconds delay);
    void setWidthAnimationDuration(int milliseconds) { m_animationMs = milliseconds; }

protected:
    // Presses within a few pixels of an edge resize the panel, which has no window frame.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct EdgeDrag
    {
        Qt::Edges edges;
        QPoint startPointer;
        QRect startFrame;
    };

    void applyLevel();
    void stackAboveFocusedFullscreenWindow();
    void watchEdges();
    Qt::Edges edgesAt(const QPoint &local) const;
    bool handleEdgeEvent(QMouseEvent *event);

    WindowFocus &m_windowFocus;
    // The focused fullscreen window the panel was last shown over, as a foreign window that the
    // panel is transient for; none when it was shown over an ordinary one.
    std::unique_ptr<QWindow> m_fullscreenOwner;
    PasteToFocusedApp *m_paste = nullptr;
    QWidget *m_content = nullptr;
    QPropertyAnimation *m_widthAnimation = nullptr;
    bool m_isAlwaysOnTop = true;
    int m_animationMs = EaseInOut::kSidebarMs;
    std::optional<EdgeDrag> m_edgeDrag; // resizing by an edge without a window manager
    QPointer<QWindow> m_watchedWindow;
    bool m_edgeCursorShown = false;
};
