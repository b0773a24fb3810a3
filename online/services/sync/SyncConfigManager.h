#pragma once

#include <juce_events/juce_events.h>
#include <string>
#include <vector>

class AutoLoginManager;

/** The synchronised configuration store of the shared account session,
    made on first request and owned by it alone. It follows the account
    session's "USER_ID_CHANGED" notices. */
class SyncConfigManager : private juce::ActionListener
{
public:
    ~SyncConfigManager() override;

    const std::string& getFavouritesPrefix() const noexcept { return favouritesPrefix; }

protected:
    /** Called with the owner's creation lock held. */
    explicit SyncConfigManager (AutoLoginManager& owner);

private:
    void actionListenerCallback (const juce::String& message) override;

    AutoLoginManager& owner;
    std::string favouritesPrefix;
    std::vector<std::string> syncedNamespaceNames;
    std::vector<std::string> localNamespaceNames;
};

class SyncConfigManagerMakeSharedEnabler : public SyncConfigManager
{
public:
    explicit SyncConfigManagerMakeSharedEnabler (AutoLoginManager& owner) : SyncConfigManager (owner) { }
};
