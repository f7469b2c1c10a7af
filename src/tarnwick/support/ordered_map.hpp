#pragma once
// An insertion-ordered dictionary. Storing an existing key keeps its first
// position; erasing keeps the others' order. Small maps are searched linearly;
// a hash index is built once a map grows past a few entries, so lookups stay
// O(1) on large maps without costing small ones an allocation or the room of
// an empty hash table.
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick {

namespace detail {

// A text that looks a key up in a map whose keys are texts without being a
// key itself (a literal, a view).
template <class Text, class K>
concept LookupText = std::is_convertible_v<const K&, std::string_view> &&
                     std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, K>;

}  // namespace detail

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        entries_.reserve(init.size());
        for (const auto& kv : init) insert_or_assign(kv.first, kv.second);
    }
    OrderedMap(const OrderedMap& other)
        : entries_(other.entries_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) *this = OrderedMap(other);
        return *this;
    }
    OrderedMap& operator=(OrderedMap&&) noexcept = default;
    ~OrderedMap() = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.reset();
    }
    // Makes room for `n` entries in all, so that storing that many allocates once.
    void reserve(std::size_t n) { entries_.reserve(n); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Entry at insertion position i.
    const value_type& entry(std::size_t i) const { return entries_.at(i); }

    V* find(const K& key) {
        std::size_t i = position(key);
        return i == NONE ? nullptr : &entries_[i].second;
    }
    const V* find(const K& key) const {
        std::size_t i = position(key);
        return i == NONE ? nullptr : &entries_[i].second;
    }
    bool contains(const K& key) const { return position(key) != NONE; }

    // The same lookups by a text other than a key (a literal, a view): a small
    // map compares it with its keys as it is, building no key for it.
    template <class Text>
        requires detail::LookupText<Text, K>
    V* find(const Text& key) {
        std::size_t i = text_position(key);
        return i == NONE ? nullptr : &entries_[i].second;
    }
    template <class Text>
        requires detail::LookupText<Text, K>
    const V* find(const Text& key) const {
        std::size_t i = text_position(key);
        return i == NONE ? nullptr : &entries_[i].second;
    }
    template <class Text>
        requires detail::LookupText<Text, K>
    bool contains(const Text& key) const {
        return text_position(key) != NONE;
    }

    V& at(const K& key) {
        V* v = find(key);
        if (!v) throw std::out_of_range("OrderedMap::at: key not found");
        return *v;
    }
    const V& at(const K& key) const {
        const V* v = find(key);
        if (!v) throw std::out_of_range("OrderedMap::at: key not found");
        return *v;
    }

    // Stores the value; an existing key keeps its position.
    template <class VV>
    V& insert_or_assign(const K& key, VV&& value) {
        return store(key, std::forward<VV>(value));
    }
    template <class VV>
    V& insert_or_assign(K&& key, VV&& value) {
        return store(std::move(key), std::forward<VV>(value));
    }

    // Value for the key, default-constructed and appended when absent.
    V& operator[](const K& key) {
        std::size_t i = position(key);
        if (i != NONE) return entries_[i].second;
        entries_.emplace_back(key, V{});
        note_appended();
        return entries_.back().second;
    }

    // Removes the key; answers whether it was there.
    bool erase(const K& key) {
        std::size_t i = position(key);
        if (i == NONE) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        rebuild_index();
        return true;
    }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(entries_.size());
        for (const auto& kv : entries_) out.push_back(kv.first);
        return out;
    }

    // Dictionary equality: the same keys with equal values, in any order.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& kv : a.entries_) {
            const V* other = b.find(kv.first);
            if (!other || !(*other == kv.second)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    static constexpr std::size_t INDEX_THRESHOLD = 16;

    using Index = std::unordered_map<K, std::size_t, Hash>;

    template <class KK, class VV>
    V& store(KK&& key, VV&& value) {
        std::size_t i = position(key);
        if (i != NONE) {
            entries_[i].second = std::forward<VV>(value);
            return entries_[i].second;
        }
        entries_.emplace_back(std::forward<KK>(key), std::forward<VV>(value));
        note_appended();
        return entries_.back().second;
    }
    std::size_t position(const K& key) const {
        if (index_) {
            auto it = index_->find(key);
            return it == index_->end() ? NONE : it->second;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return NONE;
    }
    std::size_t text_position(std::string_view key) const {
        if (index_) return position(K(key));
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (std::string_view(entries_[i].first) == key) return i;
        return NONE;
    }
    void note_appended() {
        if (index_)
            index_->emplace(entries_.back().first, entries_.size() - 1);
        else if (entries_.size() > INDEX_THRESHOLD)
            rebuild_index();
    }
    void rebuild_index() {
        index_.reset();
        if (entries_.size() <= INDEX_THRESHOLD) return;
        index_ = std::make_unique<Index>();
        index_->reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
    }

    std::vector<value_type> entries_;
    std::unique_ptr<Index> index_;  // null while the map is small
};

}  // namespace tarnwick
