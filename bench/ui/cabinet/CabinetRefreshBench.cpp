// The cabinet view's refresh on the window's tick, with 200 cabinets
// installed: both stages name cabinets at the end of the list, one of them
// missing, so both scans run the whole list.
#include "app/CorvexAudioApplication.h"
#include "dsp/cabinet/CorvexCabinetManager.h"
#include "tests/support/TemporaryFolder.h"
#include "ui/cabinet/CabinetComponent.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>

namespace
{
struct Rig
{
    Rig()
    {
        // Runs before the application is built, so that its constructor already meets the
        // overridden folders.
        folder.overrideSpecialFolders();
        const auto cabinetFolder = folder.getPath() / "Cabinets";
        std::filesystem::create_directories (cabinetFolder);
        // Each temporary stream creates an empty file and closes it at once: 100 numbers with two
        // microphones each give the 200 cabinets.
        for (int c = 0; c < 100; ++c)
            for (const char* microphone : { "Dyn 57", "Dyn 201" })
                std::ofstream (cabinetFolder / ("Cabinet " + std::to_string (c) + " - " + microphone + ".zvk"));
        cabinets = std::make_unique<CorvexCabinetManager> (Ferrox::File (cabinetFolder.string().c_str()), "zvk");
        app = std::make_unique<CorvexAudioApplication>();
        app->setMetadataValue (Ferrox::String ("Cab1Model"), Ferrox::Variant (Ferrox::String ("Cabinet 99 - Dyn 57")));
        app->setMetadataValue (Ferrox::String ("Cab2Model"), Ferrox::Variant (Ferrox::String ("Cabinet 99 - Dyn 58")));
        CabinetComponent::Services services;
        services.cabinets = cabinets.get();
        view = std::make_unique<CabinetComponent> (*app, "CabinetView", services);
        view->updateFromProcessor();
    }

    // Declaration order matters: members are destroyed in reverse, so the view goes before the
    // application and the cabinet manager it was built with, and the JUCE initialiser outlives
    // them all.
    juce::ScopedJuceInitialiser_GUI juce;
    FerroxTest::TemporaryFolder folder;
    std::unique_ptr<CorvexCabinetManager> cabinets;
    std::unique_ptr<CorvexAudioApplication> app;
    std::unique_ptr<CabinetComponent> view;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_CabinetViewRefresh (benchmark::State& state)
{
    // The first rig() call builds everything, so it stands before the loop to keep the set-up out
    // of the timing.
    auto& view = *rig().view;
    for (auto _ : state)
        view.slowRefresh();
    // Taken from the manager rather than written as a constant, so the report shows how many
    // cabinets it really found.
    state.counters["cabinets"] = rig().cabinets->getNumCabinets();
}
BENCHMARK (BM_CabinetViewRefresh)->Unit (benchmark::kMicrosecond);
} // namespace
