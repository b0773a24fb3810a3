/*
 * Brings a stored program up to the running version by renaming the module models in its slots and
 * tidying its cabinet names. The constructor fills the model table and the list of slots,
 * upgradeProgram walks the slots and the cabinet keys, and normaliseCabinetName rewrites one
 * cabinet value. A program already at the running version is left alone.
 */
#include "programs/CorvexBackwardCompatibilityHandler.h"

#include "programs/CorvexMetadataKeys.h"
#include "programs/PluginProperties.h"
#include "programs/Program.h"

using namespace Ferrox;

CorvexBackwardCompatibilityHandler::CorvexBackwardCompatibilityHandler()
    : ProgramBackwardCompatibilityHandler (PluginProperties::getInstance().getVersionNumber())
{
    const char* const names[][2] = {
        { "Boss GE7", "Dadi Da R7" },
        { "Airis Effects Liverkick", "Dizivori Dozuzeror" },
        { "Maxon Apex", "Ziv Orora Vereva" },
        { "Diezel Herbert", "Zudod-Edovez" },
        { "Marshall JCM800 Hot Mod V2", "Zara Zoraver" },
        { "Voro Dazevov", "Zara Zoraver" },
    };
    for (const auto& pair : names)
        modelNames.set (String (pair[0]), String (pair[1]));

    for (const char* slot : { "Stompbox 1", "Stompbox 2", "Stompbox 3", "Stompbox 4", "Amplifier", "Effect 1",
             "Effect 2", "Effect 3", "Effect 4" })
        slotNames.add (String (slot));
}

CorvexBackwardCompatibilityHandler::~CorvexBackwardCompatibilityHandler() = default;

Result CorvexBackwardCompatibilityHandler::upgradeProgram (Program& program)
{
    if (program.getVersion() == version)
        return Result::success();

    // Lifted for the edits below and put back at the end. A return added in between would leave
    // the program writable.
    const bool wasReadOnly = program.isReadOnly();
    program.setReadOnly (false);

    if (program.getVersion() <= 499)
    {
        for (int i = 0; i < slotNames.size(); ++i)
        {
            if (!program.hasMetadata (slotNames[i]))
                continue;
            // Taken as a reference, so that setMember below changes the model inside the program
            // itself and not in a copy.
            Variant& moduleProgram = program.getMetadataValue (slotNames[i]);
            if (!moduleProgram.isObject())
                continue;
            const Variant& model = getMember (moduleProgram, String ("Model"));
            if (model.isString() && modelNames.containsKey (model.getString()))
                setMember (moduleProgram, String ("Model"), Variant (modelNames.get (model.getString())));
        }

        for (const String& k : CorvexMetadataKeys::modelKeys)
        {
            if (program.hasMetadata (k))
                program.setMetadataValue (k, normaliseCabinetName (program.getMetadataValue (k)));
        }
    }

    program.storeSavedValues();
    program.setBank (program.getBankName(), version);
    program.setReadOnly (wasReadOnly);
    return Result::success();
}

Variant CorvexBackwardCompatibilityHandler::normaliseCabinetName (const Variant& value) const
{
    if (!value.isString())
        return value;

    const String text = value.getString();
    if (text.isNull())
        return value;
    const String separator (" - ");
    // Only the first separator counts: "A - B - C" splits into "A" and "B - C". The separator
    // includes its spaces, so "A-B" comes back unchanged, while "A  -  B" becomes "A - B".
    const auto at = text.indexOf (separator, 0);
    if (at < 0)
        return value;

    String left = text.substring (0, at).trim (U' ');
    String right = text.substring (at + separator.length()).trim (U' ');
    if (cabinetNames.containsKey (left))
        left = cabinetNames.get (left);
    if (microphoneNames.containsKey (right))
        right = microphoneNames.get (right);
    return Variant (left + separator + right);
}
