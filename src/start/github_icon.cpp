#include "start/github_icon.h"

#include "widgets/accessible_name.h"

namespace vantry {

GitHubIcon::GitHubIcon(int size, double opacity) {
    set(texture());
    set_pixel_size(size);
    set_opacity(opacity);
    set_can_target(false);
    // It marks a text that says "GitHub" already.
    AccessibleName::hide(*this);
}

Glib::RefPtr<Gdk::Texture> GitHubIcon::texture() {
    static const auto mark = Gdk::Texture::create_from_resource("/com/vantry/app/github-mark.png");
    return mark;
}

}  // namespace vantry
