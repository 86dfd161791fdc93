#pragma once

namespace vantry {

// The colours the git views name, without the toolkit: fixed sRGB values, and the
// platform's standard colours, which the views take from the palette.

struct SrgbColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double opacity = 1.0;

    bool operator==(const SrgbColor&) const = default;
};

enum class SystemColor { red, green, orange, gray, blue, purple };

// The palette's two text greys, as fixed values: the views' rules compare against them.
inline constexpr SrgbColor textPrimaryColor{0.1, 0.1, 0.1};
inline constexpr SrgbColor textSecondaryColor{0.5, 0.5, 0.5};
// The line counts of a changed file.
inline constexpr SrgbColor addedCountColor{0.3, 0.7, 0.4};
inline constexpr SrgbColor removedCountColor{0.8, 0.3, 0.3};

}  // namespace vantry
