#pragma once

#include "core/HashMap.h"

#include <cstdint>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Ferrox::juce_ext
{

/** Places the children of one component, designed at a fixed base size, at
    their design coordinates scaled by the component's current size.

    The design size of a child is the size it had when it was first placed;
    later placements always start from it, never from a scaled size. A child
    is forgotten when it is deleted. Message thread only. */
class ComponentResizeHelper : public juce::ComponentListener
{
public:
    /** What is remembered of a child when it is first placed. */
    struct Dimensions
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    ComponentResizeHelper (juce::Component* watchedComponent, int baseWidth, int baseHeight);
    ~ComponentResizeHelper() override;

    ComponentResizeHelper (const ComponentResizeHelper&) = delete;
    ComponentResizeHelper& operator= (const ComponentResizeHelper&) = delete;

    /** Current height of the watched component over its base height. */
    double getScaleFactor() const;

    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }

    /** Design size scaled by the height ratio; x and y scaled by the width and
        height ratios in integer arithmetic. */
    virtual void setScaledBounds (juce::Component& child, int x, int y);

    /** Design size and position, both scaled by the height ratio. */
    virtual void setScaledPosition (juce::Component& child, int x, int y);

    /** Design size scaled by the height ratio, centred on the point scaled
        by the height ratio. */
    virtual void setScaledCentredPosition (juce::Component& child, int x, int y);

    /** Centres the child on the point scaled by the height ratio; its size
        stays and nothing is remembered. */
    virtual void setScaledCentre (juce::Component& child, int x, int y);

    /** setScaledPosition with x and y relative to the centre of the base size. */
    virtual void setScaledPositionFromCentre (juce::Component& child, int x, int y);

    /** Moves the top-left corner to the scaled position; the size stays and
        nothing is remembered. */
    virtual void setScaledTopLeftPosition (juce::Component& child, int x, int y);

    /** Gives the label its current font at the scaled height. */
    virtual void setScaledFontHeight (juce::Label& label, float height);

    // juce::ComponentListener
    void componentBeingDeleted (juce::Component& component) override;

private:
    const Dimensions& remember (juce::Component& child);

    juce::Component* watched;
    int baseWidth;
    int baseHeight;
    HashMap<juce::Component*, Dimensions> remembered;
};

} // namespace Ferrox::juce_ext
