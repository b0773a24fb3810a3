#pragma once

#include <functional>
#include <juce_data_structures/juce_data_structures.h>
#include <memory>
#include <optional>

namespace Ferrox::juce_ext
{

/** The user's settings file: juce::PropertiesFile's keys and XML format,
    written by itself (3000 ms after the last change, as the options say,
    when asked, and when it goes) as one step through a new file renamed
    over the old one with mode 0600, so that a save that fails leaves the
    old file as it was and gives the system's reason. A failure is told
    once: not again for the same reason until a save has worked. Message
    thread only. */
class SettingsFile : public juce::PropertiesFile
{
public:
    /** Reads the keys of the file, or starts without them. No file
        (juce::File()) keeps the settings in memory only: nothing is read or
        written, and saving them is no failure. */
    SettingsFile (const juce::File& file, const Options& options, bool readFile);
    ~SettingsFile() override;

    /** Writes the keys when they changed since the last save that worked. */
    juce::Result saveIfNeeded();
    /** Writes the keys. */
    juce::Result save();

    /** Gets the system's reason for each failed save that is not told yet. */
    std::function<void (const juce::File& file, const juce::String& reason)> onSaveFailed;

private:
    void timerCallback() override;

    const juce::File target;
    juce::String lastFailure;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};

/** An application's two settings files, as juce::ApplicationProperties
    keeps them, placed in the special folders of this platform: the user's
    file below the user application-data folder, the common one below the
    application data shared by all users, each at
    <folder>/<folder name, else the application name>/<application name><suffix>.
    Keys missing from the user's file are read from the common one, which is
    never written. Files are opened on first use. */
class ApplicationProperties
{
public:
    ApplicationProperties();
    ~ApplicationProperties();

    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    /** Keeps the user's file at this place rather than where the options
        put it; juce::File() keeps no file. Before the first getUserSettings. */
    void setUserSettingsFile (const juce::File& file);

    SettingsFile* getUserSettings();
    juce::PropertiesFile* getCommonSettings();

    /** Writes the user's file when it has unsaved changes. */
    juce::Result saveIfNeeded();
    /** Closes the files (the user's writes its pending changes). */
    void closeFiles();

    /** Where the files of these options live. */
    static juce::File getSettingsFile (const juce::PropertiesFile::Options& options, bool commonToAllUsers);
    /** Where they live below the application-data folder given; with none
        (no home folder) below the temporary folder. */
    static juce::File getSettingsFile (
        const juce::PropertiesFile::Options& options, const juce::String& applicationDataFolder);

    /** Gets the reason for each failed save of the user's file that is not
        told yet (see SettingsFile). */
    std::function<void (const juce::File& file, const juce::String& reason)> onUserSettingsSaveFailed;
    /** Gets the user's file when it is there but not a file of the user's
        own (another user's, a link to one, not a regular file): its keys
        are not read, and the first save puts the user's own in its place. */
    std::function<void (const juce::File& file)> onUserSettingsNotOwn;

    /** Whether the file can be read as the user's settings: missing, or a
        regular file of the user's (through a link of the user's own). */
    static bool isUsersOwnOrMissing (const juce::File& file);

private:
    void openFiles();

    juce::PropertiesFile::Options options;
    std::optional<juce::File> userFile;
    std::unique_ptr<SettingsFile> userProperties;
    std::unique_ptr<juce::PropertiesFile> commonProperties;

    JUCE_DECLARE_NON_COPYABLE (ApplicationProperties)
};

} // namespace Ferrox::juce_ext
