#pragma once

#include <QMutex>
#include <QStringList>

#include <memory>

namespace TestSupport {

// Collects every diagnostic line while it lives (and still echoes them to stderr, so a failing
// test's output shows them). Restores standard output on destruction.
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
    void clear();

private:
    struct State {
        mutable QMutex mutex;
        QStringList lines;
    };
    std::shared_ptr<State> m_state;
};

} // namespace TestSupport
