#include "programs/ProgramBankAggregator.h"

namespace Ferrox
{

ProgramBankAggregator::ProgramBankAggregator (const AudioApplicationDescriptor* descriptorToUse)
    : banks (16), descriptor (descriptorToUse)
{
}

ProgramBankAggregator::~ProgramBankAggregator() = default;

int ProgramBankAggregator::getBankIndex (const String& name) const
{
    if (name.isNull())
        return -1;
    for (int i = 0; i < banks.size(); ++i)
        if (banks[i].getName().equalsIgnoreCase (name))
            return i;
    return -1;
}

bool ProgramBankAggregator::containsBank (const String& name) const
{
    return getBankIndex (name) >= 0;
}

void ProgramBankAggregator::addBank (const ProgramBank& bank, bool makeCurrent)
{
    const int existing = getBankIndex (bank.getName());
    if (existing >= 0)
    {
        banks[existing] = bank;
        if (makeCurrent)
            currentBankIndex = existing;
        return;
    }

    banks.add (bank);
    if (makeCurrent || currentBankIndex == -1)
        currentBankIndex = banks.size() - 1;
}

void ProgramBankAggregator::removeBank (int index)
{
    banks.remove (index);
    if (index < currentBankIndex)
        --currentBankIndex;
    // With no bank left there is no current bank.
    if (banks.size() == 0)
        currentBankIndex = -1;
}

void ProgramBankAggregator::removeAllBanks()
{
    banks.clear();
}

} // namespace Ferrox

namespace Ferrox
{

void ProgramBankAggregator::writeToVariant (Variant& target) const
{
    Variant list (Variant::Type::Array);
    for (int i = 0; i < banks.size(); ++i)
    {
        Variant bank (Variant::Type::Object);
        banks[i].writeToVariant (bank);
        list.getArrayPayload().add (bank);
    }
    setMember (target, String ("Program Banks"), list);
    setMember (target, String ("Default Program Bank"), Variant ((int) currentBankIndex));
}

Variant ProgramBankAggregator::writeToVariant() const
{
    Variant target (Variant::Type::Object);
    writeToVariant (target);
    return target;
}

Result ProgramBankAggregator::readFromVariant (const Variant& json)
{
    if (!json.isObject())
        return Result::failure ("JSON root is not an Object.");
    const Variant& list = getMember (json, String ("Program Banks"));
    if (!list.isArray())
        return Result::failure ("Program Banks not found.");

    removeAllBanks();
    for (int i = 0; i < list.getArrayPayload().size(); ++i)
    {
        const Variant& element = list.getArrayPayload()[i];
        if (!element.isObject() || !hasMember (element, String ("Name")))
            continue;
        ProgramBank bank (String ("Default"), descriptor);
        if (bank.readFromVariant (element, nullptr).wasOk())
            banks.add (bank);
    }

    // An index from the file must name a bank.
    const Variant& current = getMember (json, String ("Default Program Bank"));
    currentBankIndex = current.isInt() ? current.getInt() : 0;
    if (currentBankIndex < 0 || currentBankIndex >= banks.size())
        currentBankIndex = banks.size() > 0 ? 0 : -1;
    return Result::success();
}

} // namespace Ferrox
