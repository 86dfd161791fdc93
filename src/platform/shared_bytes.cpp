/*
 * Keeps a reference count, a size and the bytes in one malloc block, the bytes starting right
 * after the header. Constructors and copies adjust the count, and the last release() frees the
 * block. Writer grows a private block through room(), fixes its size in finish() and hands it over
 * in take().
 */
#include "platform/shared_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vantry {

// A null block makes realloc act as malloc. On failure the old block stays valid and, as the throw
// precedes any assignment, still belongs to the caller.
SharedBytes::Block* SharedBytes::allocate(Block* block, std::size_t size) {
    void* memory = std::realloc(block, sizeof(Block) + size);
    if (!memory) throw std::bad_alloc();
    return static_cast<Block*>(memory);
}

SharedBytes::SharedBytes(std::string_view bytes) {
    block_ = new (allocate(nullptr, bytes.size())) Block{1, bytes.size()};
    if (!bytes.empty())
        std::memcpy(reinterpret_cast<char*>(block_ + 1), bytes.data(), bytes.size());
}

SharedBytes::SharedBytes(const SharedBytes& other) noexcept : block_(other.block_) {
    // Relaxed is enough, since the source's own reference keeps the block alive meanwhile.
    if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other) noexcept {
    // Counting up before releasing makes self-assignment work: a count of 1 goes to 2 and back to
    // 1, never to 0.
    if (other.block_) other.block_->references.fetch_add(1, std::memory_order_relaxed);
    release();
    block_ = other.block_;
    return *this;
}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

std::string_view SharedBytes::view() const {
    if (!block_) return {};
    return {reinterpret_cast<const char*>(block_ + 1), block_->size};
}

void SharedBytes::release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        std::free(block_);
    }
    block_ = nullptr;
}

SharedBytes::Writer::~Writer() {
    if (block_) {
        block_->~Block();
        std::free(block_);
    }
}

char* SharedBytes::Writer::room(std::size_t size, std::size_t kept) {
    if (!block_) {
        // The size stays 0 until finish() sets it.
        block_ = new (allocate(nullptr, size)) Block{1, 0};
        capacity_ = size;
    } else if (size > capacity_) {
        (void)kept;  // realloc keeps everything written
        block_ = allocate(block_, size);
        capacity_ = size;
    }
    return reinterpret_cast<char*>(block_ + 1);
}

void SharedBytes::Writer::finish(std::size_t size) {
    if (!block_) room(size, 0);
    // A block much larger than its bytes (a file that shrank while read) gives back the rest.
    if (capacity_ - size > 4096) {
        block_ = allocate(block_, size);
        capacity_ = size;
    }
    block_->size = size;
}

// The block's initial count of 1 becomes the result's reference. Taking before anything was
// written gives none.
SharedBytes SharedBytes::Writer::take() {
    SharedBytes bytes;
    bytes.block_ = block_;
    block_ = nullptr;
    capacity_ = 0;
    return bytes;
}

}  // namespace vantry
