#pragma once

#include "core/File.h"

#include <cstdint>
#include <functional>
#include <juce_graphics/juce_graphics.h>

namespace Corvex
{

/** The ten slots of the chain; a slot's name is also its metadata key. */
namespace Slot
{
enum Value : std::int32_t
{
    Stompbox1 = 0,
    Stompbox2 = 1,
    Stompbox3 = 2,
    Stompbox4 = 3,
    Amplifier = 4,
    Cabinet = 5,
    Effect1 = 6,
    Effect2 = 7,
    Effect3 = 8,
    Effect4 = 9
};

constexpr int numSlots = 10;

/** "Stompbox 1" ... "Effect 4"; null for a value outside 0 to 9. */
const char* getName (int slot) noexcept;

/** The category bit of the models a slot takes: 1 stompbox, 2 amplifier,
    4 cabinet, 16 effect; 0 outside 0 to 9. */
std::uint64_t getCategory (int slot) noexcept;
} // namespace Slot

/** The models a slot can hold. */
namespace Model
{
enum Value : std::int32_t
{
    DadiDaR7 = 0,
    DizivoriDozuzeror = 1,
    ZivOroraVereva = 2,
    ZudodEdovez = 3,
    DriftwoodPurpleNightmare = 4,
    ZaraZoraver = 5,
    GraphicEq = 6,
    DigitalDelay = 7,
    DigitalReverb = 8
};

constexpr int numModels = 9;

namespace Category
{
constexpr std::uint64_t stompbox = 1;
constexpr std::uint64_t amplifier = 2;
constexpr std::uint64_t cabinet = 4;
constexpr std::uint64_t effect = 16;
} // namespace Category

struct Descriptor
{
    /** The display name: also the module program's "Model", the registry
        name and the name of the model's resource archive. */
    juce::String name;
    juce::String description;
    /** The device the model follows, in the forms a search may use. */
    juce::String keywords;
    /** The slot kinds that take the model (Category bits). */
    std::uint64_t category = 0;
    /** The model, and every occupied slot after it up to the amplifier, runs
        oversampled. */
    bool oversampled = false;
    /** The model's resource archive exists. */
    bool installed = false;
    bool enabled = true;
    /** The "Selector.png" entry of the model's resource archive. */
    std::function<juce::Image()> getSelectorImage;

    bool isAvailable() const noexcept { return installed && enabled; }
};

/** The descriptor of the model, built on the first request (the installed
    flag is decided then, once per process); null for a value outside 0 to 8. */
const Descriptor* getDescriptor (int value);

/** A fresh descriptor whose installed flag looks in the given resources
    folder; null for a value outside 0 to 8. */
std::unique_ptr<Descriptor> makeDescriptor (int value, const Ferrox::File& resourcesFolder);

/** The model whose display name is the text, or -1. */
int findByName (const juce::String& name);
} // namespace Model

} // namespace Corvex
