#pragma once

#include "models/ClipboardEntry.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;

// One search result: the text (three lines at most) or the picture, and its age. A single click
// runs onTap.
class SearchResultCard final : public QWidget
{
    Q_OBJECT

public:
    SearchResultCard(const ClipboardEntry &item, std::function<void()> onTap, QWidget *parent = nullptr);

    const ClipboardEntry &item() const { return m_item; }
    bool isHovering() const { return m_isHovering; }
    // Takes the hover state from where the pointer is now: scrolling moves the cards under a
    // pointer that stays put, and no enter or leave event follows.
    void followPointer();

    // The image of an item's display data (Base64, or a data URL) fitting inside `bound` (the
    // full size when invalid), or a null image. Thread-safe: the card runs it on a worker.
    static QImage decodeDisplayImage(const ClipboardEntry &item, const QSize &bound = {});
    // Whether the decoded picture has joined the card: never before its decode ends, nor for
    // data that holds no picture.
    bool hasPicture() const { return m_image != nullptr; }
    // Where the picture of an image result is drawn, in the card's coordinates; null without one.
    QRect pictureRect() const;
    // The age line as shown now, and the clock it is measured with (tests set their own).
    QString ageText() const;
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    void imageShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Picture;

    void showImage(const QImage &image);
    void placeBadge();
    void setHovering(bool hovering);

    ClipboardEntry m_item;
    std::function<void()> m_onTap;
    QLabel *m_text = nullptr;
    Picture *m_image = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_age = nullptr;
    bool m_isHovering = false;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};
