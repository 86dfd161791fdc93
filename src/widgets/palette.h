#pragma once

#include <gtkmm.h>

namespace vantry {

// The application's shared colours and its one style sheet. Views take their colours from
// here (as named CSS colours, "@vantry_accent" and so on, or as Gdk::RGBA for drawing)
// rather than writing their own values.
class Palette {
  public:
    static const Gdk::RGBA& background();  // sRGB 0.969, 0.969, 0.957
    static const Gdk::RGBA& white();
    static const Gdk::RGBA& lightGray();      // white level 0.88
    static const Gdk::RGBA& accent();         // sRGB 0.2, 0.4, 0.95
    static const Gdk::RGBA& textPrimary();    // white level 0.1
    static const Gdk::RGBA& textSecondary();  // white level 0.5

    // The platform's named colours, for the places that ask for them rather than for a
    // palette colour (status dots, error texts, the inspect highlight, the error card).
    static const Gdk::RGBA& systemRed();
    static const Gdk::RGBA& systemGreen();
    static const Gdk::RGBA& systemOrange();
    static const Gdk::RGBA& systemYellow();
    static const Gdk::RGBA& systemBlue();
    static const Gdk::RGBA& systemGray();
    static const Gdk::RGBA& systemPurple();

    // Adds the first screens' style sheet to the display, once per display, above the
    // theme, and Vantry's own icons to the display's icon theme: what the API-key and start
    // screens need. The program starts with this alone.
    static void installStartStyles(const Glib::RefPtr<Gdk::Display>& display);
    // The first screens' styles, then the canvas screen's (canvas, chat, git), once per
    // display: the canvas and the git sheets install them when first made.
    static void installCanvasStyles(const Glib::RefPtr<Gdk::Display>& display);

    // The first screens' style sheet: the palette as named colours, then their classes.
    static std::string styleSheet();
    // The canvas screen's classes; their colours are the named colours of styleSheet().
    static std::string canvasStyleSheet();
};

}  // namespace vantry
