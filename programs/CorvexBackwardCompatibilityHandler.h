#pragma once

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/ProgramBackwardCompatibilityHandler.h"

/** Upgrades the product's programs: old model names of module programs (up
    to version 0.4.9) and the spacing of cabinet names. */
class CorvexBackwardCompatibilityHandler : public Ferrox::ProgramBackwardCompatibilityHandler
{
public:
    CorvexBackwardCompatibilityHandler();
    ~CorvexBackwardCompatibilityHandler() override;

    Ferrox::Result upgradeProgram (Ferrox::Program& program) override;

    /** "cabinet - microphone" with single spaces around the first dash, each
        half renamed through its table. */
    Ferrox::Variant normaliseCabinetName (const Ferrox::Variant& value) const;

private:
    Ferrox::HashMap<Ferrox::String, Ferrox::String> modelNames;
    Ferrox::HashMap<Ferrox::String, Ferrox::String> cabinetNames;
    Ferrox::HashMap<Ferrox::String, Ferrox::String> microphoneNames;
    Ferrox::Array<Ferrox::String> slotNames;
};
