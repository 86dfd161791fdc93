#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace vantry {

// Where a reader puts bytes it reads in pieces, so that the reader decides how much room to
// ask for and the owner decides where the bytes live (a reused buffer, or a block that is
// kept as it is, without a copy).
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Room for at least size bytes, keeping the first `kept` bytes written before.
    virtual char* room(std::size_t size, std::size_t kept) = 0;
    // The bytes written are complete and end at size.
    virtual void finish(std::size_t size) = 0;
};

// Bytes read into a string, whose room is kept from one read to the next.
class StringSink : public ByteSink {
  public:
    explicit StringSink(std::string& bytes) : bytes_(bytes) {}
    char* room(std::size_t size, std::size_t) override {
        // Growing zero-fills only the new part: a reused string costs next to nothing here.
        bytes_.resize(std::max(bytes_.size(), size));
        return bytes_.data();
    }
    void finish(std::size_t size) override { bytes_.resize(size); }

  private:
    std::string& bytes_;
};

}  // namespace vantry
