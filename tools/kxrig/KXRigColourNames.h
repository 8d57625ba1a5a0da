// Colours as kxrig writes them: the name of a full colour ("red", "yellow",
// "off") or #RRGGBB, in place of the raw values the device models report.
#pragma once

#include <cstdint>
#include <string>

namespace KXRig {

// 0xRRGGBB as "off", "red", "green", "blue", "yellow", "cyan", "magenta",
// "white", or "#RRGGBB" for any other colour.
std::string ColourName(uint32_t rgb);
// An LED colour word (red in bits 0 to 4, green in 5 to 10, blue in 11 to 15)
// as 0xRRGGBB with 8 bits per colour.
uint32_t ColourFromWord(uint16_t word);
// A journal text with its colours named: the words after "colours" (LED
// colour words, four hex digits each) and the three bytes after "colour"
// (red, green, blue, two hex digits each). Other texts come back unchanged.
std::string ColoursNamed(const std::string& text);

} // namespace KXRig
