#include "start/status_row.h"

#include <cmath>
#include <numbers>

#include "widgets/accessible_name.h"
#include "widgets/palette.h"

namespace vantry {

namespace {

constexpr double iconDiameter = 8.0;
constexpr double turnSeconds = 1.0;
// The ring is drawn at this many angles per turn: about one pixel of its edge per step, so
// it turns as smoothly as at every frame, while the window repaints a third as often (each
// repaint is of the whole window, and the server's boot runs meanwhile).
constexpr int stepsPerTurn = 20;

}  // namespace

StatusRow::StatusRow() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    iconArea_.set_content_width(12);
    iconArea_.set_content_height(static_cast<int>(iconDiameter) + 2);
    iconArea_.set_valign(Gtk::Align::CENTER);
    iconArea_.set_draw_func(sigc::mem_fun(*this, &StatusRow::draw));
    // What the drawing shows, in words.
    AccessibleName::set(iconArea_, StartContentRules::stateWords(icon_));
    append(iconArea_);

    text_.add_css_class("vantry-step-text");
    text_.set_xalign(0);
    text_.set_hexpand(true);
    text_.set_wrap(true);
    append(text_);
}

StatusRow::~StatusRow() { stopSpinner(); }

void StatusRow::show(const StepRow& row) {
    text_.set_text(row.text);
    if (row.isComplete)
        text_.add_css_class("done");
    else
        text_.remove_css_class("done");

    const StepIcon icon = StartContentRules::iconOf(row);
    if (icon == icon_) return;
    icon_ = icon;
    AccessibleName::set(iconArea_, StartContentRules::stateWords(icon_));
    if (icon_ == StepIcon::spinner)
        startSpinner();
    else
        stopSpinner();
    iconArea_.queue_draw();
}

void StatusRow::startSpinner() {
    if (spinTick_) return;
    spinStart_ = 0;
    angle_ = 0;
    spinTick_ = iconArea_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (spinStart_ == 0) spinStart_ = now;
        const double turns = static_cast<double>(now - spinStart_) / (turnSeconds * 1e6);
        const double step = std::floor((turns - std::floor(turns)) * stepsPerTurn);
        const double angle = step / stepsPerTurn * 2 * std::numbers::pi;
        if (angle != angle_) {
            angle_ = angle;
            iconArea_.queue_draw();
        }
        return true;
    });
}

void StatusRow::stopSpinner() {
    if (!spinTick_) return;
    iconArea_.remove_tick_callback(spinTick_);
    spinTick_ = 0;
    angle_ = 0;
}

void StatusRow::draw(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
    const double radius = iconDiameter / 2;
    cairo->translate(width / 2.0, height / 2.0);
    switch (icon_) {
        case StepIcon::done: {
            const auto& green = Palette::systemGreen();
            cairo->set_source_rgb(green.get_red(), green.get_green(), green.get_blue());
            cairo->arc(0, 0, radius, 0, 2 * std::numbers::pi);
            cairo->fill();
            break;
        }
        case StepIcon::spinner:
            // Seven tenths of the ring, turning once a second.
            cairo->rotate(angle_ - std::numbers::pi / 2);
            cairo->set_source_rgba(1, 1, 1, 0.8);
            cairo->set_line_width(1.5);
            cairo->set_line_cap(Cairo::Context::LineCap::BUTT);
            cairo->arc(0, 0, radius - 0.75, 0, 0.7 * 2 * std::numbers::pi);
            cairo->stroke();
            break;
        case StepIcon::pending:
            cairo->set_source_rgba(1, 1, 1, 0.3);
            cairo->set_line_width(1);
            cairo->arc(0, 0, radius - 0.5, 0, 2 * std::numbers::pi);
            cairo->stroke();
            break;
    }
}

}  // namespace vantry
