#pragma once

#include <gtkmm.h>

#include "agent/chat_message.h"

namespace vantry {

// One entry of the conversation: a rounded bubble with the message text, on the right for
// the user's prompts and on the left for the agent's replies and the application's notices,
// with the tool's name under it when the entry names one. The text is shown exactly as
// stored: never read as markup, never translated, never trimmed.
class ChatMessageView : public Gtk::Box {
  public:
    explicit ChatMessageView(const ChatMessage& message);

    const std::string& messageId() const { return messageId_; }
    Gtk::Label& bubbleLabel() { return text_; }
    Gtk::Box& bubble() { return bubble_; }
    // Present only when the message names a tool.
    Gtk::Label* toolLabel() { return toolName_; }

  private:
    std::string messageId_;
    Gtk::Box column_;
    Gtk::Box bubble_;
    Gtk::Label text_;
    Gtk::Label* toolName_ = nullptr;
};

}  // namespace vantry
