#pragma once

// Every picture of the resource archives: which archive, which entry, how
// many frames (stacked top to bottom in one strip) and the size of a frame.
// The build writes one "<archive>.rsc" per archive name.

namespace FerroxResourceList
{

/** What a painter draws. */
enum class Painter
{
    stompboxSelector,
    amplifierSelector,
    effectSelector
};

struct Entry
{
    const char* archive;
    const char* entry;
    int frames;
    int width;
    int height;
    Painter painter;
};

inline constexpr Entry entries[] = {
    { "Dadi Da R7", "Selector.png", 1, 240, 160, Painter::stompboxSelector },
    { "Dizivori Dozuzeror", "Selector.png", 1, 240, 160, Painter::stompboxSelector },
    { "Ziv Orora Vereva", "Selector.png", 1, 240, 160, Painter::stompboxSelector },
    { "Zudod-Edovez", "Selector.png", 1, 240, 160, Painter::amplifierSelector },
    { "Driftwood Purple Nightmare", "Selector.png", 1, 240, 160, Painter::amplifierSelector },
    { "Zara Zoraver", "Selector.png", 1, 240, 160, Painter::amplifierSelector },
    { "Graphic Eq", "Selector.png", 1, 240, 160, Painter::effectSelector },
    { "Digital Delay", "Selector.png", 1, 240, 160, Painter::effectSelector },
    { "Digital Reverb", "Selector.png", 1, 240, 160, Painter::effectSelector },
};

} // namespace FerroxResourceList
