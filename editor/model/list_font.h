#pragma once

#include <string>

// The font of the event list as the settings keep it, in the section "WindowDefaults".
struct CListFont {
    std::string Face = "Arial";
    int Size = 10; // points
    int Weight = 400;
    int Italic = 0; // 0 or 1

    // The font the settings hold: without the section the defaults; with it, its "Face",
    // "FontSize" (below 8 or above 14: 10), "FontWeight" and "FontItalic", a missing key
    // keeping its default.
    static CListFont Read();
    // Writes "Face", "FontItalic" ("True" or "False"), "FontSize" and "FontWeight" in this
    // order, each only when the one before succeeded.
    void Write() const;

    // What the font dialog starts from: the height as a positive pixel count on a device of
    // `dotsPerInchY` dots per inch.
    struct CDescription {
        std::string Face;
        int Height = 0;
        int Weight = 400;
        int Italic = 0;
    };
    CDescription Description(int dotsPerInchY) const {
        return {Face, Size * dotsPerInchY / 72, Weight, Italic};
    }
};
