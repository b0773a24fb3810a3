#include "online/services/sync/SyncConfigManager.h"

#include "online/services/account/AutoLoginManager.h"

SyncConfigManager::SyncConfigManager (AutoLoginManager& ownerToUse)
    : owner (ownerToUse)
    , favouritesPrefix (owner.getClient().getSettings().productTypeId.toStdString())
    , syncedNamespaceNames (owner.getSyncedNamespaceNames())
    , localNamespaceNames (owner.getLocalNamespaceNames())
{
    owner.addActionListener (this);
}

SyncConfigManager::~SyncConfigManager()
{
    owner.removeActionListener (this);
}

void SyncConfigManager::actionListenerCallback (const juce::String&)
{
    // The namespaces and their worker come with the configuration store.
}
