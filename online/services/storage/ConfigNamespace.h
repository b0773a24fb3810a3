#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

class DbStorage;

/** One configuration value and when it was set. */
struct ConfigItem
{
    nlohmann::json value;
    /** Milliseconds since 1970-01-01 UTC of the last change. */
    std::int64_t timestamp = 0;
};

/** A named set of configuration items of one user, kept in the table
    "config_namespaces" (a row per user id and name). The newer timestamp
    wins when two copies of an item meet; nothing ever removes an item. */
struct ConfigNamespace
{
    using Item = ConfigItem;
    using Items = std::unordered_map<std::string, Item>;

    ConfigNamespace() = default;

    /** Loads the stored items of the user's namespace (storing an empty row
        when there is none); the record counts as changed afterwards. Throws
        what saveToDb throws. */
    ConfigNamespace (std::string name, std::string userId, bool syncEnabled, DbStorage& storage);

    void setNamespace (std::string name) { mNamespace = std::move (name); }
    void setUserId (std::string id) { mUserId = std::move (id); }

    /** In one exclusive transaction: merges the stored row into this record
        and writes the record back. Throws database and JSON errors. */
    void saveToDb (DbStorage& storage);

    /** Sets the item whatever its old timestamp; marks the record changed. */
    void setItem (const std::string& key, const nlohmann::json& value, std::int64_t timestamp);
    void setItemAndSave (
        DbStorage& storage, const std::string& key, const nlohmann::json& value, std::int64_t timestamp);

    /** Takes the other's missing items and those with a strictly newer
        timestamp; nothing when the user ids differ. */
    void mergeItemsFrom (const ConfigNamespace& other);

    /** For the same user id only: clears the changed mark, merges the
        service's record and saves. */
    void applyServerState (DbStorage& storage, const ConfigNamespace& serverState);

    /** The stored form: compact JSON, keys in ascending byte order, each item
        {"timestamp": integer, "value": value}; raw UTF-8. Throws the JSON
        library's type error for invalid UTF-8. */
    std::string getItemsJson() const;
    /** Replaces the items with those of the stored form; throws the JSON
        library's errors for any other form (nothing changes then). */
    void setItemsJson (const std::string& json);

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
