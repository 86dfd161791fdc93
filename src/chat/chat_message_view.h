#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/chat_message.h"

namespace vantry {

// One entry of the conversation: a rounded bubble with the message text, on the right for
// the user's prompts and on the left for the agent's replies and the application's notices,
// with the tool's name under it when the entry names one. The text is shown exactly as
// stored: never read as markup, never translated, never trimmed.
//
// The row is one drawn widget. Its text is cut at line feeds into pieces of a bounded size
// (a line longer than that is cut between words, or else between characters), each laid
// out on its own: Pango's cost for one layout grows faster than its number of lines, and a
// reply may hold a whole file. Each piece is shaped once for a width; measuring and drawing
// share the result, and only the pieces in the list's view are drawn. A short text is
// shaped at once; a long one is shaped a bounded share per main-loop step, the pieces in
// view first, with the rest counted at the height of the lines shaped so far until their
// turn, so the window keeps answering while it is prepared.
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
    // The whole text as given to Pango, piece by piece.
    const Glib::ustring& text() const { return text_; }
    // The layouts of the text's pieces that are held now (those shaped near the view), in
    // order.
    std::vector<Glib::RefPtr<Pango::Layout>> textLayouts() const;
    // Whether every piece is shaped for the row's width.
    bool isTextPrepared() const;
    // How many pieces the last drawing drew.
    std::size_t drawnPieces() const { return drawnPieces_; }
    // The tool line's text; none when the message names no tool.
    std::optional<Glib::ustring> toolName() const;

    // As last laid out, in the row's coordinates: the bubble, and the column of the bubble
    // and the tool line under it.
    Gdk::Rectangle bubbleBounds() const;
    Gdk::Rectangle columnBounds() const;

    // The list scrolled: a row that drew only a part of its text draws the part now in view
    // (a row that only moves is not drawn again by the toolkit).
    void viewMoved();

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
    // A piece of the text: bytes [begin, end) of text_, and what shaping it gave.
    struct Piece {
        std::size_t begin = 0;
        std::size_t end = 0;
        int lines = 1;       // the lines it holds (its line feeds, plus one)
        int shapedFor = -1;  // the text width its size was measured at
        int width = 0;       // pixels, as measured
        int height = 0;
        Glib::RefPtr<Pango::Layout> layout;  // kept while the piece is near the view
    };
    // Lays the text out for a row of the width: at another width than before, every piece
    // is shaped afresh (the first share at once, the rest in steps).
    void shapeFor(int rowWidth) const;
    // Shapes pieces not yet shaped for the width, those in view first, until about `bytes`
    // of text are done; at least one.
    void prepare(std::size_t bytes) const;
    void measurePiece(Piece& piece) const;
    Glib::RefPtr<Pango::Layout> layoutOf(const Piece& piece) const;
    // Goes on preparing from the main loop while the text is not prepared and the row shown.
    void keepPreparing() const;
    bool prepareStep();
    // The height counted for a piece: as shaped, or at the lines shaped so far.
    int heightOf(const Piece& piece) const;
    int textHeight() const;
    // The part of the row inside its parent (the list's view), in the row's coordinates.
    std::pair<int, int> visibleRows() const;
    Geometry geometryFor(int rowWidth) const;
    int heightFor(int rowWidth) const;

    std::string messageId_;
    ChatMessage::MessageRole role_ = ChatMessage::MessageRole::assistant;
    bool hasTool_ = false;
    Glib::ustring text_;
    mutable std::vector<Piece> pieces_;
    Glib::RefPtr<Pango::Layout> tool_;
    mutable int shapedWidth_ = -1;  // the row width the pieces are shaped for
    mutable int textWidth_ = 1;     // the width the text wraps at in such a row
    // Of the pieces shaped for textWidth_: how many, their lines, height and widest line.
    mutable std::size_t shapedPieces_ = 0;
    mutable std::int64_t shapedLines_ = 0;
    mutable std::int64_t shapedHeight_ = 0;
    mutable int widest_ = 0;
    mutable std::size_t nextInOrder_ = 0;
    // The text's rows in view at the last drawing (text coordinates), shaped first.
    mutable int viewTop_ = 0;
    mutable int viewBottom_ = 0;
    mutable sigc::connection preparing_;
    bool drewPart_ = false;
    std::size_t drawnPieces_ = 0;
};

}  // namespace vantry
