#pragma once

#include "app/CorvexModuleRegistry.h"
#include "tests/support/ui/GuiTestSupport.h"
#include "ui/editor/CorvexModuleEditor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace PanelsTest
{
/** JUCE, the look-and-feel and the frame-coded skin for the whole program. */
inline ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment (new FerroxGuiTest::Environment (FerroxGuiTest::Skin::frameCoded));

/** A module of the model as its registration builds it: the panel on its
    two processors. */
inline std::unique_ptr<CorvexModule::Instance> makeModule (Corvex::Model::Value model)
{
    for (const auto& registration : getModuleRegistrations())
        if (registration.model == model)
        {
            const auto* descriptor = Corvex::Model::getDescriptor (model);
            return std::unique_ptr<CorvexModule::Instance> (
                registration.factory (Ferrox::String (descriptor->name.toStdString().c_str())));
        }
    ADD_FAILURE() << "no registration for model " << static_cast<int> (model);
    return nullptr;
}

template <typename Panel> Panel& panelOf (CorvexModule::Instance& module)
{
    auto* panel = dynamic_cast<Panel*> (module.getPanel());
    EXPECT_NE (panel, nullptr);
    return *panel;
}

/** Where a control is seen: the centre of its bounds through its transform. */
inline juce::Point<float> visibleCentre (const juce::Component& c)
{
    return c.getBounds().toFloat().getCentre().transformedBy (c.getTransform());
}

/** The nearest integer, halves to even, as the panels scale. */
inline int scaled (int value, int height, int referenceHeight)
{
    return static_cast<int> (std::nearbyint (static_cast<double> (value) * height / referenceHeight));
}

/** Records the messages of a panel, gestures aside. */
struct Messages : Ferrox::MessageListener
{
    struct Entry
    {
        int type;
        int index;
        float value;
        float maximum;
        bool tap;
    };

    void handleMessage (Ferrox::MessageBroadcaster*, const Ferrox::MessageBroadcaster::Message& message) override
    {
        const auto& payload = *static_cast<const CorvexModuleEditor::Payload*> (message.payload);
        if (message.type == CorvexModuleEditor::gestureStarted || message.type == CorvexModuleEditor::gestureEnded)
            return;
        entries.push_back ({ message.type, payload.localIndex, payload.value, payload.maximum, payload.tap });
    }

    std::vector<Entry> entries;
};
} // namespace PanelsTest
