// The bank and bank-set readers: values stay normalised, and what they read
// writes out and reads back the same.
#include "programs/CorvexBackwardCompatibilityHandler.h"
#include "programs/PluginProperties.h"
#include "programs/ProgramBank.h"
#include "programs/ProgramBankAggregator.h"
#include "tests/fuzz/FuzzPrograms.h"

using namespace Ferrox;
using namespace FerroxFuzz;

namespace
{
const AudioApplicationDescriptor* product()
{
    return &PluginProperties::getInstance();
}

// Serves readers whose writer fills an object the caller supplies. The text comes from textOf,
// which sorts object members but keeps array order, so two results compare equal only if their
// arrays run in the same order.
template <typename Readable> std::string writtenText (const Readable& readable)
{
    Variant value (Variant::Type::Object);
    readable.writeToVariant (value);
    return textOf (value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Input that does not parse becomes a null Variant and is still handed to both readers below.
    const Variant json = parseOrNull (data, size);
    static CorvexBackwardCompatibilityHandler handler;

    // As the loader reads a bank file.
    ProgramBank bank (String ("Default"), makeTemplateProgram(), product());
    if (bank.readFromVariant (json, &handler).wasOk())
    {
        // Sorting comes before the first write. The bank read back from that document is not
        // sorted again, so any array order written here must also survive the reading.
        bank.sortPrograms();
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            checkNormalised (bank.getProgram (i));

        Variant once (Variant::Type::Object);
        bank.writeToVariant (once);
        ProgramBank again (String ("Default"), makeTemplateProgram(), product());
        // No compatibility handler is passed: a document the bank has just written must be
        // readable without one.
        FUZZ_CHECK (again.readFromVariant (once, nullptr).wasOk());
        FUZZ_CHECK (writtenText (again) == textOf (once));
    }

    // The set reader gets the same document whether or not the bank reader accepted it, since the
    // two results are independent.
    ProgramBankAggregator banks (product());
    if (banks.readFromVariant (json).wasOk())
    {
        for (int b = 0; b < banks.getNumBanks(); ++b)
            for (int i = 0; i < banks.getBank (b).getNumPrograms(); ++i)
                checkNormalised (banks.getBank (b).getProgram (i));

        const Variant once = banks.writeToVariant();
        ProgramBankAggregator again (product());
        FUZZ_CHECK (again.readFromVariant (once).wasOk());
        FUZZ_CHECK (textOf (again.writeToVariant()) == textOf (once));
    }
    return 0;
}

void FerroxFuzz::writeSeeds (Seeds& seeds)
{
    ProgramBank bank (String ("Factory"), makeTemplateProgram(), product());
    Program lead = makeTemplateProgram();
    lead.setName (String ("Lead"));
    // The faulty seed below looks for this value as the text "0.900000". With another value here
    // that search finds nothing and the replacement is skipped without a message.
    lead.setParameterValue (1, 0.9f);
    lead.setMetadataValue (String ("Routing"), Variant ("Stereo"));
    bank.addProgram (lead, true);
    bank.getMetadata().set (String ("Author"), Variant ("Studio"));
    seeds.add ("bank.json", writtenText (bank));

    ProgramBankAggregator banks (product());
    banks.addBank (bank, true);
    banks.addBank (ProgramBank (String ("User"), makeTemplateProgram(), product()), false);
    seeds.add ("banks.json", textOf (banks.writeToVariant()));

    // A program value out of range and a current index past the programs.
    std::string faulty = writtenText (bank);
    // Each pair replaces only the first match. 1e39 is a valid JSON number but exceeds the largest
    // float, about 3.4e38.
    for (const auto& [from, to] : { std::pair<std::string, std::string> ("0.900000", "1e39"),
             std::pair<std::string, std::string> ("\"Default Program\" : 1", "\"Default Program\" : 7") })
        if (const auto at = faulty.find (from); at != std::string::npos)
            faulty.replace (at, from.size(), to);
    seeds.add ("fault-values.json", faulty);
}
