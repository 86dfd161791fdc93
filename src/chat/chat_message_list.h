#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <map>
#include <vector>

#include "agent/chat_message.h"

namespace vantry {

class ChatMessageView;

// The conversation of the chat panel as a lazily built list: only the messages in or near
// the view have a widget (the list view makes and drops them as it scrolls), so opening a
// long conversation and adding to it cost about one screenful, however long it is. The
// messages stand 12 points apart with 12 points above the first; after them comes the
// footer widget the panel gives (its thinking row), then 12 points below.
class ChatMessageList {
  public:
    explicit ChatMessageList(Gtk::Widget& footer);
    ~ChatMessageList();
    ChatMessageList(const ChatMessageList&) = delete;
    ChatMessageList& operator=(const ChatMessageList&) = delete;

    // The list view, for the panel's scrolled window.
    Gtk::ListView& widget() { return list_; }

    // Shows these messages: a list that extends the one shown adds only its new entries, any
    // other replaces it. True when the number of messages changed.
    bool setMessages(const std::vector<ChatMessage>& messages);
    std::size_t size() const { return messages_.size(); }

    // The widget of the message at the index; null while it has none (far out of view).
    ChatMessageView* viewAt(std::size_t index) const;
    // The message widgets that exist now, in list order.
    std::vector<ChatMessageView*> views() const;

  private:
    void bind(const Glib::RefPtr<Gtk::ListItem>& item);
    void unbind(const Glib::RefPtr<Gtk::ListItem>& item);

    std::vector<ChatMessage> messages_;
    // One entry per message (its id), then one for the footer.
    Glib::RefPtr<Gtk::StringList> items_;
    Gtk::Box footer_;
    Gtk::ListView list_;
    std::map<std::size_t, ChatMessageView*> views_;
};

}  // namespace vantry
