/*
 * Turns a drop's GValue into path strings, checking its type before unboxing it and freeing each
 * GLib string once copied.
 */
#include "chat/dropped_file_list.h"

#include <gdk/gdk.h>

namespace vantry {

std::vector<std::string> localPathsOfDroppedFiles(const GValue* value) {
    std::vector<std::string> paths;
    if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
    auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
    if (!list) return paths;
    GSList* files = gdk_file_list_get_files(list);
    for (GSList* item = files; item; item = item->next) {
        if (char* path = g_file_get_path(G_FILE(item->data))) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    // The caller frees only the list cells; the GFile elements still belong to the GdkFileList.
    g_slist_free(files);
    return paths;
}

}  // namespace vantry
