#pragma once

// Drawing helpers shared by the skin's painters: the embedded faces, seeded
// noise, tolex and brushed metal, engraved legends.

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

namespace Skin
{

/** A small deterministic generator (xorshift32). */
class Random
{
public:
    explicit Random (std::uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) { }
    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    /** 0 <= value < 1. */
    float nextFloat() noexcept { return static_cast<float> (next() >> 8) / 16777216.0f; }

private:
    std::uint32_t state;
};

juce::Font boldFont (float height);
juce::Font mediumFont (float height);
juce::Font italicFont (float height);

/** The part of the design canvas [0, w] x [0, h] painted into an image of
    another size: the graphics maps design units to pixels. */
void useDesignUnits (juce::Graphics& g, const juce::Image& image, float designWidth, float designHeight);

/** A text centred at the point, letters spaced by tracking (of the height). */
void legend (juce::Graphics& g, const juce::String& text, float x, float y, float height, juce::Colour colour,
    bool bold = true, float tracking = 0.08f);
/** The same, left- or right-aligned at x. */
void legendAligned (juce::Graphics& g, const juce::String& text, float x, float y, float height, juce::Colour colour,
    juce::Justification justification, bool bold = true, float tracking = 0.08f);

/** Tolex: the base colour with a fine seeded grain. */
void fillTolex (
    juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, std::uint32_t seed, float cornerSize = 0.0f);
/** Brushed metal: a vertical gradient with fine horizontal streaks. */
void fillBrushed (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
    std::uint32_t seed, float cornerSize = 0.0f);
/** A woven grille cloth. */
void fillGrille (
    juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, juce::Colour thread, float pitch, bool diagonal);
/** A recessed panel edge: dark above-left, light below-right. */
void bevel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float depth, bool raised);
/** A round screw head. */
void screw (juce::Graphics& g, float x, float y, float radius);
/** A soft shadow under an ellipse or rounded rectangle. */
void dropShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float spread, float alpha);

/** The window's header band (light, under black captions) and footer band
    (dark, under white captions) of every full-window picture. */
void paintWindowBands (juce::Graphics& g, juce::Colour stage, std::uint32_t seed);

inline constexpr float headerBottom = 110.0f;
inline constexpr float footerTop = 760.0f;

} // namespace Skin
