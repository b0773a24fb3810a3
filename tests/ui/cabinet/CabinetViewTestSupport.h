/*
 * Gives cabinet view tests a view on a real application, working over archives written to a
 * temporary folder. The GUI environment is registered through an inline variable, so the test
 * program has one however many sources include the header. ViewFixture joins the parts and hands
 * the view pointers to its dialogs and cabinets. Dialog requests are stored when they arrive, and
 * the test answers them later, which runs the stored callback inside that answering call.
 */
#pragma once

#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/dsp/cabinet/CabinetFixtures.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/cabinet/CabinetComponent.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace CabinetViewTest
{
using Ferrox::String;
using Ferrox::Variant;

/** JUCE, the look-and-feel and the built skin (with the staged cabinets). */
inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::built));

/** Records what the view asks of its dialogs and answers when told to. */
class ScriptedDialogs : public CabinetViewDialogs
{
public:
    // Returns without calling back. There is one slot, so a second request before an answer
    // replaces the first.
    void chooseFileToOpen (const juce::String& title, const juce::File& initialFile, const juce::String& patterns,
        std::function<void (const juce::File&)> chosen) override
    {
        chooserTitle = title;
        chooserInitialFile = initialFile;
        chooserPatterns = patterns;
        pendingChoice = std::move (chosen);
    }

    void showWarning (const juce::String& title, const juce::String& message, std::function<void()> dismissed) override
    {
        // Title and message share an entry: "Load" and "Failed" are kept as "Load|Failed", so one
        // comparison covers both.
        warnings.push_back (title + "|" + message);
        pendingDismissal = std::move (dismissed);
    }

    void choose (const juce::File& file)
    {
        // The slot is emptied before the callback runs, so a callback that opens another chooser
        // can leave its request there. The explicit null is needed because a moved-from
        // std::function has an unspecified state.
        auto chosen = std::move (pendingChoice);
        pendingChoice = nullptr;
        ASSERT_TRUE (chosen != nullptr);
        chosen (file);
    }

    void dismiss()
    {
        auto dismissed = std::move (pendingDismissal);
        pendingDismissal = nullptr;
        // With nothing pending this fails the test and leaves before an empty function is called.
        ASSERT_TRUE (dismissed != nullptr);
        dismissed();
    }

    juce::String chooserTitle;
    juce::File chooserInitialFile;
    juce::String chooserPatterns;
    std::vector<juce::String> warnings;
    std::function<void (const juce::File&)> pendingChoice;
    std::function<void()> pendingDismissal;
};

/** A cabinet folder with archives of these names that load. */
inline std::unique_ptr<CorvexCabinetManager> makeCabinets (
    const std::filesystem::path& folder, std::initializer_list<const char*> names)
{
    // The archives are on disk before the manager is constructed; "a1" becomes "a1.zvk", with the
    // extension the manager is given.
    std::filesystem::create_directories (folder);
    for (const char* name : names)
        FerroxTest::writeFile (folder / (std::string (name) + ".zvk"), FerroxTest::completeGridArchive().build());
    return std::make_unique<CorvexCabinetManager> (Ferrox::File (folder.string().c_str()), "zvk");
}

/** A mono impulse response of the samples. */
inline std::string writeImpulseResponse (const std::filesystem::path& path, const std::vector<float>& samples)
{
    return FerroxTest::writeFile (path, FerroxTest::floatWav (samples));
}

inline Variant text (const char* value)
{
    return Variant (String (value));
}

inline juce::String textOf (const Variant& value)
{
    // The marker keeps a value of another type distinct from an empty string.
    return value.isString() ? value.getStringPayload().toJuceString() : juce::String ("<not text>");
}

/** The product's application and a view on it over a fixture cabinet folder. */
struct ViewFixture
{
    explicit ViewFixture (std::initializer_list<const char*> cabinetNames = { "a1", "a2", "b1" })
        : app (FerroxTest::makeApplication()), cabinets (makeCabinets (folder.getPath() / "Cabinets", cabinetNames))
    {
        // Built in the body, once the dialogs it gets a pointer to exist.
        view = std::make_unique<CabinetComponent> (
            *app, "CabinetView", CabinetComponent::Services { getSkinCabinetViewImages(), &dialogs, cabinets.get() });
    }

    Variant metadata (const char* key) { return app->getMetadataValue (String (key)); }
    void setMetadata (const char* key, const Variant& value)
    {
        ASSERT_TRUE (app->setMetadataValue (String (key), value).wasOk()) << key;
    }
    /** Stores the value as a program from elsewhere may hold it, unchecked. */
    void putMetadata (const char* key, const Variant& value)
    {
        // Needs a current program, and bypasses the result check that setMetadata makes.
        app->getCurrentProgramIfAny()->setMetadataValue (String (key), value);
    }
    juce::AudioProcessorParameter& parameter (int index) { return *app->getParameters()[index]; }

    // Declaration order matters: the folder must exist before the cabinets are written into it,
    // and the view, declared last, is destroyed before everything it points to.
    FerroxTest::TemporaryFolder folder;
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CorvexCabinetManager> cabinets;
    ScriptedDialogs dialogs;
    std::unique_ptr<CabinetComponent> view;
};
} // namespace CabinetViewTest
