#pragma once

class QWidget;

// The application-modal loop: run(window) shows the window application-modal and blocks in a
// nested event loop until stop() is called or the window is closed or destroyed; loops nest like
// a stack. Timers keep firing inside it, so clipboard polling goes on while a panel is open.
class ModalLoop final
{
public:
    static int run(QWidget *window);
    static void stop(int code = 0); // ends the innermost loop; nothing when none runs
    static int depth();

    ModalLoop() = delete;
};
