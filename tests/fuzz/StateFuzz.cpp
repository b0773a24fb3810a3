// Restoring the plug-in state: afterwards the program, the host-value table
// and the host parameters hold the same finite normalised values; the state
// saved then restores in a fresh instance, and after one round the saved
// state no longer changes.
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>

using namespace FerroxTest;

namespace
{
ApplicationFixture& fixture()
{
    static ApplicationFixture instance;
    return instance;
}

std::string save (TestApplication& app)
{
    juce::MemoryBlock block;
    app.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void restore (TestApplication& app, const std::string& chunk)
{
    app.setStateInformation (chunk.data(), static_cast<int> (chunk.size()));
}

void checkValues (TestApplication& app)
{
    const auto* program = app.getCurrentProgramIfAny();
    FUZZ_CHECK (program != nullptr);
    for (int i = 0; i < program->getNumParameters() && i < app.getParameters().size(); ++i)
    {
        const float value = program->getParameterValue (i);
        FUZZ_CHECK (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
        FUZZ_CHECK (app.getCurrentProgramValue (i) == value);
        FUZZ_CHECK (app.getParameters()[i]->getValue() == value);
    }
}

/** The chunk's text, members sorted (see canonicalText). */
std::string canonical (const std::string& chunk)
{
    Ferrox::Variant value;
    FUZZ_CHECK (Ferrox::JSON::parse (Ferrox::String (chunk.substr (0, chunk.find ('\0'))), value).wasOk());
    return FerroxFuzz::canonicalText (value).toStdString();
}

/** The state saved by a fresh instance after restoring the chunk. */
std::string roundTrip (const std::string& chunk)
{
    auto app = fixture().makeApplication();
    restore (*app, chunk);
    checkValues (*app);
    return save (*app);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string chunk (reinterpret_cast<const char*> (data), size);
    const std::string once = roundTrip (chunk);
    const std::string twice = roundTrip (once);
    FUZZ_CHECK (canonical (roundTrip (twice)) == canonical (twice));
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    auto app = fixture().makeApplication();
    seeds.add ("default.state", save (*app));

    app->getParameters()[0]->setValueNotifyingHost (0.25f);
    app->getParameters()[3]->setValueNotifyingHost (1.0f);
    app->setMetadataValue ("Routing", Ferrox::Variant ("Stereo"));
    app->putSessionMetadataValue ("InputLevel", Ferrox::Variant (0.75));
    app->putSessionMetadataValue ("ActiveView", Ferrox::Variant ("Cab"));
    ApplicationFixture::setPresetBindings (
        *app, "{ \"CC\" : [ { \"7\" : \"Level\", \"Min\" : 0.2, \"Max\" : 0.8 } ] }");
    std::string edited = save (*app);
    seeds.add ("edited.state", edited);
    edited.pop_back();
    seeds.add ("without-nul.state", edited);

    seeds.add ("fault-values.state",
        std::string ("{ \"Name\" : \"Default\", \"Attributes\" : { \"Bank\" : \"Other\" }, "
                     "\"Parameters\" : [ { \"Gain\" : 1e39 }, { \"Level\" : -7.5 }, "
                     "{ \"Mode\" : -1e39 } ] }")
            + '\0');
}
