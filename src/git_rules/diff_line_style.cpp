/*
 * Maps each kind of diff line to one of four fixed styles. They are built on the first call and
 * live until the program ends, so callers may keep the returned reference.
 */
#include "git_rules/diff_line_style.h"

namespace vantry {

const DiffLineStyle& DiffLineStyle::of(DiffLineType type) {
    static const DiffLineStyle context{" ", std::nullopt, textSecondaryColor, textPrimaryColor};
    static const DiffLineStyle added{"+", SrgbColor{0.9, 1.0, 0.9}, addedCountColor,
                                     SrgbColor{0.2, 0.55, 0.3}};
    static const DiffLineStyle removed{"-", SrgbColor{1.0, 0.92, 0.92}, removedCountColor,
                                       SrgbColor{0.6, 0.2, 0.2}};
    static const DiffLineStyle hunkHeader{"@", SrgbColor{0.94, 0.94, 1.0}, SrgbColor{0.5, 0.5, 0.8},
                                          SrgbColor{0.4, 0.4, 0.7}};
    switch (type) {
        case DiffLineType::added:
            return added;
        case DiffLineType::removed:
            return removed;
        case DiffLineType::hunkHeader:
            return hunkHeader;
        // Context leaves the switch for the final return, which also covers a value outside the
        // named kinds.
        case DiffLineType::context:
            break;
    }
    return context;
}

}  // namespace vantry
