/*
 * Keeps one user's items of one namespace in memory and in a row of the table, and settles
 * differences key by key in favour of the newer timestamp. Every save first merges the stored row
 * into memory and then writes the result, so changes written by another holder of the same row
 * survive. Text from the table and JSON handed in pass through the same strict conversion, which
 * accepts all items or none.
 */
#include "online/services/storage/ConfigNamespace.h"

#include "framework/transport/AnswerJson.h"
#include "online/services/storage/DbStorage.h"

#include <cmath>
#include <stdexcept>

namespace
{
using Json = nlohmann::json;

// Fractions are cut towards zero, so 1700000000.9 becomes 1700000000.
std::int64_t readTimestamp (const Json& stamp)
{
    if (stamp.is_number_float())
    {
        const double value = std::trunc (stamp.get<double>());
        // Written as a negation so that NaN fails too; converting a double beyond the 64-bit range
        // would be undefined behaviour.
        if (!(value >= -9.2e18 && value <= 9.2e18))
            throw Json::out_of_range::create (406, "timestamp out of range", &stamp);
        return static_cast<std::int64_t> (value);
    }
    if (!stamp.is_number())
        throw Json::type_error::create (302, std::string ("type must be number, but is ") + stamp.type_name(), &stamp);
    return stamp.get<std::int64_t>();
}

ConfigNamespace::Items itemsFromJson (const Json& json)
{
    ConfigNamespace::Items items;
    for (const auto& [key, member] : json.get_ref<const Json::object_t&>())
    {
        // Called only for its check: it throws unless the member is an object.
        member.get_ref<const Json::object_t&>();
        ConfigItem item;
        item.value = member.at ("value");
        item.timestamp = readTimestamp (member.at ("timestamp"));
        items[key] = std::move (item);
    }
    return items;
}
} // namespace

nlohmann::json configItemsToJson (const ConfigNamespace::Items& items)
{
    // Starts as an object so that no items give {} and not null, which itemsFromJson would refuse.
    auto json = Json::object();
    for (const auto& [key, item] : items)
        json[key] = Json { { "value", item.value }, { "timestamp", item.timestamp } };
    return json;
}

bool configItemsFromJson (const nlohmann::json& json, ConfigNamespace::Items& items)
{
    try
    {
        // The assignment happens only after the whole conversion succeeded, so on false the
        // caller's items are unchanged.
        items = itemsFromJson (json);
        return true;
    }
    catch (const Json::exception&)
    {
        return false;
    }
}

//==============================================================================
ConfigNamespace::ConfigNamespace (std::string name, std::string userId, bool syncEnabled, DbStorage& storage)
    : mNamespace (std::move (name)), mUserId (std::move (userId)), mSyncEnabled (syncEnabled)
{
    saveToDb (storage);
    mDirty = true;
}

void ConfigNamespace::saveToDb (DbStorage& storage)
{
    // Reading, merging and writing share one exclusive transaction; otherwise another writer's
    // change made after the select would be overwritten.
    DbStorage::ExclusiveTransaction transaction (storage);
    auto& connection = transaction.getConnection();

    Sqlite::Statement select (connection,
        "SELECT \"mNamespace\", \"mItems\", \"mUserId\", \"mDirty\" FROM \"config_namespaces\" "
        "WHERE \"mUserId\" = ?1 AND \"mNamespace\" = ?2");
    select.bind (1, mUserId).bind (2, mNamespace);
    if (select.step())
    {
        ConfigNamespace stored;
        stored.mNamespace = select.getText (0);
        stored.setItemsJson (select.getText (1));
        // Needed before the merge, which ignores items whose user differs.
        stored.mUserId = select.getText (2);
        stored.mDirty = select.getInteger (3) != 0;
        // May change both the items and mDirty, so the values to write are bound only afterwards.
        mergeItemsFrom (stored);

        Sqlite::Statement update (connection,
            "UPDATE \"config_namespaces\" SET \"mItems\" = ?1, \"mDirty\" = ?2 "
            "WHERE \"mNamespace\" = ?3 AND \"mUserId\" = ?4");
        update.bind (1, getItemsJson()).bind (2, mDirty ? 1 : 0).bind (3, mNamespace).bind (4, mUserId);
        update.run();
    }
    else
    {
        Sqlite::Statement replace (connection,
            "REPLACE INTO \"config_namespaces\" (\"mNamespace\", \"mItems\", \"mUserId\", \"mDirty\") "
            "VALUES (?1, ?2, ?3, ?4)");
        replace.bind (1, mNamespace).bind (2, getItemsJson()).bind (3, mUserId).bind (4, mDirty ? 1 : 0);
        replace.run();
    }
}

void ConfigNamespace::setItem (const std::string& key, const nlohmann::json& value, std::int64_t timestamp)
{
    // Overwrites without comparing timestamps; callers that need the newer value to win go through
    // mergeItemsFrom.
    auto& item = mItems[key];
    item.value = value;
    item.timestamp = timestamp;
    mDirty = true;
}

void ConfigNamespace::setItemAndSave (
    DbStorage& storage, const std::string& key, const nlohmann::json& value, std::int64_t timestamp)
{
    setItem (key, value, timestamp);
    // The value just set can still lose here: set with timestamp 5 while the row holds 7, the key
    // ends up with the row's value in memory and in the table.
    saveToDb (storage);
}

void ConfigNamespace::mergeItemsFrom (const ConfigNamespace& other)
{
    if (mUserId != other.mUserId)
        return;
    for (const auto& [key, theirs] : other.mItems)
    {
        const auto mine = mItems.find (key);
        // Equal timestamps keep our value, and keys missing from the other side stay, so a merge
        // never removes an item.
        if (mine == mItems.end() || mine->second.timestamp < theirs.timestamp)
            setItem (key, theirs.value, theirs.timestamp);
    }
}

void ConfigNamespace::applyServerState (DbStorage& storage, const ConfigNamespace& serverState)
{
    // A state of another user changes neither memory nor the table.
    if (mUserId != serverState.mUserId)
        return;
    mDirty = false;
    mergeItemsFrom (serverState);
    saveToDb (storage);
}

std::string ConfigNamespace::getItemsJson() const
{
    return configItemsToJson (mItems).dump();
}

void ConfigNamespace::setItemsJson (const std::string& json)
{
    // Items are copied by recursion: a stored text nested deeper than any
    // answer is damaged.
    if (!AnswerJson::isWithinDepth (json))
        throw std::runtime_error ("config items nested too deeply");
    // Malformed text throws, unlike in configItemsFromJson, and leaves mItems as it was; in
    // saveToDb that happens before anything is written.
    mItems = itemsFromJson (Json::parse (json, nullptr, true, false));
}
