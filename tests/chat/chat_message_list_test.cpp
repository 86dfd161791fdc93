#include "chat/chat_message_list.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <vector>

#include "chat/chat_message_view.h"
#include "frames.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "widgets/palette.h"
#include "widgets/scroll_animation.h"

using namespace vantry;
using namespace std::chrono_literals;
using MessageRole = ChatMessage::MessageRole;

namespace {

std::vector<ChatMessage> conversation(int count) {
    std::vector<ChatMessage> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(ChatMessage::create(i % 2 ? MessageRole::assistant : MessageRole::user,
                                               "Message " + std::to_string(i), std::nullopt,
                                               std::chrono::system_clock::now()));
    }
    return messages;
}

std::vector<std::string> idsOf(const std::vector<ChatMessageView*>& views) {
    std::vector<std::string> ids;
    for (auto* view : views) ids.push_back(view->messageId());
    return ids;
}

class ChatMessageListTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        test::runMainLoopFor(1ms);
        Palette::installCanvasStyles(Gdk::Display::get_default());
        footer.append(*Gtk::make_managed<Gtk::Label>("Thinking..."));
        list = std::make_unique<ChatMessageList>(footer);
        scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller.set_child(list->widget());
        window.set_default_size(340, 400);
        window.set_child(scroller);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return scroller.get_height() > 0; }));
    }

    void TearDown() override {
        window.unset_child();
        scroller.unset_child();
        list.reset();
    }

    // Scrolls the way the chat panel does and waits until the scroll has ended.
    void scrollToNewest() {
        bool ended = false;
        scroll.scrollTo(
            [this]() -> Gtk::Widget* {
                return list->size() == 0 ? nullptr : list->viewAt(list->size() - 1);
            },
            ScrollAnimation::Anchor::bottom, 200ms, ScrollAnimation::WhileMissing::headToEnd);
        const auto adjustment = scroller.get_vadjustment();
        double last = -1;
        int still = 0;
        // Ended when the value has not moved for a while.
        ended = test::runMainLoopUntil(
            [&] {
                test::runMainLoopFor(50ms);
                still = adjustment->get_value() == last ? still + 1 : 0;
                last = adjustment->get_value();
                return still >= 4;
            },
            10s);
        ASSERT_TRUE(ended);
    }

    // Every widget of the list belongs to a message in view or close to it (the list's own
    // margin is some hundred points), and the widgets kept for reuse are few: the count
    // does not follow the conversation's length.
    void expectWidgetsOnlyNearTheView() {
        constexpr double reach = 300;
        constexpr int mostWidgets = 40;
        const auto adjustment = scroller.get_vadjustment();
        const double top = adjustment->get_value();
        const double bottom = top + adjustment->get_page_size();
        for (auto* view : list->views()) {
            double x = 0, y = 0;
            ASSERT_TRUE(view->translate_coordinates(list->widget(), 0, 0, x, y));
            const double start = y + top;
            EXPECT_LT(start, bottom + reach) << view->text().raw();
            EXPECT_GT(start + view->get_height(), top - reach) << view->text().raw();
        }
        int widgets = 0;
        for (auto* child = list->widget().get_first_child(); child;
             child = child->get_next_sibling())
            ++widgets;
        EXPECT_LE(widgets, mostWidgets);
    }

    // The newest message's widget exists and its whole bubble is in view.
    void expectNewestInView(const std::vector<ChatMessage>& messages) {
        auto* newest = list->viewAt(messages.size() - 1);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->messageId(), messages.back().id);
        double x = 0;
        double top = 0;
        ASSERT_TRUE(newest->translate_coordinates(scroller, 0, 0, x, top));
        EXPECT_GE(top, -1.0);
        EXPECT_LE(top + newest->get_height(), scroller.get_height() + 1.0);
    }

    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    Gtk::Box footer;
    std::unique_ptr<ChatMessageList> list;
    ScrollAnimation scroll{scroller};
};

}  // namespace

