/*
 * Holds one open sheet; dismissal empties the slot at once, while a posted empty task keeps the
 * sheet alive until it has run.
 */
#include "git_ui/sheet_slot.h"

#include "platform/main_queue.h"

namespace vantry {

SheetSlot::~SheetSlot() {
    if (sheet_) sheet_->setOnDismissed(nullptr);
}

void SheetSlot::present(std::unique_ptr<GitSheet> sheet) {
    if (!sheet || sheet_) return;
    sheet_ = std::move(sheet);
    sheet_->setOnDismissed([this] { dismissed(); });
    sheet_->present();
}

void SheetSlot::dismissed() {
    MainQueue::post([closed = std::shared_ptr<GitSheet>(std::move(sheet_))] {});
}

}  // namespace vantry
