#include "chat/chat_message_list.h"

#include <algorithm>

#include "chat/chat_message_view.h"

namespace vantry {

namespace {

// Between two messages, above the first and below the footer.
constexpr int spacing = 12;

}  // namespace

ChatMessageList::ChatMessageList(Gtk::Widget& footer)
    : footer_(footer),
      list_({.make = [](int kind) -> Gtk::Widget* {
                 if (kind == footerRow) {
                     auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
                     holder->set_margin_bottom(spacing);
                     return holder;
                 }
                 auto* view = Gtk::make_managed<ChatMessageView>();
                 view->set_margin_top(spacing);
                 return view;
             },
             .bind = [this](Gtk::Widget& row, std::size_t index) { bind(row, index); },
             .kindOf =
                 [this](std::size_t index) {
                     return index < messages_.size() ? message : footerRow;
                 }}) {
    list_.add_css_class("vantry-message-list");
    list_.setCount(1);
    list_.property_vadjustment().signal_changed().connect([this] { followScrolling(); });
}

ChatMessageList::~ChatMessageList() {
    scrolled_.disconnect();
    // The footer belongs to the panel: it leaves the list's row before the list goes.
    releaseFooter();
}

void ChatMessageList::releaseFooter() {
    // Only a footer row of this list holds it; a parent of any other kind is not ours.
    if (auto* holder = dynamic_cast<Gtk::Box*>(footer_.get_parent())) holder->remove(footer_);
}

bool ChatMessageList::setMessages(const std::vector<ChatMessage>& messages) {
    const std::size_t before = messages_.size();
    const bool extends =
        before <= messages.size() &&
        std::equal(messages_.begin(), messages_.end(), messages.begin(),
                   [](const ChatMessage& a, const ChatMessage& b) { return a.id == b.id; });
    if (extends && before == messages.size()) return false;
    if (extends) {
        // The rows shown keep their widgets and heights; the footer's row moves to the end.
        list_.resize(before);
        messages_.insert(messages_.end(), messages.begin() + static_cast<std::ptrdiff_t>(before),
                         messages.end());
        list_.resize(messages_.size() + 1);
    } else {
        messages_ = messages;
        list_.setCount(messages_.size() + 1);
    }
    return messages_.size() != before;
}

void ChatMessageList::showEnd() {
    // The last message's bottom edge at the view's bottom, as a scroll to it ends.
    if (!messages_.empty()) list_.startAtRow(messages_.size() - 1, VirtualList::Align::end);
}

void ChatMessageList::footerChanged() { list_.rowsChanged(messages_.size()); }

Gtk::Widget* ChatMessageList::footerInView() const {
    return list_.rowAt(messages_.size()) ? &footer_ : nullptr;
}

ChatMessageView* ChatMessageList::viewAt(std::size_t index) const {
    if (index >= messages_.size()) return nullptr;
    return dynamic_cast<ChatMessageView*>(list_.rowAt(index));
}

std::vector<ChatMessageView*> ChatMessageList::views() const {
    std::vector<ChatMessageView*> views;
    for (const auto& [index, row] : list_.boundRows()) {
        if (auto* view = dynamic_cast<ChatMessageView*>(row)) views.push_back(view);
    }
    return views;
}

void ChatMessageList::followScrolling() {
    scrolled_.disconnect();
    // A message taller than the view draws only its part in view, and a row that only moves
    // is not drawn again by the toolkit.
    if (auto adjustment = list_.get_vadjustment()) {
        scrolled_ = adjustment->signal_value_changed().connect([this] {
            for (auto* view : views()) view->viewMoved();
        });
    }
}

void ChatMessageList::bind(Gtk::Widget& row, std::size_t index) {
    if (index < messages_.size()) {
        static_cast<ChatMessageView&>(row).setMessage(messages_[index]);
        return;
    }
    auto& holder = static_cast<Gtk::Box&>(row);
    if (footer_.get_parent() == &holder) return;
    releaseFooter();
    if (!footer_.get_parent()) holder.append(footer_);
}

}  // namespace vantry
