#pragma once

#include "core/HashMap.h"
#include "core/LinkedList.h"

namespace Ferrox
{

/** A hash map that also keeps its entries in insertion order; iterating it
    (begin() / end(), getEntry()) follows that order, also after the table
    has grown. A key set again keeps its place. */
template <typename K, typename V, typename HashGenerator = DefaultHashGenerator>
class LinkedHashMap : public HashMap<K, V, HashGenerator>
{
    using Base = HashMap<K, V, HashGenerator>;

public:
    using Entry = typename Base::Entry;
    using OrderList = LinkedList<Entry*>;

    LinkedHashMap() = default;

    LinkedHashMap (const LinkedHashMap& other) : Base()
    {
        for (const Entry* e : other.order)
            this->set (e->key, e->value);
    }

    LinkedHashMap& operator= (const LinkedHashMap& other)
    {
        if (this != &other)
        {
            this->clear();
            for (const Entry* e : other.order)
                this->set (e->key, e->value);
        }
        return *this;
    }

    /** The entries in insertion order, oldest first. */
    const OrderList& getOrder() const noexcept { return order; }

    /** The entry at a position of the insertion order. */
    Entry* getEntry (int index) const noexcept { return order.get (index); }

    typename OrderList::const_iterator begin() const noexcept { return order.begin(); }
    typename OrderList::const_iterator end() const noexcept { return order.end(); }

protected:
    void entryAdded (Entry* e) override { e->link = order.add (e); }

    void entryRemoved (Entry* e) override
    {
        order.removeNode (static_cast<typename OrderList::Node*> (e->link));
        e->link = nullptr;
    }

    void entryUpdated (Entry* e) override { this->entryAccessed (e); }

    /** As the base, but the entries are re-linked in insertion order. */
    void rehash (int requested) override
    {
        PointersArray<Entry> fresh;
        fresh.setSize (Base::bucketCountFor (requested));
        for (Entry* e : order)
            Base::relink (fresh, e);
        this->adoptBuckets (fresh);
    }

private:
    OrderList order;
};

} // namespace Ferrox
