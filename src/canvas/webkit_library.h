#pragma once

#include <webkit/webkit.h>

#include "platform/late_library.h"

namespace vantry {

// The entry points of WebKitGTK that the preview uses.
#define VANTRY_WEBKIT_ENTRY_POINTS(X)                                \
    X(jsc_value_is_array)                                            \
    X(jsc_value_is_object)                                           \
    X(jsc_value_is_string)                                           \
    X(jsc_value_is_undefined)                                        \
    X(jsc_value_object_get_property)                                 \
    X(jsc_value_to_json)                                             \
    X(jsc_value_to_string)                                           \
    X(webkit_cookie_manager_get_all_cookies)                         \
    X(webkit_cookie_manager_get_all_cookies_finish)                  \
    X(webkit_file_chooser_request_cancel)                            \
    X(webkit_file_chooser_request_get_mime_types_filter)             \
    X(webkit_file_chooser_request_get_select_multiple)               \
    X(webkit_file_chooser_request_select_files)                      \
    X(webkit_network_error_quark)                                    \
    X(webkit_network_session_get_cookie_manager)                     \
    X(webkit_network_session_new)                                    \
    X(webkit_policy_decision_use)                                    \
    X(webkit_response_policy_decision_get_response)                  \
    X(webkit_script_dialog_close)                                    \
    X(webkit_script_dialog_confirm_set_confirmed)                    \
    X(webkit_script_dialog_get_dialog_type)                          \
    X(webkit_script_dialog_get_message)                              \
    X(webkit_script_dialog_prompt_get_default_text)                  \
    X(webkit_script_dialog_prompt_set_text)                          \
    X(webkit_script_dialog_ref)                                      \
    X(webkit_script_dialog_unref)                                    \
    X(webkit_settings_new)                                           \
    X(webkit_settings_set_allow_file_access_from_file_urls)          \
    X(webkit_settings_set_allow_universal_access_from_file_urls)     \
    X(webkit_settings_set_enable_back_forward_navigation_gestures)   \
    X(webkit_settings_set_enable_developer_extras)                   \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_settings_set_user_agent)                                \
    X(webkit_uri_response_get_http_headers)                          \
    X(webkit_uri_response_get_status_code)                           \
    X(webkit_uri_response_get_uri)                                   \
    X(webkit_user_content_manager_add_script)                        \
    X(webkit_user_content_manager_new)                               \
    X(webkit_user_content_manager_register_script_message_handler)   \
    X(webkit_user_script_new)                                        \
    X(webkit_user_script_unref)                                      \
    X(webkit_web_view_can_go_back)                                   \
    X(webkit_web_view_can_go_forward)                                \
    X(webkit_web_view_evaluate_javascript)                           \
    X(webkit_web_view_evaluate_javascript_finish)                    \
    X(webkit_web_view_get_back_forward_list)                         \
    X(webkit_web_view_get_type)                                      \
    X(webkit_web_view_get_uri)                                       \
    X(webkit_web_view_go_back)                                       \
    X(webkit_web_view_go_forward)                                    \
    X(webkit_web_view_is_loading)                                    \
    X(webkit_web_view_load_uri)                                      \
    X(webkit_web_view_reload)                                        \
    X(webkit_web_view_reload_bypass_cache)                           \
    X(webkit_web_view_stop_loading)

// WebKitGTK, loaded when the first preview is made rather than with the program: it brings a
// hundred libraries whose loading and symbol binding would otherwise delay the first window.
// Its entry points are resolved once a run, on the main thread: while the first project's
// server boots (PreviewWebView::prepareEngine), else when the first preview is built; the
// library stays loaded for the rest of the run.
struct WebKitLibrary {
    VANTRY_WEBKIT_ENTRY_POINTS(VANTRY_LATE_ENTRY_POINT)

    // The loaded library. WebKitGTK is a dependency of the program: when it cannot be
    // loaded, the program ends with a message naming the cause.
    static const WebKitLibrary& get();
};

}  // namespace vantry
