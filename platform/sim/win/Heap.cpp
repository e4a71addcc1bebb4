/*
 * Implements the heap calls on top of malloc, with each heap a kernel object found through its
 * handle. A heap records its blocks' sizes and capacities and counts the bytes in use against an
 * optional maximum. Every call looks the heap up first, and a handle that names no heap makes it
 * fail.
 */
#include "win/Heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "win/Handles.h"

namespace {

// The heap's blocks come from malloc; the heap knows each one's size and the
// capacity it was allocated with, so it can refuse foreign blocks and grow in
// place within that capacity.
class Heap : public winsim::KernelObject {
public:
    explicit Heap(SIZE_T maximum) : m_maximum(maximum) {}

    // Blocks still allocated are freed with the heap, so their pointers end with it.
    ~Heap() override {
        for (auto& [block, info] : m_blocks) std::free(block);
    }

    void* Alloc(DWORD flags, SIZE_T bytes) {
        std::lock_guard lock(m_mutex);
        if (!fits(bytes)) return nullptr;
        // A request for 0 bytes allocates 1, since malloc(0) may return null. The recorded size
        // stays 0.
        void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, bytes ? bytes : 1)
                                                      : std::malloc(bytes ? bytes : 1);
        if (block == nullptr) return nullptr;
        m_blocks.emplace(block, Block{bytes, bytes});
        m_inUse += bytes;
        return block;
    }

    bool Free(void* block) {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(block);
        if (it == m_blocks.end()) return false;
        m_inUse -= it->second.size;
        m_blocks.erase(it);
        std::free(block);
        return true;
    }

    void* ReAlloc(DWORD flags, void* block, SIZE_T bytes) {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(block);
        if (it == m_blocks.end()) return nullptr;
        // A copy, because erasing the entry below would invalidate a reference to it.
        Block info = it->second;
        if (bytes > info.size && !fits(bytes - info.size)) return nullptr;
        // A shrunk block keeps its capacity: one made with 100 bytes and cut to 40 can grow to 80
        // without moving, but 120 needs a realloc.
        if (bytes > info.capacity) {
            if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) return nullptr;
            void* moved = std::realloc(block, bytes);
            // A failed realloc leaves the old block valid, and its entry has not been touched yet.
            if (moved == nullptr) return nullptr;
            m_blocks.erase(it);
            block = moved;
            info.capacity = bytes;
        }
        if ((flags & HEAP_ZERO_MEMORY) != 0 && bytes > info.size) {
            // Clears from the old size, not the old capacity, so bytes given up by an earlier
            // shrink come back as zeros.
            std::memset(static_cast<char*>(block) + info.size, 0, bytes - info.size);
        }
        m_inUse = m_inUse - info.size + bytes;
        m_blocks[block] = Block{bytes, info.capacity};
        return block;
    }

    SIZE_T Size(const void* block) {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(const_cast<void*>(block));
        return it == m_blocks.end() ? static_cast<SIZE_T>(-1) : it->second.size;
    }

private:
    struct Block {
        SIZE_T size;
        SIZE_T capacity;
    };

    // A maximum of 0 means no limit. The bytes in use never exceed a set maximum, so the
    // subtraction cannot wrap, and a huge request cannot overflow as it could in a sum. With 60 of
    // 100 in use, 40 fits and 41 does not.
    bool fits(SIZE_T more) const { return m_maximum == 0 || more <= m_maximum - m_inUse; }

    const SIZE_T m_maximum;
    SIZE_T m_inUse = 0;
    std::mutex m_mutex;
    std::unordered_map<void*, Block> m_blocks;
};

}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T maximumSize) {
    return winsim::AddHandle(std::make_shared<Heap>(maximumSize));
}

// A handle of another kind is refused and stays in the table. A call already working on the heap
// holds a share, so the heap dies when the last such call returns.
BOOL HeapDestroy(HANDLE heap) { return winsim::TakeHandleOf<Heap>(heap) ? TRUE : FALSE; }

void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    const auto h = winsim::FindHandleOf<Heap>(heap);
    return h ? h->Alloc(flags, bytes) : nullptr;
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
    // Freeing null succeeds, as on Windows.
    if (block == nullptr) return winsim::FindHandleOf<Heap>(heap) ? TRUE : FALSE;
    const auto h = winsim::FindHandleOf<Heap>(heap);
    return h && h->Free(block) ? TRUE : FALSE;
}

void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes) {
    const auto h = winsim::FindHandleOf<Heap>(heap);
    return h ? h->ReAlloc(flags, block, bytes) : nullptr;
}

SIZE_T HeapSize(HANDLE heap, DWORD, const void* block) {
    const auto h = winsim::FindHandleOf<Heap>(heap);
    // The all-ones value marks failure, because 0 is a valid size.
    return h ? h->Size(block) : static_cast<SIZE_T>(-1);
}
