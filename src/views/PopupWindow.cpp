#include "views/PopupWindow.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/StickyWindow.h"
#include "platform/WindowFocus.h"
#include "services/AppServices.h"
#include "services/PopupFrameStore.h"
#include "services/SettingsManager.h"
#include "viewmodels/PasteToFocusedApp.h"
#include "views/ClipboardPopupView.h"
#include "views/components/EaseInOut.h"
#include "views/components/WindowBehavior.h"

#include <QEasingCurve>
#include <algorithm>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A number as the log shows it: always with a fraction digit ("140.0", "-140.0", "133.5").
QString withFraction(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

// How far from an edge a press still grabs that edge.
constexpr int kEdgeBand = 4;

// The frame after the pointer moved by `moved` from where it grabbed `edges`: the grabbed edges
// follow it, the opposite ones stay, and the size stays within `minimum` and `maximum`.
QRect resizedFrame(const QRect &start, Qt::Edges edges, const QPoint &moved, const QSize &minimum,
                   const QSize &maximum)
{
    QRect frame = start;
    if (edges & Qt::LeftEdge)
        frame.setLeft(std::clamp(start.left() + moved.x(), start.right() + 1 - maximum.width(),
                                 start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        frame.setRight(std::clamp(start.right() + moved.x(), start.left() + minimum.width() - 1,
                                  start.left() + maximum.width() - 1));
    if (edges & Qt::TopEdge)
        frame.setTop(std::clamp(start.top() + moved.y(), start.bottom() + 1 - maximum.height(),
                                start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        frame.setBottom(std::clamp(start.bottom() + moved.y(), start.top() + minimum.height() - 1,
                                   start.top() + maximum.height() - 1));
    return frame;
}

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

PopupWindow::PopupWindow(AppServices &services, const ContentFactory &makeContent, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_windowFocus(services.windowFocus())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // Moved by its background; it never has the focus, so it neither answers Escape nor has
    // any focus to give back.
    // Its saved frame decides where it opens; it is only never larger than the screen.
    WindowBehavior::install(this, {.closeOnEscape = false, .returnsFocus = false, .placedInsideScreen = false});

    m_isAlwaysOnTop = services.settings().load().alwaysOnTop;
    setWindowFlag(Qt::WindowStaysOnTopHint, m_isAlwaysOnTop);
    setGeometry(PopupFrameStore::initialFrame(kDefaultSize));
    // The bounds come after the frame is placed: the sidebar toggle widens the panel beyond the
    // largest width a user can drag to, and a frame saved that wide reopens as it was.
    setMinimumSize(kMinimumSize);
    setMaximumSize(std::max(kMaximumSize.width(), width()), kMaximumSize.height());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_paste = new PasteToFocusedApp(services.accessibility(), services.keySynthesizer(), services.pasteboard(),
                                    [this] { hidePopup(); }, this);
    QPointer<PopupWindow> self(this);
    m_content = makeContent([self] {
        if (self) {
            self->saveFrame();
            self->hide();
        }
    });
    if (m_content)
        layout->addWidget(m_content);
    if (auto *popupView = qobject_cast<ClipboardPopupView *>(m_content))
        connect(popupView, &ClipboardPopupView::adjustWindowWidth, this, &PopupWindow::handleAdjustWindowWidth);

    Notifications &centre = Notifications::shared();
    connect(&centre, &Notifications::pasteToFocusedApp, this, &PopupWindow::handlePasteNotification);
    zlog(u"PopupWindow", QStringLiteral("Notification observer registered for pasteToFocusedApp"));
    connect(&centre, &Notifications::alwaysOnTopChanged, this, &PopupWindow::handleAlwaysOnTopChanged);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::showPopup()
{
    if (!isVisible())
        m_paste->panelShowing();
    // On every desktop: the hotkey brings it up wherever the user is working. The window
    // manager forgets this whenever the panel is hidden, so it is asked before every show.
    StickyWindow::showOnAllDesktops(winId());
    stackAboveFocusedFullscreenWindow();
    show();
    raise();
    watchEdges();
}

// A window manager keeps the focused fullscreen window above every floating window, so the
// floating level alone would open the panel underneath it. Windows transient for a window are
// stacked above it (EWMH), so while the focus is in a fullscreen window the panel is shown as
// transient for that window; over any other it is transient for none, as before. The focus stays
// where it is either way: the panel still never accepts it.
void PopupWindow::stackAboveFocusedFullscreenWindow()
{
    const quint64 active = m_windowFocus.activeWindow();
    const quint64 owner = active != 0 && active != winId() && m_windowFocus.isFullscreen(active) ? active : 0;
    if (owner == (m_fullscreenOwner ? m_fullscreenOwner->winId() : 0))
        return;
    // The new owner is set before the old one is deleted, so the panel never names a deleted window.
    std::unique_ptr<QWindow> next(owner != 0 ? QWindow::fromWinId(WId(owner)) : nullptr);
    windowHandle()->setTransientParent(next.get());
    m_fullscreenOwner = std::move(next);
}

void PopupWindow::watchEdges()
{
    // The native window sees every press before the content does, whichever child lies under it.
    QWindow *handle = windowHandle();
    if (!handle || handle == m_watchedWindow)
        return;
    handle->installEventFilter(this);
    m_watchedWindow = handle;
}

Qt::Edges PopupWindow::edgesAt(const QPoint &local) const
{
    Qt::Edges edges;
    if (local.x() < kEdgeBand)
        edges |= Qt::LeftEdge;
    if (local.x() >= width() - kEdgeBand)
        edges |= Qt::RightEdge;
    if (local.y() < kEdgeBand)
        edges |= Qt::TopEdge;
    if (local.y() >= height() - kEdgeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

bool PopupWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watchedWindow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleEdgeEvent(static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

bool PopupWindow::handleEdgeEvent(QMouseEvent *event)
{
    const QPoint local = event->position().toPoint();
    const QPoint pointer = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const Qt::Edges edges = event->button() == Qt::LeftButton ? edgesAt(local) : Qt::Edges();
        if (!edges)
            return false;
        // A window manager resizes the panel itself; without one, follow the pointer.
        if (!m_watchedWindow->startSystemResize(edges))
            m_edgeDrag = EdgeDrag{edges, pointer, geometry()};
        return true;
    }
    case QEvent::MouseMove:
        if (m_edgeDrag) {
            setGeometry(resizedFrame(m_edgeDrag->startFrame, m_edgeDrag->edges, pointer - m_edgeDrag->startPointer,
                                     minimumSize(), maximumSize()));
            return true;
        }
        if (event->buttons() == Qt::NoButton) {
            // The resize cursor over the edges; elsewhere the cursor of what lies under the pointer.
            const Qt::Edges edges = edgesAt(local);
            if (edges) {
                m_watchedWindow->setCursor(cursorFor(edges));
                m_edgeCursorShown = true;
            } else if (m_edgeCursorShown) {
                const QWidget *under = childAt(local);
                m_watchedWindow->setCursor(under ? under->cursor() : cursor());
                m_edgeCursorShown = false;
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (!m_edgeDrag)
            return false;
        m_edgeDrag.reset();
        return true;
    default:
        return false;
    }
}

void PopupWindow::hidePopup()
{
    saveFrame();
    hide();
}

void PopupWindow::saveFrame()
{
    PopupFrameStore::save(geometry());
}

std::optional<QRect> PopupWindow::loadSavedFrame()
{
    return PopupFrameStore::load();
}

void PopupWindow::handlePasteNotification()
{
    zlog(u"PopupWindow", QStringLiteral("Received paste notification!"));
    pasteToFocusedApp();
}

void PopupWindow::handleAdjustWindowWidth(double widthChange)
{
    const QRect frame = geometry();
    const int newWidth = std::max(minimumWidth(), int(std::lround(frame.width() + widthChange)));
    // The sidebar toggle may ask for more than the largest size a user can drag to.
    setMaximumWidth(std::max(kMaximumSize.width(), newWidth));

    if (!m_widthAnimation) {
        m_widthAnimation = new QPropertyAnimation(this, "geometry", this);
        m_widthAnimation->setEasingCurve(EaseInOut::curve());
    }
    m_widthAnimation->stop();
    m_widthAnimation->setDuration(m_animationMs);
    m_widthAnimation->setStartValue(frame);
    m_widthAnimation->setEndValue(QRect(frame.topLeft(), QSize(newWidth, frame.height())));
    m_widthAnimation->start();
    zlog(u"PopupWindow", QStringLiteral("Adjusted window width by ") + withFraction(widthChange)
                             + QStringLiteral(", new width: ") + withFraction(newWidth));
}

void PopupWindow::handleAlwaysOnTopChanged(bool alwaysOnTop)
{
    m_isAlwaysOnTop = alwaysOnTop;
    applyLevel();
}

void PopupWindow::applyLevel()
{
    // Changing the flag on the native window keeps a shown panel where and as it is.
    if (QWindow *window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, m_isAlwaysOnTop);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, m_isAlwaysOnTop);
}

void PopupWindow::pasteToFocusedApp()
{
    m_paste->run();
}

void PopupWindow::setPasteDelay(std::chrono::milliseconds delay)
{
    m_paste->setDelay(delay);
}
