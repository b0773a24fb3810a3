/*
 * Gives editor screens their common behaviour: adding controls, binding them to host parameters
 * and refreshing at two rates from one timer. A bound control does not use the editor's listener
 * callbacks; its own lambdas turn its state into a value from 0 to 1 and send it through a
 * HostGesture. The refresh and layout hooks are empty here and are reached through tick and
 * resized.
 */
#include "framework/juce_ext/AudioApplicationEditor.h"

#include "framework/juce_ext/HostGesture.h"

#include <algorithm>
#include <memory>

namespace Ferrox::juce_ext
{

namespace
{
/** Longest accessible title taken from a parameter name. */
constexpr int maximumTitleLength = 72;
} // namespace

AudioApplicationEditor::AudioApplicationEditor (juce::AudioProcessor& application, const String& name)
    : juce::AudioProcessorEditor (application)
{
    setName (name.toJuceString());
}

AudioApplicationEditor::~AudioApplicationEditor()
{
    resizeHelper.reset();
}

void AudioApplicationEditor::tick (bool force)
{
    if (!force && !isShowing())
        return;
    fastRefresh();
    ++tickCounter;
    // With a divider of 4 the slow refresh runs on ticks 4, 8 and 12, after the fast one. Zero
    // turns it off and would otherwise divide by zero. Ticks skipped while hidden are not counted.
    if (refreshDivider != 0 && tickCounter % static_cast<std::uint64_t> (refreshDivider) == 0)
        slowRefresh();
}

void AudioApplicationEditor::timerCallback()
{
    tick (false);
}

void AudioApplicationEditor::resized()
{
    layout();
}

//==============================================================================
void AudioApplicationEditor::addAndMakeVisible (juce::ComboBox& comboBox, int zOrder)
{
    // The qualified name matters: an unqualified call with this argument would pick this same
    // overload and recurse.
    juce::Component::addAndMakeVisible (comboBox, zOrder);
    comboBox.addListener (this);
}

void AudioApplicationEditor::addAndMakeVisible (juce::Button& button, int zOrder)
{
    juce::Component::addAndMakeVisible (button, zOrder);
    button.addListener (this);
}

void AudioApplicationEditor::addAndMakeVisible (juce::Slider& slider, int zOrder)
{
    juce::Component::addAndMakeVisible (slider, zOrder);
    slider.addListener (this);
}

void AudioApplicationEditor::addChildComponent (juce::ComboBox& comboBox, int zOrder)
{
    juce::Component::addChildComponent (comboBox, zOrder);
    comboBox.addListener (this);
}

void AudioApplicationEditor::addChildComponent (juce::Button& button, int zOrder)
{
    juce::Component::addChildComponent (button, zOrder);
    button.addListener (this);
}

void AudioApplicationEditor::addChildComponent (juce::Slider& slider, int zOrder)
{
    juce::Component::addChildComponent (slider, zOrder);
    slider.addListener (this);
}

//==============================================================================
juce::AudioProcessorParameter* AudioApplicationEditor::getHostParameter (int index) const
{
    const auto& parameters = processor.getParameters();
    return index >= 0 && index < parameters.size() ? parameters.getUnchecked (index) : nullptr;
}

void AudioApplicationEditor::addMakeVisibleAndBind (
    juce::Slider& slider, int parameterIndex, int zOrder, float defaultValue)
{
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // Worked out once, so the slider's range must be set before binding. A range of 20 to 220 with
    // a default of 0.25 returns to 20 + 0.25 * 200 = 70.
    slider.setDoubleClickReturnValue (
        true, minimum + static_cast<double> (defaultValue) * (maximum - minimum), juce::ModifierKeys::altModifier);

    juce::Component::addAndMakeVisible (slider, zOrder);

    auto* parameter = getHostParameter (parameterIndex);
    // Without such a parameter the slider stays visible but drives nothing.
    if (parameter == nullptr)
        return;

    // JUCE brackets a press, a wheel turn, a double-click and typed text
    // with drag notifications: the gesture, which a press begins whether it
    // moves the slider or not. A change outside them (a key, a value set
    // with notification) is a gesture of its own.
    auto gesture = std::make_shared<HostGesture> (processor, parameterIndex);
    // The three callbacks share one gesture object, which lives as long as the slider keeps any of
    // them.
    slider.onDragStart = [gesture] { gesture->begin(); };
    slider.onValueChange = [gesture, &slider]
    {
        const auto low = static_cast<float> (slider.getMinimum());
        const auto high = static_cast<float> (slider.getMaximum());
        // The range is read at each change, so a later change of range is followed. From -12 to
        // 12, a value of 6 gives 18 / 24 = 0.75.
        const float value = (static_cast<float> (slider.getValue()) - low) / (high - low);
        // Written so that a NaN, which an empty range gives as 0 / 0, fails the comparison and is
        // sent as 0.
        gesture->set (value >= 0.0f ? std::min (value, 1.0f) : 0.0f);
    };
    slider.onDragEnd = [gesture] { gesture->end(); };
    slider.setTitle (parameter->getName (maximumTitleLength));
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Slider& slider, int parameterIndex, int zOrder)
{
    auto* parameter = getHostParameter (parameterIndex);
    addMakeVisibleAndBind (slider, parameterIndex, zOrder, parameter != nullptr ? parameter->getDefaultValue() : 0.0f);
}

void AudioApplicationEditor::addMakeVisibleAndBind (juce::Button& button, int parameterIndex, int zOrder)
{
    juce::Component::addAndMakeVisible (button, zOrder);

    auto* parameter = getHostParameter (parameterIndex);
    if (parameter == nullptr)
        return;

    // The state is read at the click, and the temporary gesture lasts for this one statement. A
    // button that does not toggle on clicks sends its unchanged state again.
    button.onClick = [this, parameterIndex, &button]
    { HostGesture (processor, parameterIndex).set (button.getToggleState() ? 1.0f : 0.0f); };
    button.setTitle (parameter->getName (maximumTitleLength));
}

void AudioApplicationEditor::setBaseSize (int width, int height)
{
    if (resizeHelper != nullptr)
        return;
    // Created before setSize, which can call resized and so layout: the base size is then already
    // there to be read.
    resizeHelper = std::make_unique<ResizeHelper> (this, width, height);
    setSize (width, height);
}

void AudioApplicationEditor::slowRefresh() { }

void AudioApplicationEditor::fastRefresh() { }

void AudioApplicationEditor::layout() { }

} // namespace Ferrox::juce_ext
