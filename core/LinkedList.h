#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace Ferrox
{

/** A doubly linked list. Index 0 is the oldest element; adding appends at
    the end (the newest). Access by index walks from the nearer end. No
    index is checked and nothing is locked. */
template <typename T> class LinkedList
{
public:
    struct Node
    {
        T element;
        Node* previous = nullptr; // the newer neighbour
        Node* next = nullptr;     // the older neighbour
    };

    LinkedList() = default;

    LinkedList (const LinkedList& other)
    {
        for (const auto& element : other)
            add (element);
    }

    LinkedList& operator= (const LinkedList& other)
    {
        if (this != &other)
        {
            LinkedList copy (other);
            swapWith (copy);
        }
        return *this;
    }

    virtual ~LinkedList() { clear(); }

    /** Appends at the end; the node stays valid until it is removed. */
    Node* add (const T& element)
    {
        auto* node = new Node { element, nullptr, head };
        if (head != nullptr)
            head->previous = node;
        else
            tail = node;
        head = node;
        ++count;
        return node;
    }

    T& get (int index) noexcept { return nodeAt (index)->element; }
    const T& get (int index) const noexcept { return nodeAt (index)->element; }

    void remove (int index) { removeNode (nodeAt (index)); }

    /** Unlinks and frees a node of this list. */
    void removeNode (Node* node)
    {
        unlink (node);
        delete node;
    }

    /** Moves the element at from so that it ends at index to. */
    void move (int from, int to)
    {
        if (from == to)
            return;
        Node* node = nodeAt (from);
        unlink (node);
        if (to >= count)
        {
            node->previous = nullptr;
            node->next = head;
            if (head != nullptr)
                head->previous = node;
            else
                tail = node;
            head = node;
        }
        else
        {
            // Just older than the node now at index to.
            Node* target = nodeAt (to);
            node->previous = target;
            node->next = target->next;
            if (target->next != nullptr)
                target->next->previous = node;
            else
                tail = node;
            target->next = node;
        }
        ++count;
    }

    void clear()
    {
        while (head != nullptr)
        {
            Node* older = head->next;
            delete head;
            head = older;
        }
        tail = nullptr;
        count = 0;
    }

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    void swapWith (LinkedList& other) noexcept
    {
        std::swap (head, other.head);
        std::swap (tail, other.tail);
        std::swap (count, other.count);
    }

    //==========================================================================
    /** Iterates from the oldest element to the newest. */
    template <typename Element, typename NodeType> class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Element*;
        using reference = Element&;

        explicit Iterator (NodeType* n = nullptr) noexcept : node (n) { }
        reference operator*() const noexcept { return node->element; }
        pointer operator->() const noexcept { return &node->element; }
        Iterator& operator++() noexcept
        {
            node = node->previous;
            return *this;
        }
        bool operator== (const Iterator& other) const noexcept { return node == other.node; }
        bool operator!= (const Iterator& other) const noexcept { return node != other.node; }

    private:
        NodeType* node;
    };

    using iterator = Iterator<T, Node>;
    using const_iterator = Iterator<const T, const Node>;

    iterator begin() noexcept { return iterator (tail); }
    iterator end() noexcept { return iterator(); }
    const_iterator begin() const noexcept { return const_iterator (tail); }
    const_iterator end() const noexcept { return const_iterator(); }

private:
    Node* nodeAt (int index) const noexcept
    {
        if (index < count / 2)
        {
            Node* node = tail;
            for (int i = 0; i < index; ++i)
                node = node->previous;
            return node;
        }
        Node* node = head;
        for (int i = count - 1; i > index; --i)
            node = node->next;
        return node;
    }

    void unlink (Node* node) noexcept
    {
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            head = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            tail = node->previous;
        --count;
    }

    Node* head = nullptr; // the newest
    Node* tail = nullptr; // the oldest
    int count = 0;
};

} // namespace Ferrox
