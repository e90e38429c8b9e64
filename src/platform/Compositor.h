#pragma once

#include <QObject>

// Whether a compositing manager draws the desktop. Only then do a window's clear pixels show
// what lies behind it; without one they show as black, so windows then keep no room for a
// shadow and draw square corners.
//
// Every component reaches the same instance through Compositor::shared(). Unit tests install a
// fake with Compositor::setShared() and restore the real one by passing nullptr.
class Compositor : public QObject
{
    Q_OBJECT

public:
    static Compositor &shared();
    static void setShared(Compositor *compositor);

    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void runningChanged(bool running);

protected:
    using QObject::QObject;
};
