/*
 * Starts GIO's asynchronous launch and returns; the callback, run later by the main context, only
 * collects and drops the outcome.
 */
#include "platform/open_in_browser.h"

#include <gio/gio.h>

namespace vantry {

void openInBrowser(const std::string& url) {
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            g_app_info_launch_default_for_uri_finish(result, nullptr);
        },
        nullptr);
}

}  // namespace vantry
