#pragma once
// A tiny most-recently-used list of (key, value) pairs: searched linearly from the front, a hit
// or an insertion goes to the front, the least recently used falls off the back. Not locked: the
// owner guards it.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace qv::rvb::room::design::cp {

template <typename Key, typename Value, std::size_t Capacity>
class MruList {
public:
    // The value of the first entry equal to key, moved to the front; nothing on a miss.
    std::optional<Value> take(const Key& key) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (it == entries_.end()) return std::nullopt;
        std::rotate(entries_.begin(), it, it + 1);
        return entries_.front().second;
    }

    // Puts the entry in front without searching (an equal key further back stays) and drops the
    // last entry beyond the capacity.
    void insert(Key key, Value value) {
        entries_.emplace(entries_.begin(), std::move(key), std::move(value));
        if (entries_.size() > Capacity) entries_.pop_back();
    }

    // Puts the entry in front in place of any entry with an equal key.
    void replace(Key key, Value value) {
        std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
        insert(std::move(key), std::move(value));
    }

    void clear() { entries_.clear(); }

    std::vector<Key> keys() const {
        std::vector<Key> k;
        k.reserve(entries_.size());
        for (const auto& e : entries_) k.push_back(e.first);
        return k;
    }

private:
    std::vector<std::pair<Key, Value>> entries_;
};

} // namespace qv::rvb::room::design::cp
