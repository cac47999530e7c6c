#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

// A set that remembers insertion order: Add of a present element does nothing, Remove costs one
// hash lookup, iteration runs in insertion order. Changing the set while iterating invalidates the
// iterator: its next step throws std::logic_error instead of reading freed nodes. Not thread-safe.
template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
class OrderedSet {
    using List = std::list<T>;

public:
    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;

        Iterator() = default;
        reference operator*() const {
            Check();
            return *it;
        }
        const T* operator->() const { return &**this; }
        Iterator& operator++() {
            Check();
            ++it;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return it == other.it; }

    private:
        friend class OrderedSet;
        Iterator(const OrderedSet* set, typename List::const_iterator it) : set(set), it(it), version(set->version) {}
        void Check() const {
            if (set == nullptr || set->version != version) {
                throw std::logic_error("OrderedSet: the set changed during enumeration");
            }
        }
        const OrderedSet* set = nullptr;
        typename List::const_iterator it;
        std::size_t version = 0;
    };

    OrderedSet() = default;
    explicit OrderedSet(Equal comparer) : m_Dictionary(0, Hash{}, std::move(comparer)) {}

    // False when present; otherwise appended at the end.
    bool Add(const T& item) {
        if (m_Dictionary.contains(item)) {
            return false;
        }
        m_LinkedList.push_back(item);
        m_Dictionary.emplace(item, std::prev(m_LinkedList.end()));
        ++version;
        return true;
    }
    bool Remove(const T& item) {
        auto found = m_Dictionary.find(item);
        if (found == m_Dictionary.end()) {
            return false;
        }
        m_LinkedList.erase(found->second);
        m_Dictionary.erase(found);
        ++version;
        return true;
    }
    bool Contains(const T& item) const { return m_Dictionary.contains(item); }
    void Clear() {
        m_LinkedList.clear();
        m_Dictionary.clear();
        ++version;
    }
    int Count() const { return static_cast<int>(m_LinkedList.size()); }
    bool IsReadOnly() const { return false; }

    // Copies in insertion order from arrayIndex on; throws when the array is too short.
    void CopyTo(std::span<T> array, std::size_t arrayIndex) const {
        if (arrayIndex > array.size() || array.size() - arrayIndex < m_LinkedList.size()) {
            throw std::out_of_range("OrderedSet::CopyTo: the array is too short");
        }
        for (const T& item : m_LinkedList) {
            array[arrayIndex++] = item;
        }
    }

    Iterator begin() const { return Iterator(this, m_LinkedList.cbegin()); }
    Iterator end() const { return Iterator(this, m_LinkedList.cend()); }
    Iterator GetEnumerator() const { return begin(); }

protected:
    std::unordered_map<T, typename List::iterator, Hash, Equal> m_Dictionary;
    List m_LinkedList;

private:
    std::size_t version = 0;
};
