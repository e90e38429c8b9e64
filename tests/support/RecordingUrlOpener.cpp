#include "support/RecordingUrlOpener.h"

namespace TestSupport {

RecordingUrlOpener::RecordingUrlOpener()
{
    UrlOpener::setShared(this);
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    UrlOpener::setShared(nullptr);
}

bool RecordingUrlOpener::open(const QUrl &url)
{
    m_opened << url;
    return m_accepts;
}

} // namespace TestSupport
