#pragma once

#include "platform/UrlOpener.h"

#include <QList>

namespace TestSupport {

// Records the addresses the app asks the desktop to open; nothing is ever opened. Handed to
// the code under test, or put in the PlatformParts of a test's own AppServices.
class RecordingUrlOpener final : public UrlOpener
{
public:
    bool open(const QUrl &url) override;

    QList<QUrl> opened() const { return m_opened; }
    void clear() { m_opened.clear(); }
    // What open() answers (the desktop accepting the address or not).
    void setAccepts(bool accepts) { m_accepts = accepts; }

private:
    QList<QUrl> m_opened;
    bool m_accepts = true;
};

} // namespace TestSupport
