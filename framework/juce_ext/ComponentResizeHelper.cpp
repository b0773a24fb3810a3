/*
 * Scales children from a fixed base layout to the watched component's current size, reading the
 * height ratio afresh for each placement. The methods that size a child go through remember, which
 * captures the child's size on the first call and starts listening for its deletion, so a child
 * needs its design size before that call. The others only move the child or set a font, and leave
 * the map alone.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <cmath>

namespace Ferrox::juce_ext
{

namespace
{
/** Nearest integer, halves to the even neighbour. */
int roundToEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}
} // namespace

ComponentResizeHelper::ComponentResizeHelper (juce::Component* watchedComponent, int width, int height)
    : watched (watchedComponent), baseWidth (width), baseHeight (height)
{
}

ComponentResizeHelper::~ComponentResizeHelper()
{
    // Children still in the map are alive, as deleted ones have been dropped; without this they
    // would later call a destroyed listener.
    for (auto& entry : remembered)
        entry.key->removeComponentListener (this);
}

double ComponentResizeHelper::getScaleFactor() const
{
    return static_cast<double> (watched->getHeight()) / static_cast<double> (baseHeight);
}

const ComponentResizeHelper::Dimensions& ComponentResizeHelper::remember (juce::Component& child)
{
    if (!remembered.containsKey (&child))
    {
        remembered.set (&child, Dimensions { child.getWidth(), child.getHeight() });
        child.addComponentListener (this);
    }
    return remembered.get (&child);
}

void ComponentResizeHelper::setScaledBounds (juce::Component& child, int x, int y)
{
    const Dimensions design = remember (child);
    const double s = getScaleFactor();
    const int width = roundToEven (s * design.width);
    const int height = roundToEven (s * design.height);
    // Integer division truncates here, and x follows the width ratio: with a base of 800x600 and
    // the watched component at 1000x900, a 50x21 child at x 101 lands at x 126, while its size
    // scales by 1.5 to 75x32.
    const std::int32_t newX = x * watched->getWidth() / baseWidth;
    const std::int32_t newY = y * watched->getHeight() / baseHeight;
    child.setBounds (newX, newY, width, height);
}

void ComponentResizeHelper::setScaledPosition (juce::Component& child, int x, int y)
{
    const Dimensions design = remember (child);
    const double s = getScaleFactor();
    child.setSize (roundToEven (s * design.width), roundToEven (s * design.height));
    child.setTopLeftPosition (roundToEven (s * x), roundToEven (s * y));
}

void ComponentResizeHelper::setScaledCentredPosition (juce::Component& child, int x, int y)
{
    const Dimensions design = remember (child);
    const double s = getScaleFactor();
    child.setSize (roundToEven (s * design.width), roundToEven (s * design.height));
    child.setCentrePosition (roundToEven (s * x), roundToEven (s * y));
}

void ComponentResizeHelper::setScaledCentre (juce::Component& child, int x, int y)
{
    const double s = getScaleFactor();
    child.setCentrePosition (roundToEven (s * x), roundToEven (s * y));
}

void ComponentResizeHelper::setScaledPositionFromCentre (juce::Component& child, int x, int y)
{
    // With a base width of 800, an x of -100 becomes 300 before scaling.
    setScaledPosition (child, x + baseWidth / 2, y + baseHeight / 2);
}

void ComponentResizeHelper::setScaledTopLeftPosition (juce::Component& child, int x, int y)
{
    const double s = getScaleFactor();
    child.setTopLeftPosition (roundToEven (s * x), roundToEven (s * y));
}

void ComponentResizeHelper::setScaledFontHeight (juce::Label& label, float height)
{
    label.setFont (label.getFont().withHeight (height * static_cast<float> (getScaleFactor())));
}

void ComponentResizeHelper::componentBeingDeleted (juce::Component& component)
{
    // A stale key would hand the old design size to a new component allocated at the same address.
    remembered.remove (&component);
}

} // namespace Ferrox::juce_ext
