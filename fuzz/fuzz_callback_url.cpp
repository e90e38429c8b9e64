// The browser sign-in's return address, as it arrives on the command line or the local socket.
#include "FuzzInput.h"

#include "app/OAuthCallback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString url = FuzzInput::text(data, size);
    if (const auto token = OAuthCallback::tokenFrom(url)) {
        FuzzInput::require(!token->isEmpty());
        for (const QChar c : *token)
            FuzzInput::require(c.unicode() > 0x20 && c.unicode() < 0x7F);
    }
    // What is logged never carries the query (where the token travels) or the fragment.
    const QString loggable = OAuthCallback::loggableForm(url);
    FuzzInput::require(!loggable.contains(QLatin1Char('?')) && !loggable.contains(QLatin1Char('#')));
    FuzzInput::require(url.startsWith(loggable));
    return 0;
}
