/*
 * Creates slot instances from registry entries and manages the lifetime of an instance's two
 * processors and its panel. The processors exist from construction, while the panel is built by
 * the first getPanel call that succeeds and then kept. An observer learns of the panel exactly
 * once per registration, whichever of the two comes first. Destruction unbinds the panel before
 * any processor goes.
 */
#include "models/common/CorvexModule.h"

#include "core/Logger.h"

#include <exception>

CorvexModule::CorvexModule (
    Corvex::Model::Value modelValue, std::int32_t kindOfModule, const Ferrox::String& moduleName, Factory moduleFactory)
    : model (modelValue), kind (kindOfModule), name (moduleName), factory (moduleFactory)
{
}

CorvexModule::CorvexModule() : model (Corvex::Model::DadiDaR7), kind (stompbox), factory (nullptr) { }

CorvexModule::Instance* CorvexModule::createInstance() const
{
    // An entry without a factory yields null, so callers must check the result.
    return factory != nullptr ? factory (name) : nullptr;
}

CorvexModule::Instance::Instance (Corvex::Model::Value modelValue, PanelFactory factoryOfPanel,
    std::unique_ptr<Processor> processor1, std::unique_ptr<Processor> processor2)
    : panelFactory (factoryOfPanel), model (modelValue)
{
    // From here on the array owns the processors: a failure below deletes
    // them on the way out.
    processors.add (processor1.release());
    // The order fixes the indices: processor 1 is element 0, processor 2 element 1.
    processors.add (processor2.release());
}

Ferrox::juce_ext::AudioProcessorEditor* CorvexModule::Instance::getPanel()
{
    // Covers both a panel already built and an instance that has no way to build one, where the
    // result is null.
    if (panel != nullptr || panelFactory == nullptr)
        return panel.get();
    BuiltPanel built;
    try
    {
        built = panelFactory();
    }
    catch (const std::exception&)
    {
        // Out of memory: the slot shows no panel (and tries again next time).
        Ferrox::logError ("Out of memory: ", processors[0]->getName(), "'s panel could not be built");
        return nullptr;
    }
    if (built.editor == nullptr)
        return nullptr;
    built.editor->setBindingMode (Ferrox::juce_ext::AudioProcessorEditor::drivingComponents);
    built.editor->removeAllDirectComponents();
    built.editor->addDirectComponent (processors[0]);
    built.editor->addDirectComponent (processors[1]);
    // Stored only once bound to both processors, and before the observer runs, so an observer that
    // calls getPanel gets this panel instead of starting a second build.
    panel = std::move (built.editor);
    panelBroadcaster = built.broadcaster;
    if (panelObserver && panelBroadcaster != nullptr)
        panelObserver (*panel, *panelBroadcaster);
    return panel.get();
}

void CorvexModule::Instance::setPanelObserver (
    std::function<void (Ferrox::juce_ext::AudioProcessorEditor&, Ferrox::MessageBroadcaster&)> observer)
{
    panelObserver = std::move (observer);
    // With no panel yet, the observer just waits in the member and getPanel calls it after
    // building.
    if (panelObserver && panel != nullptr && panelBroadcaster != nullptr)
        panelObserver (*panel, *panelBroadcaster);
}

CorvexModule::Instance::~Instance()
{
    // The panel must not be left pointing at deleted components.
    if (panel != nullptr)
        panel->removeAllDirectComponents();
    // Removing from the front deletes processor 1 first, then processor 2, which has moved to
    // index 0.
    while (processors.size() > 0)
        processors.remove (0);
    panel.reset();
}
