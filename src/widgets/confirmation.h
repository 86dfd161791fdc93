#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

// How Vantry asks a question that has a way back: its Cancel (the first answer) has the
// keyboard when the question opens and answers both Return and Escape, so that no key
// press picks another answer, a destructive one least of all. The other answers take a
// click (or Tab, then Return).
namespace Confirmation {

struct Answer {
    std::string title;
    bool destructive = false;
};

// The question over parent (modal to it): the title, the message below it when given, and
// one button per answer in order, answering with its index, and below the message the
// listed lines (the files it counts) in a scrolling list; it never outgrows the parent or
// the screen (fitAlert). Escape and the window's close answer with a negative response,
// which means the first answer. Shown by the caller.
std::unique_ptr<Gtk::MessageDialog> build(Gtk::Window* parent, const std::string& title,
                                          const std::optional<std::string>& message,
                                          const std::vector<Answer>& answers,
                                          const std::vector<std::string>& listed = {});

// The answer a response stands for: the index, or the first answer for a negative one.
std::size_t answerOf(int response);

}  // namespace Confirmation

}  // namespace vantry
