#pragma once

#include "views/components/ToastCapsule.h"

class QPropertyAnimation;
class QParallelAnimationGroup;

// The popup's short message ("Copied"), the toast capsule centred 30 px above the bottom edge of
// its parent. It fades in rising from the bottom edge, and fades out sinking back.
class PopupToast final : public ToastCapsule
{
    Q_OBJECT

public:
    static constexpr int kBottomGap = 30;

    explicit PopupToast(QWidget *parent);

    void present(const QString &message);
    void dismiss();
    // Tests skip the fade.
    void setAnimationDuration(int milliseconds) { m_durationMs = milliseconds; }

    // Where the toast rests inside its parent.
    QPoint restingPosition() const;

private:
    void animate(bool entering);
    // Hidden, at full opacity, in its resting place: ready for the next message.
    void settleHidden();

    QParallelAnimationGroup *m_animation = nullptr;
    int m_durationMs = 200;
};
