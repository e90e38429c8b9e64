#pragma once

#include <QRect>
#include <QSize>

#include <optional>

// Where the history popup stood when it last hid, kept between runs under "PopupWindowFrame" in
// QSettings as a map of four numbers ("x", "y", "width", "height"). The popup reads it once, when
// it is made, and writes it each time it hides.
class PopupFrameStore final
{
public:
    // The stored frame as it was saved; nullopt when nothing is stored or the entry is not four
    // numbers in a map.
    static std::optional<QRect> load();
    static void save(const QRect &frame);

    // The frame the popup opens in: the saved one; a frame saved on a screen that is no longer
    // attached keeps its size, not its position; with nothing saved, `defaultSize`. A frame not
    // taken from the store sits in the bottom-right corner of the primary screen.
    static QRect initialFrame(const QSize &defaultSize);
};
