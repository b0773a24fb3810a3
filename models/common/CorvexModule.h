#pragma once

#include "core/Array.h"
#include "core/MessageBroadcaster.h"
#include "core/String.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"
#include "framework/juce_ext/AudioProcessorEditor.h"
#include "models/common/ModelCatalogue.h"

#include <cstdint>
#include <functional>
#include <memory>

/** A model that can occupy a slot: one entry of the module registry. */
class CorvexModule
{
public:
    using Processor = Ferrox::ProgrammableSpecializedAudioProcessor<double>;

    /** The list of the registry that holds an entry. */
    enum Kind : std::int32_t
    {
        stompbox = 0,
        amplifier = 1,
        cabinet = 2,
        effect = 3
    };

    /** One occupied slot: the model's panel and its two processors, the
        panel driving both processors' components directly. Processor 1
        serves mono use and the left channel, processor 2 the right channel
        (or, for an effect, the stereo use). Owns all three. The panel is
        built when first asked for, on the message thread: an instance that
        is never shown builds no component. */
    class Instance
    {
    public:
        /** A built panel seen as its two bases. */
        struct BuiltPanel
        {
            std::unique_ptr<Ferrox::juce_ext::AudioProcessorEditor> editor;
            Ferrox::MessageBroadcaster* broadcaster = nullptr;
        };

        /** Builds a model's panel, with no application editor. */
        using PanelFactory = BuiltPanel (*)();

        /** The factory of a panel type: a CorvexModuleEditor, a panel base
            that is also a message broadcaster. */
        template <typename Panel> static BuiltPanel buildPanel()
        {
            auto panel = std::make_unique<Panel> (nullptr);
            auto* broadcaster = static_cast<Ferrox::MessageBroadcaster*> (panel.get());
            return { std::move (panel), broadcaster };
        }

        /** Takes both processors; the panel comes from panelFactory later. */
        template <typename Processor1, typename Processor2>
        Instance (Corvex::Model::Value modelValue, PanelFactory panelFactory, std::unique_ptr<Processor1> processor1,
            std::unique_ptr<Processor2> processor2)
            : Instance (modelValue, panelFactory, std::unique_ptr<Processor> (std::move (processor1)),
                std::unique_ptr<Processor> (std::move (processor2)))
        {
        }

        /** Detaches the processors' components from the panel, then deletes
            processor 1, processor 2 and the panel, in that order. */
        ~Instance();

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        Corvex::Model::Value getModel() const noexcept { return model; }
        /** The panel, built (bound to both processors, then handed to the
            observer) on the first call. Message thread only. */
        Ferrox::juce_ext::AudioProcessorEditor* getPanel();
        bool hasPanel() const noexcept { return panel != nullptr; }
        /** The built panel's broadcaster part, whose messages the controller
            follows; null while the panel is not built (nothing can send). */
        Ferrox::MessageBroadcaster* getPanelBroadcaster() const noexcept { return panelBroadcaster; }
        /** Called with the panel once it is built (at once when it is). */
        void setPanelObserver (
            std::function<void (Ferrox::juce_ext::AudioProcessorEditor&, Ferrox::MessageBroadcaster&)> observer);
        Processor* getProcessor1() const noexcept { return processors[0]; }
        Processor* getProcessor2() const noexcept { return processors[1]; }
        int getNumProcessors() const noexcept { return processors.size(); }

    private:
        Instance (Corvex::Model::Value modelValue, PanelFactory panelFactory, std::unique_ptr<Processor> processor1,
            std::unique_ptr<Processor> processor2);

        PanelFactory panelFactory;
        std::function<void (Ferrox::juce_ext::AudioProcessorEditor&, Ferrox::MessageBroadcaster&)> panelObserver;
        std::unique_ptr<Ferrox::juce_ext::AudioProcessorEditor> panel;
        Ferrox::MessageBroadcaster* panelBroadcaster = nullptr;
        Ferrox::OwnedPointersArray<Processor> processors { 16 };
        Corvex::Model::Value model;
    };

    /** Builds a new instance named with the given display name. */
    using Factory = Instance* (*) (const Ferrox::String& name);

    CorvexModule (Corvex::Model::Value model, std::int32_t kind, const Ferrox::String& name, Factory factory);
    /** An entry without a factory. */
    CorvexModule();

    bool operator== (const CorvexModule& other) const noexcept
    {
        return model == other.model && kind == other.kind && name == other.name && factory == other.factory;
    }

    /** A new instance from the factory; the caller owns it. */
    Instance* createInstance() const;

    Corvex::Model::Value getModel() const noexcept { return model; }
    std::int32_t getKind() const noexcept { return kind; }
    const Ferrox::String& getName() const noexcept { return name; }
    Factory getFactory() const noexcept { return factory; }

private:
    Corvex::Model::Value model;
    std::int32_t kind;
    Ferrox::String name;
    Factory factory;
};
