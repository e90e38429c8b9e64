#pragma once

#include <QEasingCurve>

// The ease-in-out timing of the popup's sidebar toggle (slow at both ends, the standard cubic
// Bézier 0.42, 0, 0.58, 1): the window's width and the sidebar's slide share it, so the list
// beside the sidebar keeps its place while both move.
class EaseInOut final
{
public:
    static constexpr int kSidebarMs = 200;
    static QEasingCurve curve();
};
