#include "programs/ProgramBackwardCompatibilityHandler.h"

#include "programs/ProgramBank.h"

namespace Ferrox
{

Result ProgramBackwardCompatibilityHandler::upgradeProgram (Program&)
{
    return Result::success();
}

Result ProgramBackwardCompatibilityHandler::upgradeBank (ProgramBank& bank)
{
    if (bank.getVersion() == version)
        return Result::success();

    const bool wasReadOnly = bank.isReadOnly();
    bank.setReadOnly (false);
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        upgradeProgram (bank.getProgram (i));
    // Stamps the bank and every program with the new version.
    bank.stampVersion (version);
    bank.setReadOnly (wasReadOnly);
    return Result::success();
}

void ProgramBackwardCompatibilityHandler::unmatchedParameter (Program&, const ParametricComponent::Parameter&) { }

void ProgramBackwardCompatibilityHandler::unmatchedMetadata (Program&, const ParametricComponent::Metadata&) { }

} // namespace Ferrox
