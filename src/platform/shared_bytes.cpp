#include "platform/shared_bytes.h"

#include <cstring>
#include <new>

namespace vantry {

SharedBytes::SharedBytes(std::string_view bytes) {
    void* memory = ::operator new(sizeof(Block) + bytes.size());
    block_ = new (memory) Block{1, bytes.size()};
    if (!bytes.empty())
        std::memcpy(static_cast<char*>(memory) + sizeof(Block), bytes.data(), bytes.size());
}

SharedBytes::SharedBytes(const SharedBytes& other) noexcept : block_(other.block_) {
    if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other) noexcept {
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
    if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

}  // namespace vantry
