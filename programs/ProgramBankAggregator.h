#pragma once

#include "core/ApplicationDescriptor.h"
#include "core/Array.h"
#include "core/JSON.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/ProgramBank.h"

namespace Ferrox
{

/** All banks of an application instance and the current bank. Bank names are
    unique without regard to case. */
class ProgramBankAggregator : public JSON::Convertible
{
public:
    explicit ProgramBankAggregator (const AudioApplicationDescriptor* descriptor);
    ~ProgramBankAggregator() override;

    int getNumBanks() const noexcept { return banks.size(); }
    ProgramBank& getBank (int index) noexcept { return banks[index]; }
    const ProgramBank& getBank (int index) const noexcept { return banks[index]; }
    /** The bank at the current index; the index must be valid. */
    ProgramBank& getCurrentBank() noexcept { return banks[currentBankIndex]; }
    int getCurrentBankIndex() const noexcept { return currentBankIndex; }
    void setCurrentBankIndex (int index) noexcept { currentBankIndex = index; }

    int getBankIndex (const String& name) const;
    bool containsBank (const String& name) const;

    /** A bank of the same name is replaced in place; the first bank added becomes current. */
    void addBank (const ProgramBank& bank, bool makeCurrent);
    void removeBank (int index);
    /** Removes every bank; the caller sets the current index. */
    void removeAllBanks();

    const AudioApplicationDescriptor* getApplicationDescriptor() const noexcept { return descriptor; }

    Variant writeToVariant() const override;
    Result readFromVariant (const Variant& json) override;

    /** Sets the aggregator's members on the given object variant. */
    void writeToVariant (Variant& target) const;

private:
    Set<ProgramBank> banks;
    int currentBankIndex = -1;
    const AudioApplicationDescriptor* descriptor = nullptr;
};

} // namespace Ferrox
