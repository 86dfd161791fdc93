#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "agent/chat_message.h"

namespace vantry {

// One entry of the conversation: a rounded bubble with the message text, on the right for
// the user's prompts and on the left for the agent's replies and the application's notices,
// with the tool's name under it when the entry names one. The text is shown exactly as
// stored: never read as markup, never translated, never trimmed.
//
// The row is one drawn widget. Its text is shaped once for a width: measuring and drawing
// share the layout, so a list that lays the row out again at the same width shapes nothing.
// A list reuses rows: setMessage shows another entry in the same widget.
class ChatMessageView : public Gtk::Widget {
  public:
    // Colours of a bubble, by role.
    struct Look {
        Gdk::RGBA text;
        Gdk::RGBA fill;
        std::optional<Gdk::RGBA> border;  // only the application's notices have one
    };
    static Look lookOf(ChatMessage::MessageRole role);

    ChatMessageView();
    explicit ChatMessageView(const ChatMessage& message);
    ~ChatMessageView() override;

    void setMessage(const ChatMessage& message);

    const std::string& messageId() const { return messageId_; }
    ChatMessage::MessageRole role() const { return role_; }
    // The text as given to Pango for drawing.
    Glib::ustring text() const;
    const Glib::RefPtr<Pango::Layout>& textLayout() const { return text_; }
    // The tool line's text; none when the message names no tool.
    std::optional<Glib::ustring> toolName() const;

    // As last laid out, in the row's coordinates: the bubble, and the column of the bubble
    // and the tool line under it.
    Gdk::Rectangle bubbleBounds() const;
    Gdk::Rectangle columnBounds() const;

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    struct Geometry {
        Gdk::Rectangle bubble;
        Gdk::Rectangle column;
        Gdk::Rectangle tool;  // the gear and the name; empty without a tool
    };
    // The text laid out for the row's width (shaped only when the width changed).
    void shapeFor(int rowWidth) const;
    Geometry geometryFor(int rowWidth) const;
    int heightFor(int rowWidth) const;

    std::string messageId_;
    ChatMessage::MessageRole role_ = ChatMessage::MessageRole::assistant;
    bool hasTool_ = false;
    Glib::RefPtr<Pango::Layout> text_;
    Glib::RefPtr<Pango::Layout> tool_;
    mutable int shapedWidth_ = -1;
};

}  // namespace vantry
