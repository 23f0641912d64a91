#include "LYJsonKeySet.h"

#include <QRandomGenerator>

namespace {

quint64 rotl(quint64 x, int bits)
{
    return x << bits | x >> (64 - bits);
}

// SipHash-2-4 with a key drawn once per process. Senders choose the keys of
// the objects they send; with a hash they can compute they could choose keys
// that all land in one run of slots, and every insertion would probe through
// it. A key they cannot know leaves them no such choice.
size_t keyHash(std::string_view bytes)
{
    static const quint64 k0 = QRandomGenerator::system()->generate64();
    static const quint64 k1 = QRandomGenerator::system()->generate64();
    quint64 v0 = 0x736f6d6570736575ULL ^ k0;
    quint64 v1 = 0x646f72616e646f6dULL ^ k1;
    quint64 v2 = 0x6c7967656e657261ULL ^ k0;
    quint64 v3 = 0x7465646279746573ULL ^ k1;
    const auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    const size_t whole = size & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        quint64 m = 0;
        for (int j = 0; j < 8; ++j)
            m |= quint64(p[i + j]) << (8 * j);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    quint64 last = quint64(size) << 56;
    for (size_t i = whole; i < size; ++i)
        last |= quint64(p[i]) << (8 * (i - whole));
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        round();
    return size_t(v0 ^ v1 ^ v2 ^ v3);
}

} // namespace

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
            size_t i = keyHash(m_keys[taken - 1]) & mask;
            while (table[i])
                i = (i + 1) & mask;
            table[i] = taken;
        }
        hash.table.swap(table);
    }
    const Key &key = m_keys[index];
    const size_t mask = hash.table.size() - 1;
    for (size_t i = keyHash(key) & mask;; i = (i + 1) & mask) {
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
