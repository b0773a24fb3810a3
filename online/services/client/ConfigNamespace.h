#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

/** A named set of configuration items of one user. */
struct ConfigNamespace
{
    struct Item
    {
        nlohmann::json value;
        /** Milliseconds since 1970-01-01 UTC of the last change. */
        std::int64_t timestamp = 0;
    };

    using Items = std::unordered_map<std::string, Item>;

    void setNamespace (std::string name) { mNamespace = std::move (name); }
    void setUserId (std::string id) { mUserId = std::move (id); }

    std::string mNamespace;
    Items mItems;
    std::string mUserId;
    bool mDirty = false;
    bool mSyncEnabled = false;
};

/** The items as one JSON object: a member per key (in ascending byte order)
    holding {"timestamp": integer, "value": value}. */
nlohmann::json configItemsToJson (const ConfigNamespace::Items& items);

/** Reads that form: every member must be an object with "value" and a
    numeric "timestamp" (a fraction is cut toward zero); other members of an
    item are ignored. False, leaving items as they were, on any other form. */
bool configItemsFromJson (const nlohmann::json& json, ConfigNamespace::Items& items);
