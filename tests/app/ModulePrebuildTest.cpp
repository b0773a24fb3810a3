// Modules built ahead on a thread of their own for an application about to
// be built.
#include "app/CorvexModulePrebuild.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoadedLibraries.h"
#include "tests/support/ThreadCount.h"

#include <thread>

using namespace FerroxTest;
using Ferrox::String;

namespace
{
std::thread::id testThread;
std::atomic<int> builtOnTestThread { 0 }, builtElsewhere { 0 };

template <Corvex::Model::Value M, typename P1, typename P2 = P1>
CorvexModule::Instance* recordingFactory (const String& name)
{
    (std::this_thread::get_id() == testThread ? builtOnTestThread : builtElsewhere).fetch_add (1);
    return makeModuleInstance<M, CorvexModuleEditor, P1, P2> (name);
}

/** The test models, counting where each instance was built. */
std::span<const CorvexModuleRegistration> recordingRegistrations()
{
    using namespace Corvex::Model;
    static const CorvexModuleRegistration registrations[] = {
        { DadiDaR7, &recordingFactory<DadiDaR7, TestModel<9>> },
        { DizivoriDozuzeror, &recordingFactory<DizivoriDozuzeror, TestModel<4>> },
        { ZivOroraVereva, &recordingFactory<ZivOroraVereva, TestModel<4>> },
        { ZudodEdovez, &recordingFactory<ZudodEdovez, TestAmpModel<26>> },
        { DriftwoodPurpleNightmare, &recordingFactory<DriftwoodPurpleNightmare, TestAmpModel<25>> },
        { ZaraZoraver, &recordingFactory<ZaraZoraver, TestAmpModel<10>> },
        { GraphicEq, &recordingFactory<GraphicEq, TestModel<14>, CorvexStereoPair<TestModel<14>>> },
        { DigitalDelay, &recordingFactory<DigitalDelay, TestModel<14>, CorvexStereoPair<TestModel<14>>> },
        { DigitalReverb, &recordingFactory<DigitalReverb, TestModel<15>, CorvexStereoPair<TestModel<15>>> },
    };
    return registrations;
}

/** The program an application with no banks starts with. */
const Ferrox::Program& firstProgram()
{
    static const Ferrox::Program program = []
    {
        CorvexAudioApplication app (getTestRegistrations());
        return Ferrox::Program (*app.getCurrentProgramIfAny());
    }();
    return program;
}

Ferrox::Variant slotOf (const char* model)
{
    Ferrox::Variant slot (Ferrox::Variant::Type::Object);
    Ferrox::setMember (slot, String ("Model"), Ferrox::Variant (String (model)));
    return slot;
}

/** The reverb in two slots, a model this build lacks, and a slot without a model. */
const Ferrox::Program& twoReverbs()
{
    static const Ferrox::Program program = []
    {
        Ferrox::Program p (String ("Two reverbs"), 0);
        p.addMetadata (String (Corvex::Slot::getName (Corvex::Slot::Effect1)), slotOf ("Digital Reverb"));
        p.addMetadata (String (Corvex::Slot::getName (Corvex::Slot::Effect2)), slotOf ("Digital Reverb"));
        p.addMetadata (String (Corvex::Slot::getName (Corvex::Slot::Effect3)), slotOf ("No Such Model"));
        p.addMetadata (String (Corvex::Slot::getName (Corvex::Slot::Stompbox1)), Ferrox::Variant (1.0));
        return p;
    }();
    return program;
}
} // namespace

