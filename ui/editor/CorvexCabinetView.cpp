/*
 * Decides which cabinet view a caller gets. One shared factory slot is written by setFactory and
 * read by create, which runs the factory or falls back to a view that paints only a caption. The
 * slot is read on each create, so a factory counts only if it is installed before that call.
 */
#include "ui/editor/CorvexCabinetView.h"

#include "ui/controls/CorvexLookAndFeel.h"

namespace
{
/** Shows the view's caption until a cabinet view is installed. */
class CabinetViewStandIn : public CorvexCabinetView
{
public:
    CabinetViewStandIn (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
        : CorvexCabinetView (application, name)
    {
        setOpaque (false);
        setBaseSize (1600, 900);
    }

    void updateFromProcessor() override { repaint(); }

    void paint (juce::Graphics& g) override
    {
        // Scales the text with the view: at a height of 450, s is 0.5 and the caption is 20 high.
        const float s = static_cast<float> (getHeight()) / 900.0f;
        g.setColour (getWhiteColour().withAlpha (0.3f));
        g.setFont (juce::Font (getMediumTypeface()).withHeight (40.0f * s));
        g.drawText ("CABINETS", getLocalBounds(), juce::Justification::centred, false);
    }
};

CorvexCabinetView::Factory& installedFactory()
{
    // Built on first use, so setFactory works even from another file's static initialiser.
    static CorvexCabinetView::Factory factory;
    return factory;
}
} // namespace

CorvexCabinetView::CorvexCabinetView (Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
    : Ferrox::juce_ext::AudioApplicationEditor (application, Ferrox::String (name))
{
}

CorvexCabinetView::~CorvexCabinetView() = default;

void CorvexCabinetView::setFactory (Factory factory)
{
    installedFactory() = std::move (factory);
}

std::unique_ptr<CorvexCabinetView> CorvexCabinetView::create (
    Ferrox::juce_ext::AudioApplication& application, const juce::String& name)
{
    if (const auto& factory = installedFactory())
        if (auto view = factory (application, name))
            return view;
    return std::make_unique<CabinetViewStandIn> (application, name);
}
