/*
 * Passes a location's file and line through sourceHintText, then shownName, and shows the result
 * literally on one line.
 */
#include "canvas/source_hint.h"

#include "platform/shown_name.h"
#include "preview/source_hint_rules.h"

namespace vantry {

SourceHint::SourceHint() {
    add_css_class("vantry-source-hint");
    set_use_markup(false);
    set_single_line_mode(true);
}

void SourceHint::setSource(const SourceLocation& source) {
    set_text(shownName(sourceHintText(source.file, source.line)));
}

}  // namespace vantry
