#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace Ferrox::juce_ext
{

/** An application's two settings files, as juce::ApplicationProperties
    keeps them, placed in the special folders of this platform: the user's
    file below the user application-data folder, the common one below the
    application data shared by all users, each at
    <folder>/<folder name, else the application name>/<application name><suffix>.
    Keys missing from the user's file are read from the common one. Files are
    opened on first use. */
class ApplicationProperties
{
public:
    ApplicationProperties();
    ~ApplicationProperties();

    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    juce::PropertiesFile* getUserSettings();
    juce::PropertiesFile* getCommonSettings();

    /** Writes the files that have unsaved changes; false when one fails. */
    bool saveIfNeeded();
    /** Closes the files (each writes its pending changes). */
    void closeFiles();

    /** Where the files of these options live. */
    static juce::File getSettingsFile (const juce::PropertiesFile::Options& options, bool commonToAllUsers);

private:
    void openFiles();

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userProperties;
    std::unique_ptr<juce::PropertiesFile> commonProperties;

    JUCE_DECLARE_NON_COPYABLE (ApplicationProperties)
};

} // namespace Ferrox::juce_ext
