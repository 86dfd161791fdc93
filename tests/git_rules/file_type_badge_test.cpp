/*
 * Checks what is derived from a path's text alone: the short type label with its colour, and the
 * split into file name and folder. Both depend on where the last slash is, since a dot in a folder
 * name must not count as an extension.
 */
#include "git_rules/file_type_badge.h"

#include <gtest/gtest.h>

#include "git_rules/path_text.h"

using namespace vantry;

TEST(FileTypeBadge, LabelAndColourFollowTheLastLowerCasedExtension) {
    // Grey is taken from textSecondaryColor, so the fallback rows follow that constant, while the
    // other colours are written out.
    const SrgbColor blue{0.2, 0.5, 0.9}, yellow{0.9, 0.75, 0.2}, purple{0.6, 0.4, 0.8},
        orange{0.85, 0.55, 0.15}, red{0.9, 0.4, 0.3}, grey = textSecondaryColor;
    struct Case {
        const char* path;
        const char* label;
        SrgbColor color;
    };
    // Known extensions have a fixed label, which may be four letters long, as JSON. Others show
    // their first three characters in capitals, so yaml gives YAM; characters are counted, not
    // bytes, and an invalid byte counts as one replacement character. The label is empty when the
    // last part of the path has no dot, has just a leading one as in .env, or ends with one.
    const Case cases[] = {
        {"src/App.tsx", "TS", blue},
        {"src/App.TSX", "TS", blue},
        {"lib/util.ts", "TS", blue},
        {"index.js", "JS", yellow},
        {"a/b.jsx", "JS", yellow},
        {"styles.css", "CSS", purple},
        {"x.scss", "CSS", purple},
        {"theme.sass", "CSS", purple},
        {"package.json", "JSON", orange},
        {"index.html", "HTML", red},
        {"docs/README.md", "MD", grey},
        {"public/index.htm", "HTM", grey},
        {"notes.mdx", "MDX", grey},
        {"lib/util.mjs", "MJS", grey},
        {"config.yaml", "YAM", grey},
        {"main.py", "PY", grey},
        {"App.swift", "SWI", grey},
        {"dist/app.tar.gz", "GZ", grey},
        {"Makefile", "", grey},
        {"bin/run", "", grey},
        {"app.old/readme", "", grey},
        {".env", "", grey},
        {"config/.env.local", "LOC", grey},
        {"trailing.", "", grey},
        {"photo.\xC3\x89T\xC3\x89", "\xC3\x89T\xC3\x89", grey},
        {"broken.\xFF\xFEx", "\xEF\xBF\xBD\xEF\xBF\xBDX", grey},
        {"lib.v2/", "", grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileTypeLabel(c.path), c.label);
        EXPECT_EQ(fileTypeColor(c.path), c.color);
    }
}

TEST(PathText, FileNameAndFolderSplitAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // The slash at the split belongs to neither part. A slash at the very end is not a split
    // point, so src/components/ is divided at the slash before it.
    const Case cases[] = {
        {"README.md", "README.md", ""},
        {"src/app/page.tsx", "page.tsx", "src/app"},
        {"src/components/Button.tsx", "Button.tsx", "src/components"},
        {"app/[id]/page.tsx", "page.tsx", "app/[id]"},
        // A new folder git lists as one entry keeps its "/" with its name.
        {"components/", "components/", ""},
        {"src/components/", "components/", "src"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileNameOf(c.path), c.name);
        EXPECT_EQ(folderOf(c.path), c.folder);
    }
}
