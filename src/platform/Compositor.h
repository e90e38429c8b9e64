#pragma once

#include <QObject>

// Whether a compositing manager draws the desktop. Only then do a window's clear pixels show
// what lies behind it; without one they show as black, so windows then keep no room for a
// shadow and draw square corners.
//
// Drawing code anywhere reads it through Compositor::shared(): the one of the AppServices alive
// now (a test puts a fake in the PlatformParts of its own).
class Compositor : public QObject
{
    Q_OBJECT

public:
    static Compositor &shared();

    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void runningChanged(bool running);

protected:
    using QObject::QObject;
};
