#include "chat/chat_message_list.h"

#include <algorithm>

#include "chat/chat_message_view.h"

namespace vantry {

namespace {

// Between two messages, above the first and below the footer.
constexpr int spacing = 12;

}  // namespace

ChatMessageList::ChatMessageList(Gtk::Widget& footer)
    : items_(Gtk::StringList::create({""})), footer_(Gtk::Orientation::VERTICAL, 0) {
    footer_.set_margin_bottom(spacing);
    footer_.append(footer);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_selectable(false);
    });
    factory->signal_bind().connect(sigc::mem_fun(*this, &ChatMessageList::bind));
    factory->signal_unbind().connect(sigc::mem_fun(*this, &ChatMessageList::unbind));
    list_.set_model(Gtk::NoSelection::create(items_));
    list_.set_factory(factory);
    list_.add_css_class("vantry-message-list");
    // The conversation is read, not navigated: the keyboard stays with the input.
    list_.set_can_focus(false);
}

ChatMessageList::~ChatMessageList() {
    // Every row lets go of its widget, the footer included, before the list goes.
    items_->splice(0, items_->get_n_items(), {});
}

bool ChatMessageList::setMessages(const std::vector<ChatMessage>& messages) {
    const std::size_t before = messages_.size();
    const bool extends =
        before <= messages.size() &&
        std::equal(messages_.begin(), messages_.end(), messages.begin(),
                   [](const ChatMessage& a, const ChatMessage& b) { return a.id == b.id; });
    if (extends && before == messages.size()) return false;
    const std::size_t from = extends ? before : 0;
    std::vector<Glib::ustring> ids;
    ids.reserve(messages.size() - from);
    for (auto message = messages.begin() + static_cast<std::ptrdiff_t>(from);
         message != messages.end(); ++message) {
        ids.emplace_back(message->id);
    }
    // The messages change first: the list may make rows for the new entries at once.
    if (extends) {
        messages_.insert(messages_.end(), messages.begin() + static_cast<std::ptrdiff_t>(before),
                         messages.end());
    } else {
        messages_ = messages;
    }
    items_->splice(static_cast<guint>(from), static_cast<guint>(before - from), ids);
    return messages_.size() != before;
}

ChatMessageView* ChatMessageList::viewAt(std::size_t index) const {
    const auto found = views_.find(index);
    return found == views_.end() ? nullptr : found->second;
}

std::vector<ChatMessageView*> ChatMessageList::views() const {
    std::vector<ChatMessageView*> views;
    views.reserve(views_.size());
    for (const auto& [index, view] : views_) views.push_back(view);
    return views;
}

void ChatMessageList::bind(const Glib::RefPtr<Gtk::ListItem>& item) {
    const std::size_t position = item->get_position();
    if (position >= messages_.size()) {
        item->set_child(footer_);
        return;
    }
    auto* view = Gtk::make_managed<ChatMessageView>(messages_[position]);
    view->set_margin_top(spacing);
    item->set_child(*view);
    views_[position] = view;
}

void ChatMessageList::unbind(const Glib::RefPtr<Gtk::ListItem>& item) {
    auto* child = item->get_child();
    std::erase_if(views_, [child](const auto& entry) { return entry.second == child; });
    item->unset_child();
}

}  // namespace vantry
