#include "LYJsonKeySet.h"

#include <functional>

void LYJsonKeySet::openObject()
{
    m_levels.append(Level{int(m_keys.size()), -1});
}

void LYJsonKeySet::closeObject()
{
    if (m_levels.isEmpty())
        return;
    const Level level = m_levels.last();
    m_levels.removeLast();
    // Objects close in the reverse order of opening, so their hashes go from
    // the end as well.
    if (level.hash >= 0)
        m_hashes.pop_back();
    m_keys.resize(level.first);
}

bool LYJsonKeySet::insert(const char *data, int size)
{
    if (m_levels.isEmpty())
        return false;
    const Key key(data, size_t(size));
    Level &level = m_levels.last();
    if (level.hash < 0) {
        for (int i = level.first; i < m_keys.size(); ++i) {
            if (m_keys[i] == key)
                return false;
        }
        m_keys.append(key);
        if (m_keys.size() - level.first <= kScanned)
            return true;
        // From here on the object's keys are found through its hash. Objects
        // it holds add their keys after its own and take them away when they
        // close, so the indices of its keys stay valid.
        level.hash = int(m_hashes.size());
        m_hashes.emplace_back();
        for (int i = level.first; i < m_keys.size(); ++i)
            addToHash(m_hashes.back(), i);
        return true;
    }
    m_keys.append(key);
    if (addToHash(m_hashes[size_t(level.hash)], m_keys.size() - 1))
        return true;
    m_keys.removeLast();
    return false;
}

bool LYJsonKeySet::addToHash(Hash &hash, int index)
{
    if (2 * (hash.count + 1) > int(hash.table.size())) {
        std::vector<int> table(qMax<size_t>(4 * kScanned, 2 * hash.table.size()));
        const size_t mask = table.size() - 1;
        for (const int taken : hash.table) {
            if (!taken)
                continue;
            size_t i = std::hash<Key>()(m_keys[taken - 1]) & mask;
            while (table[i])
                i = (i + 1) & mask;
            table[i] = taken;
        }
        hash.table.swap(table);
    }
    const Key &key = m_keys[index];
    const size_t mask = hash.table.size() - 1;
    for (size_t i = std::hash<Key>()(key) & mask;; i = (i + 1) & mask) {
        int &slot = hash.table[i];
        if (!slot) {
            slot = index + 1;
            ++hash.count;
            return true;
        }
        if (m_keys[slot - 1] == key)
            return false;
    }
}
