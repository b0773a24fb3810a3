#include "online/services/client/ConfigNamespace.h"

nlohmann::json configItemsToJson (const ConfigNamespace::Items& items)
{
    auto json = nlohmann::json::object();
    for (const auto& [key, item] : items)
        json[key] = nlohmann::json { { "value", item.value }, { "timestamp", item.timestamp } };
    return json;
}

bool configItemsFromJson (const nlohmann::json& json, ConfigNamespace::Items& items)
{
    if (!json.is_object())
        return false;
    ConfigNamespace::Items read;
    for (const auto& [key, member] : json.items())
    {
        if (!member.is_object() || !member.contains ("value") || !member.contains ("timestamp"))
            return false;
        const auto& stamp = member["timestamp"];
        ConfigNamespace::Item item;
        item.value = member["value"];
        if (stamp.is_number_integer())
            item.timestamp = stamp.get<std::int64_t>();
        else if (stamp.is_number_float())
        {
            const double d = stamp.get<double>();
            if (!(d > -9.2e18 && d < 9.2e18))
                return false;
            item.timestamp = static_cast<std::int64_t> (d);
        }
        else
            return false;
        read[key] = std::move (item);
    }
    items = std::move (read);
    return true;
}
