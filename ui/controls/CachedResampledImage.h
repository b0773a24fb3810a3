#pragma once

#include <juce_graphics/juce_graphics.h>
#include <map>
#include <memory>
#include <string>

/** One picture with every resized copy of it that was asked for: each size
    is resampled once (Lanczos, on the raw 8-bit channels) and then reused.
    It draws itself at the display's physical pixel density. Message thread
    only; make it with create. */
class CachedResampledImage
{
public:
    struct Pimpl;

    /** Keeps a reference to the picture (its pixels are not copied). */
    static std::unique_ptr<CachedResampledImage> create (juce::Image source);
    virtual ~CachedResampledImage();

    bool isValid() const;
    /** The whole picture at width x height; a 0 keeps the proportions, both
        0 the picture's own size. */
    juce::Image getResampled (int width, int height);
    /** The whole picture stretched into the area, from a copy of as many
        pixels as the area covers on the display. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area);

    /** How many resized copies are kept. */
    int getNumCachedImages() const;

protected:
    explicit CachedResampledImage (juce::Image source);

private:
    std::unique_ptr<Pimpl> pimpl;
};

struct CachedResampledImage::Pimpl
{
    juce::Image image;
    std::map<std::string, juce::Image> cache;

    /** The part of the picture in the area at width x height (see the zero
        rule of getResampled); the part itself when no resizing is needed. */
    juce::Image getResampledArea (juce::Rectangle<int> area, int width, int height);

    /** "W_H__x_y_w_h" of the target size and the area. */
    static std::string makeKey (int width, int height, juce::Rectangle<int> area);
};

/** One uncached resize of an ARGB, RGB or single-channel picture into a new
    one of the same format; a null image for any other format or size. */
juce::Image resampleImage (const juce::Image& source, int width, int height);
