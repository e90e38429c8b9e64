#pragma once

#include <QMutex>
#include <QStringList>

#include <memory>

namespace TestSupport {

// Collects every diagnostic line while it lives (and still echoes them to stderr, so a failing
// test's output shows them), and the project's own notes of the "zelmio.*" logging categories.
// Restores standard output and the message handler on destruction. One lives at a time.
class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const;          // an exact line
    bool anyContains(const QString &fragment) const;   // a line holding the fragment
    // The notes logged in `category` ("zelmio.auth"), in order.
    QStringList notes(const QString &category) const;
    void clear();

    // What the capture holds; shared with the sink and the message handler.
    struct State {
        mutable QMutex mutex;
        QStringList lines;
        QList<QPair<QString, QString>> notes; // category, message
    };

private:
    std::shared_ptr<State> m_state;
};

} // namespace TestSupport
