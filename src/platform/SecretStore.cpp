#include "platform/SecretStore.h"

#include "platform/BundleIdentifier.h"
#include "platform/KeychainSecretStore.h"

SecretStore &SecretStore::system()
{
    static KeychainSecretStore *store = new KeychainSecretStore(BundleIdentifier::value());
    return *store;
}
