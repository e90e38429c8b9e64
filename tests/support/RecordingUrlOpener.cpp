/*
 * Records each address handed to open() and answers with the configured acceptance.
 */
#include "support/RecordingUrlOpener.h"

namespace TestSupport {

bool RecordingUrlOpener::open(const QUrl &url)
{
    m_opened << url;
    return m_accepts;
}

} // namespace TestSupport
