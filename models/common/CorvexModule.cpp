#include "models/common/CorvexModule.h"

CorvexModule::CorvexModule (
    Corvex::Model::Value modelValue, std::int32_t kindOfModule, const Ferrox::String& moduleName, Factory moduleFactory)
    : model (modelValue), kind (kindOfModule), name (moduleName), factory (moduleFactory)
{
}

CorvexModule::CorvexModule() : model (Corvex::Model::DadiDaR7), kind (stompbox), factory (nullptr) { }

CorvexModule::Instance* CorvexModule::createInstance() const
{
    return factory != nullptr ? factory (name) : nullptr;
}

CorvexModule::Instance::Instance (Corvex::Model::Value modelValue, PanelParts panelParts,
    std::unique_ptr<Processor> processor1, std::unique_ptr<Processor> processor2)
    : panel (std::move (panelParts.editor)), panelBroadcaster (panelParts.broadcaster), model (modelValue)
{
    // From here on the array owns the processors: a failure below deletes
    // them, and then the panel, on the way out.
    processors.add (processor1.release());
    processors.add (processor2.release());

    if (panel != nullptr)
    {
        panel->setBindingMode (Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
        panel->removeAllDirectComponents();
        panel->addDirectComponent (processors[0]);
        panel->addDirectComponent (processors[1]);
    }
}

CorvexModule::Instance::~Instance()
{
    // The panel must not be left pointing at deleted components.
    if (panel != nullptr)
        panel->removeAllDirectComponents();
    while (processors.size() > 0)
        processors.remove (0);
    panel.reset();
}
