/*
 * Hands out one process-wide verifier: whatever setShared() installed, else an Ed25519 verifier
 * made on first use and never freed.
 */
#include "platform/PackageVerifier.h"

#include "platform/Ed25519PackageVerifier.h"

namespace {

PackageVerifier *g_installed = nullptr;

} // namespace

PackageVerifier &PackageVerifier::shared()
{
    if (g_installed)
        return *g_installed;
    static Ed25519PackageVerifier *configured = new Ed25519PackageVerifier;
    return *configured;
}

void PackageVerifier::setShared(PackageVerifier *verifier)
{
    g_installed = verifier;
}
