#include "datastorage/channels/UniformTileRegistry.h"

#include "app/PixelFill.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Pelor::DataStorage {

namespace {

using Tile = DataChannel::Tile;

// Stores a tile into a handle: one owner reference taken for the handle, the
// previous tile's released.
void assignHandle(Tile*& handle, Tile* tile)
{
    if (handle == tile)
        return;
    tile->addOwner();
    Tile* old = handle;
    handle = tile;
    if (old)
        old->releaseOwner();
}

// A registered tile of one value: created, filled, marked uniform, with one
// owner reference for the registry. Its storage is its own, never part of a
// slab that it would keep for the rest of the process.
Tile* makeUniformTile(int elementSize, const void* value)
{
    Tile* tile = new Tile(elementSize, false);
    tile->addOwner();
    tile->addRef(Tile::Writer);
    if (value) {
        fillPixelRow(tile->data(), value, elementSize, DataChannel::kTileElements);
    } else {
        std::memset(tile->data(), 0, size_t(elementSize) * DataChannel::kTileElements);
    }
    tile->setUniformState(Tile::Uniform);
    tile->release(Tile::Writer);
    return tile;
}

template <class Key>
struct Table {
    std::shared_mutex mutex;
    std::unordered_map<Key, Tile*> tiles;

    Table() { tiles.max_load_factor(1.0f); }

    Tile* find(const Key& key)
    {
        const auto it = tiles.find(key);
        return it == tiles.end() ? nullptr : it->second;
    }

    // The registered tile of a key, made by `make` on a miss.
    template <class Make>
    void get(Tile*& handle, const Key& key, Make make)
    {
        {
            std::shared_lock lock(mutex);
            if (Tile* t = find(key)) {
                assignHandle(handle, t);
                return;
            }
        }
        std::unique_lock lock(mutex);
        Tile* t = find(key);
        if (!t) {
            t = make();
            tiles.emplace(key, t);
        }
        assignHandle(handle, t);
    }

    // The registered tile of a key, or the handle's own tile registered.
    void share(Tile*& handle, const Key& key)
    {
        {
            std::shared_lock lock(mutex);
            if (Tile* t = find(key)) {
                assignHandle(handle, t);
                return;
            }
        }
        std::unique_lock lock(mutex);
        if (Tile* t = find(key)) {
            assignHandle(handle, t);
            return;
        }
        handle->addOwner(); // the registry's reference
        tiles.emplace(key, handle);
    }
};

struct ByteTable {
    std::shared_mutex mutex;
    Tile* tiles[256] = {};
};

class UniformTileRegistry {
public:
    void get(Tile*& handle, int size, const void* value)
    {
        switch (size) {
        case 1:
            getByte(handle, value ? *static_cast<const uint8_t*>(value) : 0);
            return;
        case 2:
            table2_.get(handle, key<uint16_t>(value), [&] { return makeUniformTile(size, value); });
            return;
        case 4:
            table4_.get(handle, key<uint32_t>(value), [&] { return makeUniformTile(size, value); });
            return;
        case 8:
            table8_.get(handle, key<uint64_t>(value), [&] { return makeUniformTile(size, value); });
            return;
        default:
            other_.get(handle, otherKey(size, value), [&] { return makeUniformTile(size, value); });
            return;
        }
    }

    void share(Tile*& handle, int size)
    {
        uint8_t value[255];
        handle->uniformValue(value);
        // A tile in a slab would keep its slab for the rest of the process:
        // the registry makes a tile of its own instead, which the handle
        // then holds as if it had been registered before.
        if (handle->inSlab()) {
            get(handle, size, value);
            return;
        }
        switch (size) {
        case 1:
            shareByte(handle, value[0]);
            return;
        case 2:
            table2_.share(handle, key<uint16_t>(value));
            return;
        case 4:
            table4_.share(handle, key<uint32_t>(value));
            return;
        case 8:
            table8_.share(handle, key<uint64_t>(value));
            return;
        default:
            other_.share(handle, otherKey(size, value));
            return;
        }
    }

private:
    template <class T>
    static T key(const void* value)
    {
        T k = 0;
        if (value)
            std::memcpy(&k, value, sizeof k);
        return k;
    }

    // The element size leads the key, so that tiles of different sizes never
    // meet; no value gives the size alone.
    static std::string otherKey(int size, const void* value)
    {
        std::string k(1, char(size));
        if (value)
            k.append(static_cast<const char*>(value), size_t(size));
        return k;
    }

    void getByte(Tile*& handle, uint8_t v)
    {
        {
            std::shared_lock lock(bytes_.mutex);
            if (Tile* t = bytes_.tiles[v]) {
                assignHandle(handle, t);
                return;
            }
        }
        std::unique_lock lock(bytes_.mutex);
        if (!bytes_.tiles[v])
            bytes_.tiles[v] = makeUniformTile(1, &v);
        assignHandle(handle, bytes_.tiles[v]);
    }

    void shareByte(Tile*& handle, uint8_t v)
    {
        {
            std::shared_lock lock(bytes_.mutex);
            if (Tile* t = bytes_.tiles[v]) {
                assignHandle(handle, t);
                return;
            }
        }
        std::unique_lock lock(bytes_.mutex);
        if (Tile* t = bytes_.tiles[v]) {
            assignHandle(handle, t);
            return;
        }
        handle->addOwner();
        bytes_.tiles[v] = handle;
    }

    ByteTable bytes_;
    Table<uint16_t> table2_;
    Table<uint32_t> table4_;
    Table<uint64_t> table8_;
    Table<std::string> other_;
};

// Created on first use and never destroyed: channels that outlive static
// destruction order still find their shared tiles.
UniformTileRegistry& registry()
{
    static UniformTileRegistry* r = new UniformTileRegistry;
    return *r;
}

} // namespace

void getUniformTile(DataChannel::Tile*& handle, int elementSize, const void* value)
{
    registry().get(handle, elementSize, value);
}

void shareUniformTile(DataChannel::Tile*& handle, int elementSize)
{
    registry().share(handle, elementSize);
}

} // namespace Pelor::DataStorage
