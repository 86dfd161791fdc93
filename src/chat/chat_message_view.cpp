#include "chat/chat_message_view.h"

#include "chat/widget_style.h"

namespace vantry {

namespace {

using MessageRole = ChatMessage::MessageRole;

// The free room beside a bubble, so that a long message never spans the whole row.
constexpr int sideRoom = 40;

Gtk::Widget* makeSpacer() {
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(sideRoom, -1);
    spacer->set_hexpand(true);
    return spacer;
}

const char* bubbleClass(MessageRole role) {
    switch (role) {
        case MessageRole::user:
            return "vantry-bubble-user";
        case MessageRole::assistant:
            return "vantry-bubble-assistant";
        case MessageRole::system:
            return "vantry-bubble-system";
    }
    return "vantry-bubble-assistant";
}

}  // namespace

ChatMessageView::ChatMessageView(const ChatMessage& message)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      messageId_(message.id),
      column_(Gtk::Orientation::VERTICAL, 4),
      bubble_(Gtk::Orientation::VERTICAL, 0) {
    const bool isUser = message.role == MessageRole::user;
    add_css_class("vantry-message-row");
    set_valign(Gtk::Align::START);
    set_margin_start(12);
    set_margin_end(12);

    // The text as it is: set_text with markup and mnemonics off, so "<b>", "&", "_" and
    // "%" all stay literal.
    text_.set_use_markup(false);
    text_.set_use_underline(false);
    text_.set_text(validText(message.content));
    text_.set_wrap(true);
    text_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_.set_xalign(0.0f);
    text_.set_selectable(false);
    text_.add_css_class("vantry-bubble-text");

    bubble_.add_css_class("vantry-bubble");
    bubble_.add_css_class(bubbleClass(message.role));
    bubble_.set_halign(isUser ? Gtk::Align::END : Gtk::Align::START);
    bubble_.append(text_);

    column_.set_halign(isUser ? Gtk::Align::END : Gtk::Align::START);
    column_.set_valign(Gtk::Align::START);
    column_.append(bubble_);

    if (message.toolName) {
        auto* toolLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        toolLine->add_css_class("vantry-tool-line");
        toolLine->set_halign(isUser ? Gtk::Align::END : Gtk::Align::START);
        toolLine->set_margin_start(4);
        toolLine->set_margin_end(4);
        auto* gear = Gtk::make_managed<Gtk::Image>();
        gear->set_from_icon_name("emblem-system-symbolic");
        gear->set_pixel_size(9);
        toolLine->append(*gear);
        toolName_ = Gtk::make_managed<Gtk::Label>();
        toolName_->set_use_markup(false);
        toolName_->set_use_underline(false);
        toolName_->set_text(validText(*message.toolName));
        toolLine->append(*toolName_);
        column_.append(*toolLine);
    }

    if (isUser) append(*makeSpacer());
    append(column_);
    if (!isUser) append(*makeSpacer());
}

}  // namespace vantry
