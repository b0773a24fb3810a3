/*
 * Checks where a child component lands, and at what size, when the window is larger or smaller
 * than the design it was laid out for. The fixture's helper is built for a 1600 x 900 design and
 * works out its scale from the window's size at the time of a call, so the tests resize the window
 * and then place the child again. A child's design size is whatever size it has at its first
 * scaled placement, and later placements scale that remembered size.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <gtest/gtest.h>
#include <new>

using Ferrox::juce_ext::ComponentResizeHelper;

namespace
{
class ResizeHelperTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the helper first sees an unsized window. 1200 / 1600
    // and 675 / 900 both give a scale of 0.75.
    ResizeHelperTest() { window.setSize (1200, 675); }

    // Must stay the first member: JUCE has to be up before the window exists and until it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component window;
    // Holds a pointer to window, so it is declared after it and destroyed before it.
    ComponentResizeHelper helper { &window, 1600, 900 };
};
} // namespace

TEST_F (ResizeHelperTest, ScalesFromTheRememberedDesignSize)
{
    EXPECT_DOUBLE_EQ (helper.getScaleFactor(), 0.75);
    EXPECT_EQ (helper.getBaseWidth(), 1600);
    EXPECT_EQ (helper.getBaseHeight(), 900);

    juce::Component child;
    child.setSize (100, 40);
    helper.setScaledPosition (child, 200, 100);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (150, 75, 75, 30));

    // The child now has its scaled size; the design size still counts.
    helper.setScaledPosition (child, 200, 100);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (150, 75, 75, 30));

    // 150.75 and 75.75 become 150 and 75: this call cuts the fraction off, where setScaledPosition
    // rounds.
    helper.setScaledBounds (child, 201, 101);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (150, 75, 75, 30));

    // Back at the design size, the design size is restored.
    window.setSize (1600, 900);
    helper.setScaledPosition (child, 200, 100);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (200, 100, 100, 40));
}

TEST_F (ResizeHelperTest, SetScaledBoundsScalesThePositionByTheWidthRatio)
{
    // Wider than the design's aspect ratio: x follows the width, the size the height.
    window.setSize (2400, 675);
    juce::Component child;
    child.setSize (100, 40);
    helper.setScaledBounds (child, 201, 101);
    // x is 201 * 1.5 = 301.5, cut to 301; y is 101 * 0.75 = 75.75, cut to 75.
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (301, 75, 75, 30));

    // Here both coordinates use the smaller ratio, 0.75, so x is 150 and not 300.
    helper.setScaledPosition (child, 200, 100);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (150, 75, 75, 30));
}

TEST_F (ResizeHelperTest, HalvesRoundToTheEvenNeighbour)
{
    window.setSize (800, 450); // s = 0.5
    juce::Component a, b;
    a.setSize (5, 7);
    b.setSize (7, 5);
    helper.setScaledPosition (a, 5, 7);
    helper.setScaledPosition (b, 7, 5);
    // 2.5 goes down to 2 and 3.5 up to 4; rounding halves up would give 3 and 4.
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (2, 4, 2, 4));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (4, 2, 4, 2));
}

TEST_F (ResizeHelperTest, CentredPositionPutsTheScaledCentreOnThePoint)
{
    juce::Component child;
    child.setSize (36, 36);
    helper.setScaledCentredPosition (child, 92, 54); // s = 0.75: 27 x 27 around (69, 40.5 -> 40)
    // Half of 27 counts as 13: 69 - 13 = 56 and 40 - 13 = 27.
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (56, 27, 27, 27));
    window.setSize (800, 450);
    helper.setScaledCentredPosition (child, 92, 54);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (37, 18, 18, 18));
}

TEST_F (ResizeHelperTest, PositionFromCentreIsRelativeToTheBaseCentre)
{
    juce::Component a, b;
    a.setSize (100, 40);
    b.setSize (100, 40);
    // The offset places the top left corner, not the child's centre, so (0, 0) equals design
    // position (800, 450).
    helper.setScaledPositionFromCentre (a, 0, 0);
    helper.setScaledPosition (b, 800, 450);
    EXPECT_EQ (a.getBounds(), b.getBounds());
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (600, 338, 75, 30)); // 337.5 -> 338
}

TEST_F (ResizeHelperTest, TopLeftPositionKeepsTheSizeAndRemembersNothing)
{
    juce::Component child;
    child.setSize (100, 40);
    helper.setScaledTopLeftPosition (child, 200, 100);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (150, 75, 100, 40));

    // Not remembered: the first scaled placement takes the size it has now.
    child.setSize (60, 20);
    helper.setScaledPosition (child, 0, 0);
    // 60 x 20 scaled by 0.75; a remembered 100 x 40 would give 75 x 30.
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 45, 15));
}

TEST_F (ResizeHelperTest, AChildWithoutSizeKeepsAZeroDesignSize)
{
    juce::Component child;
    // Stores 0 x 0 as the design size, so the setSize below has no effect on the next placement.
    helper.setScaledPosition (child, 40, 40);
    child.setSize (100, 100);
    helper.setScaledPosition (child, 40, 40);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (30, 30, 0, 0));
}

TEST_F (ResizeHelperTest, FontHeightIsScaled)
{
    juce::Label label;
    label.setFont (juce::Font (20.0f));
    helper.setScaledFontHeight (label, 20.0f);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 15.0f);
}

TEST_F (ResizeHelperTest, ADeletedChildIsForgotten)
{
    // Raw storage lets two components live at one address in turn, which the heap would not
    // guarantee.
    alignas (juce::Component) unsigned char storage[sizeof (juce::Component)];

    auto* first = new (storage) juce::Component();
    first->setSize (100, 40);
    helper.setScaledPosition (*first, 0, 0);
    first->~Component();

    // Same address, new component: its own size is its design size.
    auto* second = new (storage) juce::Component();
    ASSERT_EQ (static_cast<void*> (first), static_cast<void*> (second));
    second->setSize (40, 20);
    helper.setScaledPosition (*second, 0, 0);
    // A leftover entry for this address would give 75 x 30.
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (0, 0, 30, 15));
    second->~Component();
}

TEST (ResizeHelper, DestroyingTheHelperStopsListeningToItsChildren)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component window;
    window.setSize (800, 450);
    auto child = std::make_unique<juce::Component>();
    child->setSize (10, 10);
    {
        // The inner scope destroys the helper while child and window are still alive.
        ComponentResizeHelper helper (&window, 1600, 900);
        helper.setScaledPosition (*child, 0, 0);
    }
    // Would reach the destroyed helper (caught by the sanitizer builds) if it
    // were still registered.
    child.reset();
    SUCCEED();
}
