#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Which application window the compositor shows as active, for desktops where our own X11
// connection cannot tell (a Wayland session: native windows are not X11 windows). Ids are
// ours, given to each window once; they are never reused in a run.
class ToplevelFocus : public QObject
{
    Q_OBJECT

public:
    struct Toplevel
    {
        quint64 id = 0;
        QString appId;

        friend bool operator==(const Toplevel &, const Toplevel &) = default;
    };

    ~ToplevelFocus() override;

    // The window that has the keyboard focus now, as far as the compositor has told us.
    virtual std::optional<Toplevel> activated() const = 0;

Q_SIGNALS:
    // The activated window is another one now (or none).
    void activatedChanged();

protected:
    ToplevelFocus() = default;
};
