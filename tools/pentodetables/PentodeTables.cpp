// Writes the C++ source of the amplifier models' power-stage tables:
//   ferrox_pentode_table_generator OUTPUT
// Each table is computed as a placement would compute it and written with
// every double exact (hexadecimal literals), so that the models read the
// same curves without solving the stages when they are placed.
#include "dsp/toolkit/devices/PushPullPentodeStages.h"
#include "models/herbert/DiezelHerbertPowerAmp.h"
#include "models/jcm800/MarshallJCM800HotModV2PowerAmp.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Ferrox;

struct Stage
{
    const char* name;
    PentodeStageCircuit circuit;
    int variant;
};

const Stage stages[] = {
    { "herbert", DiezelHerbertPowerAmp::outputStageCircuit, DiezelHerbertPowerAmp::outputStageVariant },
    { "jcm800", MarshallJCM800HotModV2PowerAmp::outputStageCircuit,
        MarshallJCM800HotModV2PowerAmp::outputStageVariant },
    { "nightmare", DriftwoodPurpleNightmare::outputStageCircuit, DriftwoodPurpleNightmare::outputTubeVariant },
};

void writeArray (std::FILE* out, const std::string& name, const double* values, int count)
{
    std::fprintf (out, "constexpr double %s[] = {", name.c_str());
    for (int i = 0; i < count; ++i)
        std::fprintf (out, "%s%a,", i % 6 == 0 ? "\n    " : " ", values[i]);
    std::fprintf (out, "\n};\n");
}

/** The array's name: one written before with the same values, or this one. */
std::string arrayOf (std::FILE* out, const std::string& name, const double* values, int count)
{
    static std::map<std::vector<double>, std::string> written;
    std::vector<double> key (values, values + count);
    if (const auto found = written.find (key); found != written.end())
        return found->second;
    writeArray (out, name, values, count);
    written.emplace (std::move (key), name);
    return name;
}

/** The curve's arrays, and the initialiser that names them. */
std::string writeCurve (std::FILE* out, const std::string& name, const PushPullPentodeTables::TablePointer& table)
{
    if (table == nullptr)
        return "{ nullptr, nullptr, 0 }";
    const auto& spline = table->getInterpolator();
    const int n = spline.getCount();
    return "{ " + arrayOf (out, name + "X", spline.getAbscissae(), n) + ", "
        + arrayOf (out, name + "Y", spline.getOrdinates(), n) + ", " + std::to_string (n) + " }";
}

std::string circuitText (const PentodeStageCircuit& c)
{
    char text[512];
    std::snprintf (text, sizeof text, "{ %a, %a, %a, %a, %a, %a, %a, %a, %a }", c.plateSupplyVoltage,
        c.screenSupplyVoltage, c.gridStopperResistance, c.screenResistance, c.plateLoadResistance, c.cathodeResistance,
        c.plateOutputLoad, c.cathodeOutputLoad, c.extraGridPlateCapacitance);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: ferrox_pentode_table_generator OUTPUT\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string partial = path + ".part";
    std::FILE* out = std::fopen (partial.c_str(), "w");
    if (out == nullptr)
    {
        std::perror (partial.c_str());
        return 1;
    }

    std::fprintf (out,
        "// Written by tools/pentodetables at build time; do not edit.\n"
        "#include \"models/common/PrebuiltPentodeTables.h\"\n\n"
        "namespace Ferrox\n{\n\nnamespace\n{\n");
    std::string entries;
    for (const auto& stage : stages)
    {
        const auto tables = PushPullPentodeTables::build (stage.circuit, stage.circuit, stage.variant);
        const std::string n = stage.name;
        std::string entry = "    { " + circuitText (stage.circuit) + ",\n        " + circuitText (stage.circuit)
            + ",\n        " + std::to_string (stage.variant);
        for (const auto& [suffix, table] : { std::pair { "TransferA", &tables.transferA },
                 std::pair { "TransferB", &tables.transferB }, std::pair { "AuxiliaryA", &tables.auxiliaryA },
                 std::pair { "AuxiliaryB", &tables.auxiliaryB }, std::pair { "GridCurrentA", &tables.gridCurrentA },
                 std::pair { "GridCurrentB", &tables.gridCurrentB } })
            entry += ",\n        " + writeCurve (out, n + suffix, *table);
        entries += entry + " },\n";
    }
    std::fprintf (out, "\nconst PushPullPentodeTableData prebuilt[] = {\n%s};\n} // namespace\n\n", entries.c_str());
    std::fprintf (out,
        "const PushPullPentodeTableData* findPrebuiltPentodeTables (\n"
        "    const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, int variant) noexcept\n"
        "{\n"
        "    for (const auto& data : prebuilt)\n"
        "        if (data.describes (circuitA, circuitB, variant))\n"
        "            return &data;\n"
        "    return nullptr;\n"
        "}\n\n} // namespace Ferrox\n");
    const bool written = std::ferror (out) == 0;
    if (std::fclose (out) != 0 || !written || std::rename (partial.c_str(), path.c_str()) != 0)
    {
        std::fprintf (stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
