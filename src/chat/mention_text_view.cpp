#include "chat/mention_text_view.h"

#include "platform/app_notifications.h"
#include "platform/main_queue.h"
#include "project/project_file.h"
#include "prompt/mention_rules.h"

namespace vantry {

namespace {

// The field takes the keyboard a moment after it is made, once it sits in a window.
constexpr std::chrono::milliseconds initialFocusDelay{100};

// A byte offset of UTF-8 text as a character position, as the entry counts.
int characterPosition(const std::string& text, std::size_t byteOffset) {
    byteOffset = std::min(byteOffset, text.size());
    return static_cast<int>(g_utf8_pointer_to_offset(text.data(), text.data() + byteOffset));
}

}  // namespace

MentionTextView::MentionTextView(Bindings bindings, const std::string& placeholder,
                                 std::function<void()> onSubmit,
                                 std::function<void(bool)> onArrowKey)
    : bindings_(std::move(bindings)),
      onSubmit_(std::move(onSubmit)),
      onArrowKey_(std::move(onArrowKey)) {
    add_css_class("vantry-mention-field");
    set_placeholder_text(placeholder);
    set_has_frame(false);
    // Plain text on one line; no completion pop-up of the toolkit's own.
    set_input_hints(Gtk::InputHints::NO_EMOJI | Gtk::InputHints::NO_SPELLCHECK);
    property_enable_emoji_completion() = false;
    set_size_request(-1, 24);
    set_hexpand(true);
    set_valign(Gtk::Align::CENTER);

    // Control+Z undoes typing; the window leaves the editing keys to a focused field.
    property_enable_undo() = true;

    signal_changed().connect(sigc::mem_fun(*this, &MentionTextView::textDidChange));

    // Keys reach the field's input method first: a key it takes (Return that commits a
    // composition of CJK text, Escape that cancels one) goes no further. Return that the
    // input method leaves alone activates the field; Tab, Escape and the arrows come here
    // next, ahead of the panel and the window.
    signal_activate().connect([this] { handleCommand(Command::insertNewline); });
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    keys->signal_key_pressed().connect(sigc::mem_fun(*this, &MentionTextView::keyPressed), false);
    add_controller(keys);

    insertObserver_ = AppNotification::insertFileMention.observe(
        [this](const ProjectFile& file) { insertMention(file.relativePath); });

    MainQueue::postAfter(initialFocusDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && get_root()) focusField();
    });
}

MentionTextView::~MentionTextView() { insertObserver_.disconnect(); }

void MentionTextView::update(const std::string& text) {
    if (isEditing_ || get_text().raw() == text) return;
    setTextQuietly(text);
    set_position(-1);
}

void MentionTextView::setTextQuietly(const std::string& text) {
    settingText_ = true;
    set_text(text);
    settingText_ = false;
}

void MentionTextView::textDidChange() {
    if (settingText_) return;
    const std::string text = get_text();
    isEditing_ = true;
    bindings_.setText(text);
    checkForMention(text);
    isEditing_ = false;
}

void MentionTextView::checkForMention(const std::string& text) {
    const auto mention = detectMention(text);
    if (!mention) {
        endMention();
        return;
    }
    mentionTriggerIndex_ = mention->triggerIndex;
    bindings_.setMentionQuery(mention->query);
    bindings_.setSelectedIndex(0);
    bindings_.setShowMentionPopover(true);
}

void MentionTextView::endMention() {
    if (!bindings_.showMentionPopover()) return;
    bindings_.setShowMentionPopover(false);
    mentionTriggerIndex_.reset();
}

void MentionTextView::insertMention(const std::string& relativePath) {
    // Built on the host's text as it is now, so that anything that reached the input
    // while the list was open stays.
    const auto insertion =
        vantry::insertMention(bindings_.text(), mentionTriggerIndex_, relativePath);
    if (!insertion) return;
    bindings_.setText(insertion->text);
    setTextQuietly(bindings_.text());
    bindings_.setShowMentionPopover(false);
    mentionTriggerIndex_.reset();
    const int cursor = characterPosition(insertion->text, insertion->cursor);
    MainQueue::post([this, cursor, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !fieldHasFocus()) return;
        select_region(cursor, cursor);
        set_position(cursor);
    });
}

bool MentionTextView::handleCommand(Command command) {
    const bool shown = bindings_.showMentionPopover();
    switch (command) {
        case Command::insertNewline:
            if (shown)
                postAppNotification(AppNotification::mentionSelectCurrent);
            else if (onSubmit_)
                onSubmit_();
            return true;
        case Command::cancelOperation:
            if (!shown) return false;
            bindings_.setShowMentionPopover(false);
            mentionTriggerIndex_.reset();
            return true;
        case Command::moveUp:
        case Command::moveDown:
            if (!shown) return false;
            if (onArrowKey_) onArrowKey_(command == Command::moveDown);
            return true;
        case Command::insertTab:
            if (!shown) return false;
            postAppNotification(AppNotification::mentionSelectCurrent);
            return true;
    }
    return false;
}

bool MentionTextView::keyPressed(guint keyval, guint, Gdk::ModifierType state) {
    const auto chord = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                                Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::SHIFT_MASK);
    const bool plain = chord == Gdk::ModifierType(0);
    switch (keyval) {
        case GDK_KEY_Escape:
            return plain && handleCommand(Command::cancelOperation);
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            return plain && handleCommand(Command::moveUp);
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            return plain && handleCommand(Command::moveDown);
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            return plain && handleCommand(Command::insertTab);
        default:
            return false;
    }
}

bool MentionTextView::fieldHasFocus() {
    // The keyboard focus sits on the text widget inside the entry.
    auto* root = get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    return focus && (focus == this || focus->is_ancestor(*this));
}

void MentionTextView::focusField() {
    grab_focus_without_selecting();
    const int end = static_cast<int>(get_text().length());
    select_region(end, end);
    set_position(end);
}

}  // namespace vantry
