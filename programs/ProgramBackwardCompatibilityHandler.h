#pragma once

#include "core/Result.h"
#include "programs/ParametricComponent.h"

#include <cstdint>

namespace Ferrox
{

class Program;
class ProgramBank;

/** Brings programs and banks of other versions up to date. */
class ProgramBackwardCompatibilityHandler
{
public:
    explicit ProgramBackwardCompatibilityHandler (std::int32_t versionToUpgradeTo) : version (versionToUpgradeTo) { }
    virtual ~ProgramBackwardCompatibilityHandler() = default;

    std::int32_t getVersion() const noexcept { return version; }

    virtual Result upgradeProgram (Program& program);
    virtual Result upgradeBank (ProgramBank& bank);
    /** A stored parameter the program lacks; dropped here. */
    virtual void unmatchedParameter (Program& program, const ParametricComponent::Parameter& parameter);
    /** A stored metadata key the program lacks; dropped here. */
    virtual void unmatchedMetadata (Program& program, const ParametricComponent::Metadata& entry);

protected:
    std::int32_t version;
};

/** The handler the framework starts with: version 0, no upgrades. */
class DummyProgramBackwardCompatibilityHandler : public ProgramBackwardCompatibilityHandler
{
public:
    DummyProgramBackwardCompatibilityHandler() : ProgramBackwardCompatibilityHandler (0) { }
};

} // namespace Ferrox
