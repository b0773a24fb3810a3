#include "online/services/storage/ConfigNamespace.h"
#include "tests/online/services/AccountTestSupport.h"
#include "tests/online/services/StoreTestSupport.h"

namespace
{
using namespace FerroxTest;
using Json = nlohmann::json;

class ConfigStore : public ::testing::Test
{
protected:
    ConfigStore()
    {
        storage = DbStorage::create ((temp.getPath() / ".dbsl").string());
        storage->open();
    }

    std::pair<std::string, std::int64_t> storedRow (const std::string& name, const std::string& user = "u")
    {
        const DbStorage::Access access (*storage);
        Sqlite::Statement select (
            *access, "SELECT mItems, mDirty FROM config_namespaces WHERE mUserId = ?1 AND mNamespace = ?2");
        select.bind (1, user).bind (2, name);
        if (!select.step())
            return { "(none)", -1 };
        return { select.getText (0), select.getInteger (1) };
    }

    void storeRow (const std::string& name, const std::string& items, const std::string& user = "u")
    {
        const DbStorage::Access access (*storage);
        Sqlite::Statement replace (*access, "REPLACE INTO config_namespaces VALUES (?1, ?2, ?3, 0)");
        replace.bind (1, name).bind (2, items).bind (3, user);
        replace.run();
    }

    TemporaryFolder temp;
    std::shared_ptr<DbStorage> storage;
};

TEST_F (ConfigStore, LoadingInsertsAnEmptyRowOrTakesTheStoredItems)
{
    ConfigNamespace fresh ("a", "u", true, *storage);
    EXPECT_TRUE (fresh.mDirty);
    EXPECT_TRUE (fresh.mItems.empty());
    EXPECT_EQ (storedRow ("a"), std::make_pair (std::string ("{}"), (std::int64_t) 0));

    storeRow ("b", R"({"z":{"timestamp":5,"value":"\u00e4"},"k":{"value":[1],"timestamp":1.9}})");
    ConfigNamespace loaded ("b", "u", false, *storage);
    ASSERT_EQ (loaded.mItems.size(), 2u);
    EXPECT_EQ (loaded.mItems.at ("k").timestamp, 1);
    EXPECT_EQ (loaded.mItems.at ("z").value, Json ("\xc3\xa4"));
    // Compact, sorted, "timestamp" before "value", raw UTF-8.
    EXPECT_EQ (storedRow ("b"),
        std::make_pair (
            std::string ("{\"k\":{\"timestamp\":1,\"value\":[1]},\"z\":{\"timestamp\":5,\"value\":\"\xc3\xa4\"}}"),
            (std::int64_t) 1));

    // Another user's row of the same name is another row.
    ConfigNamespace other ("b", "v", false, *storage);
    EXPECT_TRUE (other.mItems.empty());
}

TEST_F (ConfigStore, SavesMergeByTimestampTheLocalValueWinningATie)
{
    ConfigNamespace ns ("n", "u", true, *storage);
    ns.setItemAndSave (*storage, "tie", "local", 100);
    ns.setItemAndSave (*storage, "newer", "local", 100);
    ns.setItemAndSave (*storage, "negative", "local", 1);

    storeRow ("n",
        R"({"tie":{"timestamp":100,"value":"stored"},"newer":{"timestamp":200,"value":"stored"},)"
        R"("negative":{"timestamp":-5,"value":"stored"},"only":{"timestamp":1,"value":"stored"}})");
    ns.setItemAndSave (*storage, "mine", 1, 50);
    EXPECT_EQ (ns.mItems.at ("tie").value, "local");
    EXPECT_EQ (ns.mItems.at ("newer").value, "stored");
    EXPECT_EQ (ns.mItems.at ("negative").value, "local");
    EXPECT_EQ (ns.mItems.at ("only").value, "stored");
    EXPECT_EQ (ns.mItems.at ("mine").value, 1);
    ConfigNamespace reread ("n", "u", true, *storage);
    EXPECT_EQ (reread.mItems.size(), 5u);
}

TEST_F (ConfigStore, TheServiceStateAppliesToItsOwnUserOnly)
{
    ConfigNamespace ns ("n", "u", true, *storage);
    ns.setItemAndSave (*storage, "k", "local", 100);

    ConfigNamespace foreign = ns;
    foreign.mUserId = "other";
    foreign.setItem ("k", "theirs", 999);
    ns.applyServerState (*storage, foreign);
    EXPECT_TRUE (ns.mDirty);
    EXPECT_EQ (ns.mItems.at ("k").value, "local");

    ConfigNamespace older = ns;
    older.setItem ("k", "old", 50);
    ns.applyServerState (*storage, older);
    EXPECT_FALSE (ns.mDirty);
    EXPECT_EQ (storedRow ("n").second, 0);

    ConfigNamespace newer = ns;
    newer.setItem ("k", "new", 500);
    ns.applyServerState (*storage, newer);
    EXPECT_TRUE (ns.mDirty);
    EXPECT_EQ (ns.mItems.at ("k").value, "new");
}

TEST_F (ConfigStore, AMalformedStoredRowFailsEverySaveAndStaysAsItWas)
{
    for (const char* bad : { "[]", "{\"k\":1}", "{\"k\":{\"value\":1}}", "{\"k\":{\"timestamp\":\"1\",\"value\":1}}",
             "{\"k\":{\"timestamp\":1,\"value\":1}} // c" })
    {
        storeRow ("bad", bad);
        EXPECT_THROW (ConfigNamespace ("bad", "u", true, *storage), nlohmann::json::exception) << bad;
        EXPECT_EQ (storedRow ("bad").first, bad);
    }
    // The transaction was closed: the file takes the next writer.
    ConfigNamespace fine ("fine", "u", true, *storage);
    const DbStorage::Access access (*storage);
    EXPECT_TRUE (access->isAutocommit());
}

} // namespace
