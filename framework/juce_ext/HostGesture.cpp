/*
 * Routes a control's gesture either through the application, which is given the index and this
 * object, or straight to the parameter, with toldDirectly as the open flag. A begin and end
 * bracket a run of values; set opens the gesture when needed and closes it again only outside such
 * a bracket.
 */
#include "framework/juce_ext/HostGesture.h"

#include "framework/juce_ext/AudioApplication.h"

namespace Ferrox::juce_ext
{

HostGesture::HostGesture (juce::AudioProcessor& processor, int parameterIndex)
{
    attach (processor, parameterIndex);
}

HostGesture::~HostGesture()
{
    end();
}

void HostGesture::attach (juce::AudioProcessor& processor, int parameterIndex)
{
    // Must come before the fields change, since close still needs the old application, parameter
    // and index.
    end();
    const auto& parameters = processor.getParameters();
    application = dynamic_cast<AudioApplication*> (&processor);
    index = parameterIndex;
    // An index out of range leaves null, which turns opening, setting and closing into no-ops.
    parameter = parameterIndex >= 0 && parameterIndex < parameters.size() ? parameters.getUnchecked (parameterIndex)
                                                                          : nullptr;
}

bool HostGesture::isOpen() const noexcept
{
    return application != nullptr ? application->isHostGestureOpen (index, this) : toldDirectly;
}

void HostGesture::open()
{
    if (parameter == nullptr)
        return;
    if (application != nullptr)
        application->beginHostGesture (index, this);
    else if (!toldDirectly)
    {
        toldDirectly = true;
        parameter->beginChangeGesture();
    }
}

void HostGesture::close()
{
    if (application != nullptr)
        application->endHostGesture (index, this);
    else if (toldDirectly)
    {
        toldDirectly = false;
        parameter->endChangeGesture();
    }
}

void HostGesture::begin()
{
    begun = true;
    open();
}

void HostGesture::set (float value)
{
    if (parameter == nullptr)
        return;
    if (!isOpen())
        open();
    parameter->setValueNotifyingHost (value);
    // Without a begin, one set yields begin, value, end; after a begin the gesture stays open for
    // the next value.
    if (!begun)
        close();
}

void HostGesture::end()
{
    begun = false;
    if (parameter != nullptr)
        close();
}

} // namespace Ferrox::juce_ext
