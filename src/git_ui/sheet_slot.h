#pragma once

#include <memory>

#include "git_ui/git_sheet.h"

namespace vantry {

// Where a view keeps one kind of sheet it presents: open exactly while a sheet is in it.
// Presenting puts a new sheet in and shows it; the sheet's dismissal empties the slot, and
// the closed window goes on the next turn of the main loop, not from inside its own
// handler. A slot that goes takes its open sheet with it.
class SheetSlot {
  public:
    SheetSlot() = default;
    ~SheetSlot();
    SheetSlot(const SheetSlot&) = delete;
    SheetSlot& operator=(const SheetSlot&) = delete;

    // Shows the sheet; a sheet already open stays and the new one is dropped, as a
    // presentation flag that is already true changes nothing. Nothing happens for none.
    void present(std::unique_ptr<GitSheet> sheet);
    bool isOpen() const { return sheet_ != nullptr; }
    GitSheet* sheet() const { return sheet_.get(); }

  private:
    void dismissed();

    std::unique_ptr<GitSheet> sheet_;
};

}  // namespace vantry
