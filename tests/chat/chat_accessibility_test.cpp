// The chat's drawn rows as a screen reader reads them: a message and a changed file's
// excerpt are drawn by one widget each, with no labels inside, so what they say reaches the
// accessibility tree (read over AT-SPI by another process) only through their names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "accessibility_audit.h"
#include "chat/chat_message_list.h"
#include "chat/diff_excerpt_view.h"
#include "test_support.h"
#include "widgets/palette.h"
#include "x_input.h"

using namespace vantry;
using MessageRole = ChatMessage::MessageRole;

TEST(ChatAccessibilityTest, MessagesAndExcerptsAreReadByTheirTexts) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    Palette::installCanvasStyles(Gdk::Display::get_default());
    Gtk::Box footer;
    ChatMessageList list(footer);
    Gtk::ScrolledWindow scroller;
    scroller.set_child(list.widget());
    scroller.set_vexpand(true);
    DiffExcerptView excerpt;
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    column.append(scroller);
    column.append(excerpt);
    Gtk::Window window;
    window.set_title("Chat");
    window.set_default_size(340, 500);
    window.set_child(column);
    window.present();

    const auto now = std::chrono::system_clock::now();
    list.setMessages(
        {ChatMessage::create(MessageRole::user, "Make the header blue", std::nullopt, now),
         ChatMessage::create(MessageRole::assistant, "Done: <b>Header</b> & co.",
                             std::string("Edit"), now)});
    excerpt.setExcerpt({{"color: blue;"}, {"color: red;"}});
    ASSERT_TRUE(test::waitUntilLaidOut(excerpt));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list.views().size() == 2; }));

    const auto tree = test::accessibilityTree("Chat");
    std::vector<std::string> names;
    for (const auto& node : tree)
        if (node.window == "Chat") names.push_back(node.name);
    // (The reader prints a line feed as a blank; a message names the tool it used.)
    EXPECT_THAT(names,
                testing::IsSupersetOf({"Make the header blue", "Done: <b>Header</b> & co. Edit",
                                       "- color: red; + color: blue; "}));
    window.unset_child();
}