// A long conversation gets widgets only for the messages near the view, in list order;
// scrolling to the newest message reaches it although it had no widget when the scroll
// began, also from a list already scrolled; a message added at the end keeps the other
// messages' widgets, and a different conversation replaces them.
TEST_F(ChatMessageListTest, OnlyMessagesNearTheViewHaveWidgets) {
    auto messages = conversation(1000);
    EXPECT_TRUE(list->setMessages(messages));
    EXPECT_FALSE(list->setMessages(messages)) << "the same list again changes nothing";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list->views().empty(); }));
    test::waitForFrames(window, 2);
    auto views = list->views();
    expectWidgetsOnlyNearTheView();
    // A run of consecutive messages, in list order, each with its own message.
    std::size_t first = 0;
    while (first < messages.size() && messages[first].id != views.front()->messageId()) ++first;
    ASSERT_LT(first + views.size(), messages.size() + 1);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < views.size(); ++i) expected.push_back(messages[first + i].id);
    EXPECT_EQ(idsOf(views), expected);
    EXPECT_EQ(views.front()->text().raw(), "Message " + std::to_string(first));

    scrollToNewest();
    expectNewestInView(messages);
    EXPECT_EQ(list->viewAt(400), nullptr) << "the messages far above went out of view";
    expectWidgetsOnlyNearTheView();

    // One more message, from the end of the list: the widgets shown stay the same objects.
    auto* before = list->viewAt(999);
    messages.push_back(ChatMessage::create(MessageRole::assistant, "The newest", std::nullopt,
                                           std::chrono::system_clock::now()));
    EXPECT_TRUE(list->setMessages(messages));
    scrollToNewest();
    expectNewestInView(messages);
    EXPECT_EQ(list->viewAt(999), before);
    ASSERT_NE(list->viewAt(1000), nullptr);
    EXPECT_EQ(list->viewAt(1000)->text(), "The newest");
    expectWidgetsOnlyNearTheView();

    // Another conversation (another bridge) replaces every message.
    const auto other = conversation(3);
    EXPECT_TRUE(list->setMessages(other));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->views().size() == 3; }));
    EXPECT_EQ(idsOf(list->views()),
              (std::vector<std::string>{other[0].id, other[1].id, other[2].id}));
    EXPECT_TRUE(list->setMessages({}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list->views().empty(); }));
    EXPECT_EQ(footer.get_parent() != nullptr, true) << "the footer stays in the list";
}

// A reply may hold a whole file: one of 16,000 lines of 64 characters (1 MB), or a megabyte
// without a line break. While it is prepared the window keeps answering (a main-loop tick
// is never held long: a whole megabyte in one step held it for half a minute), and once
// prepared it is shown whole: scrolled to its end, its last line is drawn, and from its top
// its first, each time only the part in view.
TEST_F(ChatMessageListTest, ALongMessageKeepsTheWindowAnsweringAndIsShownWhole) {
    std::string lines;
    for (int i = 1; i <= 16000; ++i) {
        std::string line = "Line " + std::to_string(i) + " of the generated module";
        line.resize(64, '.');
        lines += (i > 1 ? "\n" : "") + line;
    }
    std::string words;
    for (int i = 0; words.size() < 1000000; ++i) words += "word" + std::to_string(i) + " ";
    words += "last";
    const struct {
        const char* name;
        std::string content;
        std::string first;  // how the text's first and last pieces start and end
        std::string last;
    } cases[] = {
        {"16,000 lines", lines, "Line 1 of", lines.substr(lines.rfind('\n') + 1)},
        {"one line of a megabyte", words, "word0 word1", "last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto messages = conversation(3);
        list->setMessages(messages);
        test::waitForFrames(list->widget());

        // A tick every 10 ms; the longest wait between two is what a click would wait.
        auto last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration longest{};
        auto tick = Glib::signal_timeout().connect(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                longest = std::max(longest, now - last);
                last = now;
                return true;
            },
            10);
        messages.push_back(ChatMessage::create(MessageRole::assistant, c.content, std::nullopt,
                                               std::chrono::system_clock::now()));
        list->setMessages(messages);
        list->showEnd();
        last = std::chrono::steady_clock::now();
        ChatMessageView* view = nullptr;
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                view = list->viewAt(3);
                return view && view->isTextPrepared();
            },
            120s));
        tick.disconnect();
        EXPECT_LT(longest, 5s) << "a main-loop step held the window";

        EXPECT_EQ(view->text().raw(), c.content);
        test::waitForFrames(list->widget());
        // Its end in view (at the view's bottom, or above the footer when the text came out
        // shorter than counted while it was prepared), and only what is in view drawn.
        double x = 0, top = 0;
        ASSERT_TRUE(view->translate_coordinates(scroller, 0, 0, x, top));
        EXPECT_LE(top + view->get_height(), scroller.get_height() + 1.0);
        EXPECT_GE(top + view->get_height(), scroller.get_height() - 60.0);
        EXPECT_GE(view->drawnPieces(), 1u);
        EXPECT_LE(view->drawnPieces(), 3u);
        ASSERT_FALSE(view->textLayouts().empty());
        EXPECT_TRUE(view->textLayouts().back()->get_text().raw().ends_with(c.last));

        // Scrolled to its top, the start is drawn in the place of the end.
        const auto adjustment = scroller.get_vadjustment();
        adjustment->set_value(adjustment->get_value() + top);
        test::waitForFrames(list->widget());
        EXPECT_GE(view->drawnPieces(), 1u);
        EXPECT_LE(view->drawnPieces(), 3u);
        ASSERT_FALSE(view->textLayouts().empty());
        EXPECT_TRUE(view->textLayouts().front()->get_text().raw().starts_with(c.first));
        EXPECT_FALSE(view->textLayouts().back()->get_text().raw().ends_with(c.last))
            << "the end, out of view, gave up its layout";
    }
}
