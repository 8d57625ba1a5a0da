/*
 * Replaces raw colour values inside a journal text with readable names. ColoursNamed splits the
 * text at its spaces and checks candidate words for hex digits before converting them. Four-digit
 * LED words go through ColourFromWord to ColourName, byte triples straight to ColourName, and the
 * words are joined again with the same spaces. Nothing is kept between calls.
 */
#include "KXRigColourNames.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace KXRig {
namespace {

struct NamedColour {
    uint32_t rgb;
    const char* name;
};

const NamedColour kNamedColours[] = {
    {0x000000, "off"},    {0xFF0000, "red"},  {0x00FF00, "green"},   {0x0000FF, "blue"},
    {0xFFFF00, "yellow"}, {0x00FFFF, "cyan"}, {0xFF00FF, "magenta"}, {0xFFFFFF, "white"},
};

// A level of 0 to max on the 0 to 255 scale, rounded.
uint32_t LevelScale(uint32_t level, uint32_t max)
{
    // Adding half of max before the division rounds to the nearest step: level 16 of 31 gives
    // (4080 + 15) / 31 = 132.
    return (level * 255 + max / 2) / max;
}

bool IsHexWord(const std::string& word, size_t digits)
{
    if (word.size() != digits)
        return false;
    for (char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

uint32_t HexValue(const std::string& word)
{
    // std::stoul throws on a word that is no number, so callers check the word with IsHexWord
    // first.
    return static_cast<uint32_t>(std::stoul(word, nullptr, 16));
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', start)) {
        words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    // The rest after the last space counts as a word even when empty, so n spaces give n + 1 words
    // and joining them restores the text.
    words.push_back(text.substr(start));
    return words;
}

} // namespace

std::string ColourName(uint32_t rgb)
{
    for (const NamedColour& colour : kNamedColours) {
        if (colour.rgb == rgb)
            return colour.name;
    }
    char text[8];
    std::snprintf(text, sizeof(text), "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

uint32_t ColourFromWord(uint16_t word)
{
    return LevelScale(word & 0x1F, 31) << 16 | LevelScale((word >> 5) & 0x3F, 63) << 8 | LevelScale(word >> 11, 31);
}

std::string ColoursNamed(const std::string& text)
{
    const std::vector<std::string> words = Words(text);
    std::string named;
    bool bInWords = false; // within the colour words that follow "colours"
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // The run ends at the first word that is not four hex digits: "colours 001F 07E0 on 001F"
        // becomes "colours red green on 001F".
        bInWords = (bInWords || (i > 0 && words[i - 1] == "colours")) && IsHexWord(word, 4);
        if (bInWords) {
            word = ColourName(ColourFromWord(static_cast<uint16_t>(HexValue(word))));
        } else if (i > 0 && words[i - 1] == "colour" && i + 2 < words.size() && IsHexWord(words[i], 2) &&
                   IsHexWord(words[i + 1], 2) && IsHexWord(words[i + 2], 2)) {
            word = ColourName(HexValue(words[i]) << 16 | HexValue(words[i + 1]) << 8 | HexValue(words[i + 2]));
            i += 2;
        }
        named += (i == 0 ? "" : " ") + word;
    }
    return named;
}

} // namespace KXRig
