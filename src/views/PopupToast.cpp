/*
 * Shows short messages as a capsule centred near the bottom of its parent. present sets the text,
 * resizes to fit, places the toast and animates it in; dismiss animates it out, or resets it at
 * once when the parent is not showing. A single animation group is kept at a time, and
 * settleHidden returns the toast hidden, opaque and in place.
 */
#include "views/PopupToast.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

PopupToast::PopupToast(QWidget *parent)
    : ToastCapsule(QString(), parent)
{
    hide();
}

QPoint PopupToast::restingPosition() const
{
    const QWidget *host = parentWidget();
    if (!host)
        return QPoint();
    // Worked example: a 400 × 300 parent and a 100 × 30 toast give (150, 240), 30 px above the
    // bottom.
    return QPoint((host->width() - width()) / 2, host->height() - kBottomGap - height());
}

void PopupToast::present(const QString &message)
{
    setText(message);
    // Resized to the new text first, so restingPosition centres by the new width.
    adjustSize();
    move(restingPosition());
    show();
    raise();
    animate(true);
}

void PopupToast::dismiss()
{
    if (isHidden())
        return;
    // The popup often hides right after a copy; a toast whose time ran out meanwhile must not
    // be waiting there when it opens again, and there is no fade to watch while it is away.
    if (!isVisible()) {
        if (m_animation)
            m_animation->stop();
        settleHidden();
        return;
    }
    animate(false);
}

void PopupToast::settleHidden()
{
    hide();
    setOpacity(1.0);
    move(restingPosition());
}

void PopupToast::animate(bool entering)
{
    if (m_animation)
        m_animation->stop();
    // The group owns both property animations, so deleting it removes them too.
    delete m_animation;
    m_animation = nullptr;

    const QPoint resting = restingPosition();
    // The parent's bottom edge, below the visible area, where the toast starts entering and ends
    // leaving.
    const QPoint below(resting.x(), parentWidget() ? parentWidget()->height() : resting.y());
    // A duration of zero or less skips animation: the toast jumps to its resting place and is
    // shown or hidden directly.
    if (m_durationMs <= 0) {
        setOpacity(1.0);
        move(resting);
        setVisible(entering);
        return;
    }

    m_animation = new QParallelAnimationGroup(this);
    auto *fade = new QPropertyAnimation(this, "opacity", m_animation);
    fade->setDuration(m_durationMs);
    fade->setStartValue(entering ? 0.0 : 1.0);
    fade->setEndValue(entering ? 1.0 : 0.0);
    auto *slide = new QPropertyAnimation(this, "pos", m_animation);
    slide->setDuration(m_durationMs);
    slide->setStartValue(entering ? below : resting);
    slide->setEndValue(entering ? resting : below);
    if (!entering) {
        // Only the exit resets the toast when finished; an entry leaves it shown at full opacity.
        connect(m_animation, &QParallelAnimationGroup::finished, this, &PopupToast::settleHidden);
    }
    m_animation->start();
}
