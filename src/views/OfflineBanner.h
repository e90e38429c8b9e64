#pragma once

#include <QColor>
#include <QWidget>

class PlainButton;

// The strip under the popup's header while the list shows the cached first page:
// "⚠ Offline - Showing cached data" and a "↻ Retry" button, in one fixed orange on one fixed
// dark brown, in both themes.
class OfflineBanner final : public QWidget
{
    Q_OBJECT

public:
    static inline const QColor kOrange = QColor::fromRgbF(0.95f, 0.61f, 0.07f);
    static inline const QColor kBackground = QColor::fromRgbF(0.18f, 0.16f, 0.12f);

    explicit OfflineBanner(QWidget *parent = nullptr);

    PlainButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryClicked();

private:
    PlainButton *m_retry;
};
