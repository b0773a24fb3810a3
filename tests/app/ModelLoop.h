#pragma once

#include "app/CorvexModuleFactory.h"
#include "app/CorvexModuleRegistry.h"
#include "framework/ProcessorDispatch.h"
#include "models/common/ModelCatalogue.h"
#include "tests/app/TestModels.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace FerroxTest
{

/** A model that the loops over the registry cover. */
struct RegisteredModel
{
    std::string name;
    CorvexModuleRegistration registration;
};

/** Every model of the registry, then two test models that keep the loops
    themselves tested while the registry is small. */
inline std::vector<RegisteredModel> getModelsUnderTest (bool withTestModels = true)
{
    std::vector<RegisteredModel> models;
    for (const auto& r : getModuleRegistrations())
        models.push_back ({ Corvex::Model::makeDescriptor (r.model, Ferrox::File())->name.toStdString(), r });
    if (withTestModels)
    {
        models.push_back ({ "TestStompbox",
            { Corvex::Model::DadiDaR7,
                &makeModuleInstance<Corvex::Model::DadiDaR7, CorvexModuleEditor, TestModel<12>> } });
        models.push_back ({ "TestAmplifier",
            { Corvex::Model::ZaraZoraver,
                &makeModuleInstance<Corvex::Model::ZaraZoraver, CorvexModuleEditor, TestAmpModel<10>> } });
    }
    return models;
}

/** The rate a model's processors run at in the chain at a host rate of
    48 kHz: four times that inside the oversampled section. */
inline float getSlotSampleRate (Corvex::Model::Value model, float hostRate = 48000.0f)
{
    const auto* descriptor = Corvex::Model::getDescriptor (model);
    const bool oversampled
        = getModuleKind (model) == CorvexModule::amplifier || (descriptor != nullptr && descriptor->oversampled);
    return oversampled ? hostRate * 4.0f : hostRate;
}

/** A module prepared as the chain prepares it, driven the way the chain
    drives it: processor 1 mono; processor 2 mono, or stereo for effects. */
class ModuleDriver
{
public:
    ModuleDriver (const CorvexModuleRegistration& registration, int blockSize)
        : instance (registration.factory (Ferrox::String (nameOf (registration.model))))
        , stereo (getModuleKind (registration.model) == CorvexModule::effect)
        , left (static_cast<std::size_t> (blockSize))
        , right (static_cast<std::size_t> (blockSize))
    {
        const float rate = getSlotSampleRate (registration.model);
        for (auto* p : { instance->getProcessor1(), instance->getProcessor2() })
        {
            p->setSampleRate (rate);
            p->setBlockSize (blockSize);
            p->reset();
        }
    }

    CorvexModule::Instance& getInstance() const noexcept { return *instance; }
    int getBlockSize() const noexcept { return static_cast<int> (left.size()); }
    std::vector<double>& getLeft() noexcept { return left; }
    std::vector<double>& getRight() noexcept { return right; }

    /** Runs both processors in place on the two channel buffers. */
    void process()
    {
        const int n = getBlockSize();
        Ferrox::ProcessorDispatch::run<double> (
            *instance->getProcessor1(), Ferrox::ChannelMode::Mono, left.data(), nullptr, left.data(), nullptr, n);
        if (stereo)
            Ferrox::ProcessorDispatch::run<double> (*instance->getProcessor2(), Ferrox::ChannelMode::Stereo,
                left.data(), right.data(), left.data(), right.data(), n);
        else
            Ferrox::ProcessorDispatch::run<double> (
                *instance->getProcessor2(), Ferrox::ChannelMode::Mono, right.data(), nullptr, right.data(), nullptr, n);
    }

    /** Fills both channels with a sine of the given amplitude, continuing its phase. */
    void fillSine (double amplitude, double frequency = 220.0)
    {
        const double rate = instance->getProcessor1()->getSampleRate();
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = amplitude * std::sin (phase);
            right[i] = left[i];
            phase += 2.0 * 3.141592653589793 * frequency / rate;
        }
    }

    void fill (double value)
    {
        std::fill (left.begin(), left.end(), value);
        std::fill (right.begin(), right.end(), value);
    }

    /** The largest magnitude of both channels; infinity when any is not finite. */
    double peak() const
    {
        double m = 0.0;
        for (const auto* channel : { &left, &right })
            for (const double x : *channel)
                m = std::isfinite (x) ? std::max (m, std::abs (x)) : INFINITY;
        return m;
    }

private:
    static const char* nameOf (Corvex::Model::Value model)
    {
        static std::string name;
        name = Corvex::Model::getDescriptor (model)->name.toStdString();
        return name.c_str();
    }

    std::unique_ptr<CorvexModule::Instance> instance;
    bool stereo;
    std::vector<double> left, right;
    double phase = 0.0;
};

} // namespace FerroxTest
