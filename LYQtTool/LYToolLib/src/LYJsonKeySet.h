#pragma once

#include "LYToolLibGlobal.h"

#include <QVarLengthArray>

#include <string_view>
#include <vector>

// The keys of the objects open at one point of a walk through JSON text, to
// tell when an object names a key twice. Keys are compared byte for byte.
//
// The few keys of a chat message are searched one by one, which allocates
// nothing; an object that grows beyond kScanned keys moves its keys into a
// hash, so that an object of any size costs time linear in its keys. The
// hash is keyed with a secret of the process, so that no choice of keys
// makes them collide.
class LYTOOLLIB_EXPORT LYJsonKeySet
{
public:
    static constexpr int kScanned = 32;

    // An object starts: its keys are compared among themselves only.
    void openObject();
    // The innermost open object ends, and its keys are forgotten.
    void closeObject();
    // Adds a key to the innermost open object: false when that object has
    // it already (or when no object is open). The key's bytes must stay
    // where they are until its object closes.
    bool insert(const char *key, int size);

private:
    using Key = std::string_view;
    struct Level
    {
        int first; // the object's first key in m_keys
        int hash;  // its hash in m_hashes once it has one, else -1
    };
    // Open addressing over the object's keys in m_keys: a key's place is
    // found by probing on from its hash's slot; a slot holds a key's index
    // plus one, 0 when free. At most half the slots are taken.
    struct Hash
    {
        std::vector<int> table;
        int count = 0;
    };
    // False when the hash has a key equal to that of index i.
    bool addToHash(Hash &hash, int i);

    QVarLengthArray<Key, 64> m_keys;
    QVarLengthArray<Level, 16> m_levels;
    // The hashes of open objects, innermost last.
    std::vector<Hash> m_hashes;
};
