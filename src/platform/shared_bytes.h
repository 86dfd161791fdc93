#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "platform/byte_sink.h"

namespace vantry {

// Immutable bytes shared by reference: a copy is one pointer to the single block that holds
// the count, the size and the bytes, so a history that keeps the same file content many
// times pays for it once and a few bytes per keeper. Copies may be read and released on any
// thread.
class SharedBytes {
    struct Block {
        std::atomic<std::size_t> references;
        std::size_t size;
    };

  public:
    SharedBytes() = default;  // none
    explicit SharedBytes(std::string_view bytes);
    ~SharedBytes() { release(); }
    SharedBytes(const SharedBytes& other) noexcept;
    SharedBytes(SharedBytes&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedBytes& operator=(const SharedBytes& other) noexcept;
    SharedBytes& operator=(SharedBytes&& other) noexcept;

    // False for none; an empty content is still some.
    explicit operator bool() const { return block_ != nullptr; }
    std::string_view view() const;
    std::size_t size() const { return block_ ? block_->size : 0; }

    // The same for every copy of one content, different for separately made ones.
    const void* identity() const { return block_; }

    // Bytes written straight into a new block (a file read into it, say), with no copy.
    class Writer : public ByteSink {
      public:
        Writer() = default;
        ~Writer() override;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        char* room(std::size_t size, std::size_t kept) override;
        void finish(std::size_t size) override;
        // The bytes finished last; the writer is empty again.
        SharedBytes take();

      private:
        Block* block_ = nullptr;
        std::size_t capacity_ = 0;
    };

  private:
    // A block with room for size bytes, made or (when block is given) grown, keeping what
    // it holds; throws std::bad_alloc.
    static Block* allocate(Block* block, std::size_t size);

    void release() noexcept;

    Block* block_ = nullptr;
};

}  // namespace vantry