TEST (ModulePrebuild, TheFirstProgramTakesEveryModuleFromThePrebuild)
{
    firstProgram();
    testThread = std::this_thread::get_id();
    builtOnTestThread = 0;
    builtElsewhere = 0;
    auto prebuild = std::make_unique<CorvexModulePrebuild> (recordingRegistrations(), &firstProgram);
    CorvexAudioApplication app (recordingRegistrations(), std::move (prebuild));

    int filled = 0;
    for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        if (app.getController().getModule (slot) != nullptr)
            ++filled;
    EXPECT_GE (filled, 7);
    EXPECT_EQ (builtElsewhere.load(), filled);
    EXPECT_EQ (builtOnTestThread.load(), 0);
    EXPECT_EQ (app.getController().getNumSpareInstances(), 0);

    // Later modules are built here.
    ASSERT_NE (app.getController().setModule (Corvex::Model::ZaraZoraver, Corvex::Slot::Amplifier), nullptr);
    EXPECT_EQ (builtOnTestThread.load(), 1);
}

TEST (ModulePrebuild, GivesEachModuleBuiltOnceAndDropsWhatNobodyTook)
{
    testThread = std::this_thread::get_id();
    builtOnTestThread = 0;
    builtElsewhere = 0;
    {
        CorvexModulePrebuild prebuild (recordingRegistrations(), &twoReverbs);
        for (int i = 0; i < 2; ++i)
        {
            std::unique_ptr<CorvexModule::Instance> reverb (prebuild.take (Corvex::Model::DigitalReverb));
            ASSERT_NE (reverb, nullptr) << i;
            EXPECT_EQ (reverb->getModel(), Corvex::Model::DigitalReverb);
            EXPECT_FALSE (reverb->hasPanel());
        }
        EXPECT_EQ (prebuild.take (Corvex::Model::DigitalReverb), nullptr);
        EXPECT_EQ (prebuild.take (Corvex::Model::GraphicEq), nullptr);
        EXPECT_EQ (builtElsewhere.load(), 2);
    }
    {
        // Left untaken: deleted with it (the leak check of the sanitizer build sees it).
        CorvexModulePrebuild prebuild (recordingRegistrations(), &twoReverbs);
    }
    EXPECT_EQ (builtOnTestThread.load(), 0);
}

// A prebuild loads no library (the archive library is the cabinets' own):
// while a library loads, no thread can start, the instance's included.
// (Each test runs in a process of its own: nothing has loaded it before.)
TEST (ModulePrebuild, LoadsNoLibraryOnItsThread)
{
    const auto loaded = [] { return FerroxTest::timesLoaded ("libzip.so.4") > 0; };
    if (loaded())
        GTEST_SKIP() << "the archive library was loaded before the test";
    // Built to the end: it is joined when it goes.
    EXPECT_NE (CorvexAudioApplication::prebuildDefaultModules(), nullptr);
    EXPECT_FALSE (loaded());
}

// The factory starts the threads the chains share, and the cabinets'
// reading threads, before the archive library loads; the library's load,
// the readings ahead and a chain then start none of their own.
TEST (ModulePrebuild, OnceTheSharedThreadsRunAChainStartsNoThread)
{
    CorvexAudioApplication::startSharedThreads();
    const int before = FerroxTest::threadsOfTheProcess();
    CorvexAudioApplication::loadArchiveLibraryAhead();
    CorvexAudioApplication::readDefaultCabinetsAhead();
    auto chain = CorvexAudioApplication::makeChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (FerroxTest::threadsOfTheProcess(), before);
}

TEST (ModulePrebuildStress, TheRealModelsBuildAheadWhileAnotherInstanceIsBuiltAndPlays)
{
    for (int round = 0; round < 3; ++round)
    {
        auto prebuild = CorvexAudioApplication::prebuildDefaultModules();
        ASSERT_NE (prebuild, nullptr);
        {
            auto other = makeApplication (48000.0, 64, getModuleRegistrations());
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                buffer.clear();
                buffer.setSample (0, 0, 0.25f);
                other->processBlock (buffer, midi);
            }
        }
        CorvexAudioApplication app (std::move (prebuild));
        EXPECT_NE (app.getController().getModule (Corvex::Slot::Amplifier), nullptr) << round;
    }
}
