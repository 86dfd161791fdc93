#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <vector>

#include "agent/chat_message.h"
#include "widgets/virtual_list.h"

namespace vantry {

class ChatMessageView;

// The conversation of the chat panel as a list of our own: only the messages in view and a
// bounded margin around it have a widget, so opening a long conversation and adding to it
// cost about one screenful, however long it is. Each message is one drawn row whose text is
// shaped once for the list's width; a new message measures only its own row, and a long
// message draws only its part in view. The messages stand 12 points apart with 12 points
// above the first; after them comes the footer widget the panel gives (its thinking row),
// then 12 points below.
class ChatMessageList {
  public:
    explicit ChatMessageList(Gtk::Widget& footer);
    ~ChatMessageList();
    ChatMessageList(const ChatMessageList&) = delete;
    ChatMessageList& operator=(const ChatMessageList&) = delete;

    // The list, for the panel's scrolled window (it scrolls itself: no viewport).
    VirtualList& widget() { return list_; }

    // Shows these messages: a list that extends the one shown adds only its new entries, any
    // other replaces it. True when the number of messages changed.
    bool setMessages(const std::vector<ChatMessage>& messages);
    std::size_t size() const { return messages_.size(); }

    // Puts the last message's bottom edge at the bottom of the view at the next layout, at
    // once.
    void showEnd();
    // The footer's size changed (the thinking row shown or hidden).
    void footerChanged();
    // The footer, while it is in or near the view; null otherwise.
    Gtk::Widget* footerInView() const;

    // The widget of the message at the index; null while it has none (far out of view).
    ChatMessageView* viewAt(std::size_t index) const;
    // The message widgets that exist now, in list order.
    std::vector<ChatMessageView*> views() const;

  private:
    enum RowKind { message = 0, footerRow = 1 };
    void bind(Gtk::Widget& row, std::size_t index);
    // Takes the footer out of the list's row that holds it.
    void releaseFooter();
    // Tells the message widgets each move of the view from now on.
    void followScrolling();

    std::vector<ChatMessage> messages_;
    Gtk::Widget& footer_;
    VirtualList list_;
    sigc::connection scrolled_;
};

}  // namespace vantry
