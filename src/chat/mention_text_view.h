#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantry {

// The chat panel's one-line input. Besides editing text it watches for a file mention
// being typed (an "@" at the start or after white space, followed by a query without a
// blank) and keeps the host's mention state up to date: whether the list is shown, the
// query and the highlighted row. While the list is shown it takes over Return and Tab (pick
// the highlighted file, through "mentionSelectCurrent"), Escape (close the list) and the up
// and down arrows (move the highlight, through onArrowKey). When a file is picked
// ("insertFileMention") it puts "@", the file's relative path and a blank in place of the
// mention.
//
// The text and the mention state belong to the host and are reached through Bindings, as
// the host's other children share them. Edits of the user are copied to the host; the
// host's own changes come back through update().
class MentionTextView : public Gtk::Entry {
  public:
    struct Bindings {
        std::function<std::string()> text;
        std::function<void(const std::string&)> setText;
        std::function<bool()> showMentionPopover;
        std::function<void(bool)> setShowMentionPopover;
        std::function<void(const std::string&)> setMentionQuery;
        std::function<void(int)> setSelectedIndex;
    };

    // The key commands the field gives special meaning.
    enum class Command { insertNewline, cancelOperation, moveUp, moveDown, insertTab };

    MentionTextView(Bindings bindings, const std::string& placeholder,
                    std::function<void()> onSubmit, std::function<void(bool down)> onArrowKey);
    ~MentionTextView() override;

    // The host's text changed: shown in the field unless the field is copying an edit of
    // the user into the host at this moment (then the field already holds it).
    void update(const std::string& text);

    // Runs a key command; true when the field handled it (nothing else happens then).
    bool handleCommand(Command command);

    // Re-reads the field's text for a mention and updates the host's mention state.
    void checkForMention(const std::string& text);

    // Replaces the open mention with "@", the path and a blank.
    void insertMention(const std::string& relativePath);

    // The byte offset of the open mention's "@"; none while no mention is open.
    std::optional<std::size_t> mentionTriggerIndex() const { return mentionTriggerIndex_; }

    // Takes keyboard focus with the insertion point at the end and nothing selected.
    void focusField();
    bool fieldHasFocus();

  private:
    void textDidChange();
    bool keyPressed(guint keyval, guint keycode, Gdk::ModifierType state);
    void endMention();
    void setTextQuietly(const std::string& text);

    Bindings bindings_;
    std::function<void()> onSubmit_;
    std::function<void(bool)> onArrowKey_;
    bool isEditing_ = false;    // an edit of the user is being copied to the host
    bool settingText_ = false;  // the field's text is being set from the host
    std::optional<std::size_t> mentionTriggerIndex_;
    sigc::connection insertObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
